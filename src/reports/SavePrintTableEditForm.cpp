/*
 * Shows the template rows of SYS_PRINT_NAME_TABLE that match one PRINT_INDEX and PRINT_TYPE, lets
 * the user rename or delete a row, and lets the caller pick one. FormCreate installs the SQL, the
 * field definitions, a duplicate check on PRINT_ID, the PRINT_ID insert rule and the Enter
 * handling. FormShow binds the database and colours, sets both query parameters and opens the
 * query. Deleting goes through deleteRowAndBody, which hooks BeforeDelete to remove the stored
 * body before the row. If the row deletion then throws, a removed body file is written back.
 */
#include "reports/SavePrintTableEditForm.h"

#include "ui_SavePrintTableEditForm.h"

#include <QPushButton>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelBaseForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "reports/TemplateStore.h"

namespace {

// Shown when a body cannot be removed; the row is then kept.
const char *const kDeleteFailed = "报表模板删除过程发生错误";

} // namespace

TFieldsDataArray TSavePrintTableEditForm::TemplateFieldsData()
{
    // Only PRINT_NAME, EDIT_NAME and EDIT_DATE are visible; the three key fields stay hidden but
    // required.
    auto fields = makeSharedArray<TFieldsData>();
    // Hidden entries keep a width of their own: an entry without one would
    // leave its field shown.
    auto add = [&](const char *name, const char *caption, const char *type, bool required, bool visible,
                   int width) {
        TFieldsData f;
        f.FieldName = QString::fromLatin1(name);
        f.DisplayLabel = QString::fromUtf8(caption);
        f.FieldType = QString::fromLatin1(type);
        f.Required = required;
        f.Visible = visible;
        f.DisplayWidth = width;
        fields->push_back(f);
    };
    add("PRINT_NAME", "报表名称", "C", true, true, 50);
    add("PRINT_INDEX", "PRINT_INDEX", "C", true, false, 10);
    add("PRINT_ID", "序号", "C", true, false, 16);
    add("EDIT_NAME", "编辑人员", "C", false, true, 10);
    add("EDIT_DATE", "编辑日期", "D", false, true, 10);
    add("PRINT_TYPE", "PRINT_TYPE", "C", true, false, 2);
    return fields;
}

TSavePrintTableEditForm::TSavePrintTableEditForm(QWidget *owner)
    : TVelAppPopForm(owner), ui(std::make_unique<Ui::SavePrintTableEditForm>())
{
    setupClientUi(*ui);
    VelDBEdit1 = ui->VelDBEdit1;
    button_add->setText(QStringLiteral("增加[F5]"));
    // The add button stays hidden but is kept, because its enabled state decides whether 确定 is
    // enabled.
    button_add->hide();
    button_find->hide();
    Button_Print->hide();
}

TSavePrintTableEditForm::~TSavePrintTableEditForm() = default;

