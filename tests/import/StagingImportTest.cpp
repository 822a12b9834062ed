// The workbook import as its user meets it: the staging window's 导入F5, the
// import dialog with a real workbook, the column mapping dialog, and the
// records the staging table holds afterwards.
#include "StagingWindowFixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <utility>

#include "core/SheetRowWalk.h"
#include "core/VelCommonFunUnit.h"
#include "framework/ErrorMsgForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "platform/WorkbookDataSet.h"
#include "framework/VelRadioGroup.h"
#include "records/ArchiveForm.h"
#include "support/WorkbookVariants.h"
#include "reports/SelectPrintTableForm.h"
#include "import/SelectExcelFieldForm.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/BiffWorkbook.h"
#include "platform/WorkbookTable.h"

using namespace staging_test;

namespace {

struct Pair
{
    QString sheet;
    QString field;
};

class StagingImportTest : public StagingWindowTest
{
protected:
    // Pairs the columns in the mapping dialog and confirms (or cancels).
    void answerMapping(const QList<Pair> &pairs, bool confirm = true)
    {
        prompts.onDialog([=](QDialog *d) {
            auto *m = qobject_cast<TSelectExcelFieldForm *>(d);
            EXPECT_NE(m, nullptr);
            if (!m)
                return int(QDialog::Rejected);
            m->show();
            while (m->VelListBox1->count() > 0) {
                m->VelListBox1->setCurrentRow(0);
                m->SpeedButton1->click();
            }
            for (const Pair &p : pairs) {
                m->VelComboBox1->setCurrentIndex(m->VelComboBox1->findText(p.sheet));
                m->VelComboBox2->setCurrentIndex(m->VelComboBox2->findText(p.field));
                m->Button_Right1->click();
            }
            if (!confirm)
                return int(QDialog::Rejected);
            m->Button_ok->click();
            return m->result();
        });
    }
    // 导入F5 on the selected type with the workbook; `mapping` pairs the
    // columns; the question is answered Yes. Returns the failure list shown.
    // `listShown`: a list of failures is shown (else its answer would stay queued).
    QStringList importBook(const QString &book, const QList<Pair> &mapping, bool confirmMapping = true,
                           bool listShown = true)
    {
        QStringList failures;
        prompts.onDialog([&, book](QDialog *d) {
            auto *dialog = qobject_cast<TSelectExcelIntoForm *>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            EXPECT_EQ(dialog->parentWidget(), window);
            dialog->show();
            EXPECT_TRUE(dialog->OpenWorkbook(book));
            dialog->Button_ok->click();
            return dialog->result();
        });
        answerMapping(mapping, confirmMapping);
        if (confirmMapping)
            prompts.answer(QMessageBox::Yes);
        if (listShown)
            prompts.onDialog([&](QDialog *d) {
                if (auto *list = qobject_cast<TErrorMsgForm *>(d))
                    failures = list->lines();
                return int(QDialog::Rejected);
            });
        click(window->button_add);
        return failures;
    }
    // Imports a workbook of tests/data/workbooks with 编号 and 名称 paired;
    // nothing fails, and the staged records are `expected` (one import a
    // test: a list of failures that is not shown leaves its answer queued).
    void expectStaged(const char *name, const QStringList &expected)
    {
        const qsizetype rows = expected.size();
        open();
        select("001");
        const QStringList failures =
            importBook(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/") + QString::fromUtf8(name),
                       {{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}});
        EXPECT_TRUE(failures.isEmpty()) << name;
        EXPECT_EQ(prompts.lastText(),
                  u8("档案资料导入完成\r\n导入 %1 行，失败 0 行，跳过 0 行(空行和没有读入的行)").arg(rows))
            << name;
        EXPECT_EQ(column("SELECT ARCHIVE_ID || '|' || ARCHIVE_NAME FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"),
                  expected)
            << name;
    }
};

TEST_F(StagingImportTest, ThreeRowsGetCounterIdsAndTheTypeAndTheListShowsThem)
{
    open();
    select("001001");
    const QString book = writeBook({u8("编号"), u8("名称"), u8("日期")},
                                   {{"WS-1", u8("合同甲"), "2024-01-05"}, {"WS-2", u8("合同乙"), ""}, {"WS-3", u8("合同丙"), "2024-02-01"}});
    importBook(book, {{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}, {u8("日期"), u8("档案日期")}});

    // The question about replacing the staged records defaults to 否.
    const auto replace = std::find_if(prompts.messages().begin(), prompts.messages().end(), [](const auto &m) {
        return m.text.contains(u8("档案临时中转库该类别下的档案记录将被删除"));
    });
    ASSERT_NE(replace, prompts.messages().end());
    EXPECT_EQ(replace->defaultButton, QMessageBox::No);
    EXPECT_EQ(prompts.lastText(), u8("档案资料导入完成\r\n导入 3 行，失败 0 行，跳过 0 行(空行和没有读入的行)"));
    const QStringList ids = stagedIds();
    ASSERT_EQ(ids.size(), 3);
    QStringList endings;
    for (const QString &id : column("SELECT ARCHIVE_RECORD_ID FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID")) {
        EXPECT_EQ(id.size(), 13) << id.toStdString();
        endings << id.right(1);
    }
    EXPECT_EQ(endings, QStringList({"0", "1", "2"}));
    EXPECT_EQ(column("SELECT ARCHIVE_TYPE_ID || '|' || ARCHIVE_ID || '|' || ARCHIVE_NAME || '|' || "
                     "COALESCE(DATE_FIELD1, '-') || '|' || CREATE_NAME FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"),
              QStringList({u8("001001|WS-1|合同甲|2024-01-05|张三"), u8("001001|WS-2|合同乙|-|张三"),
                           u8("001001|WS-3|合同丙|2024-02-01|张三")}));
    // The pairs were saved for the next import, in their order.
    EXPECT_EQ(column("SELECT TABLE_FIELD_NAME || '=' || EXCEL_FIELD_NAME || '@' || CAST(FIELD_ORDER AS INTEGER) FROM "
                     "VEL_INTO_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER"),
              QStringList({u8("ARCHIVE_ID=编号@0"), u8("ARCHIVE_NAME=名称@1"), u8("DATE_FIELD1=日期@2")}));
    // The list was reloaded without a find condition and shows them.
    EXPECT_EQ(window->Vel3DLabel1->text(), u8("查找条件：全部数据"));
    EXPECT_EQ(listedIds().size(), 3);
}

TEST_F(StagingImportTest, BadRowsAreListedOthersStoredAndOtherTopTypesSurvive)
{
    stage("OLD1", "001", "A-1");     // replaced by the import
    stage("KEEP1", "002", "B-1");    // another top-level type
    stage("KEEP2", "002001", "B-2");
    open();
    select("001");
    const QString book = writeBook({u8("编号"), u8("名称"), u8("日期"), u8("金额")},
                                   {{"N-1", u8("好的一"), "2024-01-05"},
                                    {"N-2", u8("坏日期"), u8("去年春天")},
                                    {"N-3", u8("好的二"), ""}});
    const QStringList failures =
        importBook(book, {{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}, {u8("日期"), u8("档案日期")}});

    EXPECT_EQ(prompts.lastText(), u8("档案资料导入完成\r\n导入 2 行，失败 1 行，跳过 0 行(空行和没有读入的行)"));
    // The failed row, named by its sheet row, its 编号 and its second column,
    // and why: the date is no date.
    EXPECT_EQ(failures, QStringList({u8("档案记录:第3行，编号:N-2，坏日期"), u8("该档案资料导入过程发生错误，没能导入到临时库中"),
                                     u8("原因: Excel字段\"日期\"的值\"去年春天\"不是正确的日期(日期的格式是YYYY-MM-DD)"),
                                     QString(50, '-')}));
    EXPECT_EQ(column("SELECT ARCHIVE_ID FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"),
              QStringList({"B-1", "B-2", "N-1", "N-3"}));
}

// A failed row is named by the row number the spreadsheet shows (the titles
// here on its second row) and by the archive number the sheet gives it, once
// when that number is the second column; an empty number is left out.
TEST_F(StagingImportTest, AFailedRowIsNamedByItsSheetRowAndItsNumber)
{
    open();
    select("001");
    const QString book = writeBook({u8("名称"), u8("编号"), u8("日期")},
                                   {{u8("好的"), "S-1", "2024-01-05"},
                                    {u8("坏的"), "S-2", u8("不是日期")},
                                    {u8("没有编号"), "", u8("也不是")}},
                                   1);
    const QStringList failures =
        importBook(book, {{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}, {u8("日期"), u8("档案日期")}});
    QStringList names;
    for (const QString &line : failures)
        if (line.startsWith(u8("档案记录:")))
            names << line;
    EXPECT_EQ(names, QStringList({u8("档案记录:第4行，编号:S-2"), u8("档案记录:第5行")}));
    EXPECT_EQ(column("SELECT ARCHIVE_ID FROM VEL_TARCHIVE_MASTER_TABLE"), QStringList({"S-1"}));
}

TEST_F(StagingImportTest, OldStagedRecordsThatCannotGoStopTheImportBeforeAnyRow)
{
    stage("OLD1", "001", "A-1");
    db().exec("CREATE TRIGGER KEEP_OLD BEFORE DELETE ON VEL_TARCHIVE_MASTER_TABLE "
              "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    open();
    select("001");
    const QString book = writeBook({u8("编号"), u8("名称")}, {{"N-1", u8("新的一")}});
    bool stayedOpen = false;
    prompts.onDialog([&](QDialog *d) {
        auto *dialog = qobject_cast<TSelectExcelIntoForm *>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->show();
        prompts.answerFile(book);
        dialog->VelComboEdit1ButtonClick();
        EXPECT_EQ(prompts.fileRequests().back().title, u8("选择记录客户资料的Excel文件"));
        answerMapping({{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}});
        prompts.answer(QMessageBox::Yes);
        dialog->Button_ok->click();
        stayedOpen = dialog->isVisible();
        return int(QDialog::Rejected);
    });
    click(window->button_add);
    EXPECT_EQ(prompts.lastText(), u8("档案临时中转库现有的记录删除过程发生错误"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(stagedIds(), QStringList({"OLD1"}));
}

TEST_F(StagingImportTest, CancelledMappingImportsNothingAndTheListIsReadAgain)
{
    stage("OLD1", "001", "A-1");
    open();
    select("001");
    const QString book = writeBook({u8("编号")}, {{"N-1"}});
    importBook(book, {{u8("编号"), u8("档案编号")}}, false);

    EXPECT_EQ(stagedIds(), QStringList({"OLD1"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM VEL_INTO_ARCHIVE_FIELD_TABLE"), QStringList({"0"}));
    EXPECT_EQ(listedIds(), QStringList({"OLD1"}));
}

// The workbook and the type fields are filled only by their pickers: Enter
// and Space open them, as do F4 and Alt+Down. A workbook's numbers too wide
// for their column are marked (###) as numbers are.
TEST_F(StagingImportTest, TheFileAndTypeFieldsOpenTheirPickersFromTheKeyboard)
{
    open();
    const QString book = writeBook({u8("编号")}, {{"123456789012345"}});
    TSelectExcelIntoForm dialog(window);
    dialog.TypeId = "001";
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.VelComboEdit1->setFocus(Qt::TabFocusReason);

    prompts.answerFile(book);
    QTest::keyClick(dialog.VelComboEdit1, Qt::Key_Return);
    ASSERT_EQ(prompts.fileRequests().size(), 1u);
    EXPECT_EQ(dialog.VelComboEdit1->text(), book);
    EXPECT_EQ(dialog.Sheet->RecordCount(), 1);
    for (auto [key, mods] : {std::pair{Qt::Key_Space, Qt::KeyboardModifiers()}, {Qt::Key_F4, Qt::KeyboardModifiers()},
                             {Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
        prompts.answerFile(QString()); // the file dialog closed without a choice
        QTest::keyClick(dialog.VelComboEdit1, key, mods);
    }
    EXPECT_EQ(prompts.fileRequests().size(), 4u);
    EXPECT_EQ(dialog.VelComboEdit1->text(), book);

    // The number is too wide for its column: ### across it, never its first digits.
    EXPECT_TRUE(dialog.DBGrid1->property("MarksNumberTexts").toBool());
    dialog.DBGrid1->setColumnWidth(0, 60);
    EXPECT_EQ(dialog.DBGrid1->CutCellText(dialog.DBGrid1->model()->index(0, 0)), "123456789012345");

    dialog.VelComboEdit2->setFocus(Qt::TabFocusReason);
    prompts.onDialog([](QDialog *d) {
        auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return int(QDialog::Rejected);
        SelectArchiveTypeNode(*picker->VelTreeView, "002");
        picker->Button_ok->click();
        return picker->result();
    });
    QTest::keyClick(dialog.VelComboEdit2, Qt::Key_Space);
    EXPECT_EQ(dialog.TypeId, "002");
    EXPECT_EQ(dialog.VelComboEdit2->text(), GetArchiveTypePath("002"));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(StagingImportTest, ImportRefusesTheRootAndADialogWithoutAWorkbook)
{
    open();
    select("");
    click(window->button_add);
    EXPECT_EQ(prompts.lastText(), u8("必须选择一个档案类别节点"));

    TSelectExcelIntoForm dialog(window);
    dialog.TypeId = "001";
    dialog.show();
    dialog.Button_ok->click();
    EXPECT_EQ(prompts.lastText(), u8("必须选择要导入档案资料的Excel文件"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.OpenWorkbook(filePath("missing.xlsx")));
    EXPECT_EQ(prompts.lastText(), u8("Excel文件:") + filePath("missing.xlsx") +
                                      u8("\r\n该文件打开过程发生错误,数据不能导入\r\n文件不存在或不能读取,"
                                         "请检查它是否已被移走、删除,或正被别的程序独占打开"));
    dialog.Button_ok->click();
    EXPECT_EQ(prompts.lastText(), u8("没有打开Excel文件"));
}

// Why a workbook is refused reaches the clerk: a text or a web page saved
// under a workbook's name, a workbook locked by a password, a sheet too large
// to show; and why a sheet that opens holds nothing to stage.
TEST_F(StagingImportTest, RefusedWorkbooksAndEmptySheetsSayWhy)
{
    open();
    const auto save = [&](const char *name, const QByteArray &bytes) {
        const QString path = filePath(u8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // Excel keeps a workbook with a password as an encrypted package in a compound file.
    QByteArray locked = biff_test::Writer::compoundFile(QByteArray(4096, '\0'));
    const QByteArray streamName = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
    const qsizetype entry = locked.indexOf(streamName);
    ASSERT_GT(entry, 0);
    const QString encrypted = QStringLiteral("EncryptedPackage");
    for (int i = 0; i < encrypted.size(); ++i)
        qToLittleEndian<quint16>(encrypted[i].unicode(), locked.data() + entry + 2 * i);
    qToLittleEndian<quint16>(quint16(2 * (encrypted.size() + 1)), locked.data() + entry + 64);
    // A header as wide as the grid over 1,300 rows.
    const QString wide = filePath("wide.xlsx");
    {
        lxw_workbook *wb = workbook_new(QFile::encodeName(wide).constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, "宽表");
        worksheet_write_string(ws, 0, 0, "编号", nullptr);
        worksheet_write_string(ws, 0, 16383, "备注", nullptr);
        worksheet_write_string(ws, 1300, 0, "A-1", nullptr);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    struct Refused
    {
        QString path;
        QString reason;
    };
    const std::vector<Refused> refused = {
        {save("名单.xls", "编号,名称\r\nA-1,合同\r\n"),
         u8("该文件是文本文件(例如逗号分隔的CSV文件),不是Excel工作簿,只是用了Excel文件的扩展名。"
            "请用Excel打开它,另存为Excel工作簿(.xlsx)后再导入")},
        {save("报表.xls", "<html><body><table><tr><td>编号</td></tr></table></body></html>"),
         u8("该文件是网页(HTML或XML)文件,不是Excel工作簿,只是用了Excel文件的扩展名。"
            "请用Excel打开它,另存为Excel工作簿(.xlsx)后再导入")},
        {save("加密.xlsx", locked), u8("文件设有打开密码(已加密)。请在Excel中打开它,去掉密码后另存,再导入")},
        {wide, u8("工作表“宽表”太大,程序不能显示:标题行(第一个有内容的行)有16384列,下面有1300行,"
                  "共21299200个单元格,超过了20000000个。请删去标题行里多余的单元格和不用的行,或把资料分几次导入")},
    };
    TSelectExcelIntoForm dialog(window);
    dialog.TypeId = "001";
    dialog.show();
    for (const Refused &r : refused) {
        EXPECT_FALSE(dialog.OpenWorkbook(r.path));
        EXPECT_EQ(prompts.lastText(),
                  u8("Excel文件:") + r.path + u8("\r\n该文件打开过程发生错误,数据不能导入\r\n") + r.reason);
        dialog.Button_ok->click();
        EXPECT_EQ(prompts.lastText(), u8("没有打开Excel文件"));
    }

    const QString blank = filePath("blank.xlsx");
    {
        lxw_workbook *wb = workbook_new(QFile::encodeName(blank).constData());
        workbook_add_worksheet(wb, "空表");
        lxw_worksheet *second = workbook_add_worksheet(wb, "资料");
        worksheet_write_string(second, 0, 0, "编号", nullptr);
        worksheet_write_string(second, 1, 0, "A-1", nullptr);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    struct Empty
    {
        QString path;
        QString reason;
    };
    for (const Empty &e : std::vector<Empty>{
             {blank, u8("工作表“空表”是空的(只导入第一个可以看到的工作表)")},
             {writeBook({u8("编号"), u8("名称")}, {}), u8("工作表“Sheet1”只有标题行,标题行下面没有资料")},
         }) {
        EXPECT_TRUE(dialog.OpenWorkbook(e.path));
        dialog.Button_ok->click();
        EXPECT_EQ(prompts.lastText(), u8("Excel文件里没有档案资料\r\n") + e.reason);
    }
    EXPECT_EQ(stagedIds(), QStringList());
}

// A workbook a Python library wrote: the sheet the clerk sees comes after a
// hidden and a very hidden one; it holds 16-digit archive numbers stored as
// numbers, and dates under a conditional format whose number format reuses
// theirs, one at 23:59:59.6 of its day. Every record is staged as the sheet
// shows it.
TEST_F(StagingImportTest, AWorkbookAPythonLibraryWroteIsStagedAsTheSheetShowsIt)
{
    open();
    select("001001");
    EXPECT_EQ(importBook(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/writer-import-cases.xlsx"),
                         {{u8("档案编号"), u8("档案编号")}, {u8("档案名称"), u8("档案名称")}, {u8("日期"), u8("档案日期")}}),
              QStringList());
    EXPECT_EQ(prompts.lastText(), u8("档案资料导入完成\r\n导入 3 行，失败 0 行，跳过 0 行(空行和没有读入的行)"));
    EXPECT_EQ(column("SELECT ARCHIVE_ID || '|' || ARCHIVE_NAME || '|' || DATE_FIELD1 FROM VEL_TARCHIVE_MASTER_TABLE "
                     "ORDER BY ARCHIVE_ID"),
              QStringList({u8("2024010100000001|合同甲|2023-03-15"), u8("2024010100000002|合同乙|2023-03-15"),
                           u8("2024010100000003|合同丙|2023-03-15")}));
}

// Esc leaves the import window, with a workbook open, without importing:
// the staged records stay as they were and nothing is asked.
TEST_F(StagingImportTest, EscClosesTheImportWindowWithoutImporting)
{
    stage("OLD1", "001", "A-1");
    open();
    select("001");
    const QString book = writeBook({u8("编号")}, {{"N-1"}});
    bool closed = false;
    prompts.onDialog([&](QDialog *d) {
        auto *dialog = qobject_cast<TSelectExcelIntoForm *>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->show();
        EXPECT_TRUE(dialog->OpenWorkbook(book));
        dialog->Button_ok->setFocus();
        QTest::keyClick(dialog->Button_ok, Qt::Key_Escape);
        closed = !dialog->isVisible();
        return dialog->result();
    });
    click(window->button_add);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(column("SELECT ARCHIVE_RECORD_ID FROM VEL_TARCHIVE_MASTER_TABLE"), QStringList({"OLD1"}));
}

// Esc in the mapping dialog leaves that dialog only: the import window stays
// open with its workbook and type, the keyboard back on 开始导入, nothing
// staged or saved. Its "关闭" ends the import window too.
TEST_F(StagingImportTest, EscInTheMappingDialogLeavesTheImportWindowOpenWithItsWorkbook)
{
    stage("OLD1", "001", "A-1");
    open();
    select("001");
    const QString book = writeBook({u8("编号")}, {{"N-1"}});
    const QStringList before = testing_support::databaseContent(db().filePath());
    QStringList seen;
    prompts.onDialog([&](QDialog *d) {
        auto *dialog = qobject_cast<TSelectExcelIntoForm *>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_TRUE(dialog->OpenWorkbook(book));
        for (int tabs = 0; tabs < 10 && dialog->focusWidget() != dialog->Button_ok; ++tabs)
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), dialog->Button_ok);
        for (const bool esc : {true, false}) {
            prompts.onDialog([&, esc](QDialog *m) {
                EXPECT_NE(qobject_cast<TSelectExcelFieldForm *>(m), nullptr);
                m->show();
                m->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(m));
                if (esc)
                    QTest::keyClick(m->focusWidget() ? m->focusWidget() : m, Qt::Key_Escape);
                else
                    m->findChild<QPushButton *>("Button_Close")->click();
                seen << (m->isVisible() ? "mapping open" : "mapping left");
                return m->result();
            });
            QTest::keyClick(dialog->Button_ok, Qt::Key_Space);
            seen << (dialog->isVisible() ? "import open" : "import closed");
            if (esc) {
                EXPECT_EQ(dialog->VelComboEdit1->text(), book);
                EXPECT_EQ(dialog->TypeId, "001");
                EXPECT_EQ(dialog->focusWidget(), dialog->Button_ok);
            }
        }
        return dialog->result();
    });
    click(window->button_add);
    EXPECT_EQ(seen, (QStringList{"mapping left", "import open", "mapping left", "import closed"}));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(testing_support::databaseContent(db().filePath()), before);
}

TEST_F(StagingImportTest, MappingRefusesRepeatsAndAnEmptyListKeepsTheSavedPairs)
{
    StagingImport::savePairs(db(), {{"ARCHIVE_ID", u8("旧编号")}, {"TEXT_FIELD9", u8("已删字段")}});
    TSelectExcelFieldForm m;
    m.SheetColumns = {u8("编号"), u8("名称")};
    m.show();
    // The saved pair of an undefined field is not shown; the other is, though
    // this sheet lacks its column.
    ASSERT_EQ(m.VelListBox1->count(), 1);
    EXPECT_EQ(m.VelListBox1->item(0)->text(), u8("旧编号"));
    EXPECT_EQ(m.VelListBox2->item(0)->text(), u8("档案编号"));

    struct Case
    {
        const char *sheet;
        const char *field;
        const char *message;
    };
    const Case cases[] = {
        {"", "档案名称", "必须选择EXCEL导入字段"},
        {"名称", "", "必须选择档案资料导入字段"},
        {"名称", "档案编号", "已有此项档案导入字段"},
    };
    for (const Case &c : cases) {
        m.VelComboBox1->setCurrentIndex(m.VelComboBox1->findText(u8(c.sheet)));
        m.VelComboBox2->setCurrentIndex(m.VelComboBox2->findText(u8(c.field)));
        m.Button_Right1->click();
        EXPECT_EQ(prompts.lastText(), u8(c.message)) << c.message;
    }
    m.VelComboBox1->setCurrentIndex(m.VelComboBox1->findText(u8("名称")));
    m.VelComboBox2->setCurrentIndex(m.VelComboBox2->findText(u8("档案名称")));
    m.Button_Right1->click();
    m.VelComboBox2->setCurrentIndex(m.VelComboBox2->findText(u8("档案日期")));
    m.Button_Right1->click();
    EXPECT_EQ(prompts.lastText(), u8("已有此项EXCEL导入字段"));
    EXPECT_EQ(m.VelListBox1->count(), 2);

    // Removing both pairs and confirming is refused; the saved pairs stay.
    for (int i = 0; i < 2; ++i) {
        m.VelListBox1->setCurrentRow(0);
        m.SpeedButton1->click();
    }
    EXPECT_EQ(m.VelListBox2->count(), 0);
    m.Button_ok->click();
    EXPECT_EQ(prompts.lastText(), u8("没有设置要导入的字段"));
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(StagingImport::readPairs(db()).size(), 2);

    // Old pairs that cannot be deleted stay, and the dialog says so.
    db().exec("CREATE TRIGGER KEEP_PAIRS BEFORE DELETE ON VEL_INTO_ARCHIVE_FIELD_TABLE "
              "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    m.VelComboBox1->setCurrentIndex(m.VelComboBox1->findText(u8("名称")));
    m.VelComboBox2->setCurrentIndex(m.VelComboBox2->findText(u8("档案名称")));
    m.Button_Right1->click();
    m.Button_ok->click();
    EXPECT_EQ(prompts.lastText(), u8("旧的要导入的字段设置删除过程发生错误"));
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(StagingImport::readPairs(db()).size(), 2);

    // Esc closes the dialog and saves none of the pairs shown.
    db().exec("DROP TRIGGER KEEP_PAIRS");
    prompts.clear();
    QTest::keyClick(&m, Qt::Key_Escape);
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(m.result(), TImportMappingDialog::LeftWithEscape);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(column("SELECT TABLE_FIELD_NAME || '=' || EXCEL_FIELD_NAME FROM VEL_INTO_ARCHIVE_FIELD_TABLE ORDER BY "
                     "FIELD_ORDER"),
              QStringList({u8("ARCHIVE_ID=旧编号"), u8("TEXT_FIELD9=已删字段")}));
}

TEST_F(StagingImportTest, ALongTitleIsKeptCutAndStillFindsItsColumn)
{
    const QString title = u8("这是一个非常非常长的档案资料名称列标题啊"); // 20 characters, 40 bytes
    open();
    select("002");
    const QString book = writeBook({u8("编号"), title}, {{"L-1", u8("长标题的值")}});
    importBook(book, {{u8("编号"), u8("档案编号")}, {title, u8("档案名称")}});

    const QString kept = column("SELECT EXCEL_FIELD_NAME FROM VEL_INTO_ARCHIVE_FIELD_TABLE WHERE TABLE_FIELD_NAME = "
                                "'ARCHIVE_NAME'").value(0);
    EXPECT_EQ(kept, title.left(15));
    EXPECT_EQ(column("SELECT ARCHIVE_NAME FROM VEL_TARCHIVE_MASTER_TABLE"), QStringList({u8("长标题的值")}));
}

// A text longer than its column (GBK bytes) fails its row, as in the detail
// import: 90 Chinese characters fill the 180 bytes of 档案名称, 100 do not.
TEST_F(StagingImportTest, ATextLongerThanItsColumnFailsItsRow)
{
    const QString fits(90, QChar(0x5377)), tooLong(100, QChar(0x5377));
    open();
    select("001");
    const QString book = writeBook({u8("编号"), u8("名称")}, {{"L-1", tooLong}, {"L-2", fits}});
    const QStringList failures = importBook(book, {{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}});

    EXPECT_EQ(failures, QStringList({u8("档案记录:第2行，编号:L-1，") + tooLong, u8("该档案资料导入过程发生错误，没能导入到临时库中"),
                                     u8("原因: Excel字段\"名称\"的文字超过了字段的长度(180个字节,一个汉字占两个字节)"),
                                     QString(50, '-')}));
    EXPECT_EQ(column("SELECT ARCHIVE_ID || '|' || ARCHIVE_NAME FROM VEL_TARCHIVE_MASTER_TABLE"),
              QStringList({"L-2|" + fits}));
}

// The same sheet as a spreadsheet program saves it as .xls and as .xlsx
// stages the same records, formulas by their results; a row whose mapped
// cell holds an error value (#DIV/0!) is listed, as a row with a bad value is.
TEST_F(StagingImportTest, TheSameSheetAsXlsAndXlsxStagesTheSameRecords)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_ORDER) VALUES ('DATE_FIELD2', '日期二', 'Date', 'D', 8), ('NUMBER_FIELD1', '数量一', 'Float', 'N', 9), "
                 "('NUMBER_FIELD2', '数量二', 'Float', 'N', 10), ('NUMBER_FIELD3', '数量三', 'Float', 'N', 11), "
                 "('TEXT_FIELD3', '时刻', 'String', 'T', 12)"));
    open();
    select("001");
    const QList<Pair> mapping = {{u8("编号"), u8("档案编号")},   {u8("名称"), u8("档案名称")},
                                 {u8("日期"), u8("档案日期")},   {u8("公式日期"), u8("日期二")},
                                 {u8("数值"), u8("数量一")},     {u8("公式数"), u8("数量二")},
                                 {u8("长数"), u8("数量三")},     {u8("公式真假"), u8("保密等级")},
                                 {u8("公式文本"), u8("存放位置")}, {u8("时间"), u8("时刻")}};
    const QString staged = "SELECT ARCHIVE_ID || '|' || ARCHIVE_NAME || '|' || COALESCE(DATE_FIELD1, '-') || '|' || "
                           "DATE_FIELD2 || '|' || NUMBER_FIELD1 || '|' || NUMBER_FIELD2 || '|' || NUMBER_FIELD3 || '|' || "
                           "TEXT_FIELD1 || '|' || COALESCE(TEXT_FIELD2, '-') || '|' || COALESCE(TEXT_FIELD3, '-') "
                           "FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID";
    const QStringList expected = {
        u8("A-001|合同甲|2024-03-05|2023-01-02|1.5|0.3|123456789012345.0|TRUE|档案一|08:30:00"),
        u8("A-002|多行\n文本|2023-12-31|2024-01-01|-2.0|6.0|1.23456789012346e+16|TRUE|-|-"),
        u8("A-005|合并的名称|-|2024-11-30|42.0|10.5|98765432109876.0|TRUE|合并|23:59:59"),
    };
    for (const char *kind : {"xlsx", "xls"}) {
        const QString book = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-sheet.") + kind;
        const QStringList failed = importBook(book, mapping);
        ASSERT_EQ(failed.size(), 4) << kind;
        EXPECT_EQ(failed.mid(0, 2), QStringList({u8("档案记录:第4行，编号:A-003，错误行"), u8("该档案资料导入过程发生错误，没能导入到临时库中")}));
        EXPECT_TRUE(failed.at(2).contains(u8("的单元格是错误值(如#DIV/0!),不能导入"))) << failed.at(2).toStdString();
        EXPECT_TRUE(prompts.lastText().startsWith(u8("档案资料导入完成\r\n导入 3 行，失败 1 行"))) << kind;
        EXPECT_EQ(column(staged), expected) << kind;
    }
}

// A workbook Calc saved without computing it: a row whose mapped cell
// cannot be computed (INDEX) fails, and the list says what to do; the texts
// joined from the sheet's cells, IF's and VLOOKUP's texts are computed and
// staged.
TEST_F(StagingImportTest, FormulaTextsTheFileDoesNotHoldFailTheirRowsAndTheListSaysWhatToDo)
{
    open();
    select("001");
    const QString book = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-filled-formulas.xls");
    const QStringList failures =
        importBook(book, {{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}, {u8("索引"), u8("存放位置")}});
    const QString failed = u8("该档案资料导入过程发生错误，没能导入到临时库中"), line(50, '-');
    const QString reason = u8("原因: Excel字段\"索引\"的公式结果没有保存在文件中");
    QStringList expected;
    for (int n = 1; n <= 5; ++n)
        expected << u8("档案记录:第%1行，编号:%2，第%2号档案").arg(n + 1).arg(n) << failed << reason << line;
    EXPECT_EQ(failures, expected + QStringList({SheetRowWalk::notHeldRowsLine(5), line}));
    EXPECT_TRUE(failures.value(20).contains(u8("另存为.xlsx"))) << failures.value(20).toStdString();
    EXPECT_TRUE(column("SELECT ARCHIVE_ID FROM VEL_TARCHIVE_MASTER_TABLE").isEmpty());

    // VLOOKUP's text is computed as the others are. (The last import of the
    // test: no failure list is shown.)
    EXPECT_TRUE(
        importBook(book, {{u8("编号"), u8("档案编号")}, {u8("名称"), u8("档案名称")}, {u8("备注"), u8("存放位置")}}, true, false)
            .isEmpty());
    EXPECT_EQ(column("SELECT ARCHIVE_ID || '|' || ARCHIVE_NAME || '|' || TEXT_FIELD2 FROM VEL_TARCHIVE_MASTER_TABLE "
                     "ORDER BY ARCHIVE_ID"),
              QStringList({u8("1|第1号档案|第1号档案"), u8("2|第2号档案|第2号档案"), u8("3|第3号档案|第3号档案-3"),
                           u8("4|第4号档案|大"), u8("5|第5号档案|第5号档案")}));
}

// Workbooks whose formulas' results are not all in the file, as openpyxl,
// XlsxWriter, LibreOffice and gnumeric wrote them, with and without
// computing them (tests/data/workbooks/formula-books.py, formula-writers.py):
// each value is staged as Calc shows it once it has computed the book, or its
// row fails and says why: a result the file does not hold and the reader
// cannot compute (#N/A), a 0 of VLOOKUP in a book whose writer cannot be
// told to have computed it. A text gnumeric continued in the middle of a
// character no longer makes its book damaged.
TEST_F(StagingImportTest, FormulaResultsAreBelievedByTheirWriterOrComputed)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_ORDER) VALUES ('NUMBER_FIELD1', '数量一', 'Float', 'N', 9)"));
    open();
    select("001");
    const QString staged = "SELECT ARCHIVE_NAME || '|' || COALESCE(TEXT_FIELD2, '-') || '|' || "
                           "COALESCE(NUMBER_FIELD1, '-') FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID";
    // gnumeric's book as Excel would have written it (with the RECALCID
    // record of the engine that computed it), and LibreOffice's .xlsx
    // without the docProps/app.xml that names it.
    const QString data = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/");
    const auto variants = workbook_variants::indexBooks(data);
    const QString excelIndex = variants->excel, unnamedIndex = variants->unnamed;
    const QList<Pair> prices = {{u8("档案名称"), u8("档案名称")}, {u8("单价"), u8("数量一")}};
    const QStringList pricesBelieved = {u8("合同1|-|0.0"), u8("合同2|-|0.0"), u8("合同3|-|7.0"), u8("合同4|-|8.0"),
                                        u8("合同5|-|9.0")};
    const QStringList pricesNotZero = {u8("合同3|-|7.0"), u8("合同4|-|8.0"), u8("合同5|-|9.0")};
    const QString unsure = u8("Excel字段\"单价\"的公式结果在文件中是0，但无法判断写这个文件的程序是否计算过公式");
    // VLOOKUP's zeros and #N/A, TRIM's text.
    const QList<Pair> lookups = {{u8("档案名称"), u8("档案名称")}, {u8("去空格"), u8("存放位置")}, {u8("编码"), u8("数量一")}};
    const QStringList looked = {u8("合同1|ab|0.0"), u8("合同2|CD|20.0"), u8("合同4|Ef|0.0"), u8("合同6|甲|60.0")};
    struct Case
    {
        QString file;
        QList<Pair> mapping;
        QString closing;
        QString reason; // of every failed row
        QStringList staged;
    };
    const QList<Pair> libraries = {{u8("档案名称"), u8("档案名称")}, {u8("备注"), u8("存放位置")}, {u8("金额"), u8("数量一")}};
    const QList<Pair> converted = {
        {u8("档案名称"), u8("档案名称")}, {u8("存放位置"), u8("存放位置")}, {u8("金额"), u8("数量一")}};
    const QList<Pair> amounts = {{u8("档案名称"), u8("档案名称")}, {u8("金额"), u8("数量一")}};
    QStringList texts;
    for (int n = 1; n <= 8; ++n)
        texts << u8("关于第%1号文件|%2|%3").arg(n).arg(n > 2 ? u8("二号库") : u8("一号库")).arg(n * 1.5 + 0.25);
    const QStringList numbers = {u8("合同1|-|0.0"), u8("合同2|-|0.0"), u8("合同3|-|30.0"), u8("合同4|-|40.0"),
                                 u8("合同5|-|50.0")};
    const std::vector<Case> cases = {
        {"formula-openpyxl.xlsx", libraries, u8("导入 3 行，失败 0 行"), {},
         {u8("关于第1号文件|OP-1备注|1.5"), u8("关于第2号文件|OP-2备注|3.0"), u8("关于第3号文件|OP-3备注|1.5")}},
        {"formula-xlsxwriter.xlsx", libraries, u8("导入 3 行，失败 0 行"), {},
         {u8("关于第1号文件|OP-1备注|1.5"), u8("关于第2号文件|OP-2备注|3.0"), u8("关于第3号文件|OP-3备注|1.5")}},
        {"calc-formula-uncomputed.xls", {{u8("档案名称"), u8("档案名称")}, {u8("类别名称"), u8("存放位置")}},
         u8("导入 3 行，失败 0 行"), {}, {u8("第1号文件|T-1号|-"), u8("第2号文件|T-2号|-"), u8("第3号文件|T-3号|-")}},
        {"calc-formula-only-zeros.xls", amounts, u8("导入 2 行，失败 0 行"), {}, {u8("合同1|-|0.0"), u8("合同2|-|0.0")}},
        {"calc-converted-texts.xlsx", converted, u8("导入 8 行，失败 0 行"), {}, texts},
        {"gnumeric-converted-texts.xlsx", converted, u8("导入 8 行，失败 0 行"), {}, texts},
        {"calc-converted-mixed.xls", {{u8("件号"), u8("档案名称")}, {u8("类别"), u8("存放位置")}, {u8("金额"), u8("数量一")}},
         u8("导入 4 行，失败 0 行"), {},
         {u8("第1件|早期|1.5"), u8("第3件|早期|4.5"), u8("第6件|早期|9.0"), u8("第8件|-|12.0")}},
        {"calc-converted-mixed.xls", {{u8("档案名称"), u8("档案名称")}, {u8("核对"), u8("存放位置")}},
         u8("导入 3 行，失败 1 行"), u8("Excel字段\"核对\"的公式结果没有保存在文件中"),
         {u8("合同乙|x|-"), u8("合同丙|x|-"), u8("合同丁|x|-")}},
        {"calc-recalc-numbers.xls", amounts, u8("导入 5 行，失败 0 行"), {}, numbers},
        {"gnumeric-recalc-numbers.xls", amounts, u8("导入 5 行，失败 0 行"), {}, numbers},
        {"calc-recalc-numbers.xls", prices, u8("导入 5 行，失败 0 行"), {}, pricesBelieved},
        {"gnumeric-recalc-index.xls", prices, u8("导入 3 行，失败 2 行"), unsure, pricesNotZero},
        {excelIndex, prices, u8("导入 5 行，失败 0 行"), {}, pricesBelieved},
        {"calc-recalc-index.xlsx", prices, u8("导入 3 行，失败 2 行"), unsure, pricesNotZero},
        {unnamedIndex, prices, u8("导入 3 行，失败 2 行"),
         u8("Excel字段\"单价\"的公式结果在文件中是0，但文件没有写明是哪个程序写的"), pricesNotZero},
        {"calc-converted-lookups.xls", lookups, u8("导入 4 行，失败 2 行"), u8("Excel字段\"编码\"的单元格是错误值"), looked},
        {"gnumeric-converted-lookups.xls", lookups, u8("导入 4 行，失败 2 行"), u8("Excel字段\"编码\"的单元格是错误值"),
         looked},
        {"calc-converted-other-sheet.xls", {{u8("档案名称"), u8("档案名称")}, {u8("类别"), u8("存放位置")}, {u8("单价"), u8("数量一")}},
         u8("导入 4 行，失败 1 行"), u8("Excel字段\"类别\"的单元格是错误值"),
         {u8("合同1|甲类|0.0"), u8("合同2|乙类|12.5"), u8("合同3|丙类|0.0"), u8("合同4|丁类|40.0")}},
        {"gnumeric-long-text.xls", {{u8("档案名称"), u8("档案名称")}, {u8("长文字"), u8("存放位置")}},
         u8("导入 1 行，失败 1 行"), u8("Excel字段\"长文字\"的文字超过了字段的长度"), {u8("长的二|第3号|-")}},
    };
    for (const Case &c : cases) {
        const QStringList failures = importBook(QFileInfo(c.file).isAbsolute() ? c.file : data + c.file, c.mapping, true,
                                                !c.reason.isEmpty());
        EXPECT_TRUE(prompts.lastText().startsWith(u8("档案资料导入完成\r\n") + c.closing))
            << c.file.toStdString() << ": " << prompts.lastText().toStdString();
        QStringList reasons;
        for (const QString &l : failures)
            if (l.startsWith(u8("原因: ")))
                reasons << l;
        EXPECT_EQ(reasons.size(), failures.count(u8("该档案资料导入过程发生错误，没能导入到临时库中"))) << c.file.toStdString();
        EXPECT_EQ(reasons.isEmpty(), c.reason.isEmpty()) << c.file.toStdString();
        for (const QString &r : reasons)
            EXPECT_TRUE(r.startsWith(u8("原因: ") + c.reason)) << c.file.toStdString() << ": " << r.toStdString();
        EXPECT_EQ(column(staged), c.staged) << c.file.toStdString();
    }

    // Zeros computed and saved next to saved texts: every row is staged.
    // (The last import of the test: no failure list is shown.)
    EXPECT_TRUE(importBook(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-formula-zeros.xls"),
                           {{u8("档案名称"), u8("档案名称")}, {u8("金额"), u8("数量一")}})
                    .isEmpty());
    EXPECT_EQ(prompts.lastText(), u8("档案资料导入完成\r\n导入 4 行，失败 0 行，跳过 0 行(空行和没有读入的行)"));
    EXPECT_EQ(column(staged), QStringList({u8("第1号|-|0.0"), u8("第2号|-|0.0"), u8("第3号|-|30.0"), u8("第4号|-|40.0")}));
}

// A date format shows the day without its time, a time format the seconds
// begun: the text column holds what the clerk saw in the sheet.
TEST_F(StagingImportTest, DatesAndTimesAreStagedAsTheSheetShowsThem)
{
    open();
    select("001");
    EXPECT_TRUE(importBook(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/writer-shown-values.xlsx"),
                           {{u8("档案名称"), u8("档案名称")}, {u8("日期"), u8("存放位置")}, {u8("时间"), u8("档案编号")}})
                    .isEmpty());
    EXPECT_EQ(column("SELECT ARCHIVE_NAME || '|' || TEXT_FIELD2 || '|' || ARCHIVE_ID FROM VEL_TARCHIVE_MASTER_TABLE "
                     "ORDER BY ARCHIVE_RECORD_ID"),
              QStringList({u8("合同甲|2024-03-05|23:59:59"), u8("合同乙|2024-03-05|12:00:01")}));
}

// Values right of the header's last title are not read, and the closing
// message says how many.
TEST_F(StagingImportTest, ValuesInColumnsWithoutATitleAreCountedInTheClosingMessage)
{
    open();
    select("001");
    EXPECT_TRUE(importBook(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/writer-untitled-column.xlsx"),
                           {{u8("档案编号"), u8("档案编号")}, {u8("档案名称"), u8("档案名称")}})
                    .isEmpty());
    EXPECT_EQ(prompts.lastText(), u8("档案资料导入完成\r\n导入 3 行，失败 0 行，跳过 0 行(空行和没有读入的行)\r\n"
                                     "有3个值所在的列在标题行中没有标题，没有导入。请在标题行为这些列填上标题后重新导入"));
    EXPECT_EQ(column("SELECT ARCHIVE_ID || '|' || ARCHIVE_NAME FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"),
              QStringList({u8("U-1|合同甲"), u8("U-2|合同乙"), u8("U-3|合同丙")}));
}

// The rows of the first sheet the clerk sees are staged, from a workbook with
// hidden sheets before it and from one whose structure is protected.
TEST_F(StagingImportTest, HiddenSheetsBeforeTheFirstShownOneAreNotStaged)
{
    expectStaged("calc-hidden-sheets.xls", {u8("S-1|看得见的一"), u8("S-2|看得见的二")});
}

TEST_F(StagingImportTest, AWorkbookWithAProtectedStructureIsStaged)
{
    expectStaged("calc-protected-structure.xls", {u8("P-1|受保护的一"), u8("P-2|受保护的二")});
}

// The archive window's own worksheet export (打印F11, 导到Excel, 导出成Excel
//文件: a bare stream of BIFF records) imported again: every value of every
// record comes back equal. The export's footer cells (合计 over 2000 under
// the number column) are rows of the sheet and come back as two records of
// their own.
TEST_F(StagingImportTest, TheArchiveWindowsWorksheetExportComesBackWithEveryValueEqual)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_ORDER) VALUES ('NUMBER_FIELD1', '数量一', 'Float', 'N', 8), ('NUMBER_FIELD2', '数量二', 'Float', 'N', 9)"));
    const QString note(127, QChar(0x5377)), longName(90, QChar(0x540D)); // 254 and 180 GBK bytes
    db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                 "DATE_FIELD1, TEXT_FIELD1, TEXT_FIELD2, NUMBER_FIELD1, NUMBER_FIELD2, TEXT_NOTE) VALUES "
                 "('A1', '001001', 'W-001', '采购合同', '2024-03-01', '秘密', NULL, 12.5, 1e-06, '多行' || char(10) || '备注'), "
                 "('A2', '001', 'W-002', 'O''Brien 公文', NULL, '', '三号柜', 1e20, 0.1, :N), "
                 "('A3', '001001', '0012', :L, '1999-12-31', NULL, NULL, 123456789012345, -3, NULL)"),
              {{"N", note}, {"L", longName}});
    const QString sheet = filePath("档案资料.XLS");

    // The export, from the archive window's list of type 001.
    {
        prompts.onDialog([](QDialog *d) {
            auto *find = qobject_cast<TVelFindForm *>(d);
            EXPECT_NE(find, nullptr);
            if (find)
                find->AllDataButton->click();
            return find ? find->result() : int(QDialog::Rejected);
        });
        std::unique_ptr<TArchiveForm> archives(TVelBaseForm::Create<TArchiveForm>());
        archives->show();
        QApplication::processEvents();
        SelectArchiveTypeNode(*archives->VelTreeView, "001");
        QApplication::processEvents();
        ASSERT_EQ(archives->Query->RecordCount(), 3);
        prompts.onDialog([&](QDialog *d) {
            auto *print = qobject_cast<TSelectPrintTableForm *>(d);
            EXPECT_NE(print, nullptr);
            if (!print)
                return int(QDialog::Rejected);
            prompts.onDialog([](QDialog *c) {
                auto *choice = qobject_cast<TSelectItemQueryForm *>(c);
                EXPECT_NE(choice, nullptr);
                if (!choice)
                    return int(QDialog::Rejected);
                choice->RadioGroup->setItemIndex(0); // 导出成Excel文件
                choice->Button_okClick();
                return choice->result();
            });
            prompts.answerFile(sheet);
            print->show();
            click(print->Button_Excel);
            return int(QDialog::Rejected);
        });
        archives->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(archives.get()));
        archives->DBGrid1->setFocus();
        QTest::keyClick(archives->DBGrid1, Qt::Key_F11);
        EXPECT_EQ(prompts.lastText(), u8("数据成功导出到：") + sheet);
    }

    open();
    select("001");
    const QStringList failures = importBook(sheet, {{u8("档案编号"), u8("档案编号")}, {u8("档案名称"), u8("档案名称")},
                                                    {u8("档案日期"), u8("档案日期")}, {u8("保密等级"), u8("保密等级")},
                                                    {u8("存放位置"), u8("存放位置")}, {u8("数量一"), u8("数量一")},
                                                    {u8("数量二"), u8("数量二")},     {u8("档案备注"), u8("档案备注")}});
    EXPECT_EQ(failures, QStringList());
    EXPECT_TRUE(prompts.lastText().startsWith(u8("档案资料导入完成\r\n导入 "))) << prompts.lastText().toStdString();
    const QString values = "SELECT quote(ARCHIVE_ID) || quote(ARCHIVE_NAME) || quote(DATE_FIELD1) || "
                           "quote(NULLIF(TEXT_FIELD1, '')) || quote(TEXT_FIELD2) || quote(NUMBER_FIELD1) || "
                           "quote(NUMBER_FIELD2) || quote(TEXT_NOTE) FROM %1 WHERE ARCHIVE_ID LIKE '%-%' OR "
                           "ARCHIVE_ID = '0012' ORDER BY ARCHIVE_ID";
    const QStringList archived = column(QString(values).arg("VEL_ARCHIVE_MASTER_TABLE"));
    ASSERT_EQ(archived.size(), 3);
    EXPECT_EQ(column(QString(values).arg("VEL_TARCHIVE_MASTER_TABLE")), archived);
    EXPECT_EQ(column("SELECT ARCHIVE_ID FROM VEL_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME IS NULL ORDER BY 1"),
              QStringList({"2000", u8("合计")}));
}

// The walk over the sheet: blank rows between data rows are passed over; only
// a run of 100 blank rows ends it, and what holds a value after that run is
// counted and listed, never dropped without a word.
TEST(SheetRowWalkTest, OnlyARunOfBlankRowsEndsTheWalk)
{
    struct Case
    {
        std::vector<int> blanksBetween; // blank rows before each further data row
        int imported, blank, unread;
    };
    const Case cases[] = {
        {{99, 99, 99}, 4, 297, 0},  // many blanks, never 100 in a row
        {{5, 100, 3}, 2, 105, 2},   // the run of 100 ends it; two rows after it are unread
        {{0, 0}, 3, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<WorkbookTable::Row> rows;
        int index = 0;
        rows.push_back({index++, {{0, "x"}}});
        for (int gap : c.blanksBetween) {
            index += gap;
            rows.push_back({index++, {{0, "y"}}});
        }
        const WorkbookTable table("S", {"A"}, rows, index);
        int stored = 0;
        const SheetRowWalk::Result r = SheetRowWalk::walk(table, [&](int) { ++stored; }, {});
        EXPECT_EQ(r.imported, c.imported);
        EXPECT_EQ(stored, c.imported);
        EXPECT_EQ(r.blank, c.blank);
        EXPECT_EQ(r.unread, c.unread);
    }
}

} // namespace
