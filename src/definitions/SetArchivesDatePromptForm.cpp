/*
 * Builds the reminder dialog, with a field combo and a whole-number day edit, and the free
 * function that drives it. SetArchiveReminderField collects the master definitions typed Date or
 * DATE, fills the combo with their captions plus two empty entries, and runs the dialog. It then
 * maps the chosen caption back to its column. The choice is written to the settings under the
 * reminder keys and mirrored into the globals ReminderField and ReminderDays. At each requested
 * show the dialog preselects the stored caption and the running day count.
 */
#include "definitions/SetArchivesDatePromptForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <cmath>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "definitions/DesignerDialogs.h"
#include "framework/DialogSupport.h"
#include "framework/VelEdit.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

namespace {

// Setting keys for the chosen caption, the chosen column (or Off), and the day count.
const QString ReminderName = QStringLiteral("提醒名称");
const QString ReminderColumn = QStringLiteral("提醒字段");
const QString ReminderDayCount = QStringLiteral("提醒天数");
// Written as the reminder column whenever the reminder is switched off.
const QString Off = QStringLiteral("否");

QLabel *caption(const QString &text, QWidget *parent, int x, int y)
{
    auto *label = new QLabel(text, parent);
    // Each caption is an 84x21 right-aligned label to the left of its editor, which sits at x 132.
    label->setGeometry(x, y, 84, 21);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TSetArchivesDatePromptForm::TSetArchivesDatePromptForm(QWidget *owner)
    : QDialog(owner)
{
    // A dialog border without system menu or close box: "确定" stores the
    // choice, Esc leaves without storing.
    setUpDesignerDialog(this, QStringLiteral("SetArchivesDatePromptForm"), QStringLiteral("档案提醒字段选择设置窗口"),
                        383, 172, false);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(10, 10, 363, 110);
    QLabel *fieldLabel = caption(QStringLiteral("提醒字段选择"), panel, 40, 26);
    VelDBComboBox1 = new TVelComboBox(panel);
    VelDBComboBox1->setObjectName(QStringLiteral("VelDBComboBox1"));
    VelDBComboBox1->setEditable(false);
    VelDBComboBox1->setGeometry(132, 26, 160, 21);
    VelDBComboBox1->setAccessibleName(fieldLabel->text());
    fieldLabel->setBuddy(VelDBComboBox1);
    QLabel *daysLabel = caption(QStringLiteral("提醒天数输入"), panel, 40, 62);
    VelEdit1 = new TVelEdit(panel);
    VelEdit1->setObjectName(QStringLiteral("VelEdit1"));
    VelEdit1->setEditType(VelEditTypes::etInteger);
    VelEdit1->setGeometry(132, 62, 160, 21);
    VelEdit1->setAccessibleName(daysLabel->text());
    daysLabel->setBuddy(VelEdit1);

    Button_ok = new QPushButton(QStringLiteral("确定"), this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_ok->setGeometry(154, 134, 75, 25);
    Button_ok->setAutoDefault(false);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSetArchivesDatePromptForm::Button_okClick);
}

TSetArchivesDatePromptForm::~TSetArchivesDatePromptForm() = default;

void TSetArchivesDatePromptForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        DialogSupport::centreOnScreen(this);
        FormShow();
    }
}

void TSetArchivesDatePromptForm::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves the reminder as it was; only "确定" stores a choice.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    // All other keys get the default dialog handling.
    QDialog::keyPressEvent(event);
}

void TSetArchivesDatePromptForm::FormShow()
{
    // Colours are applied at each show from the globals EditColor and FocusColor.
    VelDBComboBox1->setColor(EditColor);
    VelDBComboBox1->setColorOnFocus(FocusColor);
    VelEdit1->setColor(EditColor);
    VelEdit1->setColorOnFocus(FocusColor);
    // The last entry equal to the stored caption (an empty one: the second
    // empty entry); nothing when none is equal.
    const QString stored = ReadSettingText(ReminderName);
    int chosen = -1;
    for (int i = 0; i < VelDBComboBox1->count(); ++i)
        if (VelDBComboBox1->itemText(i) == stored)
            chosen = i;
    // With chosen at -1 the combo shows no selection, so 确定 accepts an empty text, and that
    // switches the reminder off.
    VelDBComboBox1->setCurrentIndex(chosen);
    // Shows the running ReminderDays, not the stored setting text.
    VelEdit1->setText(QString::number(ReminderDays));
}

void TSetArchivesDatePromptForm::Button_okClick()
{
    // A day count is required only when a non-blank field is chosen. For example, a field with
    // empty days gives the warning and puts focus on the day edit; a blank field with empty days
    // is accepted.
    if (!VelDBComboBox1->currentText().trimmed().isEmpty() && VelEdit1->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("必须输入提醒天数"));
        VelEdit1->setFocus();
        return;
    }
    accept();
}

void SetArchiveReminderField(QWidget *owner)
{
    QList<FieldDefinitions::FieldDefinition> dates;
    // Reads the definitions from the main database on each call, not from a query the caller
    // holds.
    for (const FieldDefinitions::FieldDefinition &d :
         FieldDefinitions::readDefinitions(DatabaseByName(QLatin1String(MainDatabaseName)), FieldRecordKind::Master))
        if (d.fieldType == QLatin1String("Date") || d.fieldType == QLatin1String("DATE"))
            dates << d;
    if (dates.isEmpty()) {
        ShowWarning(QStringLiteral("档案字段没有日期字段,不能设置提醒字段"));
        // Only the reminder column is switched off here; the stored caption and day count stay as
        // they were.
        WriteSetting(ReminderColumn, Off);
        ReminderField.clear();
        return;
    }

    UserPrompts::OwnedDialog form(new TSetArchivesDatePromptForm(owner));
    for (const FieldDefinitions::FieldDefinition &d : dates)
        form->VelDBComboBox1->addItem(d.displayName);
    // The two empty entries let the user pick no field; when the stored caption is empty, FormShow
    // selects the second one.
    form->VelDBComboBox1->addItem(QString());
    form->VelDBComboBox1->addItem(QString());
    // On a cancel or Esc the function returns with every setting and global unchanged.
    if (form.exec() != QDialog::Accepted)
        return;

    const QString chosen = form->VelDBComboBox1->currentText();
    QString field;
    // A blank choice skips the lookup. A non-blank one takes the first definition with that
    // caption, so two date fields sharing a caption both map to the first.
    if (!chosen.trimmed().isEmpty())
        for (const FieldDefinitions::FieldDefinition &d : dates)
            if (d.displayName == chosen) {
                field = d.fieldName;
                break;
            }
    if (field.isEmpty()) {
        // An empty choice switches the reminder off.
        WriteSetting(ReminderName, QString());
        WriteSetting(ReminderColumn, Off);
        ReminderField.clear();
        return;
    }
    const QString days = form->VelEdit1->text().trimmed();
    WriteSetting(ReminderName, chosen);
    WriteSetting(ReminderColumn, field);
    WriteSetting(ReminderDayCount, days);
    ReminderField = field;
    // The settings keep the trimmed text, while the global gets MoneyToFloat of it rounded to the
    // nearest whole number; for example, "7" gives 7.
    ReminderDays = int(std::lround(MoneyToFloat(days)));
}
