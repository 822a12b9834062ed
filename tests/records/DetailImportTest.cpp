// The detail import as the user runs it from the detail list: the workbook
// chosen, the column mapping paired and saved, the rows imported through the
// list's import query with its rules, failures listed once at the end, blank
// rows skipped and a long blank run reported; and the ways it refuses.
#include <ctime>
#include <stdexcept>

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include "DetailFixture.h"
#include "core/ImportMapping.h"
#include "core/SheetRowWalk.h"
#include "framework/ErrorMsgForm.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "records/DetailImport.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "platform/ChangeClock.h"
#include "platform/WorkbookDataSet.h"
#include "support/BusyWindowStop.h"
#include "support/SavepointCount.h"
#include "support/WorkbookVariants.h"

namespace {

// Rows given as texts; an empty list is a blank row, a text beginning with
// "=" a formula. The header goes into the 0-based sheet row `headerRow`.
void writeWorkbook(const QString &path, const QStringList &header, const QList<QStringList> &rows, int headerRow = 0)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "明细");
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, lxw_row_t(headerRow), lxw_col_t(c), header[c].toUtf8().constData(), nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const auto row = lxw_row_t(headerRow + 1 + r);
            const QByteArray text = rows[r][c].toUtf8();
            if (text.startsWith('='))
                worksheet_write_formula(ws, row, lxw_col_t(c), text.constData(), nullptr);
            else
                worksheet_write_string(ws, row, lxw_col_t(c), text.constData(), nullptr);
        }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

QList<QStringList> withBlankRun(QList<QStringList> before, int blanks, const QList<QStringList> &after)
{
    for (int i = 0; i < blanks; ++i)
        before.append(QStringList());
    return before + after;
}

} // namespace

class DetailImportWindow : public DetailFixture
{
protected:
    void SetUp() override
    {
        DetailFixture::SetUp();
        Database &db = Database::instance();
        db.exec("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                "FIELD_FIND_TYPE, FIELD_ORDER) VALUES ('DETAIL_ARCHIVE_ID', '资料编号', 'String', 'T', 1), "
                "('DETAIL_ARCHIVE_NAME', '资料名称', 'String', 'T', 2), ('DETAIL_NUMBER_FIELD1', '页数', 'Float', 'T', 3),"
                " ('DETAIL_TEXT_NOTE', '备注', 'String', 'T', 21)");
        // A saved pair of an earlier import.
        db.exec("INSERT INTO VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE VALUES ('DETAIL_NUMBER_FIELD1', '页数', 0)");
        addDetail("A2", "0042", "CB1"); // another archive's numbers do not count
        book = filePath("明细.xlsx");
    }

    // Runs the import window from the list's 导入Excel; `user` acts in it.
    void runImport(const std::function<void(TSelectArchivesDetailExcelIntoForm *)> &user)
    {
        openList();
        prompts.onDialog([&, user](QDialog *d) {
            auto *w = qobject_cast<TSelectArchivesDetailExcelIntoForm *>(d);
            EXPECT_NE(w, nullptr);
            return runModal(d, [w, user] { user(w); });
        });
        list->button_find->click();
    }

    // Imports `path` with the saved mapping confirmed as it stands and the
    // question answered Yes; the lines of the failure list shown.
    // `listShown`: a list of failures is shown (else its answer would stay queued).
    QStringList importWithSavedMapping(const QString &path, bool listShown = true)
    {
        QStringList failureLines;
        runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
            prompts.answerFile(path);
            w->VelComboEdit1ButtonClick();
            prompts.onDialog(
                [](QDialog *m) { return runModal(m, [m] { m->findChild<QPushButton *>("Button_ok")->click(); }); });
            prompts.answer(QMessageBox::Yes); // 是否开始导入
            if (listShown)
                prompts.onDialog([&](QDialog *d) {
                    if (auto *errors = qobject_cast<TErrorMsgForm *>(d))
                        failureLines = errors->lines();
                    return int(QDialog::Accepted);
                });
            w->Button_ok->click();
        });
        return failureLines;
    }

    // The mapping dialog, as the user pairs " 名称 " with 资料名称 and confirms.
    void pairNameAndConfirm()
    {
        prompts.onDialog([&](QDialog *d) {
            auto *m = qobject_cast<TSelectArchivesDetailExcelFieldForm *>(d);
            EXPECT_NE(m, nullptr);
            if (!m)
                return int(QDialog::Rejected);
            return runModal(d, [this, m] {
                EXPECT_EQ(m->parentWidget()->objectName(), "SelectArchivesDetailExcelIntoForm");
                // The saved pair is shown.
                ASSERT_EQ(m->VelListBox1->count(), 1);
                EXPECT_EQ(m->VelListBox2->item(0)->text(), "页数");
                m->VelComboBox1->setCurrentIndex(m->VelComboBox1->findText(" 名称 "));
                m->VelComboBox2->setCurrentIndex(m->VelComboBox2->findText("资料名称"));
                m->Button_Add->click();
                // The mapping list shows the title without its blanks.
                ASSERT_EQ(m->VelListBox1->count(), 2);
                EXPECT_EQ(m->VelListBox1->item(1)->text(), "名称");
                m->Button_Add->click(); // the same pair again is refused
                EXPECT_EQ(prompts.lastText(), "已有此项EXCEL导入字段");
                m->Button_ok->click();
            });
        });
    }

    QString book;
};

