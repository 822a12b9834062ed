/*
 * Imports a workbook into the staging table. The user picks a workbook, whose rows the grid
 * previews, and an archive type. 开始导入 then checks both, opens the column-pairing dialog, asks
 * before the type's staged records are replaced, and imports every row using the saved pairs.
 * OpenWorkbook loads Sheet and sizes the progress bar, the type chooser is created once and lent
 * for each run, and the outcome of the last import stays in LastResult. The dialog ends Accepted
 * after an import, and also when the pairing dialog is closed by any means other than Esc.
 */
#include "import/SelectExcelIntoForm.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "core/VelQueryRules.h"
#include "framework/ErrorMsgForm.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelComboEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/LentDialog.h"
#include "import/SelectExcelFieldForm.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/Field.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookDataSet.h"

TSelectExcelIntoForm::TSelectExcelIntoForm(QWidget *parent) : TImportDialog(parent)
{
    setObjectName(QStringLiteral("SelectExcelIntoForm"));
    setWindowTitle(QStringLiteral("档案资料从Excel文件导入临时中转库窗口"));
    setFixedSize(880, 480);

    VelComboEdit1 = new TVelComboEdit(this);
    VelComboEdit1->setObjectName(QStringLiteral("VelComboEdit1"));
    VelComboEdit1->setReadOnly(true);
    VelComboEdit1->setAccessibleName(QStringLiteral("选择记录挡案资料的Excel文件"));
    VelComboEdit2 = new TVelComboEdit(this);
    VelComboEdit2->setObjectName(QStringLiteral("VelComboEdit2"));
    VelComboEdit2->setReadOnly(true);
    VelComboEdit2->setAccessibleName(QStringLiteral("档案类别选择"));
    for (TVelComboEdit *e : {VelComboEdit1, VelComboEdit2}) {
        e->setColorOnFocus(EditColor);
        e->setGlyphKind(TVelComboEdit::gkEllipsis);
    }

    // Sheet holds the open workbook: the grid previews it through m_source, and Button_okClick
    // imports from its table.
    Sheet = new WorkbookDataSet(this);
    Sheet->setObjectName(QStringLiteral("ADOTable1"));
    m_source = new DataSource(Sheet, this);
    DBGrid1 = new TVelNDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(m_source);
    DBGrid1->setForce100Rows(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A workbook's numbers come as texts: one too wide shows as ###.
    DBGrid1->setProperty("MarksNumberTexts", true);
    DBGrid1->setAccessibleName(QStringLiteral("Excel文件资料"));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // The bar ends with range 0 to 1 at value 0, an empty bar. Left with a maximum of 0, Qt would
    // show a busy indicator instead.
    ProgressBar1->setMaximum(1);

    makeButtons(QStringLiteral("开始导入"));

    auto *top = new QGridLayout;
    auto *label1 = new QLabel(QStringLiteral("选择记录挡案资料的Excel文件"), this);
    label1->setBuddy(VelComboEdit1);
    auto *label2 = new QLabel(QStringLiteral("档案类别选择"), this);
    label2->setBuddy(VelComboEdit2);
    top->addWidget(label1, 0, 0);
    top->addWidget(label2, 0, 1);
    top->addWidget(VelComboEdit1, 1, 0);
    top->addWidget(VelComboEdit2, 1, 1);
    top->setColumnStretch(0, 3);
    top->setColumnStretch(1, 2);
    QHBoxLayout *buttons = centredButtons();
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(DBGrid1, 1);
    main->addWidget(ProgressBar1);
    main->addLayout(buttons);

    QyInto = new TVelQuery(this);
    QyInto->setObjectName(QStringLiteral("QyInto"));
    StagingImport::configureImportQuery(*QyInto, DatabaseByName(QLatin1String(MainDatabaseName)));

    connectHandled(VelComboEdit1, &TVelComboEdit::ButtonClick, this, &TSelectExcelIntoForm::VelComboEdit1ButtonClick);
    connectHandled(VelComboEdit2, &TVelComboEdit::ButtonClick, this, &TSelectExcelIntoForm::VelComboEdit2ButtonClick);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSelectExcelIntoForm::Button_okClick);
}

TSelectExcelIntoForm::~TSelectExcelIntoForm()
{
    // The grid lets go of its source before the sheet it shows is closed.
    DBGrid1->setDataSource(nullptr);
    QyInto->CloseQuery();
    Sheet->Close();
}

void TSelectExcelIntoForm::firstShow()
{
    showType();
}

void TSelectExcelIntoForm::showType()
{
    VelComboEdit2->setText(GetArchiveTypePath(TypeId));
}

bool TSelectExcelIntoForm::OpenWorkbook(const QString &path)
{
    QString reason;
    const Loaded loaded = loadWorkbook(*Sheet, path, reason);
    if (loaded == Loaded::Stopped)
        return false; // the window as it was before the choice
    // The path is shown even when opening failed, so the user sees which file failed. The sheet is
    // then closed, and 开始导入 refuses it as not open.
    VelComboEdit1->setText(path);
    const bool opened = loaded == Loaded::Opened;
    if (!opened) {
        Sheet->Close();
        ShowWarning(QStringLiteral("Excel文件:") + path + QStringLiteral("\r\n") +
                    QStringLiteral("该文件打开过程发生错误,数据不能导入") + QStringLiteral("\r\n") + reason);
        VelComboEdit1->setFocus();
    }
    // At least 1, so a failed open or a sheet with no rows still shows an empty bar rather than a
    // busy one. For example, 250 rows gives a maximum of 250.
    ProgressBar1->setMaximum(opened ? std::max(1, Sheet->RecordCount()) : 1);
    ProgressBar1->setValue(0);
    return opened;
}

