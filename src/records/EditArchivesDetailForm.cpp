/*
 * Runs the detail record editor window on top of the base pop-up edit form. FormCreate builds a
 * FieldLayoutPanel of editors bound to DS, wires the code-list and date editors to the pickers,
 * and then calls the base FormCreate. FormShow lays out the fields and may start an add or an edit
 * at once. Adding a record writes the archive record id into it and points the number check at
 * that archive record. Copy reads the current record's texts, starts an add and writes the texts
 * into the new record.
 */
#include "records/EditArchivesDetailForm.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/DialogSupport.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/PickDate.h"
#include "framework/SelectEditForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "platform/SilentAbort.h"
#include "records/DetailRecords.h"

namespace {

const QString kArchiveRecordId = QStringLiteral("ARCHIVE_RECORD_ID");
const QString kNumber = QStringLiteral("DETAIL_ARCHIVE_ID");

// The code-list columns of a detail record (without the prefix) and their captions.
QString captionOf(const QString &column)
{
    if (column == QLatin1String("ARCHIVE_NAME"))
        return DetailArchiveNameCaption;
    // The part after "TEXT_FIELD" is read as a number: TEXT_FIELD7 gives 7 and caption index 6,
    // and anything else gives 0 and an empty caption.
    const int n = column.mid(QStringLiteral("TEXT_FIELD").size()).toInt();
    return n >= 1 && n <= 12 ? DetailTextFieldCaption[n - 1] : QString();
}

QStringList pickColumns()
{
    // These are the 13 columns without their prefix; the pickers add DETAIL_ for the field and
    // VEL_..._TABLE for the code list.
    QStringList c{QStringLiteral("ARCHIVE_NAME")};
    for (int i = 1; i <= 12; ++i)
        c << QStringLiteral("TEXT_FIELD%1").arg(i);
    return c;
}

} // namespace

TEditArchivesDetailForm::TEditArchivesDetailForm(QWidget *owner)
    : TVelBasePopEditShowForm(owner)
{
    setObjectName(QStringLiteral("EditArchivesDetailForm"));
    Button_Copy = new QPushButton(Panel2);
    Button_Copy->setObjectName(QStringLiteral("Button_Copy"));
    // This keeps the copy button from becoming the dialog's default button.
    Button_Copy->setAutoDefault(false);
    // The copy button goes just before the print button, and only when Panel2 is laid out as a
    // row.
    if (auto *row = qobject_cast<QHBoxLayout *>(Panel2->layout()))
        row->insertWidget(row->indexOf(Button_Print), Button_Copy);
    connectHandled(Button_Copy, &QPushButton::clicked, this, [this] { Button_CopyClick(); });
    Button_Print->hide();
    button_Ok->hide();
}

TEditArchivesDetailForm::~TEditArchivesDetailForm() = default;

void TEditArchivesDetailForm::FormCreate()
{
    // The editors first, so that the controller's look reaches them.
    Panel1->setFixedSize(807, 138);
    Fields = std::make_unique<FieldLayoutPanel>(
        Panel1, FieldLayout::Variant::recordEditor(FieldRecordKind::Detail), DS);
    // The ARCHIVE_ID editor is the one that gets the focus on add, edit and show, and whose text
    // is checked before a save.
    VelDBEdit41 = Fields->plainEditor(QStringLiteral("ARCHIVE_ID"));
    for (const QString &column : pickColumns())
        if (TVelDBComboEdit *e = Fields->buttonEditor(column)) {
            connectHandled(e, &TVelCustomComboEdit::ButtonClick, this, [this, column] { PickFieldValue(column); });
            // keep becomes true only when PickFieldValue returns false, that is when
            // SelectCodeValue returned false while a record was being edited.
            e->OnSelect = [this, column](bool &keep) { keep = !PickFieldValue(column); };
        }
    for (int i = 1; i <= 4; ++i) {
        const QString column = QStringLiteral("DATE_FIELD%1").arg(i);
        if (TVelDBComboEdit *e = Fields->buttonEditor(column)) {
            connectHandled(e, &TVelCustomComboEdit::ButtonClick, this,
                           [this, column] { PickDateValue(column, false); });
            // With fromEnter, a date editor that already holds text returns true without opening
            // the picker, so keep becomes false.
            e->OnSelect = [this, column](bool &keep) { keep = !PickDateValue(column, true); };
        }
    }
    TVelBasePopEditShowForm::FormCreate();
    // The editors' panel over the button row: 807 x 210 in all.
    setFixedSize(807, 210);
    setWindowTitle(DetailTitle + QStringLiteral("录入编辑窗口"));
    Button_Copy->setText(DetailTitle + QStringLiteral("复制"));
    VelChild->RestoreTop = 160;
    // Each state change of DS sets the copy button again.
    DS->setWindowStateChange([this](DataSource &) { updateCopyButton(); });
}