// "停止" pressed while the chosen workbook is read: the window stays as it
// was, the empty grid shown and no workbook named, without a message.
TEST_F(DetailImportWindow, StopWhileTheWorkbookIsReadLeavesTheWindowAsItWas)
{
    QList<QStringList> rows;
    for (int r = 1; r <= 100000; ++r)
        rows.append({QString::number(r), "文件" + QString::number(r)});
    writeWorkbook(book, {"序号", "名称"}, rows);
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        const testing_support::StopWhenBusy stopper;
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        EXPECT_EQ(stopper.presses(), 1);
        EXPECT_TRUE(w->DBGridShow->isVisible());
        EXPECT_FALSE(w->DBGrid1->isVisible());
        EXPECT_EQ(w->VelComboEdit1->text(), "");
        EXPECT_FALSE(w->ADOTable1->Active());
        EXPECT_EQ(testing_support::shownBusyWindow(), nullptr);
    });
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(DetailImportWindow, ImportsMappedRowsListsFailuresOnceAndReportsTheBlankRun)
{
    // 资料名称 holds 180 GBK bytes: 90 Chinese characters fit, 124 do not.
    const QString fits(90, QChar(0x5377)), tooLong(124, QChar(0x5377));
    writeWorkbook(book, {"序号", " 名称 ", "页数"},
                  withBlankRun({{"1", "文件甲", "12"}, {"2", "文件乙", "十二"}, {}, {"3", "文件丙", "7"},
                                {"4", tooLong, "1"}, {"5", fits, "2"}},
                               150, {{"6", "文件丁", "3"}}));
    QStringList failureLines;
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        // Before a workbook is chosen the empty grid shows no column titles.
        EXPECT_TRUE(w->DBGridShow->isVisible());
        const QAbstractItemModel *empty = w->DBGridShow->model();
        ASSERT_GT(empty->columnCount(), 0);
        for (int c = 0; c < empty->columnCount(); ++c)
            EXPECT_EQ(empty->headerData(c, Qt::Horizontal).toString().trimmed(), "") << c;
        EXPECT_EQ(w->windowTitle(), DetailTitle + "从Excel文件导入窗口");
        EXPECT_EQ(w->VelComboEdit1->accessibleName(), "选择" + DetailTitle + "的Excel文件");
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        EXPECT_TRUE(w->DBGrid1->isVisible());
        pairNameAndConfirm();
        prompts.answer(QMessageBox::Yes); // 是否开始导入
        prompts.onDialog([&](QDialog *d) {
            auto *errors = qobject_cast<TErrorMsgForm *>(d);
            EXPECT_NE(errors, nullptr);
            if (errors)
                failureLines = errors->lines();
            return int(QDialog::Accepted);
        });
        w->Button_ok->click();
        EXPECT_FALSE(w->isVisible());
    });

    const QString names = Database::instance()
                              .scalar("SELECT GROUP_CONCAT(DETAIL_ARCHIVE_ID || ':' || DETAIL_ARCHIVE_NAME || ':' || "
                                      "DETAIL_NUMBER_FIELD1, ',') FROM (SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE "
                                      "ARCHIVE_RECORD_ID = 'A1' ORDER BY DETAIL_ARCHIVE_ID)")
                              .toString();
    EXPECT_EQ(names, "0001:文件甲:12.0,0002:文件丙:7.0,0003:" + fits + ":2.0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' AND "
                    "CREATE_NAME = '张三' AND DETAIL_RECORD_ID LIKE 'C%'"),
              3);
    // One list, naming each failed row by its sheet row and its second column
    // (no column goes into the number) and saying why
    // (a value its field cannot take, a text longer than its column: no
    // message box on the way), then the row the blank run left unread (sheet
    // row 108 on).
    const QString failed = "该档案明细导入过程发生错误，没能导入到数据库中", rule(50, '-');
    EXPECT_EQ(failureLines,
              QStringList({"档案明细:第3行，文件乙", failed, "原因: Excel字段\"页数\"的值\"十二\"不是字段能存放的数值", rule,
                           "档案明细:第6行，" + tooLong, failed,
                           "原因: Excel字段\"名称\"的文字超过了字段的长度(180个字节,一个汉字占两个字节)", rule,
                           "第108行起的1行资料在连续100个空行之后,没有导入", rule}));
    for (const QString &t : prompts.texts())
        EXPECT_FALSE(t.contains("十二") || t.contains(tooLong)) << t.toStdString();
    // The closing message counts every row: 3 imported, 2 failed, and 102
    // skipped (101 blank, 1 left unread).
    EXPECT_EQ(prompts.lastText(), "档案明细资料导入完成\r\n导入 3 行，失败 2 行，跳过 102 行(空行和没有读入的行)");
    // The mapping was saved as shown: the earlier pair first.
    EXPECT_EQ(DetailImport::readMapping(Database::instance()),
              QList<DetailImport::Pair>({{"DETAIL_NUMBER_FIELD1", "页数"}, {"DETAIL_ARCHIVE_NAME", " 名称 "}}));
    // The list shows what was imported.
    EXPECT_EQ(list->Query->RecordCount(), 3);
}

// The disk refuses the commit of any transaction that wrote detail rows:
// SQLite rolls it back, as it does on a full disk.
struct RefusedDetailCommits
{
    // The first `allowed` such commits go through.
    explicit RefusedDetailCommits(sqlite3 *db, int allowed = 0) : m_db(db), allowed(allowed)
    {
        sqlite3_update_hook(
            db,
            [](void *self, int, const char *, const char *table, sqlite3_int64) {
                if (QByteArray(table) == "VEL_ARCHIVE_DETAIL_TABLE")
                    static_cast<RefusedDetailCommits *>(self)->wrote = true;
            },
            this);
        sqlite3_commit_hook(
            db,
            [](void *self) {
                auto *me = static_cast<RefusedDetailCommits *>(self);
                if (!me->wrote)
                    return 0;
                me->wrote = false;
                return me->allowed-- > 0 ? 0 : 1;
            },
            this);
        sqlite3_rollback_hook(db, [](void *self) { static_cast<RefusedDetailCommits *>(self)->wrote = false; }, this);
    }
    ~RefusedDetailCommits()
    {
        // The connection's own hook back: the lists' notes of changed rows.
        Database::instance().changeClock()->installOn(m_db);
        sqlite3_commit_hook(m_db, nullptr, nullptr);
        sqlite3_rollback_hook(m_db, nullptr, nullptr);
    }
    sqlite3 *m_db;
    int allowed = 0;
    bool wrote = false;
};

TEST_F(DetailImportWindow, AnImportTheDiskRefusesIsReportedLostAndKeepsNothing)
{
    writeWorkbook(book, {"序号", " 名称 ", "页数"}, {{"1", "文件甲", "12"}, {"2", "文件乙", "3"}});
    const int before = count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE");
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        pairNameAndConfirm();
        prompts.answer(QMessageBox::Yes); // 是否开始导入
        {
            const RefusedDetailCommits refused(Database::instance().handle());
            w->Button_ok->click();
        }
        // Told that nothing was kept, never that rows were imported.
        EXPECT_EQ(prompts.lastText(), QString::fromUtf8(DetailImport::LostText));
        for (const QString &t : prompts.texts())
            EXPECT_FALSE(t.startsWith("档案明细资料导入完成")) << t.toStdString();
        EXPECT_TRUE(w->isVisible()); // the user may free space and try again
        EXPECT_TRUE(w->Button_ok->isEnabled());
        EXPECT_TRUE(w->Button_Close->isEnabled());
        w->Button_Close->click();
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), before);
    EXPECT_EQ(Database::instance().transactionDepth(), 0);
    EXPECT_EQ(list->Query->RecordCount(), 0);
}