void TSelectExcelIntoForm::VelComboEdit1ButtonClick()
{
    const QString path = chooseWorkbook(QStringLiteral("Excel (*.xls *.xlsx)"));
    // An empty path leaves the current workbook and preview as they were.
    if (!path.isEmpty())
        OpenWorkbook(path);
}

void TSelectExcelIntoForm::VelComboEdit2ButtonClick()
{
    // Made on the first click and reused on each later one. ExecLentDialog shows it over this
    // dialog and gives it back afterwards.
    if (!TypeChooser)
        TypeChooser = new TSelectArchivesTypeForm(this);
    if (ExecLentDialog(TypeChooser, this) != QDialog::Accepted)
        return;
    // Only an accepted choice changes TypeId and the shown type path.
    TypeId = TypeChooser->TypeId;
    showType();
}

void TSelectExcelIntoForm::Button_okClick()
{
    auto refuse = [](const char *text, QWidget *focus) {
        ShowWarning(QString::fromUtf8(text));
        focus->setFocus();
    };
    // The checks run in order, and the first failure warns and focuses the field to correct: file
    // chosen, sheet open, sheet not empty, type chosen.
    if (VelComboEdit1->text().trimmed().isEmpty())
        return refuse("必须选择要导入档案资料的Excel文件", VelComboEdit1);
    if (!Sheet->Active() || !Sheet->table())
        return refuse("没有打开Excel文件", VelComboEdit1);
    if (Sheet->RecordCount() == 0) {
        ShowWarning(QStringLiteral("Excel文件里没有档案资料\r\n") + emptySheetReason(*Sheet));
        VelComboEdit1->setFocus();
        return;
    }
    // The root type G001 is refused as a target, as are an empty TypeId and an empty shown path.
    if (VelComboEdit2->text().trimmed().isEmpty() || TypeId.isEmpty() || TypeId == QLatin1String("G001"))
        return refuse("必须选择档案类别", VelComboEdit2);

    {
        // The braces end the pairing dialog's scope before the confirmation and the import begin.
        UserPrompts::OwnedDialog mapping(new TSelectExcelFieldForm(this));
        mapping->SheetColumns = Sheet->table()->columnNames();
        const int answer = mapping.exec();
        if (answer == TImportMappingDialog::LeftWithEscape)
            return; // the workbook and the type stay chosen
        // 关闭 or the close box also closes this window, as Accepted, without importing anything.
        if (answer != QDialog::Accepted) {
            done(QDialog::Accepted);
            return;
        }
    }

    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    // The question names the top type above TypeId, looked up by its id in VEL_ARCHIVE_TYPE_TABLE.
    const QString top = GetTopTypeId(TypeId);
    const QString topName = GetSqlText(QLatin1String(MainDatabaseName),
                                       QStringLiteral("SELECT ARCHIVE_TYPE_NAME FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = ")
                                           + quoteSql(top));
    // The default answer is No; on No nothing has changed and the window stays open.
    if (!AskYesNoDefaultNo(QStringLiteral("档案类别: ") + topName + QStringLiteral("\n\r") +
                  QStringLiteral("导入新的EXCEL文件中的资料时档案临时中转库该类别下的档案记录将被删除,是否开始导入")))
        return;

    const WorkbookTable &table = *Sheet->table();
    // The maximum is the table's row count, and the callback advances the bar row by row.
    ProgressBar1->setMaximum(std::max(1, table.rowCount()));
    try {
        // The pairs are read again from the database, so the ones just saved on 确定 are the ones
        // used.
        LastResult = StagingImport::ImportSheet(db, table, StagingImport::readPairs(db), *QyInto, TypeId, true,
                                                [this](int row) { ProgressBar1->setValue(row); });
    } catch (const std::exception &e) {
        ProgressBar1->setValue(0);
        ShowWarning(StagingImport::failureText(e));
        return;
    }
    ProgressBar1->setValue(0);
    // The failure list is shown only when at least one row failed, and always before the closing
    // counts.
    if (!LastResult.failureLines.isEmpty()) {
        TErrorMsgForm list(this);
        list.addLines(LastResult.failureLines);
        list.showModalIfAny();
    }
    // The rows that failed, and any a blank run left unread, were listed;
    // the closing message counts what became of every row.
    // Values in columns without a title were not read: the message says how many.
    QString closing = QStringLiteral("档案资料导入完成") + QStringLiteral("\r\n")
                      + SheetRowWalk::countsLine(LastResult.rows.imported, LastResult.rows.failed,
                                                 LastResult.rows.skipped());
    // The untitled-values line is added only when some values in untitled columns were left
    // unread.
    if (LastResult.rows.untitled > 0)
        closing += QStringLiteral("\r\n") + SheetRowWalk::untitledValuesLine(LastResult.rows.untitled);
    ShowWarning(closing);
    // The window closes as Accepted after any completed import, even one in which every row
    // failed.
    done(QDialog::Accepted);
}
