/*
 * Builds the workbook import window and its column-pairing dialog. The window opens the chosen
 * workbook into ADOTable1 and shows it in DBGrid1; while none is open it shows DBGridShow over a
 * placeholder query. Button_okClick checks the sheet, rereads the detail field definitions into
 * QyFieldName and runs the pairing dialog over them and the sheet. After an accepted dialog and a
 * confirmation, it reads the saved pairs back from the database, and DetailImport::run writes each
 * sheet row through TargetQuery while the progress bar moves. The failures and the counts are then
 * shown. The pairing dialog fills its choosers once, on its first show, unless LoadChoices was
 * already called.
 */
#include "records/SelectArchivesDetailExcelIntoForm.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/ImportMapping.h"
#include "core/GlobalVarUnit.h"
#include "core/SheetRowWalk.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ErrorMsgForm.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/Field.h"
#include "platform/OwnedDialog.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookDataSet.h"
#include "platform/WorkbookTable.h"

namespace {

// Used after every refusal, so that the keyboard is back on the path editor and the user can
// choose another file.
void focusPath(TVelComboEdit *edit)
{
    edit->setFocus();
}

// A worksheet column in the mapping list: shown without the blanks around its
// title (the import matches titles trimmed), kept as the sheet spells it.
void addExcelColumn(QListWidget *list, const QString &column)
{
    // For example a title " Name " is listed as "Name", while the UserRole data keeps " Name " for
    // excelColumn and sheetColumn to read back.
    auto *item = new QListWidgetItem(column.trimmed());
    item->setData(Qt::UserRole, column);
    list->addItem(item);
}

// Returns the untrimmed title that addExcelColumn stored; the item must be one of the list's own
// items.
QString excelColumn(const QListWidgetItem *item) { return item->data(Qt::UserRole).toString(); }

} // namespace

// ---- the import window -----------------------------------------------------------------------------------

