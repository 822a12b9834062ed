#include "framework/VelChild.h"

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/FindFormBase.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelComboEdit.h"
#include "framework/VelControlBase.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelFieldLink.h"
#include "framework/VelLEdit.h"
#include "framework/WindowMessages.h"
#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/SqlQuery.h"
#include "platform/UserPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <stdexcept>
#include <vector>

// ---- registries of look rules and destroy actions ---------------------------------

namespace {

struct LookEntry
{
    int row;
    QByteArray className;
    TVelChild::LookRule rule;
};

struct DestroyEntry
{
    QByteArray className;
    std::function<void(QObject *)> action;
};

std::vector<LookEntry> &lookRules()
{
    static std::vector<LookEntry> rules;
    return rules;
}

std::vector<DestroyEntry> &destroyActions()
{
    static std::vector<DestroyEntry> actions;
    return actions;
}

std::vector<QByteArray> &gridClasses()
{
    static std::vector<QByteArray> classes = {"TVelNDBGrid", "TVelDBGrid"};
    return classes;
}

enum { HideMessage, ShowMessage, CloseMessage };

} // namespace

void TVelChild::RegisterLookRule(int row, const char *className, LookRule rule)
{
    auto &rules = lookRules();
    // Stable: a rule goes after every rule of a row not above its own.
    auto at = std::upper_bound(rules.begin(), rules.end(), row,
                               [](int r, const LookEntry &e) { return r < e.row; });
    rules.insert(at, LookEntry{row, QByteArray(className), std::move(rule)});
}

void TVelChild::RegisterDestroyAction(const char *className, std::function<void(QObject *)> action)
{
    destroyActions().push_back(DestroyEntry{QByteArray(className), std::move(action)});
}

void TVelChild::RegisterGridClass(const char *className)
{
    gridClasses().emplace_back(className);
}

// ---- the look of the controls of this library -------------------------------------

