/*
 * Drives the look of a data window from its data set's state. HookStateChange puts StateChanged in
 * place of the window's OnStateChange handler. While ActiveColor is on, StateChanged enables the
 * browsing or editing buttons, lets missing rights disable some of them, and walks every component
 * of the owner window, applying read-only, enabled and colour rules chosen by class and by each
 * control's Tag. The window's own handler runs last. A namespace-scope LookRules object registers
 * the query and data-source look rules with TVelChild during static initialisation.
 */
#include "framework/VelDataSource.h"

#include <QLineEdit>
#include <QWidget>

#include "core/VelQuery.h"
#include "framework/VelChild.h"
#include "framework/VelComboEdit.h"
#include "framework/VelControlBase.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDBGrid.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelEdit.h"
#include "framework/VelLEdit.h"

namespace {

// The components of a window in creation order, depth first. Other windows
// (dialogs and pop-ups parented to this one) hold their own controls and are
// not entered. While the window is being destroyed, the children already
// gone are null in its list.
void collectComponents(QObject *parent, QObjectList &out)
{
    // Each child is appended before its own children, so each parent's components keep their
    // child-list order in the result.
    for (QObject *child : parent->children()) {
        if (!child)
            continue;
        // A top-level widget parented here is skipped together with its whole subtree.
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isWindow())
            continue;
        out.append(child);
        collectComponents(child, out);
    }
}

bool isGrid(const QObject *o)
{
    return qobject_cast<const TVelNDBGrid *>(o) || qobject_cast<const TVelDBGrid *>(o);
}

bool isButtonEdit(const QObject *o)
{
    return qobject_cast<const TVelCustomComboEdit *>(o) || qobject_cast<const TVelLCustomComboEdit *>(o);
}

void enableButton(const QPointer<QAbstractButton> &button, bool on)
{
    if (button)
        button->setEnabled(on);
}

void disableUnless(const QPointer<QAbstractButton> &button, bool right)
{
    if (button && !right)
        button->setEnabled(false);
}

// What the class rules need to know of one pass.
struct Pass
{
    bool browsing;
    QColor color;
    QColor focusColor;
    bool detail; // the detail walk: code 2 makes look-up list boxes read-only
};

void applyColours(QObject *control, const Pass &pass)
{
    // A control without a look gets no colours.
    if (VelControlLook *look = controlLook(control)) {
        look->setColor(pass.color);
        look->setRememberedColor(pass.color);
        look->setColorOnFocus(pass.focusColor);
    }
}

// The class rules. `code` is the behaviour code that means something to them
// (2, 6, 7 or 200), else 0.
void applyClassRule(QObject *o, int code, const Pass &pass)
{
    // The classes are tested in order and the first match wins, so a class derived from an earlier
    // one takes the earlier rule.
    const bool readOnly = pass.browsing;
    if (auto *e = qobject_cast<TVelDBEdit *>(o)) {
        e->setReadOnly(readOnly || code == 2);
        applyColours(o, pass);
    } else if (auto *e = qobject_cast<TVelEdit *>(o)) {
        e->setReadOnly(readOnly || code == 2);
        applyColours(o, pass);
    } else if (auto *c = qobject_cast<TVelDBComboBox *>(o)) {
        c->setReadOnly(readOnly || code == 2);
        applyColours(o, pass);
    } else if (auto *c = qobject_cast<TVelCustomComboEdit *>(o)) {
        c->setReadOnly(readOnly || code == 2 || code == 7);
        applyColours(o, pass);
        // The button picks a value while editing; with 6 and 7 it serves
        // the browsing window instead (a search, a filter).
        const bool buttonWhileBrowsing = code == 6 || code == 7;
        // Example: in a browsing pass code 6 enables the button and code 0 disables it; an editing
        // pass reverses both.
        c->setButtonEnabled(buttonWhileBrowsing ? pass.browsing : !pass.browsing);
    } else if (auto *c = qobject_cast<TVelLCustomComboEdit *>(o)) {
        c->setReadOnly(readOnly || code == 2 || code == 7);
        applyColours(o, pass);
    } else if (auto *l = qobject_cast<TVelDBLookupListBox *>(o)) {
        // In the detail pass code 2 keeps the list read-only; in the other passes codes 2 and 200
        // make it writable whatever the state.
        if (pass.detail)
            l->setReadOnly(code == 2 || readOnly);
        else
            l->setReadOnly(code == 2 || code == 200 ? false : readOnly);
        applyColours(o, pass);
    } else if (auto *l = qobject_cast<TVelDBLookupComboBox *>(o)) {
        if (pass.detail)
            l->setReadOnly(code == 2 ? false : readOnly);
        else
            l->setReadOnly(code == 2 || code == 200 ? false : readOnly);
        applyColours(o, pass);
    } else if (qobject_cast<TVelListBox *>(o) || qobject_cast<TVelComboBox *>(o)) {
        // These are disabled rather than made read-only: enabled while browsing or with code 2, so
        // with code 0 they are off while editing.
        static_cast<QWidget *>(o)->setEnabled(pass.browsing || code == 2);
        applyColours(o, pass);
    }
}

