/*
 * A Qt dialog base that shows the find window for one field condition, plus a QObject component
 * that configures and runs it. The component's PrepareForm pushes callbacks, colours and the
 * database type into the form and rebuilds its lists. Choosing a field runs FieldChange, which
 * uses kindSetup to pick the value box and adjust the relation list. The value button opens a date
 * picker or the window's PopupWindow callback, which fills PopupId and PopupValue. Inputs gathers
 * everything for FindCondition::build, while Refuse and ApplyRelationChange apply the outcome. An
 * event filter on every child routes the F3, F12, Enter and arrow keys through FormKeyDown.
 */
#include "framework/FindFormBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "framework/DateForm.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

using namespace FindCondition;

TVelFindFormBase::TVelFindFormBase(QWidget *parent)
    : QDialog(parent)
{
    // DefaultConnections keeps the built-in list. Connections is what the relation list is built
    // from, and SetConnections may replace it.
    DefaultConnections = defaultConnections();
    Connections = DefaultConnections;
}

void TVelFindFormBase::InitControls()
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    for (TVelComboBox *c : {ComboBox1, ComboBox2, ComboBox3}) {
        c->setEditable(false);
        // A combo box made editable and then a drop-down list keeps its old
        // line edit until the event loop deletes it; that edit still answers
        // for the combo's focus, and deleting it after the window is shown
        // would take the focus away from the field list. Delete it now.
        const auto edits = c->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
        for (QLineEdit *e : edits)
            delete e;
    }
    // Limits that match the four-digit year and two-digit month yearMonth requires.
    YearEdit->setEditType(VelEditTypes::etInteger);
    YearEdit->setMaxLength(4);
    MonthEdit->setEditType(VelEditTypes::etInteger);
    MonthEdit->setMaxLength(2);

    // Every user change of field reconfigures the value boxes. RebuildLists and Preselect block
    // this signal and call the handlers themselves.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { FieldSelected(); });
    connectHandled(DateEdit, &TVelCustomComboEdit::ButtonClick, this, &TVelFindFormBase::ValueButtonClick);
    connectHandled(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    // The form sees every key before the control that has the focus.
    const auto children = findChildren<QWidget *>();
    // Only the children that exist now get the filter, so InitControls must run after the controls
    // are created.
    for (QWidget *w : children)
        w->installEventFilter(this);
    ShowValueBox(ValueBox::Text);
}

// ---- lists and value boxes -------------------------------------------------

void TVelFindFormBase::RebuildLists()
{
    // A re-show without new fields or relations keeps the user's previous choices.
    if (!FieldsChanged)
        return;
    {
        // Blocked so that clearing and refilling does not run FieldSelected once per item.
        // FieldChange runs once at the end instead.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        for (const TFieldsData &f : *FieldsData)
            if (isOffered(f))
                ComboBox1->addItem(listedName(f));
        ComboBox1->setCurrentIndex(-1);
    }
    ComboBox2->clear();
    for (const TFindConnectTypeName &c : Connections)
        ComboBox2->addItem(c.Caption);
    ComboBox2->setCurrentIndex(-1);
    FieldsChanged = false;
    // With no field selected, FieldChange resets every box and shows the text box.
    FieldChange();
}

void TVelFindFormBase::FieldSelected()
{
    QString value = FieldChange();
    // Only kind S gets a field name back. The caller's SelectSQL fills ComboBox3 for it, and
    // without that callback the list stays empty.
    if (!value.isEmpty() && SelectSQL) {
        ComboBox3->clear();
        SelectSQL(value, ComboBox3);
        ComboBox3->setCurrentIndex(-1);
    }
}

void TVelFindFormBase::ShowValueBox(ValueBox box)
{
    // None falls back to Text, so one value control is always visible and ValueControl always has
    // a target.
    m_box = box == ValueBox::None ? ValueBox::Text : box;
    TextEdit->setVisible(m_box == ValueBox::Text);
    DateEdit->setVisible(m_box == ValueBox::Date);
    ComboBox3->setVisible(m_box == ValueBox::List);
    const bool yearMonth = m_box == ValueBox::YearMonth;
    YearEdit->setVisible(yearMonth);
    MonthEdit->setVisible(yearMonth);
    Label5->setVisible(yearMonth);
    Label6->setVisible(yearMonth);
    Label3->setVisible(!yearMonth);
}

QWidget *TVelFindFormBase::ValueControl() const
{
    switch (m_box) {
    case ValueBox::Date: return DateEdit;
    case ValueBox::List: return ComboBox3;
    case ValueBox::YearMonth: return YearEdit;
    default: return TextEdit;
    }
}

