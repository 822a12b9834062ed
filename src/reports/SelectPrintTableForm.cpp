/*
 * Implements a chooser that lists up to MaxTemplates templates of GPRINT_INDEX as radio items,
 * from which the user prints, previews, designs, deletes or exports to Excel. On the first show
 * from code, FormShow opens the query and fills the list. m_listedIds runs parallel to the radio
 * items, and each action first calls locateChosen to move Query onto the chosen row by its
 * PRINT_ID. Printing and previewing load the row's body from TemplateStore into ReportRunTime1 and
 * return the caller's dataset to its record afterwards. The designer actions reopen the query, so
 * the list shows what the designer changed.
 */
#include "reports/SelectPrintTableForm.h"

#include "ui_SelectPrintTableForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelBaseForm.h"
#include "framework/VelDataSource.h"
#include "framework/VelRadioGroup.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/DatasetToExcel.h"
#include "reports/ReportRunTime.h"
#include "reports/SavePrintTableEditForm.h"
#include "reports/TemplateDesignerLink.h"
#include "reports/TemplateStore.h"
#include "reports/VelExcel.h"

namespace {

// The name of the full-page setting in SYS_ID_TABLE; its value is 是 or 否.
const char *const kFullPages = "整页打印";
const char *const kYes = "是";

// The three refusals of one action: no rows, no item chosen, and the chosen id not found.
struct Refusals
{
    const char *noRows;
    const char *noChoice;
    const char *notFound;
};

const Refusals kPrint{"没有报表模版记录,不能打印报表", "请选择要打印的报表模版", "没有找到报表模版,不能打印报表"};
const Refusals kPreview{"没有报表模版记录,不能预览报表", "请选择要预览的报表模版", "没有找到报表模版,不能预览报表"};
const Refusals kModify{"没有报表模版记录,不能修改报表模版", "请选择要修改的报表模版",
                       "没有找到报表模版,不能修改报表模版"};
const Refusals kDelete{"没有报表模版记录,不能删除报表模版", "请选择要删除的报表模版",
                       "没有找到报表模版,不能删除报表模版"};

// A setting of SYS_ID_TABLE, replaced or added.
void writeSetting(const QString &name, const QString &value)
{
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    inTransaction(db, [&] {
        const SqlParams params{{"N", name}, {"V", value}};
        // Updates first and inserts only when no row was updated, both in one transaction, so a
        // setting is stored once under its name.
        if (db.exec(QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = :V WHERE NAME_ID = :N"), params) == 0)
            db.exec(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (:N, :V)"), params);
    });
}

// The two-option choice window: 1 or 2 for the option confirmed, 0 when it
// was closed.
int chooseOfTwo(const QString &first, const QString &second, const QString &caption)
{
    UserPrompts::OwnedDialog form(new TSelectItemQueryForm(QApplication::activeWindow()));
    form->setWindowTitle(caption);
    form->RadioGroup->setItems({first, second});
    if (form.exec() != QDialog::Accepted)
        return 0;
    // Any Choice other than 1 or 2 is treated as closed.
    return form->Choice == 1 || form->Choice == 2 ? form->Choice : 0;
}

} // namespace

TSelectPrintTableForm::TSelectPrintTableForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::SelectPrintTableForm>())
{
    ui->setupUi(this);
    setFixedSize(393, 270);
    RadioGroup = ui->RadioGroup;
    Button_Print = ui->Button_Print;
    Button_Pre = ui->Button_Pre;
    button_Add = ui->button_Add;
    button_Edit = ui->button_Edit;
    Button_Delete = ui->Button_Delete;
    Button_Excel = ui->Button_Excel;
    Button_Close = ui->Button_Close;
    CheckBox1 = ui->CheckBox1;

    ReportRunTime1 = new TReportRunTime(this);
    ReportRunTime1->setObjectName(QStringLiteral("ReportRunTime1"));
    // The run time is only used to print and preview here, with editing switched off.
    ReportRunTime1->EnableEdit = false;
    ReportRunTime1->EditEpt = false;

    // The list is only read; a deletion removes the located row alone.
    UpdateSQL1 = new UpdateSql(this);
    UpdateSQL1->setObjectName(QStringLiteral("UpdateSQL1"));
    UpdateSQL1->DeleteSQL().setText(QStringLiteral(
        "DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"));
    Query = new TVelQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setCachedUpdates(true);
    Query->setUpdateObject(UpdateSQL1);
    // The same six field definitions as the template list window.
    m_fields = TSavePrintTableEditForm::TemplateFieldsData();
    Query->SetFieldsData(m_fields);

    DS = new TVelDataSource(Query, this);
    DS->setObjectName(QStringLiteral("DS"));
    // The data source is given the add, edit and close buttons.
    DS->Button_Add = button_Add;
    DS->Button_Edit = button_Edit;
    DS->Button_Close = Button_Close;
    DS->setActiveColor(true);
    Query->setVelDS(DS);

    VelExcel = new TVelExcel(this);
    VelExcel->setObjectName(QStringLiteral("VelExcel"));
    DatasetToExcel1 = new TDatasetToExcel(this);
    DatasetToExcel1->setObjectName(QStringLiteral("DatasetToExcel1"));

    const struct
    {
        QPushButton *button;
        void (TSelectPrintTableForm::*handler)();
    } buttons[] = {
        {Button_Print, &TSelectPrintTableForm::Button_PrintClick},
        {Button_Pre, &TSelectPrintTableForm::Button_PreClick},
        {button_Add, &TSelectPrintTableForm::button_AddClick},
        {button_Edit, &TSelectPrintTableForm::button_EditClick},
        {Button_Delete, &TSelectPrintTableForm::Button_DeleteClick},
        {Button_Excel, &TSelectPrintTableForm::Button_ExcelClick},
        {Button_Close, &TSelectPrintTableForm::Button_CloseClick},
    };
    // Each button's clicked signal goes through connectHandled to its handler in the table above.
    for (const auto &b : buttons)
        connectHandled(b.button, &QPushButton::clicked, this, b.handler);
    connectHandled(CheckBox1, &QCheckBox::clicked, this, &TSelectPrintTableForm::CheckBox1Click);
}

TSelectPrintTableForm::~TSelectPrintTableForm()
{
    // The callback is cleared before the query closes, so closing it calls no state-change
    // handler.
    DS->setWindowStateChange(nullptr);
    Query->CloseQuery();
}

// ---- showing ----------------------------------------------------------------------------------

void TSelectPrintTableForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown makes FormShow run once, on the first show from code.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TSelectPrintTableForm::FormShow()
{
    Query->setDatabaseName(QLatin1String(MainDatabaseName));
    Query->setDatabase(&DatabaseByName(Query->DatabaseName()));
    Query->setSqlType(DatabaseSqlType);

    ReportRunTime1->clearSetData();
    ReportRunTime1->DefaultDataSet = CallerQuery;
    // Each non-empty line is wrapped as a script call; a master line X becomes "SetDataSet(X);".
    for (const QString &line : {MasterDataSetLine, DetailDataSetLine})
        if (!line.isEmpty())
            ReportRunTime1->addSetDataLine(QStringLiteral("SetDataSet(") + line + QStringLiteral(");"));

    // A caller that disabled Excel gets the button hidden and 关闭 moved to x 155.
    if (!Button_Excel->isEnabled()) {
        Button_Excel->hide();
        Button_Close->move(155, Button_Close->y());
    }

    ConfigureQuery(Query);
    ConfigureDataSource(DS);
    DS->StateChanged();

    // The box is checked only when the stored setting is exactly 是.
    CheckBox1->setChecked(ReadSettingText(QString::fromUtf8(kFullPages)) == QString::fromUtf8(kYes));

    // Without GPRINT_INDEX the query stays closed, so every action then refuses with its no-rows
    // message.
    if (GPRINT_INDEX.isEmpty()) {
        ShowWarning(QStringLiteral("没有GPRINT_INDEX"));
        return;
    }
    // Rows are grouped by PRINT_TYPE and kept in rowid order within each group.
    Query->SQL().setText(QStringLiteral(
        "SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = :PRINT_INDEX ORDER BY PRINT_TYPE, rowid"));
    Query->ParamByName(QStringLiteral("PRINT_INDEX")).setAsString(GPRINT_INDEX);
    Query->OpenQuery();
    LoadTemplateList();
}

void TSelectPrintTableForm::ConfigureQuery(TVelQuery *query)
{
    query->YearMonth = TVelBaseForm::YearMonthOf(SessionDate);
    query->DayText = TVelBaseForm::DayTextOf(SessionDate);
    query->UserName = CurrentUserName;
    query->WorkDate = SessionDate;
    query->setColorOnFocus(FocusColor);
}

void TSelectPrintTableForm::ConfigureDataSource(TVelDataSource *source)
{
    source->HookStateChange();
    source->RightAdd = true;
    source->RightEdit = true;
    source->RightDelete = true;
    source->ApplyRights();
    source->setEditColor(EditColor);
    source->setBrowseColor(FormColor);
    source->setColorOnFocus(FocusColor);
}

// ---- the list ---------------------------------------------------------------------------------

void TSelectPrintTableForm::LoadTemplateList()
{
    QStringList titles;
    m_listedIds.clear();
    if (Query->Active()) {
        // Controls are disabled during the scan, and the cursor is put back on the first row.
        Query->DisableControls();
        Query->First();
        // Rows past MaxTemplates are not listed and cannot be chosen.
        while (!Query->Eof() && titles.size() < MaxTemplates) {
            titles << Query->FieldByName(QStringLiteral("PRINT_NAME")).AsString();
            m_listedIds << Query->FieldByName(QStringLiteral("PRINT_ID")).AsString();
            Query->Next();
        }
        Query->First();
        Query->EnableControls();
    }
    RadioGroup->setItems(titles);
    // The first title is preselected, or nothing when the list is empty.
    RadioGroup->setItemIndex(titles.isEmpty() ? -1 : 0);
}

bool TSelectPrintTableForm::LocateTemplate(int item)
{
    if (item < 0 || item >= m_listedIds.size() || !Query->Active())
        return false;
    // The item index maps through m_listedIds to a PRINT_ID, and Locate moves Query onto that row.
    return Query->Locate(QStringLiteral("PRINT_ID"), m_listedIds.at(item));
}

bool TSelectPrintTableForm::queryHasRows() const { return Query->Active() && !Query->IsEmpty(); }

bool TSelectPrintTableForm::locateChosen(const char *noRows, const char *noChoice, const char *notFound)
{
    if (!queryHasRows()) {
        ShowWarning(QString::fromUtf8(noRows));
        return false;
    }
    const int item = RadioGroup->ItemIndex();
    if (item < 0) {
        ShowWarning(QString::fromUtf8(noChoice));
        return false;
    }
    if (!LocateTemplate(item)) {
        ShowWarning(QString::fromUtf8(notFound));
        return false;
    }
    return true;
}

void TSelectPrintTableForm::reloadList()
{
    // Reopening picks up rows the designer added, renamed or removed; without GPRINT_INDEX the
    // list ends up empty.
    Query->CloseQuery();
    if (!GPRINT_INDEX.isEmpty())
        Query->OpenQuery();
    LoadTemplateList();
}

// ---- printing and previewing ------------------------------------------------------------------

bool TSelectPrintTableForm::LoadSelectedTemplate(bool forPreview)
{
    Q_UNUSED(forPreview);
    TReportRunTime &rt = *ReportRunTime1;
    const QString type = Query->FieldByName(QStringLiteral("PRINT_TYPE")).AsString();
    // M takes the master field list and MD the detail list; any other type refuses before the body
    // is read.
    if (type == QLatin1String("M")) {
        rt.PrintFields = MasterPrintFields;
    } else if (type == QLatin1String("MD")) {
        rt.PrintFields = DetailPrintFields;
    } else {
        ShowWarning(QStringLiteral("没有打印字段列表"));
        return false;
    }

    const QString id = Query->FieldByName(QStringLiteral("PRINT_ID")).AsString();
    TemplateStore store(PrintFilePath, PrintTableName, *Query->database());
    QByteArray body;
    if (!store.LoadBody(id, body))
        return false;
    // The company-name rule holds for each template on its own.
    rt.HasCompanyCell = false;
    if (!rt.LoadFromBytes(body, store.IsFileStore()))
        return false;
    // A blob body has no file behind it, so the run time's report file is cleared.
    if (!store.IsFileStore()) {
        rt.setReportFile(QString());
        return true;
    }
    // A body file is the run time's template file, so that the preview's
    // page set-up changes the stored template.
    try {
        rt.setReportFile(store.BodyPath(id));
    } catch (const ReportFileError &e) {
        rt.setReportFile(QString());
        ShowError(e.message());
        return false;
    }
    return true;
}

void TSelectPrintTableForm::runReport(bool preview)
{
    // Uses the preview refusals or the print refusals, depending on the button.
    if (!locateChosen(preview ? kPreview.noRows : kPrint.noRows, preview ? kPreview.noChoice : kPrint.noChoice,
                      preview ? kPreview.notFound : kPrint.notFound))
        return;
    // A printer is required for previewing as well.
    if (!TReportRunTime::PrinterInstalled()) {
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Warning;
        m.title = QStringLiteral("提示信息");
        m.text = QStringLiteral("未安装打印机");
        m.parent = this;
        UserPrompts::show(m);
        return;
    }
    // The title is read while Query is still on the chosen row and becomes the report's title.
    const QString title = Query->FieldByName(QStringLiteral("PRINT_NAME")).AsString();
    if (!LoadSelectedTemplate(preview))
        return;

    TReportRunTime &rt = *ReportRunTime1;
    rt.SetVarValue(QStringLiteral("单位名称"), CompanyName);
    rt.NoPaging = false;
    rt.DefaultDataSet = CallerQuery;
    // The full-page box decides AddSpace for this run.
    rt.AddSpace = CheckBox1->isChecked();
    rt.ReportTitle = title;

    // The caller's record is where it was before, also after a failure.
    const QPointer<DataSet> caller = CallerQuery;
    const bool marked = caller && caller->Active();
    Bookmark mark = marked ? caller->GetBookmark() : Bookmark();
    auto back = [&] {
        // The dataset is returned to its record only if it is still active and the bookmark is
        // still valid; the bookmark is freed whenever the dataset still exists.
        if (marked && caller && caller->Active() && caller->BookmarkValid(mark))
            caller->GotoBookmark(mark);
        if (caller)
            caller->FreeBookmark(mark);
    };
    {
        // The guard runs back() whether Preview or Print returns or throws.
        const auto restored = onScopeExit([&] { back(); });
        if (preview)
            rt.Preview(1);
        else
            rt.Print(1);
    }
}

void TSelectPrintTableForm::Button_PrintClick() { runReport(false); }

void TSelectPrintTableForm::Button_PreClick() { runReport(true); }

// ---- the designer -----------------------------------------------------------------------------

void TSelectPrintTableForm::openDesigner(const QString &printType, const QString &printId)
{
    // Only M counts as master; every other type opens with the detail fields and no caller query.
    const bool master = printType == QLatin1String("M");
    TTemplateDesignRequest r;
    r.PrintFields = master ? MasterPrintFields : DetailPrintFields;
    r.PrintType = printType;
    r.PrintId = printId;
    r.PrintIndex = GPRINT_INDEX;
    r.PrintFilePath = PrintFilePath;
    r.PrintTableName = PrintTableName;
    r.MasterDataSetLine = MasterDataSetLine;
    r.DetailDataSetLine = DetailDataSetLine;
    if (master)
        r.CallerQuery = CallerQuery;
    r.CompanyName = CompanyName;
    r.DatabaseName = QLatin1String(MainDatabaseName);
    r.SessionDate = SessionDate;
    r.ImeName = ImeName;
    r.UserName = CurrentUserName;
    r.FormColor = FormColor;
    r.FocusColor = FocusColor;
    r.EditColor = EditColor;
    r.SqlType = DatabaseSqlType;
    template_designer::Open(this, r);
    // The list is reloaded after the designer returns, whatever it did.
    reloadList();
}

void TSelectPrintTableForm::button_AddClick()
{
    // A template outside any group would never be listed again.
    if (GPRINT_INDEX.isEmpty()) {
        ShowWarning(QStringLiteral("没有GPRINT_INDEX"));
        return;
    }
    // A full list refuses another template; for example, a list holding MaxTemplates rows refuses
    // the next one.
    if (Query->Active() && Query->RecordCount() >= MaxTemplates) {
        ShowWarning(QStringLiteral("不能超过%1个报表").arg(MaxTemplates));
        return;
    }
    // PrintKind 1 designs a master template and 2 a detail one; any other value does nothing.
    if (PrintKind == 1)
        openDesigner(QStringLiteral("M"), QString());
    else if (PrintKind == 2)
        openDesigner(QStringLiteral("MD"), QString());
}

void TSelectPrintTableForm::button_EditClick()
{
    if (!locateChosen(kModify.noRows, kModify.noChoice, kModify.notFound))
        return;
    const QString type = Query->FieldByName(QStringLiteral("PRINT_TYPE")).AsString();
    const QString id = Query->FieldByName(QStringLiteral("PRINT_ID")).AsString();
    // The template's own kind decides; the caller's only for a row of neither.
    if (type == QLatin1String("M") || (type != QLatin1String("MD") && PrintKind == 1))
        openDesigner(QStringLiteral("M"), id);
    else if (type == QLatin1String("MD") || PrintKind == 2)
        openDesigner(QStringLiteral("MD"), id);
}

// ---- deleting ---------------------------------------------------------------------------------

void TSelectPrintTableForm::Button_DeleteClick()
{
    if (!Query->Active())
        SilentAbort::raise();
    if (!locateChosen(kDelete.noRows, kDelete.noChoice, kDelete.notFound))
        return;
    // The body stays where it is; the template list window removes bodies.
    Query->RemoveRecord();
    // The list is rebuilt from the remaining rows, so the radio items and m_listedIds stay
    // aligned.
    LoadTemplateList();
}

// ---- Excel ------------------------------------------------------------------------------------

void TSelectPrintTableForm::Button_ExcelClick()
{
    VelExcel->ID = ExcelNumbered;
    const int choice = chooseOfTwo(QStringLiteral("导出成Excel文件"), QStringLiteral("导出到Excel中"),
                                   QStringLiteral("操作选择"));
    if (choice == 1) {
        UserPrompts::FileRequest request;
        request.mode = UserPrompts::FileRequest::SaveFile;
        QString proposed = VelExcel->ReportName;
        // Slashes in the report name become underscores in the proposed file name.
        proposed.replace(QLatin1Char('/'), QLatin1Char('_'));
        request.folder = proposed;
        request.filter = QStringLiteral("Excl文件 (*.XLS)");
        request.parent = this;
        QString file = UserPrompts::chooseFile(request);
        if (file.isEmpty())
            return;
        // A name with no suffix gets .XLS, and a name that already has one is kept.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".XLS");
        DatasetToExcel1->Dataset = VelExcel->DataSet;
        DatasetToExcel1->ID = VelExcel->ID;
        DatasetToExcel1->ExportToFile(file, ExcelColumns, ExcelTitles, ExcelFooters);
    } else if (choice == 2) {
        VelExcel->Export(ExcelColumns, ExcelTitles, ExcelFooters);
    }
}

// ---- the rest -----------------------------------------------------------------------------------

void TSelectPrintTableForm::CheckBox1Click()
{
    // Each click stores the new state of the box at once.
    writeSetting(QString::fromUtf8(kFullPages),
                 CheckBox1->isChecked() ? QString::fromUtf8(kYes) : QStringLiteral("否"));
}

void TSelectPrintTableForm::Button_CloseClick() { reject(); }

void TSelectPrintTableForm::keyPressEvent(QKeyEvent *event)
{
    QPushButton *button = nullptr;
    if (event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_F11)
            button = Button_Print;
        else if (event->key() == Qt::Key_F12)
            button = Button_Close;
    }
    if (!button) {
        QDialog::keyPressEvent(event);
        return;
    }
    // A hidden or disabled target button swallows the key; it is not passed on to QDialog.
    if (button->isEnabled() && button->isVisible())
        button->click();
}

// ---- for the list windows -------------------------------------------------------------------------

TExcelFieldArray TSelectPrintTableForm::ExcelColumnsOf(const TPrintFieldsArray &fields)
{
    // A null field list gives an empty column array; each field contributes its name and display
    // name, with an empty middle entry.
    auto columns = makeSharedArray<TExcelFieldName>();
    if (fields)
        for (const TPrintFields &p : *fields)
            columns->push_back({p.FieldName, QString(), p.DisplayName});
    return columns;
}

void TSelectPrintTableForm::RunFor(UserPrompts::OwnedDialog<TSelectPrintTableForm> &dialog, DataSet *query)
{
    // The caller's controls stay disabled while the dialog runs; the guard enables them again on
    // any exit, a throw included.
    if (query)
        query->DisableControls();
    const auto restore = onScopeExit([query] {
        if (query)
            query->EnableControls();
    });
    // The dialog is brought to the foreground before it runs modally.
    ForceForeground(dialog.get());
    dialog.exec();
}
