#pragma once
// TSelectArchivesDetailExcelIntoForm: the window through which the user
// imports the rows of a workbook (.xls or .xlsx, its first sheet) as detail
// records of one archive record; TSelectArchivesDetailExcelFieldForm: the
// dialog that pairs worksheet columns with detail fields and saves the pairs
// (VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE, replaced in one transaction).
//
// Use (the detail list's 导入Excel):
//     UserPrompts::OwnedDialog w(new TSelectArchivesDetailExcelIntoForm(list));
//     w->ArchiveRecordId = id;
//     w->TargetQuery = QyInto;  // open, with the list's insert and check rules
//     w.exec();
//
// In both windows Esc closes the window, importing and saving nothing; Esc in
// the mapping dialog leaves the import window open, where its "关闭" closes
// both.
// The import itself is DetailImport::run; rows that fail are listed in one
// message list at the end, and the closing message says how many rows were
// imported, failed and skipped.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "framework/ImportDialog.h"
#include "records/DetailImport.h"

class DataSet;
class DataSource;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class TVelComboBox;
class TVelComboEdit;
class TVelListBox;
class TVelNDBGrid;
class TVelQuery;
class WorkbookDataSet;

class TSelectArchivesDetailExcelIntoForm : public TImportDialog
{
    Q_OBJECT

public:
    explicit TSelectArchivesDetailExcelIntoForm(QWidget *owner = nullptr);
    ~TSelectArchivesDetailExcelIntoForm() override;

    // ---- set by the detail list --------------------------------------------------------------
    QString ArchiveRecordId;
    QPointer<TVelQuery> TargetQuery;

    int RowCount = 0;
    DetailImport::Result LastResult;

    // ---- components --------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    TVelComboEdit *VelComboEdit1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    TVelNDBGrid *DBGrid1 = nullptr;
    TVelNDBGrid *DBGridShow = nullptr;
    WorkbookDataSet *ADOTable1 = nullptr;
    TVelQuery *QyShow = nullptr;
    TVelQuery *QyFieldName = nullptr;

    // Chooses and opens the workbook (the path editor's button).
    void VelComboEdit1ButtonClick();
    // Opens the workbook at `path`; false (after the message) when it cannot
    // be read, and false with the window as it was when the user stopped the read.
    bool OpenWorkbook(const QString &path);
    void Button_okClick();

private:
    void showPlaceholder();

    DataSource *m_tableSource = nullptr;
    DataSource *m_showSource = nullptr;
};

class TSelectArchivesDetailExcelFieldForm : public TImportMappingDialog
{
    Q_OBJECT

public:
    explicit TSelectArchivesDetailExcelFieldForm(QWidget *owner = nullptr);
    ~TSelectArchivesDetailExcelFieldForm() override;

    // ---- set by the import window --------------------------------------------------------------
    QPointer<DataSet> FieldQuery; // the detail field definitions, open
    QPointer<DataSet> ExcelTable; // the worksheet, open

    QToolButton *Button_Add = nullptr;    // 增加导入字段
    QToolButton *Button_Remove = nullptr; // 删除导入字段

    // Fills the choosers and the saved pairs (also run on the first show).
    void LoadChoices();
    void AddPair();
    void RemovePair();
    void Button_okClick();
    // The pairs shown, as they would be saved.
    QList<DetailImport::Pair> Pairs() const;

protected:
    void firstShow() override;
    // Listed without the blanks around the title, kept as the sheet spells it.
    void addSheetColumn(const QString &column) override;
    QString sheetColumn(int row) const override;

private:
    bool m_loaded = false;
};