TEST_F(DetailImportWindow, ARowTheEngineRefusesLeavesNothingAndTheOthersAreSaved)
{
    // A rule of the table the import's checks do not know: the third row
    // breaks it. Each row is saved by one statement, without a savepoint.
    Database &db = Database::instance();
    db.exec("CREATE UNIQUE INDEX ONE_NAME_EACH ON VEL_ARCHIVE_DETAIL_TABLE (DETAIL_ARCHIVE_NAME)");
    writeWorkbook(book, {"序号", " 名称 ", "页数"},
                  {{"1", "文件甲", "1"}, {"2", "文件乙", "2"}, {"3", "文件甲", "3"}, {"4", "文件丁", "4"}});
    int savepoints = 0;
    QStringList failureLines;
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        pairNameAndConfirm();
        prompts.answer(QMessageBox::Yes); // 是否开始导入
        prompts.onDialog([&](QDialog *d) {
            if (auto *errors = qobject_cast<TErrorMsgForm *>(d))
                failureLines = errors->lines();
            return int(QDialog::Accepted);
        });
        const testing_support::SavepointCount count(db.handle());
        w->Button_ok->click();
        savepoints = count.opened;
    });
    EXPECT_EQ(savepoints, 0);
    ASSERT_GE(failureLines.size(), 3);
    EXPECT_EQ(failureLines.first(), "档案明细:第4行，文件甲");
    EXPECT_EQ(failureLines.at(2), "原因: 写入档案库时发生错误");
    EXPECT_TRUE(prompts.lastText().startsWith("档案明细资料导入完成\r\n导入 3 行，失败 1 行")) << prompts.lastText().toStdString();
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(DETAIL_ARCHIVE_NAME || ':' || DETAIL_NUMBER_FIELD1, ',') FROM (SELECT * "
                        "FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' ORDER BY DETAIL_ARCHIVE_ID)")
                  .toString(),
              "文件甲:1.0,文件乙:2.0,文件丁:4.0");
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db.transactionDepth(), 0);
}

// Esc in the mapping dialog leaves that dialog only: the import window stays
// open on its workbook, the keyboard back on 开始导入. "关闭" in the mapping
// dialog closes the import window too. Neither imports nor saves.
TEST_F(DetailImportWindow, EscInTheMappingLeavesItAloneAndItsCloseEndsTheImport)
{
    writeWorkbook(book, {"名称"}, {{"文件甲"}});
    QStringList seen;
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != w->Button_ok; ++tabs)
            pressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->Button_ok);
        for (const bool esc : {true, false}) {
            prompts.onDialog([&, esc](QDialog *d) {
                EXPECT_NE(qobject_cast<TSelectArchivesDetailExcelFieldForm *>(d), nullptr);
                return runModal(d, [&, d, esc] {
                    d->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(d));
                    if (esc)
                        pressKey(Qt::Key_Escape);
                    else
                        d->findChild<QPushButton *>("Button_Close")->click();
                    seen << (d->isVisible() ? "mapping open" : "mapping left");
                });
            });
            pressKey(Qt::Key_Space);
            seen << (w->isVisible() ? "import open" : "import closed");
            if (esc) {
                // Active again, as the window manager makes it, the keyboard on 开始导入.
                EXPECT_EQ(w->VelComboEdit1->text(), book);
                w->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(w));
                ASSERT_EQ(QApplication::focusWidget(), w->Button_ok);
            }
        }
    });
    EXPECT_EQ(seen, (QStringList{"mapping left", "import open", "mapping left", "import closed"}));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE"), 1);
}

TEST_F(DetailImportWindow, UnreadableFilesAndMissingWorkbookAreRefusedInOrder)
{
    writeWorkbook(book, {"名称"}, {{"文件甲"}});
    QFile whole(book);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString truncated = filePath("截断.xlsx");
    const QString notBook = filePath("说明.xlsx");
    QFile t(truncated), n(notBook);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly) && n.open(QIODevice::WriteOnly));
    t.write(bytes.left(bytes.size() / 2));
    n.write("这不是工作簿");
    t.close();
    n.close();

    const QString page = filePath("网页.xls");
    QFile p(page);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write("\xEF\xBB\xBF<!DOCTYPE html><html><table><tr><td>名称</td></tr></table></html>");
    p.close();
    const QString damaged = "文件已损坏,或不是Excel能打开的工作簿。请用Excel打开它,另存为新的工作簿后再导入";
    const QString text = "该文件是文本文件(例如逗号分隔的CSV文件),不是Excel工作簿,只是用了Excel文件的扩展名。"
                         "请用Excel打开它,另存为Excel工作簿(.xlsx)后再导入";
    const QString html = "该文件是网页(HTML或XML)文件,不是Excel工作簿,只是用了Excel文件的扩展名。"
                         "请用Excel打开它,另存为Excel工作簿(.xlsx)后再导入";

    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        w->Button_ok->click();
        EXPECT_EQ(prompts.lastText(), "必须选择要导入档案明细的Excel文件");
        for (const auto &[path, reason] : {std::pair{truncated, damaged}, {notBook, text}, {page, html}}) {
            prompts.answerFile(path);
            w->VelComboEdit1ButtonClick();
            EXPECT_EQ(prompts.lastText(), "Excel文件:" + path + "\r\n该文件打开过程发生错误,数据不能导入\r\n" + reason);
            EXPECT_TRUE(w->DBGridShow->isVisible());
            EXPECT_FALSE(w->DBGrid1->isVisible());
            w->Button_ok->click();
            // A table that is not open counts no records: that check comes first.
            EXPECT_EQ(prompts.lastText(), "Excel文件里没有档案明细");
        }
        // A sheet with its titles and no row has no records either, and says so.
        writeWorkbook(book, {"名称"}, {});
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        EXPECT_TRUE(w->DBGrid1->isVisible());
        w->Button_ok->click();
        EXPECT_EQ(prompts.lastText(), "Excel文件里没有档案明细\r\n工作表“明细”只有标题行,标题行下面没有资料");
        w->Button_Close->click();
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
}