namespace {

using LookResult = TVelChild::LookResult;

void setColors(VelControlLook *l, const QColor &focus, const QColor &remembered, const QColor &color)
{
    l->setColorOnFocus(focus);
    l->setRememberedColor(remembered);
    l->setColor(color);
}

// Tag 100 marks an edit that keeps the edit colours whatever the window's look.
void editColorsForTag100(const TVelChild &c, VelControlLook *l)
{
    if (l->Tag() == 100)
        setColors(l, c.ColorOnFocus, c.EditColor, c.EditColor);
}

void setWidgetFont(QObject *o, const QFont &font)
{
    if (auto *w = qobject_cast<QWidget *>(o))
        w->setFont(font);
}

QFont currentFont(QObject *o)
{
    auto *w = qobject_cast<QWidget *>(o);
    return w ? w->font() : QFont();
}

// The edit font: size 10, or the size left alone for Tag 10.
void editFont(const TVelChild &c, QObject *o, int tag)
{
    setWidgetFont(o, tag == 10 ? c.ChineseFontName(currentFont(o)) : c.ChineseFont(currentFont(o), 10));
}

// Row 10 of the look: the window colour in all three, Chinese font 10.
void plainButtonEdit(const TVelChild &c, VelControlLook *l)
{
    setColors(l, c.Color, c.Color, c.Color);
}

// The edits of rows 8 and 14: the window colour, a Tag 3 edit the label colour.
void windowEditColors(const TVelChild &c, VelControlLook *l)
{
    l->setColorOnFocus(c.Color);
    l->setRememberedColor(c.Color);
    if (l->Tag() == 3)
        setColors(l, c.LabelColor, c.LabelColor, c.LabelColor);
    else
        l->setColor(c.Color);
}

struct BuiltInRules
{
    BuiltInRules()
    {
        TVelChild::RegisterLookRule(2, "TFindDialogBase", [](const TVelChild &c, QObject *o) {
            static_cast<TFindDialogBase *>(o)->SqlType = c.SqlType;
            return LookResult::Continue;
        });
        TVelChild::RegisterLookRule(5, "SqlQuery", [](const TVelChild &c, QObject *o) {
            static_cast<SqlQuery *>(o)->setDatabaseName(c.DataBaseName);
            return LookResult::Continue;
        });
        const auto tree = [](const TVelChild &c, QObject *o) {
            auto *t = static_cast<QTreeView *>(o);
            QPalette p = t->palette();
            p.setColor(QPalette::Base, c.Color);
            t->setPalette(p);
            t->setFont(c.ChineseFont(t->font(), 10));
            return LookResult::Continue;
        };
        TVelChild::RegisterLookRule(6, "QTreeView", tree);
        TVelChild::RegisterLookRule(7, "QLabel", [](const TVelChild &c, QObject *o) {
            auto *label = static_cast<QLabel *>(o);
            if (controlTag(label) == 0)
                label->setFont(c.ChineseFont(label->font(), c.LabelFontSize()));
            return LookResult::Stop;
        });
        TVelChild::RegisterLookRule(8, "TVelEdit", [](const TVelChild &c, QObject *o) {
            VelControlLook *l = controlLook(o);
            windowEditColors(c, l);
            editColorsForTag100(c, l);
            editFont(c, o, l->Tag());
            return LookResult::Continue;
        });
        const auto listOrCombo = [](const TVelChild &c, QObject *o) {
            VelControlLook *l = controlLook(o);
            setColors(l, c.Color, c.Color, c.Color);
            editColorsForTag100(c, l);
            setWidgetFont(o, c.ChineseFont(currentFont(o), 10));
            return LookResult::Continue;
        };
        TVelChild::RegisterLookRule(9, "TVelListBox", listOrCombo);
        TVelChild::RegisterLookRule(9, "TVelComboBox", listOrCombo);
        TVelChild::RegisterLookRule(10, "TVelDBComboEdit", [](const TVelChild &c, QObject *o) {
            plainButtonEdit(c, controlLook(o));
            setWidgetFont(o, c.ChineseFont(currentFont(o), 10));
            return LookResult::Continue;
        });
        TVelChild::RegisterLookRule(11, "TVelComboEdit", [](const TVelChild &c, QObject *o) {
            VelControlLook *l = controlLook(o);
            plainButtonEdit(c, l);
            editColorsForTag100(c, l);
            editFont(c, o, l->Tag());
            return LookResult::Continue;
        });
        TVelChild::RegisterLookRule(12, "TVelLDBComboEdit", [](const TVelChild &c, QObject *o) {
            auto *e = static_cast<TVelLDBComboEdit *>(o);
            plainButtonEdit(c, e);
            e->setFont(c.ChineseFont(e->font(), 10));
            e->setButtonFont(c.ChineseFont(e->ButtonFont(), 10));
            return LookResult::Continue;
        });
        TVelChild::RegisterLookRule(13, "TVelLComboEdit", [](const TVelChild &c, QObject *o) {
            auto *e = static_cast<TVelLComboEdit *>(o);
            plainButtonEdit(c, e);
            editColorsForTag100(c, e);
            editFont(c, o, e->Tag());
            e->setButtonFont(e->Tag() == 10 ? c.ChineseFontName(e->ButtonFont())
                                            : c.ChineseFont(e->ButtonFont(), 10));
            return LookResult::Continue;
        });
        TVelChild::RegisterLookRule(14, "TVelDBEdit", [](const TVelChild &c, QObject *o) {
            VelControlLook *l = controlLook(o);
            windowEditColors(c, l);
            editFont(c, o, l->Tag());
            return LookResult::Continue;
        });
        const auto boundList = [](const TVelChild &c, QObject *o) {
            setColors(controlLook(o), c.Color, c.Color, c.Color);
            setWidgetFont(o, c.ChineseFont(currentFont(o), 10));
            return LookResult::Continue;
        };
        TVelChild::RegisterLookRule(15, "TVelDBComboBox", boundList);
        TVelChild::RegisterLookRule(15, "TVelDBLookupListBox", boundList);
        TVelChild::RegisterLookRule(15, "TVelDBLookupComboBox", boundList);
        TVelChild::RegisterLookRule(18, "QTreeView", tree);
    }
};

const BuiltInRules builtInRules;

} // namespace

// ---- construction -----------------------------------------------------------------

static QWidget *checkedOwner(QWidget *owner)
{
    if (owner && owner->findChild<TVelChild *>(QString(), Qt::FindDirectChildrenOnly))
        throw std::logic_error("TVelChild控件只能有一个");
    return owner;
}