void TSavePrintTableEditForm::FormCreate()
{
    TVelAppPopForm::FormCreate();

    // Both parameters are bound in FormShow, just before the query opens.
    Query->SQL().setText(QStringLiteral(
        "SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = :PRINT_INDEX AND PRINT_TYPE = :PRINT_TYPE"));
    UpdateSQL1->InsertSQL().setText(QStringLiteral(
        "INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_ID, PRINT_NAME, PRINT_TYPE) "
        "VALUES (:PRINT_INDEX, :PRINT_ID, :PRINT_NAME, :PRINT_TYPE)"));
    // Rows are found by their old keys, and only the name and the type are rewritten.
    UpdateSQL1->ModifySQL().setText(QStringLiteral(
        "UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = :PRINT_NAME, PRINT_TYPE = :PRINT_TYPE "
        "WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"));
    UpdateSQL1->DeleteSQL().setText(QStringLiteral(
        "DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"));
    // The window refuses to close during an edit with its own message, so the
    // controller's general check leaves this query alone.
    Query->setProperty("Tag", 1);

    m_fields = TemplateFieldsData();
    Query->SetFieldsData(m_fields);
    DBGrid->SetFieldsData(m_fields);

    // A single check: a PRINT_ID already found in the table is refused as a duplicate, on every
    // save.
    m_checks = makeSharedArray<TCheckData>(1);
    TCheckData &check = m_checks->at(0);
    check.Conditions[0].FieldName = QStringLiteral("PRINT_ID");
    check.Conditions[0].ColumnName = QStringLiteral("PRINT_ID");
    check.Conditions[0].FieldType = QStringLiteral("C");
    check.Message = QStringLiteral("报表模板记录编号重复");
    check.KeyField = QStringLiteral("PRINT_ID");
    check.BaseSql = QStringLiteral("SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE ");
    check.FailIfFound = true;
    check.AlwaysCheck = true;
    Query->SetCheckData(m_checks);

    // A new row's PRINT_ID is filled under rule T with the prefix BX and a width of 12.
    m_inserts = makeSharedArray<TInsertData>(1);
    TInsertData &stamp = m_inserts->at(0);
    stamp.FieldName = QStringLiteral("PRINT_ID");
    stamp.DisplayLabel = QStringLiteral("序号");
    stamp.Rule = QStringLiteral("T");
    stamp.Width = 12;
    stamp.Prefix = QStringLiteral("BX");
    Query->SetInsertData(m_inserts);

    // Enter chooses the row (FormKeyDown) from every control, the buttons
    // included, rather than moving to the next control.
    VelChild->Options.setFlag(TVelChild::moEnter, false);
    KeyboardFocus::setWindowGivesEnter(this);

    // 确定 is there exactly while the (hidden) add button is: while no row is
    // being edited.
    DS->setWindowStateChange([this](DataSource &) { button_Ok->setEnabled(button_add->isEnabled()); });
}

void TSavePrintTableEditForm::FormShow()
{
    TVelAppPopForm::FormShow();

    VelDBEdit1->setColor(FormColor);
    VelDBEdit1->setColorOnFocus(FocusColor);
    VelDBEdit1->setImeName(ImeName);
    DBGrid->setColor(FormColor);
    DBGrid->setColorOnFocus(FormColor);

    // An empty DatabaseName falls back to the main database, and a given Db overrides the lookup
    // by name.
    Query->setDatabaseName(DatabaseName.isEmpty() ? QLatin1String(MainDatabaseName) : DatabaseName);
    Query->setDatabase(Db ? Db : &DatabaseByName(Query->DatabaseName()));
    Query->setSqlType(SqlType);
    Query->YearMonth = TVelBaseForm::YearMonthOf(SessionDate);
    Query->UserName = UserName;
    Query->WorkDate = SessionDate;
    Query->setColorOnFocus(FocusColor);
    DS->setEditColor(EditColor);
    DS->setBrowseColor(FormColor);
    DS->setColorOnFocus(FocusColor);
    DS->StateChanged();

    // Both parameters must be set before OpenQuery; the query filters on PRINT_INDEX and
    // PRINT_TYPE.
    Query->ParamByName(QStringLiteral("PRINT_INDEX")).setAsString(PrintIndex);
    Query->ParamByName(QStringLiteral("PRINT_TYPE")).setAsString(PrintType);
    Query->OpenQuery();
}

void TSavePrintTableEditForm::FormCloseQuery(bool &CanClose)
{
    // Closing is refused only while a row is in Edit or Insert state.
    if (editingRow()) {
        ShowWarning(QStringLiteral("必须保存或取消新增、修改的数据"));
        CanClose = false;
    }
}

void TSavePrintTableEditForm::FormDestroy()
{
    // The query is closed before the base class tears the form down.
    Query->CloseQuery();
    TVelAppPopForm::FormDestroy();
}

bool TSavePrintTableEditForm::editingRow() const
{
    const DataSetState s = Query->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void TSavePrintTableEditForm::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // Shift is allowed; Ctrl or Alt with Enter goes to the base handler unchanged.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !(Shift & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!editingRow()) {
            // Clearing Key keeps the base handler from acting on the same Enter.
            Key = 0;
            button_Ok->click();
            return;
        }
        // While a row is edited Enter means what it means elsewhere: a
        // focused button is pressed.
        if (KeyboardFocus::enterOnButton(focusWidget())) {
            Key = 0;
            return;
        }
    }
    TVelAppPopForm::FormKeyDown(Key, Shift);
}