// A row its checks refuse (a number already given in the archive record) is
// told by the check's own message as it fails, with no transaction open
// while the message waits; the rows before it are kept, and so are the rows
// after it. The failure list names it in the two lines it always has.
TEST_F(DetailImportWindow, CheckMessagesAreToldAsTheRowFails)
{
    Database &db = Database::instance();
    db.exec("DELETE FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_ID", "编号"}, {"DETAIL_ARCHIVE_NAME", "名称"}});
    addDetail("A1", "0007", "CA7");
    writeWorkbook(book, {"编号", "名称"}, {{"0001", "文件甲"}, {"0007", "文件乙"}, {"0002", "文件丙"}});
    QStringList told;
    prompts.onMessage([&](const UserPrompts::Message &m) {
        if (m.text.contains("重复")) {
            told << m.text;
            EXPECT_EQ(db.transactionDepth(), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_NAME = '文件甲'"), 1);
        }
    });
    const QStringList failureLines = importWithSavedMapping(book);
    EXPECT_EQ(told, QStringList{DetailArchiveIdCaption + "重复"});
    told.clear();
    EXPECT_EQ(failureLines, QStringList({"档案明细:第3行，编号:0007，文件乙", "该档案明细导入过程发生错误，没能导入到数据库中",
                                         "原因: " + DetailArchiveIdCaption + "重复", QString(50, '-')}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 3);
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(prompts.lastText(), "档案明细资料导入完成\r\n导入 2 行，失败 1 行，跳过 0 行(空行和没有读入的行)");

    // The disk takes the rows before the message and refuses the rest: the
    // user is told how many were kept.
    db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_ID <> '0007'");
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        prompts.onDialog([](QDialog *m) { return runModal(m, [m] { m->findChild<QPushButton *>("Button_ok")->click(); }); });
        prompts.answer(QMessageBox::Yes); // 是否开始导入
        {
            const RefusedDetailCommits refused(db.handle(), 1);
            w->Button_ok->click();
        }
        EXPECT_EQ(prompts.lastText(), "档案明细资料导入过程发生错误(磁盘已满或读写错误)，本次导入只保存了前 1 条档案明细");
        EXPECT_TRUE(w->isVisible());
        w->Button_Close->click();
    });
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(DETAIL_ARCHIVE_NAME) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE "
                        "ARCHIVE_RECORD_ID = 'A1' AND DETAIL_ARCHIVE_ID <> '0007'")
                  .toString(),
              "文件甲");
    EXPECT_EQ(db.transactionDepth(), 0);
}

// The same sheet as a spreadsheet program saves it as .xls and as .xlsx gives
// the same details, formulas by their results; a row whose mapped cell holds
// an error value (#DIV/0!) is listed, as a row with a bad value is.
TEST_F(DetailImportWindow, TheSameSheetAsXlsAndXlsxGivesTheSameDetails)
{
    Database &db = Database::instance();
    db.exec("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
            "FIELD_ORDER) VALUES ('DETAIL_DATE_FIELD1', '日期', 'Date', 'D', 4), ('DETAIL_DATE_FIELD2', '日期二', 'Date', "
            "'D', 5), ('DETAIL_NUMBER_FIELD2', '长数', 'Float', 'T', 6), ('DETAIL_TEXT_FIELD1', '真假', 'String', 'T', 7), "
            "('DETAIL_TEXT_FIELD2', '文本', 'String', 'T', 8)");
    db.exec("DELETE FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "名称"},
                                   {"DETAIL_DATE_FIELD1", "日期"},
                                   {"DETAIL_DATE_FIELD2", "公式日期"},
                                   {"DETAIL_NUMBER_FIELD1", "公式数"},
                                   {"DETAIL_NUMBER_FIELD2", "长数"},
                                   {"DETAIL_TEXT_FIELD1", "公式真假"},
                                   {"DETAIL_TEXT_FIELD2", "公式文本"}});
    const QString details =
        "SELECT DETAIL_ARCHIVE_NAME || '|' || COALESCE(DETAIL_DATE_FIELD1, '-') || '|' || DETAIL_DATE_FIELD2 || '|' || "
        "DETAIL_NUMBER_FIELD1 || '|' || DETAIL_NUMBER_FIELD2 || '|' || DETAIL_TEXT_FIELD1 || '|' || "
        "COALESCE(DETAIL_TEXT_FIELD2, '-') FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' "
        "ORDER BY DETAIL_ARCHIVE_ID";
    const QStringList expected = {
        "合同甲|2024-03-05|2023-01-02|0.3|123456789012345.0|TRUE|档案一",
        "多行\n文本|2023-12-31|2024-01-01|6.0|1.23456789012346e+16|TRUE|-",
        "合并的名称|-|2024-11-30|10.5|98765432109876.0|TRUE|合并",
    };
    for (const char *kind : {"xlsx", "xls"}) {
        db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
        const QStringList failureLines =
            importWithSavedMapping(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-sheet.") + kind);
        ASSERT_EQ(failureLines.size(), 4) << kind;
        EXPECT_EQ(failureLines.mid(0, 2), QStringList({"档案明细:第4行，错误行", "该档案明细导入过程发生错误，没能导入到数据库中"}))
            << kind;
        EXPECT_TRUE(failureLines.at(2).contains("的单元格是错误值(如#DIV/0!),不能导入")) << failureLines.at(2).toStdString();
        EXPECT_TRUE(prompts.lastText().startsWith("档案明细资料导入完成\r\n导入 3 行，失败 1 行")) << kind;
        QStringList got;
        auto st = db.prepare(details);
        while (st->step())
            got << st->value(0).toString();
        EXPECT_EQ(got, expected) << kind;
    }
}

// A workbook a Python library wrote: the sheet the clerk sees comes after a
// hidden and a very hidden one; it holds 16-digit numbers stored as numbers,
// and dates under a conditional format whose number format reuses theirs,
// one at 23:59:59.6 of its day. Every detail is saved as the sheet shows it.
TEST_F(DetailImportWindow, AWorkbookAPythonLibraryWroteGivesTheDetailsTheSheetShows)
{
    Database &db = Database::instance();
    db.exec("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
            "FIELD_ORDER) VALUES ('DETAIL_DATE_FIELD1', '日期', 'Date', 'D', 4)");
    db.exec("DELETE FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_ID", "档案编号"},
                                   {"DETAIL_ARCHIVE_NAME", "档案名称"},
                                   {"DETAIL_DATE_FIELD1", "日期"}});
    EXPECT_EQ(importWithSavedMapping(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/writer-import-cases.xlsx")),
              QStringList());
    EXPECT_EQ(prompts.lastText(), "档案明细资料导入完成\r\n导入 3 行，失败 0 行，跳过 0 行(空行和没有读入的行)");
    QStringList got;
    auto st = db.prepare("SELECT DETAIL_ARCHIVE_ID || '|' || DETAIL_ARCHIVE_NAME || '|' || DETAIL_DATE_FIELD1 FROM "
                         "VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' ORDER BY DETAIL_ARCHIVE_ID");
    while (st->step())
        got << st->value(0).toString();
    EXPECT_EQ(got, QStringList({"2024010100000001|合同甲|2023-03-15", "2024010100000002|合同乙|2023-03-15",
                                "2024010100000003|合同丙|2023-03-15"}));
}