TVelChild::TVelChild(QWidget *owner)
    : QObject(checkedOwner(owner))
    , m_owner(owner)
{
    setObjectName(QStringLiteral("VelChild"));
    if (owner)
        connect(owner, &QObject::destroyed, this, [this, owner] {
            // A window deleted without the destroy handling: its own members
            // are gone by now, so its handler is not run, but its data sets and
            // grids are still alive as its children.
            if (!m_destroyed) {
                m_destroyed = true;
                releaseWindow(owner, false);
            }
        });
}

TVelChild::~TVelChild() = default;

// Sees every key of the application first and hands the ones pressed in the
// controller's window to it.
class TVelChild::KeyPreview : public QObject
{
public:
    explicit KeyPreview(TVelChild *child)
        : QObject(child)
        , m_child(child)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        QWidget *window = m_child->m_owner;
        if (!window)
            return false;
        // Only the key's first delivery, to the window's focused control (or
        // to the window itself when nothing has the focus), not its way up
        // through the parents.
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        if (watched != target || target->window() != window)
            return false;
        // A key that opened a dialog or raised a message has been answered
        // there and goes no further. The windows that came and went meanwhile
        // installed and removed application filters of their own, which
        // shifts the list the key is still being passed along: it would reach
        // this filter a second time (F5 adding again once the editor it
        // opened has closed).
        const quint64 prompts = UserPrompts::promptsShown();
        bool consumed = true; // a key whose action failed has been answered by its error
        RunHandled(window, [&] { consumed = m_child->keyDown(static_cast<QKeyEvent *>(event)); });
        return consumed || UserPrompts::promptsShown() != prompts;
    }

private:
    TVelChild *m_child;
};

const QStringList &TVelChild::RightColumns()
{
    static const QStringList columns = {"ADD_RIGHT",   "EDIT_RIGHT",   "DELETE_RIGHT",  "BROWSE_RIGHT",
                                        "PRINT_RIGHT", "VERIFY_RIGHT", "CURRENCY_RIGHT"};
    return columns;
}

// ---- rights -------------------------------------------------------------------------

TProgramRights TVelChild::GetRights(const QString &groupName, const QString &programName,
                                    const QString &userId) const
{
    return ReadProgramRights(DataBaseName, groupName, programName, userId);
}

// The column of a right index; an index outside 0..6 is a caller's fault.
static const QString &rightColumn(int index)
{
    const QStringList &columns = TVelChild::RightColumns();
    if (index < 0 || index >= columns.size())
        throw std::out_of_range("right index " + std::to_string(index));
    return columns.at(index);
}

// A group or program id goes into the statement as a number; anything else
// is refused rather than handed to the database as text.
static QVariant idValue(const QString &id, const char *what)
{
    bool ok = false;
    const QString t = id.trimmed();
    const qlonglong whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = t.toDouble(&ok);
    if (ok)
        return real;
    throw std::invalid_argument(std::string(what) + " is not a number: " + id.toStdString());
}

static SqlParams rightKeys(const QString &userId, const QString &groupId, const QString &programId)
{
    return {{"USE_ID", userId},
            {"COMPOSE_ID", idValue(groupId, "group id")},
            {"PROGRAM_ID", idValue(programId, "program id")}};
}

static const char *const kRightRowCondition = " FROM SYS_RIGHT_TABLE WHERE USE_ID = :USE_ID AND "
                                              "COMPOSE_ID = :COMPOSE_ID AND PROGRAM_ID = :PROGRAM_ID";

QString TVelChild::GetRight(const QString &userId, const QString &groupId, const QString &programId,
                            int index) const
{
    const QString &column = rightColumn(index);
    const QVariant v = DatabaseByName(DataBaseName)
                           .scalar("SELECT " + column + QLatin1String(kRightRowCondition),
                                   rightKeys(userId, groupId, programId));
    const QString text = v.isNull() ? QString() : v.toString();
    return text.isEmpty() ? QStringLiteral("否") : text;
}