void TVelFindFormBase::RemoveLike()
{
    const int at = ComboBox2->findText(LikeCaption);
    if (at < 0)
        return;
    // If Like was the shown relation, the selection is cleared rather than moved to whatever item
    // slides into its place.
    const bool shown = ComboBox2->currentIndex() == at;
    ComboBox2->removeItem(at);
    if (shown)
        ComboBox2->setCurrentIndex(-1);
}

void TVelFindFormBase::SelectEqual(bool enabled)
{
    int at = ComboBox2->findText(EqualCaption);
    // A custom relation list without EqualCaption falls back to its second entry. With one entry
    // or none, at stays -1 and nothing is selected.
    if (at < 0 && ComboBox2->count() > 1)
        at = 1;
    ComboBox2->setCurrentIndex(at);
    ComboBox2->setEnabled(enabled);
}

static void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

QString TVelFindFormBase::FieldChange()
{
    // Everything a previous kind changed is undone first: cleared boxes, string typing, an enabled
    // relation list, a writable DateEdit in default colours, and Like back at the top.
    TextEdit->clear();
    DateEdit->clear();
    ComboBox3->clear();
    YearEdit->clear();
    MonthEdit->clear();
    TextEdit->setEditType(VelEditTypes::etString);
    ComboBox2->setEnabled(true);
    DateEdit->setReadOnly(false);
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    setTextColour(DateEdit, QApplication::palette().color(QPalette::Text));
    setTextColour(Label3, windowText);
    // Like is put back at index 0 whenever the first item isn't it. The selection moves up one so
    // that the same relation stays shown.
    if (ComboBox2->count() == 0 || ComboBox2->itemText(0) != LikeCaption) {
        // Inserting keeps the relation shown (none stays none).
        const int shown = ComboBox2->currentIndex();
        ComboBox2->insertItem(0, LikeCaption);
        ComboBox2->setCurrentIndex(shown < 0 ? -1 : shown + 1);
    }

    const TFieldsData *field = findField(*FieldsData, ComboBox1->currentText());
    if (!field) {
        ShowValueBox(ValueBox::Text);
        return QString();
    }
    const KindSetup s = kindSetup(*field);
    ShowValueBox(s.box);
    if (s.numericText)
        TextEdit->setEditType(VelEditTypes::etFloat);
    // Only used by NoLikeForNumbers, which removes Like just for N fields.
    const bool number = field->FieldType.toUpper() == QLatin1String("N");
    switch (s.relations) {
    case RelationRule::All: break;
    case RelationRule::NoLikeForNumbers:
        if (number)
            RemoveLike();
        break;
    case RelationRule::NoLike: RemoveLike(); break;
    case RelationRule::FixedEqual: SelectEqual(false); break;
    case RelationRule::EqualPreselected: SelectEqual(true); break;
    }
    if (s.box == ValueBox::Date) {
        DateEdit->setReadOnly(s.readOnly);
        if (s.colour == ValueColour::Red)
            setTextColour(DateEdit, Qt::red);
        else if (s.colour == ValueColour::Blue)
            setTextColour(DateEdit, Qt::blue);
    }
    if (s.listFromValueList) {
        // Parts are split on ';' with empty ones dropped, so "a;;b" gives two items.
        ComboBox3->addItems(field->ValueList.split(';', Qt::SkipEmptyParts));
        ComboBox3->setCurrentIndex(-1);
    }
    CurrentFindType = s.currentFindType;
    CurrentFieldName = field->FieldName;
    // Clearing the id keeps a pop-up choice made for the previous field from passing
    // requirePopupId for this one.
    PopupId.clear();
    return s.listBySelectSql ? field->FieldName : QString();
}