// A workbook Calc saved without computing it: the texts joined from the
// sheet's cells, IF's and VLOOKUP's texts are computed and imported; a row
// whose mapped cell cannot be computed (INDEX) fails, and the list says what
// to do.
// Then the first sheet the clerk sees is imported, not the hidden ones
// before it.
TEST_F(DetailImportWindow, FormulaTextsTheFileDoesNotHoldFailTheirRowsAndHiddenSheetsArePassedOver)
{
    Database &db = Database::instance();
    db.exec("DELETE FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE");
    db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "名称"}, {"DETAIL_TEXT_NOTE", "备注"}});
    const QString data = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/");
    const auto imported = [&] {
        QStringList got;
        auto st = db.prepare("SELECT DETAIL_ARCHIVE_NAME || '|' || COALESCE(DETAIL_TEXT_NOTE, '-') FROM "
                             "VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' ORDER BY DETAIL_ARCHIVE_ID");
        while (st->step())
            got << st->value(0).toString();
        db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
        return got;
    };

    EXPECT_TRUE(importWithSavedMapping(data + "calc-filled-formulas.xls", false).isEmpty());
    EXPECT_EQ(imported(), QStringList({"第1号档案|第1号档案", "第2号档案|第2号档案", "第3号档案|第3号档案-3", "第4号档案|大",
                                       "第5号档案|第5号档案"}));
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "名称"}, {"DETAIL_TEXT_NOTE", "索引"}});
    const QStringList failureLines = importWithSavedMapping(data + "calc-filled-formulas.xls");
    const QString failed = "该档案明细导入过程发生错误，没能导入到数据库中", line(50, '-');
    const QString reason = "原因: Excel字段\"索引\"的公式结果没有保存在文件中";
    QStringList expected;
    for (int n = 1; n <= 5; ++n)
        expected << QStringLiteral("档案明细:第%1行，第%2号档案").arg(n + 1).arg(n) << failed << reason << line;
    EXPECT_EQ(failureLines, expected + QStringList({SheetRowWalk::notHeldRowsLine(5), line}));
    EXPECT_TRUE(imported().isEmpty());

    // The last import of the test: no failure list is shown.
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "名称"}});
    EXPECT_TRUE(importWithSavedMapping(data + "calc-hidden-sheets.xls").isEmpty());
    EXPECT_EQ(imported(), QStringList({"看得见的一|-", "看得见的二|-"}));
}

