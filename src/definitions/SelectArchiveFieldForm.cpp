/*
 * Builds and runs the dialog that defines one slot of the master or detail record editor. The
 * constructor places the widgets at fixed coordinates and fills the kind list from the catalogue
 * of the record kind. showEvent calls FormShow on each show the program asks for; FormShow first
 * rereads the slot's stored row, then sets the widgets from the public fields. Button_okClick
 * calls clearSlot for an empty caption and defineSlot for any other. Either one returns false
 * through refuse, after a warning, and leaves the dialog open; it returns true only once the
 * definition table and the public fields have been rewritten.
 */
#include "definitions/SelectArchiveFieldForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "definitions/DesignerDialogs.h"
#include "framework/DialogSupport.h"
#include "framework/VelEdit.h"
#include "platform/DataEngine.h"

namespace {

// FormShow, VelComboBox1Change and defineSlot compare the input-style combo's text with these, so
// they must stay identical to the items added to VelComboBox2.
const QString DirectInput = QStringLiteral("直接输入");
const QString ChosenInput = QStringLiteral("选择输入");
const QString Undefined = QStringLiteral("未定义");
const QString Yes = QStringLiteral("是");

using FieldDefinitions::ColumnKind;

// Every query of this dialog goes to the database registered under MainDatabaseName.
Database &db() { return DatabaseByName(QLatin1String(MainDatabaseName)); }

// The label belongs to parent and is sized to fit its text.
QLabel *caption(const QString &text, QWidget *parent, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TSelectArchiveFieldForm::TSelectArchiveFieldForm(QWidget *owner, FieldRecordKind kind)
    : QDialog(owner)
    , m_kind(kind)
{
    // The object name follows the record kind. The window is a fixed 369 x 149 and keeps its
    // system menu.
    setUpDesignerDialog(this,
                        kind == FieldRecordKind::Master ? QStringLiteral("SelectArchiveFieldForm")
                                                        : QStringLiteral("SelectArchiveDetailFieldForm"),
                        QStringLiteral("字段选择窗口"), 369, 149);

    auto *upper = new QFrame(this);
    upper->setObjectName(QStringLiteral("Panel1"));
    upper->setFrameShape(QFrame::StyledPanel);
    upper->setGeometry(0, 0, 369, 104);
    caption(QStringLiteral("字段名称"), upper, 12, 12);
    caption(QStringLiteral("字段选择"), upper, 132, 12);
    caption(QStringLiteral("输入方式选择"), upper, 252, 12);

    VelEdit1 = new TVelEdit(upper);
    VelEdit1->setObjectName(QStringLiteral("VelEdit1"));
    VelEdit1->setGeometry(12, 30, 110, 22);
    VelEdit1->setMaxLength(12);
    VelEdit1->setAccessibleName(QStringLiteral("字段名称"));

    VelComboBox1 = new TVelComboBox(upper);
    VelComboBox1->setObjectName(QStringLiteral("VelComboBox1"));
    VelComboBox1->setGeometry(132, 30, 110, 22);
    // With NoInsert, typed text never joins the list. Text that matches no kind caption gives an
    // empty column in ColumnOfKind, and defineSlot then refuses it with 字段类别错误.
    VelComboBox1->setEditable(true);
    VelComboBox1->setInsertPolicy(QComboBox::NoInsert);
    VelComboBox1->setMaxVisibleItems(25);
    VelComboBox1->setAccessibleName(QStringLiteral("字段选择"));
    // The kinds in the dialog's order: texts, dates, numbers, then the
    // number, name and note columns.
    QStringList kinds;
    // The outer loop runs over the kinds, so captions are grouped by kind and keep catalogue order
    // within each group. For example, a catalogue ordered Text, Date, Text lists both text
    // captions before the date one. A column of any kind not named here is never offered.
    for (ColumnKind k : {ColumnKind::Text, ColumnKind::Date, ColumnKind::Numeric, ColumnKind::Number, ColumnKind::Name,
                         ColumnKind::Note})
        for (const FieldDefinitions::CatalogueColumn &c : FieldDefinitions::catalogue(kind))
            if (c.kind == k)
                kinds << c.kindCaption;
    VelComboBox1->addItems(kinds);
    VelComboBox1->setCurrentIndex(-1);

    VelComboBox2 = new TVelComboBox(upper);
    VelComboBox2->setObjectName(QStringLiteral("VelComboBox2"));
    VelComboBox2->setGeometry(252, 30, 105, 22);
    VelComboBox2->setEditable(false);
    VelComboBox2->addItems({DirectInput, ChosenInput});
    VelComboBox2->setAccessibleName(QStringLiteral("输入方式选择"));

    CheckBox1 = new QCheckBox(QStringLiteral("是排序字段"), upper);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(12, 66, 110, 22);
    CheckBox1->setAccessibleName(CheckBox1->text());
    CheckBox2 = new QCheckBox(QStringLiteral("是否重复提示"), upper);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(132, 66, 120, 22);
    CheckBox2->setAccessibleName(CheckBox2->text());

    Button_ok = new QPushButton(QStringLiteral("确定"), this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_ok->setGeometry(104, 114, 75, 25);
    Button_ok->setAutoDefault(false);
    Button_Close = new QPushButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setGeometry(190, 114, 75, 25);
    Button_Close->setAutoDefault(false);

    // Only these three controls take the edit colour and the focus colour.
    for (VelControlLook *c : std::initializer_list<VelControlLook *>{VelEdit1, VelComboBox1, VelComboBox2}) {
        c->setColor(EditColor);
        c->setColorOnFocus(FocusColor);
    }

    // currentTextChanged also fires on typed text. FormShow blocks this signal while it sets the
    // kind itself.
    connect(VelComboBox1, &QComboBox::currentTextChanged, this, &TSelectArchiveFieldForm::VelComboBox1Change);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSelectArchiveFieldForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TSelectArchiveFieldForm::~TSelectArchiveFieldForm() = default;

void TSelectArchiveFieldForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring a minimised window.
    // They neither recentre the dialog nor reload it, so the user's edits survive them.
    if (!event->spontaneous()) {
        DialogSupport::centreOnScreen(this);
        FormShow();
    }
}

void TSelectArchiveFieldForm::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves without defining the field, as "关闭" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button_Close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Searches the catalogue of this record kind in order, and the first column whose kind caption
// matches wins.
QString TSelectArchiveFieldForm::ColumnOfKind(const QString &kindCaption) const
{
    for (const FieldDefinitions::CatalogueColumn &c : FieldDefinitions::catalogue(m_kind))
        if (c.kindCaption == kindCaption)
            return c.fieldName;
    return QString();
}

// The slot's row as the table holds it now: the row of the column handed in,
// or, for a slot handed no column, the row standing in that slot.
void TSelectArchiveFieldForm::adoptStoredRow()
{
    // A column handed in takes precedence. FieldOrder is used only when FieldName is empty, and
    // only for a slot strictly between FirstSlot + 1 and NoteSlot.
    std::optional<FieldDefinitions::FieldDefinition> row;
    if (!FieldName.isEmpty())
        row = FieldDefinitions::definitionOfField(db(), m_kind, FieldName);
    else if (const int slot = FieldOrder.toInt(); slot > FieldDefinitions::FirstSlot + 1 && slot < FieldDefinitions::NoteSlot)
        row = FieldDefinitions::definitionAtSlot(db(), m_kind, slot);
    // With no stored row, the caller's values stand. FieldWidth and DisplayWidth are never read
    // from the row.
    if (!row)
        return;
    FieldName = row->fieldName;
    DisplayName = row->displayName;
    FieldType = row->fieldType;
    FindType = row->findType;
    FieldIteration = row->iteration;
    // The stored sort flag replaces whatever the caller put in CheckBox1.
    CheckBox1->setChecked(row->offeredForSort());
}

void TSelectArchiveFieldForm::FormShow()
{
    adoptStoredRow();

    // The repeat prompt applies only to String fields. isVisibleTo checks the box against this
    // dialog, not against the screen.
    CheckBox2->setVisible(FieldType == QLatin1String("String"));
    CheckBox2->setChecked(CheckBox2->isVisibleTo(this) && FieldIteration == 1);
    VelEdit1->setText(DisplayName);

    // The blocker lasts until FormShow returns. The input style is therefore decided by FindType
    // and the column kind, not by VelComboBox1Change.
    const QSignalBlocker block(VelComboBox1);
    VelComboBox2->setCurrentText(FindType == QLatin1String("DT") || FindType == QLatin1String("D") ? ChosenInput
                                                                                                  : DirectInput);
    const FieldDefinitions::CatalogueColumn *column =
        FieldName.isEmpty() ? nullptr : FieldDefinitions::findColumn(m_kind, FieldName);
    // findText gives -1 when the caption is not in the list, which leaves no kind selected.
    VelComboBox1->setCurrentIndex(column ? VelComboBox1->findText(column->kindCaption) : -1);
    if (!column)
        VelComboBox1->setEditText(QString());
    const ColumnKind kind = column ? column->kind : ColumnKind::Text;
    // Number, name and note columns keep their kind, so the kind combo is disabled for them.
    // clearSlot reads that disabled state to refuse clearing.
    const bool fixedKind = column && (kind == ColumnKind::Number || kind == ColumnKind::Name || kind == ColumnKind::Note);
    VelComboBox1->setEnabled(!fixedKind);
    // Number and note columns are forced to direct input. A date column keeps its stored style but
    // locks it. Any other case, including no column at all, leaves the style free.
    if (column && (kind == ColumnKind::Number || kind == ColumnKind::Note)) {
        VelComboBox2->setCurrentText(DirectInput);
        VelComboBox2->setEnabled(false);
    } else {
        VelComboBox2->setEnabled(!(column && kind == ColumnKind::Date));
    }
    VelEdit1->setFocus();
}

void TSelectArchiveFieldForm::VelComboBox1Change()
{
    const QString text = VelComboBox1->currentText();
    // Captions are matched by substring for date and data fields and exactly for 编号字段 and 备注字段.
    // Any other text, an unknown one included, unlocks the style.
    if (text.contains(QStringLiteral("日期字段"))) {
        VelComboBox2->setCurrentText(ChosenInput);
        VelComboBox2->setEnabled(false);
    } else if (text.contains(QStringLiteral("数据字段")) || text == QStringLiteral("编号字段")
               || text == QStringLiteral("备注字段")) {
        VelComboBox2->setCurrentText(DirectInput);
        VelComboBox2->setEnabled(false);
    } else {
        VelComboBox2->setEnabled(true);
    }
}

// refuse always returns false, so its callers can return it directly. Focus moves only to an
// enabled widget; write failures pass nullptr and leave focus where it is.
bool TSelectArchiveFieldForm::refuse(const QString &message, QWidget *focus)
{
    ShowWarning(message);
    if (focus && focus->isEnabled())
        focus->setFocus();
    return false;
}

void TSelectArchiveFieldForm::Button_okClick()
{
    const QString name = VelEdit1->text().trimmed();
    // The dialog closes only on success. After a refusal it stays open with the user's input
    // intact.
    if (name.isEmpty() ? clearSlot() : defineSlot(name))
        accept();
}

namespace {
// "设置保存错误", and why when the file refused the write.
QString saveErrorText(const std::exception &e)
{
    // The message gets a second line only when refusalCause returns text.
    const QString cause = refusalCause(e);
    return cause.isEmpty() ? QStringLiteral("设置保存错误") : QStringLiteral("设置保存错误\n") + cause;
}
} // namespace

bool TSelectArchiveFieldForm::clearSlot()
{
    // The number, name and note slots always keep their field.
    if (!VelComboBox1->isEnabled())
        return refuse(QStringLiteral("该字段是关键字段,必须输入字段名称"), VelEdit1);
    // An undefined slot has no row to delete. The comparison trims and upper-cases only the stored
    // name, so FieldName must already be upper case to match it.
    if (!FieldName.isEmpty()) {
        try {
            db().exec(QStringLiteral("DELETE FROM %1 WHERE UPPER(TRIM(FIELD_NAME)) = :N").arg(FieldDefinitions::tableName(m_kind)),
                      {{"N", FieldName}});
        } catch (const std::exception &e) {
            return refuse(saveErrorText(e), nullptr);
        }
    }
    // After a clear, the caller sees 未定义 and no column. FieldOrder and FieldIteration keep their
    // values.
    DisplayName = Undefined;
    FieldName.clear();
    FieldType.clear();
    FindType.clear();
    FieldWidth.clear();
    DisplayWidth.clear();
    return true;
}

bool TSelectArchiveFieldForm::defineSlot(const QString &name)
{
    // The checks run in this order, and each refusal returns before anything is written.
    const QString kindText = VelComboBox1->currentText().trimmed();
    if (kindText.isEmpty())
        return refuse(QStringLiteral("必须选择一个字段"), VelComboBox1);
    if (VelComboBox2->currentText().trimmed().isEmpty())
        return refuse(QStringLiteral("必须选择输入方式"), VelComboBox2);
    // The check compares strings, so the number field fits only slot "1" and the note field only
    // slot "21". For example, "01" is refused.
    if (kindText == QStringLiteral("编号字段") && FieldOrder != QLatin1String("1"))
        return refuse(QStringLiteral("第一个字段才能是\"编号字段\""), VelComboBox1);
    if (kindText == QStringLiteral("备注字段") && FieldOrder != QLatin1String("21"))
        return refuse(QStringLiteral("最后一个字段才能是\"备注字段\""), VelComboBox1);

    // An unknown caption gives an empty column here, and the check against the catalogue below
    // refuses it.
    const QString column = ColumnOfKind(kindText);
    const QString table = FieldDefinitions::tableName(m_kind);
    const QString former = FieldName;

    // The caption may be used by no other column; the slot's former row,
    // which the new one replaces, does not count.
    const qlonglong sameCaption =
        db().scalar(QStringLiteral("SELECT COUNT(FIELD_NAME) FROM %1 WHERE FIELD_DISPLAY_NAME = :C "
                                   "AND FIELD_NAME <> :N AND FIELD_NAME <> :F")
                        .arg(table),
                    {{"C", name}, {"N", column}, {"F", former}})
            .toLongLong();
    if (sameCaption > 0)
        return refuse(QStringLiteral("字段名称重复"), VelEdit1);

    const FieldDefinitions::CatalogueColumn *entry = column.isEmpty() ? nullptr : FieldDefinitions::findColumn(m_kind, column);
    if (!entry)
        return refuse(QStringLiteral("字段类别错误"), VelComboBox1);

    // A column already defined for another slot is refused. For example, if DATE_FIELD1 is stored
    // with order 5 and FieldOrder is "7", the warning names DATE_FIELD1's caption.
    const std::optional<FieldDefinitions::FieldDefinition> held = FieldDefinitions::definitionOfField(db(), m_kind, column);
    const double slot = MoneyToFloat(FieldOrder);
    if (held && double(held->order) != slot)
        return refuse(QStringLiteral("该字段已被定义为：") + held->displayName + QStringLiteral("\r\n不能重复定义"),
                      VelComboBox1);

    // The catalogue's first find type is the default, or empty if it lists none. Chosen input
    // turns it into DT only for String columns; for any other type it keeps the default.
    QString findType = entry->findTypes.value(0);
    if (VelComboBox2->currentText() == ChosenInput && entry->fieldType == QLatin1String("String"))
        findType = QStringLiteral("DT");
    // The repeat flag counts only while the box is visible, and that visibility was set in
    // FormShow from the stored FieldType.
    const bool repeats = CheckBox2->isVisibleTo(this) && CheckBox2->isChecked();

    try {
        inTransaction(db(), [&] {
            // The former row goes only when the column changes. Any row of the chosen column is
            // then removed before the insert, so each column ends with exactly one row.
            if (!former.isEmpty() && former != column)
                db().exec(QStringLiteral("DELETE FROM %1 WHERE UPPER(TRIM(FIELD_NAME)) = :N").arg(table), {{"N", former}});
            db().exec(QStringLiteral("DELETE FROM %1 WHERE UPPER(TRIM(FIELD_NAME)) = :N").arg(table), {{"N", column}});
            db().exec(QStringLiteral("INSERT INTO %1 (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_WIDTH, "
                                     "FIELD_DISPLAY_WIDTH, FIELD_FIND_TYPE, FIELD_ORDER_TYPE, FIELD_ORDER, "
                                     "FIELD_ITERATION) VALUES (:N, :C, :T, :W, :D, :F, :S, :O, :I)")
                          .arg(table),
                      {{"N", column},
                       {"C", name},
                       {"T", entry->fieldType},
                       {"W", entry->fieldWidth},
                       {"D", entry->displayWidth},
                       {"F", findType},
                       {"S", CheckBox1->isChecked() ? Yes : QStringLiteral("否")},
                       {"O", FieldOrder.toInt()},
                       {"I", repeats ? 1 : 0}});
        });
    } catch (const std::exception &e) {
        return refuse(saveErrorText(e), nullptr);
    }

    // The outputs change only after the transaction succeeds. The widths are handed back as
    // decimal text.
    DisplayName = name;
    FieldName = column;
    FieldType = entry->fieldType;
    FindType = findType;
    FieldWidth = QString::number(entry->fieldWidth);
    DisplayWidth = QString::number(entry->displayWidth);
    return true;
}