TSelectArchivesDetailExcelIntoForm::TSelectArchivesDetailExcelIntoForm(QWidget *owner)
    : TImportDialog(owner)
{
    setObjectName(QStringLiteral("SelectArchivesDetailExcelIntoForm"));
    // The flags give minimize and close buttons but no maximize button, and with the fixed size
    // the window cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(880, 480);
    setWindowTitle(DetailTitle + QStringLiteral("从Excel文件导入窗口"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("选择") + DetailTitle + QStringLiteral("的Excel文件"), this);
    VelComboEdit1 = new TVelComboEdit(this);
    VelComboEdit1->setObjectName(QStringLiteral("VelComboEdit1"));
    // The path is never typed: only the ellipsis button sets it, through OpenWorkbook.
    VelComboEdit1->setDirectInput(false);
    VelComboEdit1->setReadOnly(true);
    VelComboEdit1->setGlyphKind(TVelComboEdit::gkEllipsis);
    VelComboEdit1->setAccessibleName(Label1->text());
    Label1->setBuddy(VelComboEdit1);
    top->addWidget(Label1);
    top->addWidget(VelComboEdit1, 1);
    layout->addLayout(top);

    // ADOTable1 holds the opened worksheet. DBGrid1 shows it and stays hidden until a workbook
    // opens.
    ADOTable1 = new WorkbookDataSet(this);
    ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
    m_tableSource = new DataSource(ADOTable1, this);
    DBGrid1 = new TVelNDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(m_tableSource);

    QyShow = new TVelQuery(this);
    QyShow->setObjectName(QStringLiteral("QyShow"));
    // The condition keeps only rows whose TEXT_FIELD1 holds that very text. The query is only
    // there to give DBGridShow columns to draw.
    QyShow->SQL().setText(
        QStringLiteral("SELECT  *  FROM  VEL_INTO_ARCHIVE_SHOW_TABLE WHERE TEXT_FIELD1 = 'TEXT_FIELD1'"));
    m_showSource = new DataSource(QyShow, this);
    DBGridShow = new TVelNDBGrid(this);
    DBGridShow->setObjectName(QStringLiteral("DBGridShow"));
    DBGridShow->setDataSource(m_showSource);
    for (TVelNDBGrid *g : {DBGrid1, DBGridShow}) {
        g->setForce100Rows(true);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A workbook's numbers come as texts: one too wide shows as ###.
        g->setProperty("MarksNumberTexts", true);
        layout->addWidget(g, 1);
    }
    DBGrid1->hide();

    QyFieldName = new TVelQuery(this);
    QyFieldName->setObjectName(QStringLiteral("QyFieldName"));

    auto *bottom = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // makeButtons creates Button_ok with this caption, and Button_Close; both are laid out in the
    // bottom row.
    makeButtons(QStringLiteral("开始导入"));
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(Button_ok);
    bottom->addWidget(Button_Close);
    layout->addLayout(bottom);

    connectHandled(VelComboEdit1, &TVelCustomComboEdit::ButtonClick, this, [this] { VelComboEdit1ButtonClick(); });
    connectHandled(Button_ok, &QPushButton::clicked, this, [this] { Button_okClick(); });

    // The placeholder query is opened here, so its fields exist when their labels are blanked just
    // below.
    QyShow->OpenQuery();
    // The placeholder stands for a worksheet not yet chosen: its columns carry
    // no titles (its own column names mean nothing to the user).
    for (Field *f : QyShow->fieldList())
        f->setDisplayLabel(QStringLiteral(" "));
}

TSelectArchivesDetailExcelIntoForm::~TSelectArchivesDetailExcelIntoForm()
{
    // The worksheet is closed before the children, ADOTable1 among them, are destroyed.
    ADOTable1->Close();
}

void TSelectArchivesDetailExcelIntoForm::showPlaceholder()
{
    DBGrid1->hide();
    DBGridShow->show();
}

void TSelectArchivesDetailExcelIntoForm::VelComboEdit1ButtonClick()
{
    const QString path = chooseWorkbook(QStringLiteral("Excel工作簿 (*.xls *.xlsx);;Excel (*.doc *.xls *.docx *.xlsx)"));
    // An empty path leaves the window, the shown workbook and the progress bar exactly as they
    // were.
    if (path.isEmpty())
        return;
    OpenWorkbook(path);
}

bool TSelectArchivesDetailExcelIntoForm::OpenWorkbook(const QString &path)
{
    QString reason;
    // There are three outcomes. Stopped changes nothing. Refused shows the path, detaches the
    // table and warns. Any other outcome shows the sheet.
    const Loaded loaded = loadWorkbook(*ADOTable1, path, reason);
    if (loaded == Loaded::Stopped)
        return false; // the window as it was before the choice
    // On a refusal the path is shown too, so that the warning and the editor name the same file.
    VelComboEdit1->setText(path);
    if (loaded == Loaded::Refused) {
        // Closed and detached, the table counts no records, so Button_okClick refuses until
        // another file opens.
        ADOTable1->Close();
        ADOTable1->setTable(nullptr);
        showPlaceholder();
        ShowWarning(DetailImport::unreadableFileText(path, reason));
        focusPath(VelComboEdit1);
        return false;
    }
    DBGridShow->hide();
    DBGrid1->show();
    // qMax keeps the maximum at 1 or more. An empty sheet gives a range of 0 to 1 rather than 0 to
    // 0, which Qt draws as a busy bar.
    ProgressBar1->setMaximum(qMax(1, ADOTable1->RecordCount()));
    ProgressBar1->setValue(0);
    RowCount = 0;
    return true;
}

void TSelectArchivesDetailExcelIntoForm::Button_okClick()
{
    auto refuse = [this](const QString &text) {
        ShowWarning(text);
        focusPath(VelComboEdit1);
    };
    // The checks run from the cheapest to the ones that need an open table, and each refusal
    // returns before QyFieldName is touched.
    if (VelComboEdit1->text().trimmed().isEmpty())
        return refuse(QStringLiteral("必须选择要导入档案明细的Excel文件"));
    // A table that is not open counts no records.
    if (ADOTable1->RecordCount() <= 0)
        return refuse(ADOTable1->Active() ? QStringLiteral("Excel文件里没有档案明细\r\n") + emptySheetReason(*ADOTable1)
                                          : QStringLiteral("Excel文件里没有档案明细"));
    if (!ADOTable1->Active() || !ADOTable1->table())
        return refuse(QStringLiteral("没有打开Excel文件"));
    if (ADOTable1->IsEmpty())
        return refuse(QStringLiteral("打开的Excel文件里没有档案明细"));
    const WorkbookTable &table = *ADOTable1->table();

    // The definitions are reread on each import, so that the dialog offers the fields as they are
    // now.
    QyFieldName->CloseQuery();
    QyFieldName->SQL().setText(QStringLiteral("SELECT * FROM  SYS_ARCHIVE_DETAIL_FIELD_TABLE   ORDER BY FIELD_ORDER"));
    QyFieldName->OpenQuery();

    UserPrompts::OwnedDialog mapping(new TSelectArchivesDetailExcelFieldForm(this));
    mapping->FieldQuery = QyFieldName;
    mapping->ExcelTable = ADOTable1;
    const int answer = mapping.exec();
    // An Esc keeps this window and its workbook. Any other answer that is not Accepted closes this
    // window too. Only Accepted goes on to the import.
    if (answer == TImportMappingDialog::LeftWithEscape)
        return; // the workbook stays chosen
    if (answer != QDialog::Accepted) {
        accept();
        return;
    }
    if (!AskYesNo(QStringLiteral("是否开始导入")))
        return;
    // TargetQuery is a QPointer. It is null when the list never set it or when the query has since
    // been destroyed, and then nothing is imported.
    if (!TargetQuery) {
        ShowWarning(QStringLiteral("没有打开") + DetailTitle);
        return;
    }

    // The pairs are read back as the dialog saved them, not taken from the dialog, which is
    // already gone.
    const QList<DetailImport::Pair> pairs = DetailImport::readMapping(Database::instance());
    ProgressBar1->setMaximum(qMax(1, table.rowCount()));
    RowCount = 0;
    bool lost = false;
    QString lostText;
    {
        // Both buttons off while the import runs; the keyboard is back on
        // the one that had it should the window stay open.
        const ButtonOffWhile okOff(Button_ok), closeOff(Button_Close);
        // At the end of this scope, whether run returns or throws, the bar goes back to 0 and the
        // buttons come back on.
        const auto ready = onScopeExit([this] { ProgressBar1->setValue(0); });
        try {
            LastResult = DetailImport::run(
                *TargetQuery, table, pairs, ArchiveRecordId,
                [this](int visited) {
                    // The bar is only moved every 100 rows. For 250 rows it shows 100 and then
                    // 200, and the scope end resets it. repaint paints at once, because the loop
                    // does not return to the event loop.
                    RowCount = visited;
                    if (visited % 100 == 0) {
                        ProgressBar1->setValue(visited);
                        ProgressBar1->repaint();
                    }
                    return true;
                },
                [](const QString &message) { ShowWarning(message); });
        } catch (const DetailImport::Lost &lostError) {
            // The database refused the import's transaction (a full disk, an
            // I/O error): its rows were not kept, whatever was counted so far.
            lost = true;
            // Any other exception leaves this method after the guards above have run, and
            // LastResult keeps its former value.
            lostText = DetailImport::lostText(lostError);
        }
    }
    if (lost) {
        // After a lost transaction no result is shown, and the window stays open with the workbook
        // still chosen.
        ShowWarning(lostText);
        return;
    }

    TErrorMsgForm failures(this);
    failures.addLines(LastResult.failureLines);
    // A line naming the sheet row where the blank run stopped the walk, and how many rows went
    // unread, is added only when such rows exist.
    if (LastResult.stoppedAtBlankRun && LastResult.unreadRows > 0) {
        failures.addLine(SheetRowWalk::unreadRowsLine(table.sheetRow(LastResult.stopRow), LastResult.unreadRows));
        failures.addLine(TErrorMsgForm::separatorLine());
    }
    failures.showModalIfAny();
    // The rows that failed, and any a blank run left unread, were listed;
    // the closing message counts what became of every row.
    // Values in columns without a title were not read: the message says how many.
    QString closing = QStringLiteral("档案明细资料导入完成") + QStringLiteral("\r\n")
                      + SheetRowWalk::countsLine(LastResult.imported, LastResult.failed,
                                                 LastResult.blankSkipped + LastResult.unreadRows);
    if (LastResult.untitledValues > 0)
        closing += QStringLiteral("\r\n") + SheetRowWalk::untitledValuesLine(LastResult.untitledValues);
    ShowWarning(closing);
    // The window closes after every finished import, whatever the counts.
    accept();
}

// ---- the mapping dialog -------------------------------------------------------------------------------------

TSelectArchivesDetailExcelFieldForm::TSelectArchivesDetailExcelFieldForm(QWidget *owner)
    : TImportMappingDialog(owner)
{
    setObjectName(QStringLiteral("SelectArchivesDetailExcelFieldForm"));
    setWindowTitle(QStringLiteral("EXCEL导入字段设置窗口"));
    resize(560, 400);

    auto *grid = new QGridLayout(this);
    auto *label1 = new QLabel(QStringLiteral("EXCEL字段"), this);
    auto *label2 = new QLabel(DetailTitle + QStringLiteral("字段"), this);
    // makePairLists creates the two choosers and the two pair lists, with these captions for the
    // lists.
    makePairLists(QStringLiteral("导入的EXCEL字段"), QStringLiteral("导入的") + DetailTitle + QStringLiteral("字段"));
    VelComboBox1->setAccessibleName(label1->text());
    label1->setBuddy(VelComboBox1);
    VelComboBox2->setAccessibleName(label2->text());
    VelComboBox2->setMinimumWidth(190);
    label2->setBuddy(VelComboBox2);

    Button_Add = new QToolButton(this);
    Button_Add->setObjectName(QStringLiteral("Button_Add"));
    Button_Add->setText(QStringLiteral("→"));
    Button_Add->setToolTip(QStringLiteral("增加导入字段"));
    Button_Add->setAccessibleName(QStringLiteral("增加导入字段"));
    Button_Remove = new QToolButton(this);
    Button_Remove->setObjectName(QStringLiteral("Button_Remove"));
    Button_Remove->setText(QStringLiteral("×"));
    Button_Remove->setToolTip(QStringLiteral("删除导入字段"));
    Button_Remove->setAccessibleName(QStringLiteral("删除导入字段"));

    grid->addWidget(label1, 0, 0);
    grid->addWidget(VelComboBox1, 0, 1);
    grid->addWidget(label2, 0, 2);
    grid->addWidget(VelComboBox2, 0, 3);
    auto *tools = new QHBoxLayout;
    tools->addWidget(Button_Add);
    tools->addWidget(Button_Remove);
    tools->addStretch(1);
    grid->addLayout(tools, 1, 0, 1, 4);
    grid->addWidget(VelListBox1, 2, 0, 1, 2);
    grid->addWidget(VelListBox2, 2, 2, 1, 2);
    auto *note1 = new QLabel(QStringLiteral("注意: ") + DetailTitle
                                 + QStringLiteral("的日期字段只能导入Excel 里的日期资料,数据字段只能导入"),
                             this);
    auto *note2 = new QLabel(QStringLiteral("Excel 里的数据资料,字符字段可以导入任意类型的资料,包括日期和数据资料。"), this);
    grid->addWidget(note1, 3, 0, 1, 4);
    grid->addWidget(note2, 4, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    makeButtons(QStringLiteral("确定"));
    buttons->addStretch(1);
    buttons->addWidget(Button_ok);
    buttons->addWidget(Button_Close);
    grid->addLayout(buttons, 5, 0, 1, 4);

    // Tab reads the rows: the two fields, the two buttons, the two lists.
    QWidget::setTabOrder(VelComboBox2, Button_Add);
    QWidget::setTabOrder(Button_Add, Button_Remove);
    QWidget::setTabOrder(Button_Remove, VelListBox1);

    connectHandled(Button_Add, &QToolButton::clicked, this, [this] { AddPair(); });
    connectHandled(Button_Remove, &QToolButton::clicked, this, [this] { RemovePair(); });
    connectHandled(Button_ok, &QPushButton::clicked, this, [this] { Button_okClick(); });
}

TSelectArchivesDetailExcelFieldForm::~TSelectArchivesDetailExcelFieldForm() = default;

void TSelectArchivesDetailExcelFieldForm::firstShow()
{
    // LoadChoices sets m_loaded, so a caller that loaded the choices before the show is not
    // overwritten by a second load.
    if (!m_loaded)
        LoadChoices();
}

void TSelectArchivesDetailExcelFieldForm::LoadChoices()
{
    // Everything is cleared first, so that a repeated call rebuilds the choosers instead of
    // appending to them.
    m_loaded = true;
    VelComboBox1->clear();
    VelComboBox2->clear();
    VelListBox1->clear();
    VelListBox2->clear();
    FieldCaptions.clear();
    FieldNames.clear();
    // A missing or closed source leaves its chooser empty, and AddPair then returns without a
    // message.
    if (FieldQuery && FieldQuery->Active()) {
        for (const auto &d : FieldDefinitions::definitionsOfDataSet(*FieldQuery, FieldRecordKind::Detail)) {
            VelComboBox2->addItem(d.displayName);
            // FieldCaptions and FieldNames run parallel to the entries of VelComboBox2: entry i is
            // caption i with field name i.
            FieldCaptions << d.displayName;
            FieldNames << d.fieldName;
        }
    }
    if (ExcelTable && ExcelTable->Active())
        for (const Field *f : ExcelTable->fieldList())
            VelComboBox1->addItem(f->DisplayLabel());
    // Nothing is preselected, so AddPair refuses until the user picks both sides.
    VelComboBox1->setCurrentIndex(-1);
    VelComboBox2->setCurrentIndex(-1);
    // The pairs saved last time are listed, whether or not their columns exist in this sheet.
    listSavedPairs(DetailImport::readMapping(Database::instance()));
}

void TSelectArchivesDetailExcelFieldForm::AddPair()
{
    if (VelComboBox1->count() == 0 || VelComboBox2->count() == 0)
        return;
    const QString column = VelComboBox1->currentText();
    const QString field = VelComboBox2->currentText();
    auto refuse = [](const QString &text, QWidget *focus) {
        ShowWarning(text);
        focus->setFocus();
    };
    // currentText alone is not enough: with no current item it may still hold text, so the index
    // is checked as well.
    if (VelComboBox1->currentIndex() < 0 || column.isEmpty())
        return refuse(QStringLiteral("必须选择EXCEL导入字段"), VelComboBox1);
    if (VelComboBox2->currentIndex() < 0 || field.isEmpty())
        return refuse(QStringLiteral("必须选择档案明细资料导入字段"), VelComboBox2);
    // Columns are compared trimmed on both sides, so "Name" and "Name " count as the same column.
    // Fields are compared by their exact caption.
    for (int i = 0; i < VelListBox1->count(); ++i)
        if (excelColumn(VelListBox1->item(i)).trimmed() == column.trimmed())
            return refuse(QStringLiteral("已有此项EXCEL导入字段"), VelComboBox1);
    for (int i = 0; i < VelListBox2->count(); ++i)
        if (VelListBox2->item(i)->text() == field)
            return refuse(QStringLiteral("已有此项档案明细导入字段"), VelComboBox2);
    // Both lists grow by one row together, so that row i of VelListBox1 pairs with row i of
    // VelListBox2.
    addExcelColumn(VelListBox1, column);
    VelListBox2->addItem(field);
}

void TSelectArchivesDetailExcelFieldForm::addSheetColumn(const QString &column)
{
    addExcelColumn(VelListBox1, column);
}

QString TSelectArchivesDetailExcelFieldForm::sheetColumn(int row) const
{
    // The untrimmed title at that row, as addExcelColumn stored it.
    return excelColumn(VelListBox1->item(row));
}

void TSelectArchivesDetailExcelFieldForm::RemovePair()
{
    removeCurrentPair();
}

QList<DetailImport::Pair> TSelectArchivesDetailExcelFieldForm::Pairs() const
{
    return listedPairs<DetailImport::Pair>();
}

void TSelectArchivesDetailExcelFieldForm::Button_okClick()
{
    // The saver writes the shown pairs. The text is the warning given when saving fails.
    savePairs([this] { DetailImport::saveMapping(Database::instance(), Pairs()); },
              QStringLiteral("要导入的字段设置保存过程发生错误,原来的设置没有改变"));
}