// Workbooks whose formulas' results are not all in the file, as openpyxl,
// XlsxWriter, LibreOffice and gnumeric wrote them, with and without
// computing them (tests/data/workbooks/formula-books.py, formula-writers.py):
// each value is saved as Calc shows it once it has computed the book, or its
// row fails and says why: a result the file does not hold and the reader
// cannot compute (#N/A), a 0 of VLOOKUP in a book whose writer cannot be
// told to have computed it. A text gnumeric continued in the middle of a
// character no longer makes its book damaged.
TEST_F(DetailImportWindow, FormulaResultsAreBelievedByTheirWriterOrComputed)
{
    Database &db = Database::instance();
    db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    const QString data = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/");
    const auto imported = [&] {
        QStringList got;
        auto st = db.prepare("SELECT DETAIL_ARCHIVE_NAME || '|' || COALESCE(DETAIL_TEXT_NOTE, '-') || '|' || "
                             "COALESCE(DETAIL_NUMBER_FIELD1, '-') FROM VEL_ARCHIVE_DETAIL_TABLE "
                             "WHERE ARCHIVE_RECORD_ID = 'A1' ORDER BY DETAIL_ARCHIVE_ID");
        while (st->step())
            got << st->value(0).toString();
        db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
        return got;
    };
    // gnumeric's book as Excel would have written it (with the RECALCID
    // record of the engine that computed it), and LibreOffice's .xlsx
    // without the docProps/app.xml that names it.
    const auto variants = workbook_variants::indexBooks(data);
    const QString excelIndex = variants->excel, unnamedIndex = variants->unnamed;
    struct Case
    {
        QString file;
        QList<DetailImport::Pair> mapping;
        QString closing;
        QString reason; // of every failed row
        QStringList saved;
    };
    const QList<DetailImport::Pair> libraries = {
        {"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "备注"}, {"DETAIL_NUMBER_FIELD1", "金额"}};
    const QList<DetailImport::Pair> converted = {
        {"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "存放位置"}, {"DETAIL_NUMBER_FIELD1", "金额"}};
    QStringList texts;
    for (int n = 1; n <= 8; ++n)
        texts << QStringLiteral("关于第%1号文件|%2|%3").arg(n).arg(n > 2 ? "二号库" : "一号库").arg(n * 1.5 + 0.25);
    const QStringList numbers = {"合同1|-|0.0", "合同2|-|0.0", "合同3|-|30.0", "合同4|-|40.0", "合同5|-|50.0"};
    const QList<DetailImport::Pair> amounts = {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_NUMBER_FIELD1", "金额"}};
    const QList<DetailImport::Pair> prices = {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_NUMBER_FIELD1", "单价"}};
    const QStringList pricesBelieved = {"合同1|-|0.0", "合同2|-|0.0", "合同3|-|7.0", "合同4|-|8.0", "合同5|-|9.0"};
    const QStringList pricesNotZero = {"合同3|-|7.0", "合同4|-|8.0", "合同5|-|9.0"};
    // VLOOKUP's zeros and #N/A, TRIM's text.
    const QList<DetailImport::Pair> lookups = {
        {"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "去空格"}, {"DETAIL_NUMBER_FIELD1", "编码"}};
    const QStringList looked = {"合同1|ab|0.0", "合同2|CD|20.0", "合同4|Ef|0.0", "合同6|甲|60.0"};
    const std::vector<Case> cases = {
        {"formula-openpyxl.xlsx", libraries, "导入 3 行，失败 0 行", {},
         {"关于第1号文件|OP-1备注|1.5", "关于第2号文件|OP-2备注|3.0", "关于第3号文件|OP-3备注|1.5"}},
        {"formula-xlsxwriter.xlsx", libraries, "导入 3 行，失败 0 行", {},
         {"关于第1号文件|OP-1备注|1.5", "关于第2号文件|OP-2备注|3.0", "关于第3号文件|OP-3备注|1.5"}},
        {"calc-formula-uncomputed.xls", {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "类别名称"}},
         "导入 3 行，失败 0 行", {}, {"第1号文件|T-1号|-", "第2号文件|T-2号|-", "第3号文件|T-3号|-"}},
        {"calc-formula-only-zeros.xls", amounts, "导入 2 行，失败 0 行", {}, {"合同1|-|0.0", "合同2|-|0.0"}},
        {"calc-converted-texts.xlsx", converted, "导入 8 行，失败 0 行", {}, texts},
        {"gnumeric-converted-texts.xlsx", converted, "导入 8 行，失败 0 行", {}, texts},
        {"calc-converted-mixed.xls",
         {{"DETAIL_ARCHIVE_NAME", "件号"}, {"DETAIL_TEXT_NOTE", "类别"}, {"DETAIL_NUMBER_FIELD1", "金额"}},
         "导入 4 行，失败 0 行", {}, {"第1件|早期|1.5", "第3件|早期|4.5", "第6件|早期|9.0", "第8件|-|12.0"}},
        {"calc-converted-mixed.xls", {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "核对"}},
         "导入 3 行，失败 1 行", "Excel字段\"核对\"的公式结果没有保存在文件中", {"合同乙|x|-", "合同丙|x|-", "合同丁|x|-"}},
        {"calc-recalc-numbers.xls", amounts, "导入 5 行，失败 0 行", {}, numbers},
        {"gnumeric-recalc-numbers.xls", amounts, "导入 5 行，失败 0 行", {}, numbers},
        {"gnumeric-recalc-numbers.xls", prices, "导入 5 行，失败 0 行", {}, pricesBelieved},
        {"gnumeric-recalc-index.xls", prices, "导入 3 行，失败 2 行",
         "Excel字段\"单价\"的公式结果在文件中是0，但无法判断写这个文件的程序是否计算过公式", pricesNotZero},
        {excelIndex, prices, "导入 5 行，失败 0 行", {}, pricesBelieved},
        {"calc-recalc-index.xlsx", prices, "导入 3 行，失败 2 行",
         "Excel字段\"单价\"的公式结果在文件中是0，但无法判断写这个文件的程序是否计算过公式", pricesNotZero},
        {unnamedIndex, prices, "导入 3 行，失败 2 行",
         "Excel字段\"单价\"的公式结果在文件中是0，但文件没有写明是哪个程序写的", pricesNotZero},
        {"calc-converted-lookups.xls", lookups, "导入 4 行，失败 2 行", "Excel字段\"编码\"的单元格是错误值", looked},
        {"calc-converted-lookups.xlsx", lookups, "导入 4 行，失败 2 行", "Excel字段\"编码\"的单元格是错误值", looked},
        {"gnumeric-converted-other-sheet.xls",
         {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "类别"}, {"DETAIL_NUMBER_FIELD1", "单价"}},
         "导入 4 行，失败 1 行", "Excel字段\"类别\"的单元格是错误值",
         {"合同1|甲类|0.0", "合同2|乙类|12.5", "合同3|丙类|0.0", "合同4|丁类|40.0"}},
        {"gnumeric-long-text.xls", {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "长文字"}},
         "导入 1 行，失败 1 行", "Excel字段\"长文字\"的文字超过了字段的长度", {"长的二|第3号|-"}},
    };
    for (const Case &c : cases) {
        DetailImport::saveMapping(db, c.mapping);
        const QString file = QFileInfo(c.file).isAbsolute() ? c.file : data + c.file;
        const QStringList failures = importWithSavedMapping(file, !c.reason.isEmpty());
        EXPECT_TRUE(prompts.lastText().startsWith("档案明细资料导入完成\r\n" + c.closing))
            << c.file.toStdString() << ": " << prompts.lastText().toStdString();
        QStringList reasons;
        for (const QString &l : failures)
            if (l.startsWith("原因: "))
                reasons << l;
        EXPECT_EQ(reasons.isEmpty(), c.reason.isEmpty()) << c.file.toStdString();
        for (const QString &r : reasons)
            EXPECT_TRUE(r.startsWith("原因: " + c.reason)) << c.file.toStdString() << ": " << r.toStdString();
        EXPECT_EQ(imported(), c.saved) << c.file.toStdString();
    }

    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_NUMBER_FIELD1", "金额"}});
    EXPECT_TRUE(importWithSavedMapping(data + "calc-formula-zeros.xls").isEmpty());
    EXPECT_EQ(imported(), QStringList({"第1号|-|0.0", "第2号|-|0.0", "第3号|-|30.0", "第4号|-|40.0"}));
}

// A date format shows the day without its time: the text column holds what
// the clerk saw in the sheet.
TEST_F(DetailImportWindow, DatesAreSavedAsTheSheetShowsThem)
{
    Database &db = Database::instance();
    db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "档案名称"}, {"DETAIL_TEXT_NOTE", "日期"}});
    EXPECT_TRUE(importWithSavedMapping(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-shown-values.xls"))
                    .isEmpty());
    EXPECT_EQ(testing_support::statementRows(db, "SELECT DETAIL_ARCHIVE_NAME, DETAIL_TEXT_NOTE FROM VEL_ARCHIVE_DETAIL_TABLE "
                                "WHERE ARCHIVE_RECORD_ID = 'A1' ORDER BY DETAIL_RECORD_ID"),
              QStringList({"合同甲|2024-03-05", "合同乙|2024-03-05"}));
}

// Values right of the header's last title are not read, and the closing
// message says how many.
TEST_F(DetailImportWindow, ValuesInColumnsWithoutATitleAreCountedInTheClosingMessage)
{
    Database &db = Database::instance();
    db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "档案名称"}});
    EXPECT_TRUE(
        importWithSavedMapping(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/writer-untitled-column.xlsx"))
            .isEmpty());
    EXPECT_EQ(prompts.lastText(), "档案明细资料导入完成\r\n导入 3 行，失败 0 行，跳过 0 行(空行和没有读入的行)\r\n"
                                  "有3个值所在的列在标题行中没有标题，没有导入。请在标题行为这些列填上标题后重新导入");
    EXPECT_EQ(testing_support::statementRows(db, "SELECT DETAIL_ARCHIVE_NAME FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' "
                                "ORDER BY DETAIL_RECORD_ID"),
              QStringList({"合同甲", "合同乙", "合同丙"}));
}