void TVelFindFormBase::ValueButtonClick()
{
    const TFieldsData *field = findField(*FieldsData, ComboBox1->currentText());
    // An unknown field gets a default KindSetup, with neither picker nor popup, so the button then
    // does nothing.
    const KindSetup s = field ? kindSetup(*field) : KindSetup();
    if (s.datePicker) {
        // The picker belongs to the application, not to the find window.
        UserPrompts::OwnedDialog picker(new TDateForm());
        picker->setWindowTitle(QStringLiteral("日期选择窗口"));
        picker->button_ok->setText(QStringLiteral("确认[F3]"));
        picker->button_close->setText(QStringLiteral("关闭[F12]"));
        if (PickerColor.isValid()) {
            QPalette p = picker->Calendar->palette();
            p.setColor(QPalette::Base, PickerColor);
            p.setColor(QPalette::Window, PickerColor);
            picker->Calendar->setPalette(p);
        }
        if (PickerFont)
            picker->setFont(*PickerFont);
        // The picker opens on the date already in the box.
        picker->SetDate(QDate::fromString(DateEdit->text().trimmed(), QStringLiteral("yyyy-MM-dd")));
        picker->raise();
        if (picker.exec() == QDialog::Accepted)
            DateEdit->setText(picker->Date().toString(QStringLiteral("yyyy-MM-dd")));
        return;
    }
    if (!s.popup)
        return;
    // BF re-enables the relation list before a new choice. Build's RelationChange then locks or
    // unlocks it again through ApplyRelationChange.
    if (CurrentFindType == QLatin1String("BF"))
        ComboBox2->setEnabled(true);
    if (PopupWindow) {
        // PopupValue is set to the current text and PopupId is cleared before the call. DateEdit
        // is only overwritten when PopupId is non-empty afterwards, and popupKey later requires
        // the box to still equal PopupValue.
        PopupValue = DateEdit->text();
        PopupId.clear();
        // A copy is passed, so CurrentFieldName stays as it is whatever the callback does with its
        // argument.
        QString fieldName = CurrentFieldName;
        PopupWindow(PopupValue, PopupId, fieldName);
        if (!PopupId.isEmpty())
            DateEdit->setText(PopupValue);
    }
}

FindCondition::Inputs TVelFindFormBase::Inputs() const
{
    // Every box is read, visible or not. build picks the one the field's kind uses.
    FindCondition::Inputs in;
    in.fieldText = ComboBox1->currentText();
    in.relationText = ComboBox2->currentText();
    in.text = TextEdit->text();
    in.dateText = DateEdit->text();
    in.listText = ComboBox3->currentText();
    in.year = YearEdit->text();
    in.month = MonthEdit->text();
    in.popupId = PopupId;
    in.popupValue = PopupValue;
    return in;
}

void TVelFindFormBase::ApplyRelationChange(RelationChange change)
{
    if (change == RelationChange::LockEqual)
        SelectEqual(false);
    else if (change == RelationChange::Unlock)
        ComboBox2->setEnabled(true);
}

void TVelFindFormBase::Refuse(const Outcome &outcome)
{
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Warning;
    m.title = QStringLiteral("提示信息");
    m.text = outcome.message;
    m.parent = this;
    UserPrompts::show(m);
    // The focus goes to the control the refusal names; Value means whichever value box is shown.
    switch (outcome.focus) {
    case Focus::Field: ComboBox1->setFocus(); break;
    case Focus::Relation: ComboBox2->setFocus(); break;
    case Focus::Value: ValueControl()->setFocus(); break;
    case Focus::Year: YearEdit->setFocus(); break;
    case Focus::Month: MonthEdit->setFocus(); break;
    case Focus::None: break;
    }
}

void TVelFindFormBase::ApplyColors(const QColor &color, const QColor &notOnFocus, const QColor &onFocus)
{
    // The boxes show ColorNotOnFocus (else Color) and ColorOnFocus while focused.
    const QColor background = notOnFocus.isValid() ? notOnFocus : color;
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, ComboBox2, TextEdit, DateEdit, ComboBox3,
                                                       YearEdit, MonthEdit}) {
        VelControlLook *look = controlLook(w);
        if (!look)
            continue;
        // The focused control keeps its focus colour for now. The remembered background is set on
        // all of them either way.
        if (background.isValid() && !w->hasFocus())
            look->setColor(background);
        if (background.isValid())
            look->setRememberedColor(background);
        if (onFocus.isValid())
            look->setColorOnFocus(onFocus);
    }
    // The picker's calendar uses the plain Color, not the not-on-focus one.
    PickerColor = color;
}

void TVelFindFormBase::ApplyImeName(const QString &name)
{
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        if (VelControlLook *look = controlLook(w))
            look->setImeName(name);
}

void TVelFindFormBase::Preselect(int fieldIndex, int connectionIndex)
{
    // -1 or an index past the end leaves the field as it is. The signal is blocked so that
    // FieldSelected runs exactly once.
    if (fieldIndex != -1 && fieldIndex < ComboBox1->count()) {
        {
            const QSignalBlocker block(ComboBox1);
            ComboBox1->setCurrentIndex(fieldIndex);
        }
        FieldSelected();
    }
    // The relation is set after the field because FieldChange may insert or remove Like, which
    // shifts the indices.
    if (connectionIndex != -1 && connectionIndex < ComboBox2->count())
        ComboBox2->setCurrentIndex(connectionIndex);
}

