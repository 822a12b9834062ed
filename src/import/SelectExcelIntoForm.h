#pragma once
// TSelectExcelIntoForm ("档案资料从Excel文件导入临时中转库窗口"): the user
// opens a workbook, sees its first sheet, chooses the archive type the records
// get, pairs the columns in the mapping dialog and starts the import. The
// staged records of the type's top-level type are replaced by the sheet's
// rows (after a question), all in one transaction; rows that cannot be stored
// are listed in the message list, and the end says how many rows were
// imported, failed and skipped.
//
//     UserPrompts::OwnedDialog dialog(new TSelectExcelIntoForm(stagingWindow));
//     dialog->TypeId = CurrentTypeId;
//     dialog->TypeChooser = TypeChooser;      // lent, may be null
//     if (dialog.exec() == QDialog::Accepted) ... reload
//
// Accepted: an import ran, or the mapping dialog was left without "确定"
// (the caller reloads its list either way). Esc closes as "关闭" does.
#include <QPointer>
#include <memory>

#include "framework/ImportDialog.h"
#include "import/StagingImport.h"

class DataSource;
class QProgressBar;
class QPushButton;
class TSelectArchivesTypeForm;
class TVelComboEdit;
class TVelNDBGrid;
class TVelQuery;
class WorkbookDataSet;

class TSelectExcelIntoForm : public TImportDialog
{
    Q_OBJECT
public:
    explicit TSelectExcelIntoForm(QWidget *parent = nullptr);
    ~TSelectExcelIntoForm() override;

    // Set by the caller.
    QString TypeId;
    QPointer<TSelectArchivesTypeForm> TypeChooser;

    TVelComboEdit *VelComboEdit1 = nullptr; // workbook path
    TVelComboEdit *VelComboEdit2 = nullptr; // archive type
    TVelNDBGrid *DBGrid1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    WorkbookDataSet *Sheet = nullptr;
    TVelQuery *QyInto = nullptr;

    // What the last import did.
    StagingImport::Result LastResult;

    // Opens a workbook and shows its first sheet; false (after the message)
    // when it cannot be read, and false with the window as it was when the
    // user stopped the read.
    bool OpenWorkbook(const QString &path);
    void VelComboEdit1ButtonClick();
    void VelComboEdit2ButtonClick();
    void Button_okClick();

protected:
    void firstShow() override;

private:
    void showType();
    DataSource *m_source = nullptr;
};