TEST_F(DetailImportWindow, AWorkbookWithAProtectedStructureImports)
{
    Database &db = Database::instance();
    db.exec("DELETE FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE");
    db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "名称"}});
    EXPECT_TRUE(
        importWithSavedMapping(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-protected-structure.xls"))
            .isEmpty());
    QStringList got;
    auto st = db.prepare("SELECT DETAIL_ARCHIVE_NAME FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' "
                         "ORDER BY DETAIL_ARCHIVE_ID");
    while (st->step())
        got << st->value(0).toString();
    EXPECT_EQ(got, QStringList({"受保护的一", "受保护的二"}));
    EXPECT_EQ(prompts.lastText(), "档案明细资料导入完成\r\n导入 2 行，失败 0 行，跳过 0 行(空行和没有读入的行)");
}

TEST_F(DetailImportWindow, TheListShowsItsFirstColumnAgainAfterAnImport)
{
    writeWorkbook(book, {"页数"}, {{"5"}});
    openList();
    // The user has widened the columns and was working in the last one,
    // scrolled to the right.
    QHeaderView *header = list->DBGrid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        list->DBGrid->setColumnWidth(c, 300);
    QApplication::processEvents();
    int last = -1;
    for (int v = header->count() - 1; v >= 0 && last < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            last = header->logicalIndex(v);
    ASSERT_GE(last, 0);
    list->DBGrid->setCurrentIndex(list->DBGrid->model()->index(0, last));
    QScrollBar *sideways = list->DBGrid->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the columns must not fit";
    sideways->setValue(sideways->maximum());

    prompts.onDialog([&](QDialog *d) {
        return runModal(d, [this, d] {
            auto *w = qobject_cast<TSelectArchivesDetailExcelIntoForm *>(d);
            ASSERT_NE(w, nullptr);
            prompts.answerFile(book);
            w->VelComboEdit1ButtonClick();
            prompts.onDialog([](QDialog *m) { return runModal(m, [m] { m->findChild<QPushButton *>("Button_ok")->click(); }); });
            prompts.answer(QMessageBox::Yes);
            w->Button_ok->click();
        });
    });
    list->button_find->click();
    QApplication::processEvents();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 1);
    EXPECT_EQ(sideways->value(), sideways->minimum());
    // The current cell is in the first column shown, at the left edge.
    EXPECT_EQ(list->DBGrid->columnViewportPosition(list->DBGrid->currentIndex().column()), 0);
}

TEST_F(DetailImportWindow, MappingIsReplacedInOneTransaction)
{
    Database &db = Database::instance();
    // The same detail field twice breaks the key half-way: the old mapping
    // stays, and the failure is the writing of the new rows.
    try {
        DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_NAME", "名称"}, {"DETAIL_ARCHIVE_NAME", "标题"}});
        ADD_FAILURE() << "the repeated field was saved";
    } catch (const ImportMapping::SaveError &e) {
        EXPECT_FALSE(e.deletingOld);
    }
    EXPECT_EQ(DetailImport::readMapping(db), QList<DetailImport::Pair>({{"DETAIL_NUMBER_FIELD1", "页数"}}));
}

// Esc is the way out of both windows: with a workbook open it closes the
// import window without importing, and in the mapping dialog it closes with
// the pairs added there unsaved. The file dialog offers the workbooks first.
TEST_F(DetailImportWindow, EscLeavesBothWindowsWithoutImportingOrSavingThePairs)
{
    writeWorkbook(book, {"名称"}, {{"文件甲"}});
    Database &db = Database::instance();
    const QString register_ = "SELECT (SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE) || ';' || (SELECT "
                              "GROUP_CONCAT(TABLE_FIELD_NAME || '=' || EXCEL_FIELD_NAME) FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE)";
    const QString before = db.scalar(register_).toString();
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        ASSERT_FALSE(prompts.fileRequests().empty());
        EXPECT_EQ(prompts.fileRequests().back().title, "选择记录客户资料的Excel文件");
        EXPECT_EQ(prompts.fileRequests().back().filter, "Excel工作簿 (*.xls *.xlsx);;Excel (*.doc *.xls *.docx *.xlsx)");
        w->Button_ok->setFocus();
        QTest::keyClick(w->Button_ok, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        bool mappingClosed = false;
        prompts.onDialog([&](QDialog *d) {
            auto *m = qobject_cast<TSelectArchivesDetailExcelFieldForm *>(d);
            EXPECT_NE(m, nullptr);
            if (!m)
                return int(QDialog::Rejected);
            return runModal(d, [&, m] {
                m->VelComboBox1->setCurrentIndex(m->VelComboBox1->findText("名称"));
                m->VelComboBox2->setCurrentIndex(m->VelComboBox2->findText("资料名称"));
                m->Button_Add->click();
                m->Button_ok->setFocus();
                QTest::keyClick(m->Button_ok, Qt::Key_Escape);
                mappingClosed = !m->isVisible();
            });
        });
        w->Button_ok->click();
        EXPECT_TRUE(mappingClosed);
    });
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(db.scalar(register_).toString(), before);
    EXPECT_TRUE(before.endsWith(";DETAIL_NUMBER_FIELD1=页数")) << before.toStdString();
}