// ---- showing and keys --------------------------------------------------------

void TVelFindFormBase::FormShow()
{
    // Rebuilds only when fields or relations changed since the last showing.
    RebuildLists();
    ComboBox1->setFocus();
}

void TVelFindFormBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TVelFindFormBase::MoveFocus(bool next)
{
    focusNextPrevChild(next);
}

bool TVelFindFormBase::EnterMoves(QWidget *w) const
{
    return w == ComboBox1 || w == ComboBox2 || w == TextEdit || w == YearEdit || w == MonthEdit
           || w == ComboBox3;
}

bool TVelFindFormBase::ArrowsMove(QWidget *w) const { return w == ComboBox3; }

bool TVelFindFormBase::FormKeyDown(QWidget *target, QKeyEvent *event)
{
    // Ctrl and Alt combinations pass through to the controls untouched.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_F3:
        // F3 is consumed even when SureButton cannot be clicked, so it never reaches the focused
        // control.
        if (SureButton->isEnabled() && SureButton->isVisible())
            SureButton->click();
        return true;
    case Qt::Key_F12:
        reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in DateEdit acts as its button, opening the picker or pop-up, instead of moving
        // on.
        if (target == DateEdit) {
            if (DateEdit->isVisible())
                ValueButtonClick();
            return true;
        }
        if (EnterMoves(target)) {
            MoveFocus(true);
            return true;
        }
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ArrowsMove(target)) {
            // Only in ComboBox3 do Left and Right move the focus: Right goes to the next control,
            // Left to the previous.
            MoveFocus(event->key() == Qt::Key_Right);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TVelFindFormBase::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the key before it reaches the watched control. Keys FormKeyDown leaves
    // alone go on as usual.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && FormKeyDown(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TVelFindFormBase::keyPressEvent(QKeyEvent *event)
{
    // Covers keys that reach the dialog itself, when no filtered child took them.
    if (!FormKeyDown(this, event))
        QDialog::keyPressEvent(event);
}

// ---- the component -------------------------------------------------------------

TFindDialogBase::TFindDialogBase(QObject *parent)
    : QObject(parent)
{
}

TFindDialogBase::~TFindDialogBase() = default;

void TFindDialogBase::setForm(TVelFindFormBase *form) { m_form.reset(form); }

void TFindDialogBase::SetFieldsData(const TFieldsDataArray &fields)
{
    // A null array is replaced by an empty one, so the form can always dereference FieldsData. The
    // flag makes the next showing rebuild the lists.
    m_form->FieldsChanged = true;
    m_form->FieldsData = fields ? fields : makeSharedArray<TFieldsData>();
}

void TFindDialogBase::SetConnections(const TFindConnectNamearray &connections)
{
    // The relation list is read from Connections only when the lists are rebuilt.
    m_form->Connections = connections;
    // The relation list is rebuilt at the next showing.
    m_form->FieldsChanged = true;
}

bool TFindDialogBase::GetAllData() const { return m_form->AllData; }

void TFindDialogBase::PrepareForm()
{
    // The component's settings are copied into the form at each execution, so changes between
    // executions take effect.
    TVelFindFormBase *form = m_form.get();
    form->PopupWindow = PopupWindow;
    form->SelectSQL = SelectSQL;
    form->SqlType = SqlType;
    form->ApplyColors(Color, ColorNotOnFocus, ColorOnFocus);
    form->ApplyImeName(ImeName);
    // The lists are built before an item is preselected in them.
    form->RebuildLists();
}

bool TFindDialogBase::Execute()
{
    TVelFindFormBase *form = m_form.get();
    PrepareForm();
    BeforeShow();
    form->setWindowTitle(Caption + QStringLiteral("查找窗口"));
    // A dialog of the window that holds this component, where the keyboard
    // goes back when it closes.
    if (!form->parentWidget())
        if (auto *holder = qobject_cast<QWidget *>(parent()))
            form->setParent(holder->window(), form->windowFlags() | Qt::Dialog);
    // The all-data button appears only when AllDataText is set.
    form->AllDataButton->setVisible(!AllDataText.isEmpty());
    form->raise();
    form->activateWindow();
    return UserPrompts::execDialog(form) == QDialog::Accepted;
}