// Tag 3 and 4: a bound edit that shows a value the user never types.
void makeDisplayOnly(QObject *o)
{
    if (auto *e = qobject_cast<TVelDBEdit *>(o)) {
        e->setReadOnly(true);
        // Click focus keeps the edit out of the tab order while a mouse click can still focus it.
        e->setFocusPolicy(Qt::ClickFocus);
    }
}

// The controller's look for the data source and for the query, which sits
// below the controller and cannot name it; every window with a query
// carries a data source, so the rules are registered with it.
struct LookRules
{
    LookRules()
    {
        using LookResult = TVelChild::LookResult;
        // Each lambda casts the object to the class named in its registration and copies values
        // from the controller.
        TVelChild::RegisterLookRule(1, "TVelQuery", [](const TVelChild &c, QObject *o) {
            static_cast<TVelQuery *>(o)->setSqlType(c.SqlType);
            return LookResult::Continue;
        });
        TVelChild::RegisterLookRule(16, "TVelDataSource", [](const TVelChild &c, QObject *o) {
            auto *source = static_cast<TVelDataSource *>(o);
            source->setBrowseColor(c.Color);
            source->setEditColor(c.EditColor);
            return LookResult::Continue;
        });
        TVelChild::RegisterLookRule(17, "TVelQuery", [](const TVelChild &c, QObject *o) {
            static_cast<TVelQuery *>(o)->setColorOnFocus(c.Color);
            return LookResult::Continue;
        });
    }
};

// Constructed once at static initialisation of this file, which is when the three rules get
// registered.
const LookRules lookRules;

} // namespace

TVelDataSource::TVelDataSource(QObject *owner)
    : TVelDataSource(nullptr, owner)
{
}

// ColorOnFocus starts black and EditColor white; the browse colour is converted from its BGR
// value.
TVelDataSource::TVelDataSource(DataSet *dataSet, QObject *owner)
    : DataSource(dataSet, owner)
    , m_owner(owner)
    , m_browseColor(colorFromBgr(0xE2FCF8))
    , m_colorOnFocus(colorFromBgr(0))
    , m_editColor(Qt::white)
{
    setAutoEdit(false);
}

TVelDataSource::~TVelDataSource() = default;

void TVelDataSource::HookStateChange()
{
    // Without this guard, a second call would store the StateChanged lambda as the window handler,
    // and StateChanged would then call itself without end.
    if (m_hooked)
        return;
    m_hooked = true;
    m_windowStateChange = std::move(OnStateChange);
    OnStateChange = [this](DataSource &) { StateChanged(); };
    // Run at once, so buttons and controls match the current state without waiting for the next
    // change.
    StateChanged();
}

void TVelDataSource::setWindowStateChange(std::function<void(DataSource &)> handler)
{
    // Once hooked, OnStateChange must stay StateChanged, so the window's handler is stored behind
    // it instead.
    if (m_hooked)
        m_windowStateChange = std::move(handler);
    else
        OnStateChange = std::move(handler);
}

void TVelDataSource::StateChanged()
{
    // Order matters: the buttons are first switched by state, then ApplyRights turns off the ones
    // without rights; in the opposite order, browsing would re-enable a forbidden button.
    if (m_activeColor) {
        ApplyControlStates();
        switchButtons(Browsing());
        ApplyRights();
    }
    if (m_windowStateChange)
        m_windowStateChange(*this);
}