void TSavePrintTableEditForm::DBGridDblClick()
{
    // A double click chooses only while 确定 is enabled, that is, while no row is being edited.
    if (button_Ok->isEnabled())
        button_OkClick();
}

void TSavePrintTableEditForm::button_editClick()
{
    // With no open query or no rows, the click ends silently.
    if (!Query->Active() || Query->IsEmpty())
        SilentAbort::raise();
    Query->EditRecord();
    // The edited row takes this window's PrintType, so a save writes that kind back.
    Query->FieldByName(QStringLiteral("PRINT_TYPE")).setAsString(PrintType);
}

void TSavePrintTableEditForm::button_saveClick()
{
    if (editingRow()) {
        const QString title = VelDBEdit1->text();
        // A title made only of spaces is refused, but the text is stored as typed, spaces
        // included.
        if (title.trimmed().isEmpty()) {
            ShowWarning(QStringLiteral("必须输入报表模板标题"));
            VelDBEdit1->setFocus();
            SilentAbort::raise();
        }
        // The edit's text is copied into the field by hand before SaveRecord posts the row.
        Query->FieldByName(QStringLiteral("PRINT_NAME")).setAsString(title);
        Query->SaveRecord();
    }
    DBGrid->setFocus();
}

void TSavePrintTableEditForm::button_cancelClick()
{
    Query->CancelRecord();
    DBGrid->setFocus();
}

void TSavePrintTableEditForm::button_deleteClick()
{
    if (!Query->Active() || Query->IsEmpty())
        SilentAbort::raise();
    deleteRowAndBody();
}

// The body goes inside the deletion of the row (after the question), so a
// refusal or a failure on either side leaves the template whole: a blob is
// deleted in the row's transaction; a body file is kept in memory and
// written back when the row stays.
void TSavePrintTableEditForm::deleteRowAndBody()
{
    // The id is taken before the hook runs, while the row is still current.
    const QString id = Query->FieldByName(QStringLiteral("PRINT_ID")).AsString();
    TemplateStore store(PrintFilePath, PrintTableName, *Query->database());
    QByteArray keptBody;
    bool fileRemoved = false;

    // The lambda captures this method's locals by reference. The guard below clears the hook on
    // exit, so the lambda never outlives them.
    Query->BeforeDelete = [&](DataSet &) {
        using Status = TemplateStore::Status;
        Status status = Status::Ok;
        // A file body is read into memory before it is removed. If the read itself fails, that
        // status decides the outcome, and Missing still lets the row go.
        if (store.IsFileStore()) {
            status = store.ReadBody(id, keptBody);
            if (status == Status::Ok) {
                status = store.RemoveBody(id);
                fileRemoved = status == Status::Ok;
            }
        } else {
            status = store.RemoveBody(id);
        }
        // No store, an id that names no body, or a body already gone: only
        // the row is left to delete.
        if (status == Status::Ok || status == Status::NoStore || status == Status::BadId
            || status == Status::Missing)
            return;
        // The warning is followed by a silent abort out of BeforeDelete. RemoveRecord then throws,
        // and because no file was removed, nothing is written back.
        ShowWarning(QString::fromUtf8(kDeleteFailed));
        SilentAbort::raise();
    };
    // Clears BeforeDelete when this scope ends, whether RemoveRecord returns or throws.
    const ResetOnExit unhook(Query->BeforeDelete, nullptr);

    try {
        Query->RemoveRecord();
    } catch (...) {
        // The body is written back only if this call removed it. A failed write-back is reported
        // with the body's path and error, and the exception is rethrown in every case.
        if (fileRemoved && store.WriteBody(id, keptBody) != TemplateStore::Status::Ok)
            ShowError(QString::fromUtf8("报表模版文件:") + store.BodyPath(id) + QStringLiteral("\r\n")
                      + QString::fromUtf8("无法恢复：") + store.ErrorText());
        throw;
    }
}