void TVelChild::SetRight(const QString &userId, const QString &groupId, const QString &programId, int index,
                         const QString &value) const
{
    const QString &column = rightColumn(index);
    SqlParams params = rightKeys(userId, groupId, programId);
    Database &db = DatabaseByName(DataBaseName);
    inTransaction(db, [&] {
        const bool exists = db.scalar("SELECT 1" + QLatin1String(kRightRowCondition), params).isValid();
        params.append({"VALUE", value});
        if (exists)
            db.exec("UPDATE SYS_RIGHT_TABLE SET " + column
                        + " = :VALUE WHERE USE_ID = :USE_ID AND COMPOSE_ID = :COMPOSE_ID AND PROGRAM_ID = :PROGRAM_ID",
                    params);
        else
            db.exec("INSERT INTO SYS_RIGHT_TABLE(USE_ID, COMPOSE_ID, PROGRAM_ID, " + column
                        + ") VALUES(:USE_ID, :COMPOSE_ID, :PROGRAM_ID, :VALUE)",
                    params);
    });
}

// ---- look ------------------------------------------------------------------------------

QFont TVelChild::ChineseFontName(const QFont &base) const
{
    QFont f = base;
    f.setFamilies({Language == QLatin1String("GB") ? QStringLiteral("宋体") : QStringLiteral("新細明體")});
    return f;
}

QFont TVelChild::ChineseFont(const QFont &base, int pointSize) const
{
    QFont f = ChineseFontName(base);
    f.setPointSize(pointSize);
    return f;
}

int TVelChild::LabelFontSize() const
{
    return Language == QLatin1String("GB") ? 9 : 10;
}

// Walks the components under `parent` in their order. A component that a rule
// matched is a control of its own: what it holds inside is its own business.
// Other windows (dialogs parented to this one) carry their own controller.
static void applyLookTo(const TVelChild &child, QObject *parent)
{
    for (QObject *o : parent->children()) {
        if (o == &child)
            continue;
        if (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            continue;
        bool matched = false;
        for (const LookEntry &e : lookRules()) {
            if (!o->inherits(e.className.constData()))
                continue;
            matched = true;
            if (e.rule(child, o) == TVelChild::LookResult::Stop)
                break;
        }
        if (!matched)
            applyLookTo(child, o);
    }
}

void TVelChild::ApplyLook(QWidget *window) const
{
    if (window)
        applyLookTo(*this, window);
}

// ---- attaching to the window -------------------------------------------------------------

void TVelChild::Attach()
{
    if (!m_owner || m_attached)
        return;
    m_attached = true;
    m_id = WindowId(m_owner);
    RegisterWindowMessage(QLatin1String(HideFormMessageName));
    RegisterWindowMessage(QLatin1String(ShowFormMessageName));
    RegisterWindowMessage(QLatin1String(CloseFormMessageName));
    // Keys reach the window's controller before its focused control.
    m_keyPreview = new KeyPreview(this);
    qApp->installEventFilter(m_keyPreview);
    m_owner->installEventFilter(this);
    ApplyLook(m_owner);
}

void TVelChild::postMessage(int which)
{
    static const char *const names[] = {HideFormMessageName, ShowFormMessageName, CloseFormMessageName};
    PostWindowMessage(RegisterWindowMessage(QLatin1String(names[which])), m_id);
}

bool TVelChild::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_owner || watched != m_owner)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (!closeQuery()) {
            event->ignore();
            return true;
        }
        return false;
    case QEvent::Show:
        firstShow();
        return false;
    case QEvent::WindowStateChange:
        windowStateChanged(static_cast<QWindowStateChangeEvent *>(event)->oldState());
        return false;
    case QEvent::DeferredDelete:
        WindowDestroying();
        return false;
    default:
        return false;
    }
}

// ---- keys ---------------------------------------------------------------------------------

// The property of a grid in which the window's own key handler gives Enter
// a meaning (the archive window opens the current record): set true, Enter
// in that grid reaches the grid instead of moving on.
static const char GridTakesEnter[] = "GridTakesEnter";

// A "…" field whose text is not typed (read-only, or without direct input)
// while its button can be pressed: Enter opens its picker there.
static bool opensPickerOnEnter(QWidget *control)
{
    auto *picker = dynamic_cast<TVelCustomComboEdit *>(control);
    return picker && picker->isReadOnly() && picker->ButtonWidth() > 0 && picker->ButtonEnabled()
           && picker->button()->isEnabled() && picker->button()->isVisibleTo(picker);
}

static bool isGrid(const QWidget *w)
{
    for (const QByteArray &name : gridClasses())
        if (w->inherits(name.constData()))
            return true;
    return false;
}

