/*
 * A quick-find dialog for archive master records. The user picks a field by its display name from
 * SYS_ARCHIVE_FIELD_TABLE, and the choice is remembered in the setting "查找字段". The user then types
 * one value. Enter or 快速查找 builds an equality condition and reopens ArchiveQuery over
 * VEL_ARCHIVE_MASTER_TABLE, narrowed by TypeCondition, and keeps Condition and ConditionCaption
 * for the caller. 标准查找 closes as rejected but sets StandardFindChosen, so the caller can tell it
 * from 关闭.
 */
#include "records/SelectFindArchivesForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/DialogSupport.h"
#include "framework/FindCondition.h"
#include "framework/KeyboardFocus.h"
#include "framework/SelectForm.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

namespace {

const QString FieldSetting = QStringLiteral("查找字段");

} // namespace

TSelectFindArchivesForm::TSelectFindArchivesForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SelectFindArchivesForm"));
    setWindowTitle(QStringLiteral("档案快速查找窗口"));
    auto *grid = new QGridLayout;
    auto *fieldLabel = new QLabel(QStringLiteral("查找字段"), this);
    VelComboEdit1 = new TVelComboEdit(this);
    VelComboEdit1->setObjectName(QStringLiteral("VelComboEdit1"));
    VelComboEdit1->setAccessibleName(QStringLiteral("查找字段"));
    // The field can only be set through the ellipsis picker, and click-only focus keeps Tab from
    // landing on it.
    VelComboEdit1->setReadOnly(true);
    VelComboEdit1->setFocusPolicy(Qt::ClickFocus);
    VelComboEdit1->setMaxLength(16);
    VelComboEdit1->setGlyphKind(TVelComboEdit::gkEllipsis);
    fieldLabel->setBuddy(VelComboEdit1);
    auto *valueLabel = new QLabel(QStringLiteral("查找值"), this);
    YearEdit = new TVelEdit(this);
    YearEdit->setObjectName(QStringLiteral("YearEdit"));
    YearEdit->setAccessibleName(QStringLiteral("查找值"));
    valueLabel->setBuddy(YearEdit);
    grid->addWidget(fieldLabel, 0, 0);
    grid->addWidget(VelComboEdit1, 0, 1);
    grid->addWidget(valueLabel, 1, 0);
    grid->addWidget(YearEdit, 1, 1);
    Label2 = new QLabel(QStringLiteral("输入查找值后按回车键就开始查找"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Button_ok = new QPushButton(QStringLiteral("快速查找"), this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_Close = new QPushButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Find = new QPushButton(QStringLiteral("标准查找"), this);
    Button_Find->setObjectName(QStringLiteral("Button_Find"));
    // With no auto-default button, Enter in the value edit is not taken by a button; the event
    // filter turns it into the search instead.
    for (QPushButton *b : {Button_ok, Button_Close, Button_Find})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button_ok);
    buttons->addWidget(Button_Find);
    buttons->addWidget(Button_Close);
    QWidget::setTabOrder(Button_ok, Button_Find);
    QWidget::setTabOrder(Button_Find, Button_Close);
    auto *all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addWidget(Label2);
    all->addLayout(buttons);
    setFixedSize(360, 150);

    // FormCreate: colours and the remembered field.
    for (auto *edit : {static_cast<QWidget *>(VelComboEdit1), static_cast<QWidget *>(YearEdit)}) {
        edit->setProperty("ColorOnFocus", FocusColor);
        edit->setProperty("Color", EditColor);
    }
    // Restores the last chosen display name as plain text; it may be empty, and then showEvent
    // puts the focus here first.
    VelComboEdit1->setText(ReadSettingText(FieldSetting));

    connectHandled(VelComboEdit1, &TVelComboEdit::ButtonClick, this, &TSelectFindArchivesForm::ChooseField);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSelectFindArchivesForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
    connectHandled(Button_Find, &QPushButton::clicked, this, [this] {
        // Both this button and 关闭 reject the dialog, so this flag is the only way the caller can
        // tell them apart.
        StandardFindChosen = true;
        reject();
    });
    YearEdit->installEventFilter(this);
}

TSelectFindArchivesForm::~TSelectFindArchivesForm() = default;

void TSelectFindArchivesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The guard makes centring and the initial focus happen only on the first show, not each time
    // the window is shown again.
    if (!m_shown) {
        m_shown = true;
        DialogSupport::centreOnScreen(this);
        // The value, unless no field is chosen yet: that must be filled first.
        (VelComboEdit1->text().trimmed().isEmpty() ? static_cast<QWidget *>(VelComboEdit1) : YearEdit)->setFocus();
    }
}