void TVelDataSource::switchButtons(bool browsing)
{
    // Example: browsing enables every button in this list and disables save and cancel; an editing
    // state flips both groups. Null pointers are skipped.
    for (const auto *b : {&Button_Add, &Button_New, &Button_Edit, &Button_Delete, &Button_Prior, &Button_Next,
                          &Button_First, &Button_Last, &Button_Print, &Button_Find, &Button_Check, &Button_Close,
                          &ButtonNew, &ButtonAdd, &ButtonEdit, &ButtonPrint, &ButtonCheck, &ButtonFind,
                          &ButtonOther, &ButtonDelete, &ButtonPrior, &ButtonNext, &ButtonFirst, &ButtonLast,
                          &SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4, &SpeedButton5})
        enableButton(*b, browsing);
    for (const auto *b : {&Button_Save, &Button_Cancel, &ButtonCancel, &ButtonSave})
        enableButton(*b, !browsing);
}

void TVelDataSource::ApplyRights()
{
    // These only disable, so they have to follow switchButtons; with every right true they change
    // nothing.
    for (const auto *b : {&ButtonNew, &ButtonAdd, &Button_Add, &Button_New})
        disableUnless(*b, RightAdd);
    for (const auto *b : {&ButtonEdit, &Button_Edit})
        disableUnless(*b, RightEdit);
    for (const auto *b : {&ButtonPrint, &Button_Print})
        disableUnless(*b, RightPrint);
    for (const auto *b : {&ButtonCheck, &Button_Check})
        disableUnless(*b, RightCheck);
    for (const auto *b : {&ButtonDelete, &Button_Delete})
        disableUnless(*b, RightDelete);
}

void TVelDataSource::ApplyControlStates()
{
    // m_owner is a QPointer, so this also returns once the owner has been destroyed.
    if (!m_owner)
        return;
    // The list is collected afresh on each call, so controls created since the last change are
    // covered too.
    QObjectList components;
    collectComponents(m_owner, components);
    const bool browsing = Browsing();
    for (QObject *component : components)
        applyToControl(component, browsing);
}

void TVelDataSource::applyToControl(QObject *o, bool browsing)
{
    auto *widget = qobject_cast<QWidget *>(o);
    if (!widget)
        return;
    const int tag = controlTag(o);
    // Tag 1 keeps a grid out of this enable switch.
    if (isGrid(o) && tag != 1)
        widget->setEnabled(browsing);

    // While browsing, both colours are the browse colour, so focus shows no change; while editing,
    // the edit and focus colours apply.
    const Pass pass{browsing, browsing ? m_browseColor : m_editColor, browsing ? m_browseColor : m_colorOnFocus,
                    false};

    // Master walk: tags 500 and above are skipped, and tag 5 on a button edit leaves it untouched.
    // Any other tag, such as 30 or 100, reaches the class rule as a code, so tag 30 on a
    // TVelDBEdit acts like code 0.
    if (IS_MASTER_CHANGE) {
        if (tag > 499)
            return;
        if (tag == 3 || tag == 4) {
            makeDisplayOnly(o);
            return;
        }
        if (tag == 5 && isButtonEdit(o))
            return;
        applyClassRule(o, tag, pass);
        return;
    }
    if (IS_DETAIL_CHANGE) {
        if (tag < 500)
            return;
        // Example: tag 502 gives code 2 and read-only edits; 506 gives 6; 510 gives 10, which is
        // passed on as 0.
        const int code = tag - 500;
        if (code == 3 || code == 4) {
            makeDisplayOnly(o);
            return;
        }
        Pass detailPass = pass;
        detailPass.detail = true;
        applyClassRule(o, code == 2 || code == 6 || code == 7 ? code : 0, detailPass);
        return;
    }
    // The default walk, used when neither part flag is set.
    switch (tag) {
    case 30:
    case 5:
        widget->setEnabled(browsing);
        return;
    case 100:
        return;
    case 3:
    case 4:
        makeDisplayOnly(o);
        return;
    default:
        applyClassRule(o, tag, pass);
    }
}
