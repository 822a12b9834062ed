#pragma once
// TSelectPrintTableForm ("打印报表选择窗口"): the dialog through which every
// list window prints. It lists the templates of the caller's report group
// (SYS_PRINT_NAME_TABLE), prints or previews the chosen one over the caller's
// data through its TReportRunTime, opens the template designer to add or
// change a template, removes a template from the list, keeps the setting
// 整页打印 (pad the last page) and exports the caller's data set to Excel.
//
// A list window's print button:
//
//     UserPrompts::OwnedDialog dialog(new TSelectPrintTableForm(this));
//     dialog->GPRINT_INDEX = "ArchiveForm";              // report group
//     dialog->PrintKind = 1;                             // 1 "M", 2 "MD"
//     dialog->MasterPrintFields = PrintFields;           // fields templates may name
//     dialog->MasterDataSetLine = "M,ArchiveForm.Query"; // bindings by window and component
//     dialog->PrintFilePath = DatabaseFolder;            // bodies as files ...
//     dialog->PrintTableName.clear();                    // ... not as blobs
//     dialog->CallerQuery = Query;                       // optional: default data set
//     dialog->Button_Excel->setEnabled(true);            // optional Excel export:
//     dialog->VelExcel->DataSet = Query;                 //   the data set,
//     dialog->VelExcel->ReportName = "档案资料";          //   sheet and file name,
//     dialog->ExcelColumns = columns;                    //   columns, titles, footers
//     dialog->ExcelNumbered = true;                      //   a leading "序号" column
//     TSelectPrintTableForm::RunFor(dialog, Query);      // Query's controls off while it runs
//
// Nothing is read back. Each list entry stands for one template row (by its
// PRINT_ID), so every button acts on the entry chosen, also when two
// templates share a title. The list shows at most MaxTemplates entries, and
// 新增报表 refuses once a group holds that many.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/VelRecords.h"
#include "platform/OwnedDialog.h"

class DataSet;
class QCheckBox;
class QPushButton;
class TDatasetToExcel;
class TReportRunTime;
class TVelDataSource;
class TVelExcel;
class TVelQuery;
class UpdateSql;
class VelRadioGroup;
namespace Ui { class SelectPrintTableForm; }

class TSelectPrintTableForm : public QDialog
{
    Q_OBJECT
public:
    // The most templates of one group: the lines of the list.
    static constexpr int MaxTemplates = 8;

    explicit TSelectPrintTableForm(QWidget *owner = nullptr);
    ~TSelectPrintTableForm() override;

    // ---- set by the caller before showing ------------------------------------------------
    QString GPRINT_INDEX;                 // report group: PRINT_INDEX of the templates
    int PrintKind = 1;                    // what 新增报表 designs: 1 "M", 2 "MD"
    QString PrintKindCaption1;            // the kind's caption (not shown)
    TPrintFieldsArray MasterPrintFields;  // fields of "M" templates
    TPrintFieldsArray DetailPrintFields;  // fields of "MD" templates
    QString MasterDataSetLine;            // "M,ArchiveForm.Query"
    QString DetailDataSetLine;            // "D,SelectArchivesLendForm.Query"
    // The store of template bodies: files in this folder, named by PRINT_ID;
    // when it is empty, blobs of PrintTableName (PRINT_ID, PRINT_TABLE).
    QString PrintFilePath;
    QString PrintTableName = QStringLiteral("SYS_PRINT_DATA_TABLE");
    // Excel export: columns (field name, header), title cells and footer
    // cells (value, label).
    TExcelFieldArray ExcelColumns;
    TExcelFieldArray ExcelTitles;
    TExcelFieldArray ExcelFooters;
    bool ExcelNumbered = false;
    // The run time's default data set; back on its record after each print
    // and preview.
    QPointer<DataSet> CallerQuery;

    // ---- components ------------------------------------------------------------------------
    VelRadioGroup *RadioGroup = nullptr;
    QPushButton *Button_Print = nullptr;  // 打印[F11]
    QPushButton *Button_Pre = nullptr;    // 打印预览
    QPushButton *button_Add = nullptr;    // 新增报表
    QPushButton *button_Edit = nullptr;   // 修改报表
    QPushButton *Button_Delete = nullptr; // 删除报表
    QPushButton *Button_Excel = nullptr;  // 导到Excel: disabled unless the caller enables it
    QPushButton *Button_Close = nullptr;  // 关闭[F12]
    QCheckBox *CheckBox1 = nullptr;       // 不满整页按整页打印
    TReportRunTime *ReportRunTime1 = nullptr;
    TVelQuery *Query = nullptr;           // the group's rows of SYS_PRINT_NAME_TABLE
    UpdateSql *UpdateSQL1 = nullptr;      // its delete statement
    TVelDataSource *DS = nullptr;
    TVelExcel *VelExcel = nullptr;
    TDatasetToExcel *DatasetToExcel1 = nullptr;

    // ---- operations ------------------------------------------------------------------------
    // Lists the first MaxTemplates rows of Query and chooses the first.
    void LoadTemplateList();
    // The PRINT_ID of each listed entry, in list order.
    QStringList ListedIds() const { return m_listedIds; }
    // Moves Query to the row of a listed entry; false when it is gone.
    bool LocateTemplate(int item);
    // Prepares the run time with the current row's print fields and body.
    bool LoadSelectedTemplate(bool forPreview);
    void ConfigureQuery(TVelQuery *query);
    void ConfigureDataSource(TVelDataSource *source);

    // ---- for the list windows ----------------------------------------------------------------
    // The Excel columns of print fields: each entry's field name and display
    // name, in order, empty entries included.
    static TExcelFieldArray ExcelColumnsOf(const TPrintFieldsArray &fields);
    // Runs a filled dialog (owned by the caller) as a list window does:
    // `query`'s controls are off while it is up and on again afterwards, also
    // on failure.
    static void RunFor(UserPrompts::OwnedDialog<TSelectPrintTableForm> &dialog, DataSet *query);

    // ---- buttons ---------------------------------------------------------------------------
    void Button_PrintClick();
    void Button_PreClick();
    void button_AddClick();
    void button_EditClick();
    void Button_DeleteClick();
    void Button_ExcelClick();
    void CheckBox1Click();
    void Button_CloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void runReport(bool preview);
    // The chosen template located; false (after the message) when there is
    // no list, no choice or no row.
    bool locateChosen(const char *noRows, const char *noChoice, const char *notFound);
    bool queryHasRows() const;
    void openDesigner(const QString &printType, const QString &printId);
    void reloadList();

    std::unique_ptr<Ui::SelectPrintTableForm> ui;
    TFieldsDataArray m_fields;
    QStringList m_listedIds;
    bool m_shown = false;
};