void TEditArchivesDetailForm::FormShow()
{
    TVelBasePopEditShowForm::FormShow();
    // Centred on the main window, 50 from the top of the screen.
    DialogSupport::placeAcross(this, nullptr, 50);
    // Without a FieldQuery the panel is laid out from an empty definition list.
    if (FieldQuery)
        Fields->LayoutFields(*FieldQuery);
    else
        Fields->LayoutFields(QList<FieldLayout::Definition>{});
    // An automatic add or edit starts only when its button is enabled, and AutoAdd is tried before
    // AutoEdit.
    if (AutoAdd && Button_add->isEnabled())
        Button_addClick();
    else if (AutoEdit && button_edit->isEnabled())
        button_editClick();
    updateCopyButton();
    if (editingDataSet() && VelDBEdit41)
        VelDBEdit41->setFocus();
}

bool TEditArchivesDetailForm::editingDataSet() const
{
    // A null data set counts as not editing.
    return EditDataSet
           && (EditDataSet->State() == DataSetState::Edit || EditDataSet->State() == DataSetState::Insert);
}

void TEditArchivesDetailForm::updateCopyButton()
{
    // The copy button is enabled exactly when the add button is.
    Button_Copy->setEnabled(Button_add->isEnabled());
}

// ---- add, edit, save, delete, copy ----------------------------------------------------------------

void TEditArchivesDetailForm::Button_addClick()
{
    // The base add runs first so that the new record exists before the archive record id is
    // written into it.
    TVelBasePopEditShowForm::Button_addClick();
    EditDataSet->FieldByName(kArchiveRecordId).setAsString(ArchiveRecordId);
    if (CheckRules && !CheckRules->empty()) {
        TCheckData &number = (*CheckRules)[0];
        DetailRecords::setCheckArchive(CheckRules, ArchiveRecordId);
        number.FocusControl = VelDBEdit41;
        // On add, NoRenumber is set false only with AutoNumber; button_editClick always sets it
        // true.
        if (AutoNumber)
            number.NoRenumber = false;
    }
    if (VelDBEdit41)
        VelDBEdit41->setFocus();
}

void TEditArchivesDetailForm::button_editClick()
{
    TVelBasePopEditShowForm::button_editClick();
    if (VelDBEdit41)
        VelDBEdit41->setFocus();
    if (CheckRules && !CheckRules->empty())
        (*CheckRules)[0].NoRenumber = true;
}

void TEditArchivesDetailForm::button_saveClick()
{
    auto *number = qobject_cast<TVelDBEdit *>(VelDBEdit41);
    // A blank or whitespace-only number stops the save with a warning. When the editor is not a
    // TVelDBEdit, the base save runs without this check.
    if (number && number->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("必须输入") + DetailArchiveIdCaption);
        if (number->isVisible() && number->isEnabled())
            number->setFocus();
        return;
    }
    TVelBasePopEditShowForm::button_saveClick();
}

void TEditArchivesDetailForm::button_deleteClick()
{
    // A DeleteRecord callback, when set, takes the place of the base delete.
    if (DeleteRecord)
        DeleteRecord();
    else
        TVelBasePopEditShowForm::button_deleteClick();
}

void TEditArchivesDetailForm::Button_CopyClick()
{
    // Copying works only from a browsed, active, non-empty record.
    if (!EditDataSet || !EditDataSet->Active() || EditDataSet->State() != DataSetState::Browse
        || EditDataSet->IsEmpty())
        return;
    // The texts are read before the add, because the add moves the data set to the new record.
    const QStringList texts = DetailRecords::recordTexts(*EditDataSet);
    Button_addClick();
    QStringList except;
    // With AutoNumber the number is left out, so the new record keeps the number its insert rule
    // counted.
    if (AutoNumber)
        except << kNumber;
    DetailRecords::copyRecordTexts(*EditDataSet, texts, except);
}

// ---- pickers -------------------------------------------------------------------------------------------

bool TEditArchivesDetailForm::PickFieldValue(const QString &column)
{
    // Outside an edit or insert the picker does nothing and reports success.
    if (!editingDataSet())
        return true;
    const QString field = QStringLiteral("DETAIL_") + column;
    QString value;
    // For TEXT_FIELD3 the field is DETAIL_TEXT_FIELD3 and the code list is
    // VEL_DETAIL_TEXT_FIELD3_TABLE. When SelectCodeValue returns false the field is left
    // unchanged.
    if (!SelectCodeValue(field, captionOf(column), QStringLiteral("VEL_") + field + QStringLiteral("_TABLE"), value,
                         this))
        return false;
    EditDataSet->FieldByName(field).setAsString(value);
    return true;
}

bool TEditArchivesDetailForm::PickDateValue(const QString &column, bool fromEnter)
{
    if (!editingDataSet())
        return true;
    const QString field = QStringLiteral("DETAIL_") + column;
    TVelDBComboEdit *editor = Fields->buttonEditor(column);
    // The editor's text is used when there is an editor; otherwise the field's stored text is
    // used.
    const QString text = editor ? editor->text() : EditDataSet->FieldByName(field).AsString();
    if (fromEnter && !text.trimmed().isEmpty())
        return true;
    const QString date = PickDate(text, SessionDate, this);
    // An empty date from PickDate leaves the field unchanged and returns false.
    if (date.isEmpty())
        return false;
    EditDataSet->FieldByName(field).setAsString(date);
    return true;
}