static bool isMemo(const QWidget *w)
{
    return qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

static bool isDataAwareMemo(QWidget *w)
{
    return isMemo(w) && (dataAware(w) || !w->property("DataField").toString().isEmpty());
}

static bool isPushButton(const QWidget *w)
{
    return qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w);
}

// The control the focus is in: a grid the focus is anywhere inside (its cell
// editor included), else the focused widget or the control that holds it (a
// combo box's edit).
static QWidget *activeControl(QWidget *window, QWidget *focus)
{
    for (QWidget *w = focus; w && w != window; w = w->parentWidget())
        if (isGrid(w))
            return w;
    for (QWidget *w = focus; w && w != window; w = w->parentWidget())
        if (isMemo(w) || dynamic_cast<VelSelectable *>(w) || isPushButton(w))
            return w;
    return focus;
}

bool TVelChild::keyDown(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    bool consumed = false;
    // Alt and Ctrl with an arrow belong to the control (Alt+Down opens a list).
    const bool plain = !(shift & (Qt::AltModifier | Qt::ControlModifier));
    if (EnterMove && Options && plain) {
        QWidget *focus = m_owner->focusWidget();
        QWidget *control = activeControl(m_owner, focus);
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // A grid and a memo keep their arrows, and so does a choice group,
        // whose arrows move among its options (KeyboardFocus).
        const bool keepsArrows = control && (isGrid(control) || isMemo(control)
                                             || !KeyboardFocus::choiceGroup(control).isEmpty());
        if ((key == Qt::Key_Down && Options.testFlag(moUpDn)) || (enter && Options.testFlag(moEnter))) {
            bool move = true;
            if (!enter && keepsArrows)
                move = false;
            if (enter && control && isGrid(control) && control->property(GridTakesEnter).toBool()) {
                // The window gave Enter a meaning in this grid (its own key
                // handler opens the current row): the key goes to the grid.
                move = false;
            } else if (enter && control) {
                bool handled = false;
                if (opensPickerOnEnter(control)) {
                    // A field filled only by its picker: Enter reaches the
                    // field, which opens the picker.
                    move = false;
                } else if (qobject_cast<QPushButton *>(control)) {
                    // Enter presses the focused push button, as on the
                    // system's dialogs, unless the window's own handler gives
                    // Enter its meaning there.
                    move = false;
                    if (!KeyboardFocus::windowGivesEnter(control)) {
                        static_cast<QAbstractButton *>(control)->click();
                        consumed = true;
                    }
                } else if (qobject_cast<QToolButton *>(control) && !KeyboardFocus::windowGivesEnter(control)) {
                    // A tool button is pressed as well; a tool bar's button
                    // passes the focus on like any other control (Space
                    // presses it).
                    move = false;
                    consumed = KeyboardFocus::enterOnButton(control);
                } else if (fireOnSelect(control, handled) && handled) {
                    // The control opened a pick list or keeps the focus.
                    move = false;
                    consumed = true;
                } else if (isDataAwareMemo(control)) {
                    move = false; // Enter makes a new line there
                }
            }
            if (move && m_owner) {
                KeyboardFocus::moveOn(m_owner, focus, true);
                consumed = true;
            }
        } else if (key == Qt::Key_Up && Options.testFlag(moUpDn) && !keepsArrows) {
            KeyboardFocus::moveOn(m_owner, focus, false);
            consumed = true;
        }
    }
    if (OnKeyDown) {
        int k = key;
        OnKeyDown(k, shift);
        if (k == 0)
            return true;
    }
    if (OnKeyPress) {
        QChar ch = typedCharacter(event);
        if (!ch.isNull()) {
            OnKeyPress(ch);
            if (ch.isNull())
                consumed = true;
        }
    }
    return consumed;
}

// ---- close, show, state changes, destruction -----------------------------------------------

bool TVelChild::closeQuery()
{
    for (DataSet *ds : m_owner->findChildren<DataSet *>()) {
        const DataSetState s = ds->State();
        if (controlTag(ds) == 0 && (s == DataSetState::Edit || s == DataSetState::Insert)) {
            ShowWarning(QStringLiteral("必须先保存或取消新增的数据或修改后的数据"));
            return false;
        }
    }
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(canClose);
    if (canClose && m_id != 0) {
        postMessage(CloseMessage);
        m_id = 0; // reported once
    }
    return canClose;
}