bool TSelectFindArchivesForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the key, so the dialog does not handle the same Enter a second time.
    if (watched == YearEdit && KeyboardFocus::isEnterPress(event)) {
        Button_okClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSelectFindArchivesForm::ChooseField()
{
    UserPrompts::OwnedDialog picker(new TSelectForm(this));
    // Only column 0 gets a label; FIELD_ORDER is selected only for sorting.
    SqlQuery &query = *picker->Query_Select;
    query.setDatabaseName(QLatin1String(MainDatabaseName));
    query.SQL().setText(
        QStringLiteral("SELECT FIELD_DISPLAY_NAME,FIELD_ORDER FROM SYS_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER"));
    query.Open();
    if (query.FieldCount() > 0)
        query.Fields(0)->setDisplayLabel(QStringLiteral("字段名称"));
    ForceForeground(picker.get());
    // The picker's current record at acceptance is the chosen one. On cancel or an empty table,
    // the field and the setting are left unchanged.
    if (picker.exec() == QDialog::Accepted && !query.IsEmpty()) {
        const QString name = query.Fields(0)->AsString();
        VelComboEdit1->setText(name);
        WriteSetting(FieldSetting, name);
    }
}

void TSelectFindArchivesForm::Button_okClick()
{
    // Only the emptiness test trims the field text. The untrimmed text is what gets matched
    // against FIELD_DISPLAY_NAME and shown in the messages, while the value is trimmed before any
    // use.
    const QString fieldText = VelComboEdit1->text();
    if (fieldText.trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("必须选择查找字段"));
        VelComboEdit1->setFocus();
        return;
    }
    const QString value = YearEdit->text().trimmed();
    if (value.isEmpty()) {
        ShowWarning(QStringLiteral("必须输入查找值"));
        YearEdit->setFocus();
        return;
    }
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    QString fieldName;
    {
        // Maps the display name to the column name. An unknown display name and a column with no
        // master definition both end in the same warning below.
        auto st = db.prepare(QStringLiteral("SELECT FIELD_NAME FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_DISPLAY_NAME = :N"));
        st->bind(QStringLiteral("N"), fieldText);
        if (st->step())
            fieldName = st->value(0).toString();
    }
    const auto definition = fieldName.isEmpty()
                                ? std::nullopt
                                : FieldDefinitions::definitionOfField(db, FieldRecordKind::Master, fieldName);
    if (!definition) {
        ShowWarning(QStringLiteral("在档案字段数据库里没有字段名称是：") + fieldText
                    + QStringLiteral(" 的字段，请重新选择查找字段"));
        VelComboEdit1->setFocus();
        return;
    }

    // The equality as the find dialog builds it: a date compared as a date,
    // a number as a number, text as quoted text.
    TFieldsData field = FieldDefinitions::fieldsDataOf(*definition, FieldRecordKind::Master);
    const bool date = field.FieldType == QLatin1String("D");
    // A D field gets FindType D and is compared from dateText. Every other type gets T, which is
    // why the same value is given as both text and dateText.
    field.FindType = date ? QStringLiteral("D") : QStringLiteral("T");
    field.DisplayLabel = fieldText;
    FindCondition::Inputs in;
    in.fieldText = FindCondition::listedName(field);
    in.relationText = FindCondition::EqualCaption;
    in.text = value;
    in.dateText = value;
    const FindCondition::Outcome built = FindCondition::build({field}, FindCondition::defaultConnections(), in,
                                                              DatabaseSqlType, FindCondition::Style::Single);
    if (!built.ok()) {
        ShowWarning(built.message);
        YearEdit->setFocus();
        return;
    }
    // The parentheses keep the built condition a single term when TypeCondition is joined to it
    // with AND.
    Condition = QStringLiteral("(") + built.condition + QStringLiteral(")");
    // For example, field 档号 and value A-12 give the caption "查找条件：档号 等于 A-12".
    ConditionCaption = QStringLiteral("查找条件：") + fieldText + QStringLiteral(" 等于 ") + value;
    QString statement = QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ") + QStringLiteral(" WHERE ") + Condition;
    if (!TypeCondition.isEmpty())
        statement += QStringLiteral(" AND ") + TypeCondition;
    // With no ArchiveQuery, only Condition and ConditionCaption are set, and the dialog still
    // accepts.
    if (ArchiveQuery) {
        ArchiveQuery->CloseQuery();
        ArchiveQuery->SQL().setText(statement);
        ArchiveQuery->OpenQuery();
        // An empty result only warns. The dialog still closes as accepted, leaving the caller's
        // query open and empty.
        if (ArchiveQuery->IsEmpty())
            ShowWarning(QStringLiteral("没有找到查找条件：") + fieldText + QStringLiteral(" 等于 ") + value
                        + QStringLiteral(" 的档案记录"));
    }
    accept();
}