// The mapping's 确定 replaces the saved pairs in one transaction: old pairs
// that cannot go are kept, and the user is told.
TEST_F(DetailImportWindow, OldPairsThatCannotGoAreKept)
{
    writeWorkbook(book, {"名称"}, {{"文件甲"}});
    Database &db = Database::instance();
    db.exec("CREATE TRIGGER KEEP_PAIRS BEFORE DELETE ON VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE "
            "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        prompts.onDialog([&](QDialog *d) {
            auto *m = qobject_cast<TSelectArchivesDetailExcelFieldForm *>(d);
            EXPECT_NE(m, nullptr);
            if (!m)
                return int(QDialog::Rejected);
            return runModal(d, [&, m] {
                m->VelComboBox1->setCurrentIndex(m->VelComboBox1->findText("名称"));
                m->VelComboBox2->setCurrentIndex(m->VelComboBox2->findText("资料名称"));
                m->Button_Add->click();
                m->Button_ok->click();
                EXPECT_EQ(prompts.lastText(), "旧的要导入的字段设置删除过程发生错误");
                EXPECT_TRUE(m->isVisible());
                m->Button_Close->click();
            });
        });
        w->Button_ok->click();
    });
    EXPECT_EQ(DetailImport::readMapping(db), QList<DetailImport::Pair>({{"DETAIL_NUMBER_FIELD1", "页数"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
}

// A failed row is named by the row number the spreadsheet shows (the header
// here on the sheet's third row), by the number the sheet gives it, under its
// column's title, and by its second column; what a row leaves empty, or
// holds as an error value, is left out of its name.
TEST_F(DetailImportWindow, AFailedRowIsNamedByItsSheetRowItsNumberAndItsSecondColumn)
{
    Database &db = Database::instance();
    db.exec("DELETE FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE");
    DetailImport::saveMapping(db, {{"DETAIL_ARCHIVE_ID", "编号"},
                                   {"DETAIL_ARCHIVE_NAME", "名称"},
                                   {"DETAIL_NUMBER_FIELD1", "页数"}});
    writeWorkbook(book, {"编号", "名称", "页数"},
                  {{"0001", "文件甲", "12"},
                   {"0002", "文件乙", "十二"},
                   {"", "文件丙", "三"},
                   {"0004", "", "四"},
                   {"0005", "=1/0", "5"}},
                  2);
    const QStringList failureLines = importWithSavedMapping(book);
    QStringList names;
    for (const QString &line : failureLines)
        if (line.startsWith("档案明细:"))
            names << line;
    EXPECT_EQ(names, QStringList({"档案明细:第5行，编号:0002，文件乙", "档案明细:第6行，文件丙", "档案明细:第7行，编号:0004",
                                  "档案明细:第8行，编号:0005"}));
    EXPECT_TRUE(prompts.lastText().startsWith("档案明细资料导入完成\r\n导入 1 行，失败 4 行")) << prompts.lastText().toStdString();
    // The number named is the number in the sheet: none of them was saved.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(DETAIL_ARCHIVE_ID) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'")
                  .toString(),
              "0001");
}

namespace {

// The window thread's own work, in the processor time it was given: a
// loaded machine lengthens what a wall clock reads, not the work itself.
qint64 threadWorkMs()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        throw std::runtime_error("the thread's processor time cannot be read");
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The longest stretch of work between two passes of the window thread's event
// loop while it lives: a timer due at every pass notes each one.
class LongestGap
{
public:
    LongestGap()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = threadWorkMs();
            m_longest = std::max(m_longest, now - m_since);
            m_since = now;
        });
        m_since = threadWorkMs();
        m_timer.start();
    }
    qint64 milliseconds() const { return std::max(m_longest, threadWorkMs() - m_since); }

private:
    QTimer m_timer;
    qint64 m_since = 0;
    qint64 m_longest = 0;
};

} // namespace

// A hundred thousand rows refused: the failure list is ready at once, shows
// every line (End reaches the last) and saves them all, and the window thread
// goes on answering through the import and the list. The longest stretch of
// the window thread's work between two passes of its event loop is held
// against its work over the rows before the list came up, both in the
// processor time the thread was given, so the bound holds at any load:
// filled line by line, the list alone once took many times that.
TEST_F(DetailImportWindow, AHundredThousandRefusedRowsKeepTheWindowAnswering)
{
    constexpr int Rows = 100000;
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(QFile::encodeName(book).constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "明细");
        const char *titles[] = {"序号", "名称", "页数"};
        for (int c = 0; c < 3; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
        for (int r = 1; r <= Rows; ++r) {
            worksheet_write_number(ws, lxw_row_t(r), 0, r, nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 1, QStringLiteral("文件%1").arg(r).toUtf8().constData(), nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 2, "十二", nullptr); // 页数 is no number: every row fails
        }
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    const QString saved = filePath("失败.txt");
    qint64 rowsTime = -1, longest = -1;
    runImport([&](TSelectArchivesDetailExcelIntoForm *w) {
        prompts.answerFile(book);
        w->VelComboEdit1ButtonClick();
        prompts.onDialog(
            [](QDialog *m) { return runModal(m, [m] { m->findChild<QPushButton *>("Button_ok")->click(); }); });
        prompts.answer(QMessageBox::Yes); // 是否开始导入
        qint64 rowsStart = 0;
        prompts.onDialog([&](QDialog *d) {
            rowsTime = threadWorkMs() - rowsStart;
            auto *errors = qobject_cast<TErrorMsgForm *>(d);
            EXPECT_NE(errors, nullptr);
            if (!errors)
                return int(QDialog::Rejected);
            return runModal(d, [&, errors] {
                const QListView *memo = errors->Memo1();
                EXPECT_EQ(QApplication::focusWidget(), memo);
                ASSERT_EQ(memo->model()->rowCount(), 4 * Rows);
                pressKey(Qt::Key_End);
                const QModelIndex last = memo->currentIndex();
                EXPECT_EQ(last.row(), 4 * Rows - 1);
                EXPECT_EQ(last.data().toString(), QString(50, '-'));
                EXPECT_EQ(memo->model()->index(4 * Rows - 4, 0).data().toString(),
                          QStringLiteral("第%1行，文件%2").arg(Rows + 1).arg(Rows).prepend("档案明细:"));
                EXPECT_TRUE(memo->viewport()->rect().intersects(memo->visualRect(last)));
                // Tab to 保存, then to 关闭.
                pressKey(Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget()->objectName(), "Button_Save");
                prompts.answerFile(saved);
                pressKey(Qt::Key_Space);
                pressKey(Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget()->objectName(), "Button_Close");
                pressKey(Qt::Key_Space);
            });
        });
        const LongestGap gaps;
        rowsStart = threadWorkMs();
        w->Button_ok->click();
        longest = gaps.milliseconds();
    });
    EXPECT_TRUE(prompts.lastText().startsWith(QStringLiteral("档案明细资料导入完成\r\n导入 0 行，失败 %1 行").arg(Rows)))
        << prompts.lastText().toStdString();
    ASSERT_GT(rowsTime, 0);
    EXPECT_LT(longest * 3, rowsTime) << "longest stretch " << longest << " ms of work, the rows took " << rowsTime << " ms";
    RecordProperty("longest_gap_ms", int(longest));
    RecordProperty("rows_ms", int(rowsTime));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count('\n'), 4 * Rows);
    EXPECT_TRUE(text.startsWith(QStringLiteral("档案明细:第2行，文件1\n该档案明细导入过程发生错误").toUtf8()));
}