void TVelChild::firstShow()
{
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (!OnShow)
        return;
    if (!m_inShowForm) {
        // Shown by Qt directly: what OnShow raises is told here, not unwound
        // through the delivery of the show event.
        RunHandled(m_owner, [this] { OnShow(); });
        return;
    }
    try {
        OnShow();
    } catch (...) {
        m_showError = std::current_exception();
    }
}

static void showMainToolBars()
{
    QWidget *main = ApplicationMainWindow();
    if (!main)
        return;
    for (QToolBar *bar : main->findChildren<QToolBar *>())
        bar->show();
    if (QWidget *panel = main->findChild<QWidget *>(QStringLiteral("MainPanel")))
        panel->show();
}

void TVelChild::windowStateChanged(Qt::WindowStates oldState)
{
    if (!WindowHook)
        return;
    const Qt::WindowStates state = m_owner->windowState();
    const bool wasMinimized = oldState.testFlag(Qt::WindowMinimized);
    const bool minimized = state.testFlag(Qt::WindowMinimized);
    const bool maximizedChanged = oldState.testFlag(Qt::WindowMaximized) != state.testFlag(Qt::WindowMaximized);
    const bool restored = !minimized && !state.testFlag(Qt::WindowMaximized) && (wasMinimized || maximizedChanged);
    if (restored && RestoreTop != 0)
        m_owner->move(m_owner->frameGeometry().left(), RestoreTop);
    if (m_id == 0)
        return;
    if (minimized && !wasMinimized) {
        if (MainMenuChange)
            showMainToolBars();
        postMessage(HideMessage);
    } else if (!minimized && (wasMinimized || maximizedChanged)) {
        postMessage(ShowMessage);
    }
}

void TVelChild::WindowDestroying()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (m_owner)
        releaseWindow(m_owner, true);
}

void TVelChild::releaseWindow(QWidget *window, bool callOwnHandler)
{
    for (DataSet *ds : window->findChildren<DataSet *>())
        ds->Close();
    for (const DestroyEntry &e : destroyActions())
        for (QObject *o : window->findChildren<QObject *>())
            if (o->inherits(e.className.constData()))
                e.action(o);
    if (callOwnHandler && OnDestroy)
        OnDestroy();
}

// ---- showing a function window ---------------------------------------------------------------

// n / 2 rounded to the nearest integer, halves to the even one.
static int halfToEven(int n)
{
    const int floorHalf = n >= 0 ? n / 2 : -((-n + 1) / 2);
    if (n % 2 == 0)
        return floorHalf;
    return floorHalf % 2 == 0 ? floorHalf : floorHalf + 1;
}

QPoint TVelChild::ShowPosition(int mainHeight, int mainClientWidth, int height, int width)
{
    const int top = std::min(halfToEven(mainHeight - height + 10), 90);   // (mh - h) / 2 + 5
    const int left = std::max(halfToEven(mainClientWidth - width - 2), 2); // (mw - w) / 2 - 1
    return QPoint(left, top);
}

// The frame of a function window. One the main window owns is a dialog-type
// window: the window manager keeps a transient window above its main window
// only for such types. The buttons stay: title, minimise, close, and
// maximise unless the window has a fixed size.
static void frameFunctionWindow(QWidget *window, bool ownedByMain)
{
    if (!window->isWindow())
        return;
    const bool fixed = window->minimumSize() == window->maximumSize();
    const bool retype = ownedByMain && window->windowType() == Qt::Window;
    if (!fixed && !retype)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    if (!flags.testFlag(Qt::CustomizeWindowHint)) {
        // Naming one button hides the others unless they are named too.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (window->windowType() == Qt::Window)
            flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    }
    if (retype)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    if (fixed)
        flags &= ~Qt::WindowMaximizeButtonHint;
    if (flags != window->windowFlags())
        window->setWindowFlags(flags);
}

// Shortens the window (a fixed height too) to `room` when it is higher.
static void shortenTo(QWidget *window, int room)
{
    if (room <= 0 || window->height() <= room)
        return;
    if (window->minimumHeight() > room)
        window->setMinimumHeight(room);
    if (window->maximumHeight() > room)
        window->setMaximumHeight(room);
    window->resize(window->width(), room);
}

namespace {

// The height a window's frame leaves it between `frameTop` and the bottom of
// the screen's work area, given the frame's title bar and borders.
int roomBelow(const QWidget *window, int frameTop, int decoration)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QRect area = screen->availableGeometry();
    return area.bottom() + 1 - std::max(frameTop, area.top()) - decoration;
}

// A window shown before the window manager framed it was fitted with a
// frame taken from the main window's; its own frame (a dialog's may be
// higher) is known once it shows, and the window is fitted again by it.
class FitFramed : public QObject
{
public:
    FitFramed(QWidget *window, int frameTop) : QObject(window), m_window(window), m_frameTop(frameTop)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
    }
    static constexpr const char *Name = "FitFramed";
    // One a window at most, the latest place's.
    static void watch(QWidget *window, int frameTop)
    {
        if (auto *old = window->findChild<QObject *>(QLatin1String(Name), Qt::FindDirectChildrenOnly)) {
            window->removeEventFilter(old);
            delete old;
        }
        new FitFramed(window, frameTop);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        const bool shown = t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Paint
                           || t == QEvent::WindowActivate;
        if (watched != m_window)
            return false;
        if (shown && m_window->frameGeometry() != m_window->geometry()) {
            m_window->removeEventFilter(this);
            const int decoration = m_window->frameGeometry().height() - m_window->height();
            shortenTo(m_window, roomBelow(m_window, m_frameTop, decoration));
            deleteLater();
        } else if (t == QEvent::Hide) {
            m_window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
    int m_frameTop;
};

} // namespace

// Shortens the window (a fixed height too) so that its frame, put with its
// top at `frameTop`, ends on the screen's work area with its bottom row of
// buttons; a window that fits keeps its height. Before the window manager
// has framed the window its title bar is taken as high as the main window's,
// and the window is fitted again by its own frame once that shows.
static void fitHeightOnScreen(QWidget *window, int frameTop)
{
    if (!window->isWindow())
        return;
    int decoration = window->frameGeometry().height() - window->height();
    if (decoration <= 0) {
        if (const QWidget *main = ApplicationMainWindow(); main && main != window && main->isVisible())
            decoration = std::max(0, main->frameGeometry().height() - main->height());
        FitFramed::watch(window, frameTop);
    }
    shortenTo(window, roomBelow(window, frameTop, decoration));
}

quintptr TVelChild::ShowForm(int mode)
{
    if (!m_owner)
        return 0;
    m_showMode = mode;
    try {
        const QWidget *main = ApplicationMainWindow();
        const QRect frame = m_owner->frameGeometry();
        m_showPosition = ShowPosition(main ? main->frameGeometry().height() : 0, main ? main->width() : 0,
                                      frame.height(), frame.width());
        // The main window's menu stays in sight.
        m_showPosition.setY(std::max(m_showPosition.y(), DialogSupport::belowMainMenu()));
        if (m_id != 0)
            postMessage(ShowMessage);
        if (controlTag(m_owner) == 10) {
            m_owner->move(-4, -4);
        } else {
            // A window as high as the main window's client area ends on the
            // screen, its bottom buttons and their focus mark in sight.
            fitHeightOnScreen(m_owner, m_showPosition.y());
            DialogSupport::moveFrameTo(m_owner, m_showPosition);
        }
        if (!m_owner->isVisible()) {
            if (mode != 1 && !NotTopShow && !m_owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                m_owner->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            frameFunctionWindow(m_owner, main && main != m_owner);
            // A function window belongs to the main window: the window manager
            // keeps it above the main window, which a click never raises over it.
            if (main && main != m_owner && m_owner->isWindow()) {
                m_owner->winId();
                if (m_owner->windowHandle() && main->windowHandle())
                    m_owner->windowHandle()->setTransientParent(const_cast<QWidget *>(main)->windowHandle());
            }
            m_inShowForm = true;
            m_showError = nullptr;
            m_owner->show();
            m_inShowForm = false;
            if (m_showError)
                std::rethrow_exception(std::exchange(m_showError, nullptr));
        }
        return WindowId(m_owner);
    } catch (...) {
        m_inShowForm = false;
        // The main window forgets the window; the user learns why.
        PostWindowMessage(RegisterWindowMessage(QLatin1String(CloseFormMessageName)), WindowId(m_owner));
        m_id = 0;
        HandleAppException(m_owner, std::current_exception());
        return 0;
    }
}
