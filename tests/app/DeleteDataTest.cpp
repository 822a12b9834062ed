// The deletion of obsolete data: returned lendings of a year, archive records
// chosen by a condition with everything that hangs on them, and all archive
// data; through the routines and through the windows.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/DeleteArchivesForm.h"
#include "app/DeleteDataForm.h"
#include "core/GlobalVarUnit.h"
#include "core/AttachmentStore.h"
#include "core/ObsoleteData.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "core/DataModule.h"
#include "core/VelPackTable.h"
#include "support/GridArrows.h"
#include "support/MessageBoxUser.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include <sqlite3.h>

namespace {

using testing_support::u8;

class DeleteData : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db().open(dbFolder());
        m_oldProgramFolder = ProgramFolder;
        ProgramFolder = dbFolder();
        QDir(dbFolder()).mkpath(QStringLiteral("DataFile"));
    }
    void TearDown() override
    {
        ProgramFolder = m_oldProgramFolder;
        db().close();
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }
    QString folder() const { return AttachmentStore::Folder(); }
    bool fileExists(const QString &id) const { return QFile::exists(folder() + "/" + id); }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }

    void attach(const char *table, const char *keyColumn, const char *key, const char *idColumn,
                const char *titleColumn, const QString &id, const QString &title)
    {
        db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (:K, :I, :T)").arg(table, keyColumn, idColumn, titleColumn),
                  {{"K", QString::fromLatin1(key)}, {"I", id}, {"T", title}});
        if (!title.isEmpty()) {
            QFile f(folder() + "/" + id);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("body");
        }
    }

    // Archive record `rec` (number `id`) with one detail record, one
    // attachment of each of the four kinds and a returned lending.
    void archive(const char *rec, const char *id, const char *detail)
    {
        db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) VALUES (:R, :I, :N)",
                  {{"R", rec}, {"I", id}, {"N", id}});
        db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID) VALUES (:R, :D)",
                  {{"R", rec}, {"D", detail}});
        const QString r = QString::fromLatin1(rec);
        attach("VEL_MARCHIVE_MASTER_FILE_TABLE", "ARCHIVE_RECORD_ID", rec, "FILE_RECORD_ID", "FILE_TITLE_NAME", "MF" + r, "doc");
        attach("VEL_MARCHIVE_MASTER_PICTURE_TABLE", "ARCHIVE_RECORD_ID", rec, "PICTURE_RECORD_ID", "PICTURE_TITLE_NAME", "MP" + r, "pic");
        attach("VEL_DARCHIVE_MASTER_FILE_TABLE", "DETAIL_RECORD_ID", detail, "FILE_RECORD_ID", "FILE_TITLE_NAME", "DF" + r, "doc");
        attach("VEL_DARCHIVE_MASTER_PICTURE_TABLE", "DETAIL_RECORD_ID", detail, "PICTURE_RECORD_ID", "PICTURE_TITLE_NAME", "DP" + r, "pic");
        lend(QStringLiteral("L") + r, rec, "2005-03-01", "2005-04-01");
    }
    void lend(const QString &lendId, const char *rec, const char *lent, const char *returned)
    {
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_DATE, RETURN_DATE) VALUES (:L, :R, :D, :B)",
                  {{"L", lendId}, {"R", rec}, {"D", lent}, {"B", returned ? QVariant(returned) : QVariant()}});
    }
    // Rows of every table that hangs on archive record `rec` (detail `detail`).
    int rowsOf(const char *rec, const char *detail)
    {
        const QString r = QString::fromLatin1(rec), d = QString::fromLatin1(detail);
        return count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '" + r + "'")
               + count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = '" + r + "'")
               + count("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = '" + r + "'")
               + count("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE WHERE ARCHIVE_RECORD_ID = '" + r + "'")
               + count("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_FILE_TABLE WHERE DETAIL_RECORD_ID = '" + d + "'")
               + count("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_PICTURE_TABLE WHERE DETAIL_RECORD_ID = '" + d + "'")
               + count("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = '" + r + "'");
    }
    int filesOf(const char *rec)
    {
        int n = 0;
        for (const char *kind : {"MF", "MP", "DF", "DP"})
            n += fileExists(kind + QString::fromLatin1(rec));
        return n;
    }
    void seedTwo()
    {
        archive("A1", "KEEP-1", "C1");
        archive("A2", "GONE-2", "C2");
    }

    // Shows the deletion window with item `item` chosen and presses "确定".
    std::unique_ptr<TDeleteDataForm> openWindow(int item)
    {
        std::unique_ptr<TDeleteDataForm> w(TVelBaseForm::Create<TDeleteDataForm>(nullptr));
        w->show();
        if (item >= 0)
            w->SetItemIndex(item);
        return w;
    }
    void grantAdd(bool add)
    {
        const int group = count(u8("SELECT COMPOSE_ID FROM SYS_COMPOSE_TABLE WHERE COMPOSE_NAME = '系统管理'"));
        const int program = count(u8("SELECT PROGRAM_ID FROM SYS_PROGRAM_TABLE WHERE PROGRAM_NAME = '过时数据删除'"));
        CurrentUserID = "U1";
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT) VALUES('U1',:G,:P,:A,'是')"),
                  {{"G", group}, {"P", program}, {"A", add ? u8("是") : u8("否")}});
    }

    // The list window at the next dialog: shown, seen by `look`, then its "删除" pressed.
    static void deleteFromList(testing_support::PromptRecorder &prompts,
                               std::function<void(TDeleteArchivesForm *)> look = {})
    {
        prompts.onDialog([look](QDialog *d) {
            auto *list = qobject_cast<TDeleteArchivesForm *>(d);
            EXPECT_NE(list, nullptr);
            if (!list)
                return int(QDialog::Rejected);
            d->show();
            if (look)
                look(list);
            QTest::mouseClick(list->button_Ok, Qt::LeftButton);
            return d->result();
        });
    }
    // The find window at the next dialog: "全部数据".
    static void findAllData(testing_support::PromptRecorder &prompts)
    {
        prompts.onDialog([](QDialog *find) {
            find->show();
            find->findChild<QPushButton *>("AllDataButton")->click();
            return find->result();
        });
    }
    // The find window at the next dialog: the records whose field captioned
    // `caption` equals `value`; `look` sees the window first.
    static void findEqual(testing_support::PromptRecorder &prompts, const QString &caption, const QString &value,
                          std::function<void(TVelFindForm *)> look = {})
    {
        prompts.onDialog([=](QDialog *d) {
            auto *find = static_cast<TVelFindForm *>(d);
            find->show();
            if (look)
                look(find);
            find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(caption));
            find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(u8("等于")));
            find->TextEdit->setText(value);
            find->DownButton->click();
            find->SureButton->click();
            return find->result();
        });
    }

    QString m_oldProgramFolder;
};

// ---- the routines -------------------------------------------------------------------------

TEST_F(DeleteData, ByConditionTakesDetailsAttachmentsFilesAndLendingsOfTheChosenRecordsOnly)
{
    seedTwo();
    // An attachment row without a title has no file; a file of that name is not its own.
    attach("VEL_MARCHIVE_MASTER_FILE_TABLE", "ARCHIVE_RECORD_ID", "A2", "FILE_RECORD_ID", "FILE_TITLE_NAME", "NT2", "");
    QFile stray(folder() + "/NT2");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    const QStringList removed = ObsoleteData::DeleteArchives(db(), "(ARCHIVE_ID = 'GONE-2')", folder());

    EXPECT_EQ(rowsOf("A2", "C2"), 0);
    EXPECT_EQ(filesOf("A2"), 0);
    EXPECT_EQ(removed.size(), 4);
    EXPECT_TRUE(fileExists("NT2"));
    EXPECT_EQ(rowsOf("A1", "C1"), 7);
    EXPECT_EQ(filesOf("A1"), 4);
}

TEST_F(DeleteData, AFailureInTheMiddleLeavesTheRecordItsRowsAndFilesWhole)
{
    seedTwo();
    // The lendings are deleted last: the record, its details and attachment rows are gone by then.
    db().exec("CREATE TRIGGER NO_LEND_DELETE BEFORE DELETE ON VEL_ARCHIVE_LEND_TABLE BEGIN SELECT RAISE(ABORT, 'locked'); END");

    EXPECT_THROW(ObsoleteData::DeleteArchives(db(), "(ARCHIVE_ID = 'GONE-2')", folder()), EngineError);

    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_EQ(rowsOf("A2", "C2"), 7);
    EXPECT_EQ(filesOf("A2"), 4);
    EXPECT_EQ(rowsOf("A1", "C1"), 7);
}

TEST_F(DeleteData, ConditionFailureDeletesNothing)
{
    seedTwo();
    EXPECT_THROW(ObsoleteData::DeleteArchives(db(), "(NO_SUCH_COLUMN = 1)", folder()), EngineError);
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
}

TEST_F(DeleteData, YearTakesOnlyReturnedLendingsOfThatYear)
{
    archive("A1", "KEEP-1", "C1"); // its lending: 2005, returned
    lend("OUT05", "A1", "2005-12-31", nullptr);
    lend("RET04", "A1", "2004-12-31", "2005-01-05");
    lend("RET06", "A1", "2006-01-01", "2006-02-01");

    EXPECT_EQ(ObsoleteData::DeleteReturnedLendings(db(), 2005), 1);

    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE WHERE LEND_ID = 'LA1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE"), 3);
}

TEST_F(DeleteData, AllRemovesEveryRowAndTheAttachmentFolder)
{
    seedTwo();
    lend("ORPHAN", "NOT-THERE", "2001-01-01", nullptr);
    ObsoleteData::DeleteAllArchives(db(), folder());
    for (const char *t : {"VEL_ARCHIVE_MASTER_TABLE", "VEL_ARCHIVE_DETAIL_TABLE", "VEL_MARCHIVE_MASTER_FILE_TABLE",
                          "VEL_MARCHIVE_MASTER_PICTURE_TABLE", "VEL_DARCHIVE_MASTER_FILE_TABLE",
                          "VEL_DARCHIVE_MASTER_PICTURE_TABLE", "VEL_ARCHIVE_LEND_TABLE"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ") + t), 0) << t;
    EXPECT_FALSE(QDir(folder()).exists());
}

// ---- the windows --------------------------------------------------------------------------

TEST_F(DeleteData, WindowWithoutChoiceOrAddRightDeletesNothing)
{
    seedTwo();
    testing_support::PromptRecorder prompts;
    auto w = openWindow(-1);
    EXPECT_EQ(w->windowTitle(), u8("数据删除选择窗口"));
    EXPECT_FALSE(w->RadioGroup1->isEnabled()); // no right row: no add right
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);
    EXPECT_EQ(prompts.lastText(), u8("必须选择删除选项"));
    EXPECT_EQ(rowsOf("A2", "C2"), 7);
}

// Esc is the way out of both windows, never a deletion: with 删除全部档案资料
// chosen it closes 数据删除选择窗口 without a question, and in
// 删除年份输入窗口 with a year typed it deletes no lending.
TEST_F(DeleteData, EscClosesTheWindowsAndDeletesNothing)
{
    grantAdd(true);
    seedTwo();
    lend("OUT05", "A1", "2005-06-01", "2005-07-01");
    const QStringList before = testing_support::databaseContent(db().filePath());
    testing_support::PromptRecorder prompts;

    auto all = openWindow(2);
    all->Button_ok->setFocus();
    QTest::keyClick(all->Button_ok, Qt::Key_Escape);
    EXPECT_FALSE(all->isVisible());
    all.reset();

    bool yearClosed = false;
    prompts.onDialog([&](QDialog *d) {
        auto *year = qobject_cast<TYearForm *>(d);
        EXPECT_NE(year, nullptr);
        if (!year)
            return int(QDialog::Rejected);
        d->show();
        year->YearEdit->setFocus();
        year->YearEdit->setText("2005");
        QTest::keyClick(year->YearEdit, Qt::Key_Escape);
        yearClosed = !d->isVisible();
        return d->result();
    });
    auto lendings = openWindow(0);
    QTest::mouseClick(lendings->Button_ok, Qt::LeftButton);
    EXPECT_TRUE(yearClosed);
    EXPECT_TRUE(lendings->isVisible());
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(testing_support::databaseContent(db().filePath()), before);
}

// The notice before a year's lendings are deleted ("如果借出的档案未归还…",
// its one button 确定) goes on only by that button, clicked or by Enter:
// Esc and the box's close button leave it, deleting nothing and saying
// nothing more.
TEST_F(DeleteData, TheYearsNoticeGoesOnOnlyByItsOkButton)
{
    grantAdd(true);
    seedTwo(); // LA1 and LA2: lent and returned in 2005
    lend("R06", "A1", "2006-03-01", "2006-04-01");
    const QString notice = u8("如果借出的档案未归还，该档案借阅纪录就不能删除");
    const QString lendings = "SELECT LEND_ID FROM VEL_ARCHIVE_LEND_TABLE ORDER BY LEND_ID";
    const auto ids = [&] { return testing_support::statementRows(db(), lendings); };
    using User = testing_support::MessageBoxUser;
    const struct
    {
        const char *how;
        User::Answer answer;
        const char *year;
        QStringList left;
    } cases[] = {
        {"Esc", User::key(Qt::Key_Escape), "2005", {"LA1", "LA2", "R06"}},
        {"close button", User::closeWindow(), "2005", {"LA1", "LA2", "R06"}},
        {"Enter", User::key(Qt::Key_Return), "2005", {"R06"}},
        {"click", User::click(QMessageBox::Ok), "2006", {}},
    };
    testing_support::PromptRecorder prompts;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const QStringList before = testing_support::databaseContent(db().filePath());
        prompts.onDialog([&](QDialog *d) {
            auto *year = qobject_cast<TYearForm *>(d);
            EXPECT_NE(year, nullptr);
            if (!year)
                return int(QDialog::Rejected);
            d->show();
            year->YearEdit->setText(QString::fromLatin1(c.year));
            QTest::mouseClick(year->Button_ok, Qt::LeftButton);
            return d->result();
        });
        {
            User user(prompts, [&](const QString &text) { return text == notice; }, c.answer);
            auto w = openWindow(0);
            QTest::mouseClick(w->Button_ok, Qt::LeftButton);
            const bool goesOn = c.left.size() < 3;
            EXPECT_EQ(user.texts(), goesOn ? QStringList({notice, u8("数据成功删除")}) : QStringList{notice});
            ASSERT_EQ(user.picked().size(), 1u);
            EXPECT_EQ(user.picked().front().answer, goesOn ? QMessageBox::Ok : QMessageBox::NoButton);
            EXPECT_TRUE(w->isVisible());
        }
        EXPECT_EQ(ids(), c.left);
        if (c.left.size() == 3) {
            EXPECT_EQ(testing_support::databaseContent(db().filePath()), before);
        }
    }
}

// The keyboard alone: Tab enters the choices at the first option (none is
// chosen yet), the arrows in both directions walk every option, choosing it,
// round from the last to the first; Tab goes choices -> 确定 -> 关闭 and back
// to the chosen option; 确定 acts on the option the arrows chose.
TEST_F(DeleteData, EveryOptionIsChosenWithTheArrowsAndTabGoesChoicesOkClose)
{
    KeyboardFocus::install();
    grantAdd(true);
    seedTwo();
    testing_support::PromptRecorder prompts;
    auto w = openWindow(-1);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const QList<QRadioButton *> options = w->RadioGroup1->findChildren<QRadioButton *>();
    ASSERT_EQ(options.size(), 3);
    auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    };

    w->Button_Close->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), options[0]);
    EXPECT_EQ(w->ItemIndex(), -1);

    const struct
    {
        Qt::Key key;
        int option;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2},
                 {Qt::Key_Up, 1},   {Qt::Key_Left, 0}, {Qt::Key_Left, 2}, {Qt::Key_Up, 1},    {Qt::Key_Right, 2}};
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << "key " << step.key << " to option " << step.option);
        press(step.key);
        EXPECT_EQ(QApplication::focusWidget(), options[step.option]);
        EXPECT_EQ(w->ItemIndex(), step.option);
        EXPECT_NE(KeyboardFocus::markOn(options[step.option]), nullptr);
    }

    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->Button_ok);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->Button_Close);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), options[2]);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->Button_Close);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), options[2]);
    EXPECT_EQ(w->ItemIndex(), 2);

    // Enter moves from the choices to 确定, which asks about all data.
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Button_ok);
    prompts.answer(QMessageBox::No);
    press(Qt::Key_Space);
    EXPECT_EQ(prompts.texts(), QStringList{u8("删除全部档案资料(包括档案电子文档资料、档案借阅资料) ?")});
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
}

TEST_F(DeleteData, WindowDeletesTheLendingsOfTheYearTyped)
{
    grantAdd(true);
    archive("A1", "KEEP-1", "C1");
    lend("OUT05", "A1", "2005-06-01", nullptr);
    testing_support::PromptRecorder prompts;
    QStringList yearWarnings;
    prompts.onDialog([&](QDialog *d) {
        auto *year = qobject_cast<TYearForm *>(d);
        EXPECT_NE(year, nullptr);
        if (!year)
            return int(QDialog::Rejected);
        d->show();
        EXPECT_EQ(d->windowTitle(), u8("删除年份输入窗口"));
        for (const char *typed : {"", "205"}) {
            year->YearEdit->setText(QString::fromLatin1(typed));
            QTest::mouseClick(year->Button_ok, Qt::LeftButton);
            EXPECT_TRUE(d->isVisible()) << typed;
            yearWarnings << prompts.lastText();
        }
        // Enter leaves the edit; "确定" takes the year.
        year->YearEdit->setFocus();
        year->YearEdit->setText("2005");
        QTest::keyClick(year->YearEdit, Qt::Key_Return);
        EXPECT_FALSE(year->YearEdit->hasFocus());
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(year->Button_ok, Qt::LeftButton);
        return d->result();
    });
    auto w = openWindow(0);
    ASSERT_TRUE(w->RadioGroup1->isEnabled());
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);

    EXPECT_EQ(yearWarnings, QStringList({u8("必须输入删除数据的年份"), u8("错误的年份,正确的年份如2000年是:\"2000\"")}));
    EXPECT_EQ(prompts.texts().mid(2), QStringList({u8("如果借出的档案未归还，该档案借阅纪录就不能删除"), u8("数据成功删除")}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE WHERE LEND_ID = 'OUT05'"), 1);
}

// What the list window showed when it opened.
struct ListRun
{
    QString label;
    QString title;
    QString okCaption;
    bool addShown = true;
    bool empty = false;
};

TEST_F(DeleteData, ListCancelledAtOpeningIsEmptyAndCannotBeConfirmed)
{
    grantAdd(true);
    seedTwo();
    testing_support::PromptRecorder prompts;
    ListRun run;
    prompts.onDialog([&](QDialog *d) {
        auto *list = qobject_cast<TDeleteArchivesForm *>(d);
        EXPECT_NE(list, nullptr);
        if (!list)
            return int(QDialog::Rejected);
        d->show(); // the find dialog (next driver: none, so cancelled) runs here
        run.empty = list->Query->IsEmpty();
        run.label = list->Label24->text();
        run.title = list->windowTitle();
        run.okCaption = list->button_Ok->text();
        run.addShown = list->button_add->isVisible();
        // The right button offers the default column layout back.
        prompts.answer(QMessageBox::No);
        QTest::mouseClick(list->DBGrid->viewport(), Qt::RightButton);
        QTest::mouseClick(list->button_Ok, Qt::LeftButton);
        list->button_close->click();
        return d->result();
    });
    auto w = openWindow(1);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);

    EXPECT_TRUE(run.empty);
    EXPECT_EQ(run.label, u8("查找条件："));
    EXPECT_EQ(run.title, u8("档案删除窗口"));
    EXPECT_EQ(run.okCaption, u8("删除"));
    EXPECT_FALSE(run.addShown);
    EXPECT_EQ(prompts.texts(), QStringList({u8("是否恢复默认显示设置 ?"), u8("没有要被删除的档案记录")}));
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
}

TEST_F(DeleteData, ListWithAllDataAsksAboutAllAndDeletesEveryRecord)
{
    grantAdd(true);
    seedTwo();
    testing_support::PromptRecorder prompts;
    int listed = -1;
    QStringList headers;
    int labelHeight = 0;
    deleteFromList(prompts, [&](TDeleteArchivesForm *list) {
        listed = list->Query->RecordCount();
        labelHeight = list->Label24->height();
        for (int c = 0; c < list->DBGrid->model()->columnCount(); ++c)
            if (!list->DBGrid->isColumnHidden(c))
                headers << list->DBGrid->model()->headerData(c, Qt::Horizontal).toString();
    });
    findAllData(prompts);
    prompts.answer(QMessageBox::Yes);
    auto w = openWindow(1);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);

    EXPECT_EQ(listed, 2);
    // The condition line is shown whole, the list is headed by the field
    // captions and unused fields stay hidden.
    EXPECT_GE(labelHeight, QLabel().fontMetrics().height());
    EXPECT_EQ(headers, (QStringList{u8("档案编号"), u8("档案名称"), u8("档案日期"), u8("保密等级"), u8("存放位置"),
                                    u8("档案备注"), u8("修改人员"), u8("修改日期"), u8("建档人员"), u8("建档日期")}));
    ASSERT_GE(prompts.texts().size(), 2);
    EXPECT_TRUE(prompts.texts().at(0).startsWith(u8("是否要删除全部档案资料(包括档案电子文档资料")));
    EXPECT_EQ(prompts.messages().front().defaultButton, QMessageBox::No);
    EXPECT_EQ(prompts.lastText(), u8("数据成功删除"));
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 0);
    EXPECT_EQ(filesOf("A1") + filesOf("A2"), 0);
}

// The list hides its record ids: the arrows still move the record from the
// first key on.
TEST_F(DeleteData, TheArrowsOfTheListMoveTheRecordAsSoonAsItOpens)
{
    grantAdd(true);
    seedTwo();
    archive("A3", "GONE-3", "C3");
    testing_support::PromptRecorder prompts;
    deleteFromList(prompts, [](TDeleteArchivesForm *list) {
        list->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list));
        testing_support::expectArrowsMoveAtOnce(list->DBGrid, *list->Query);
    });
    findAllData(prompts);
    prompts.answer(QMessageBox::No);
    auto w = openWindow(1);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
}

TEST_F(DeleteData, ListWithAConditionAsksAboutTheseAndDeletesOnlyThem)
{
    grantAdd(true);
    seedTwo();
    archive("A3", "O'Neil", "C3"); // a quote in the value stays a value
    testing_support::PromptRecorder prompts;
    QString label;
    int listed = -1;
    deleteFromList(prompts, [&](TDeleteArchivesForm *list) {
        listed = list->Query->RecordCount();
        label = list->Label24->text();
    });
    findEqual(prompts, u8("档案编号"), "O'Neil");
    prompts.answer(QMessageBox::Yes);
    auto w = openWindow(1);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);

    EXPECT_EQ(listed, 1);
    EXPECT_EQ(label, u8("查找条件： 档案编号 等于 O'Neil"));
    ASSERT_GE(prompts.texts().size(), 2);
    EXPECT_TRUE(prompts.texts().at(0).startsWith(u8("是否要删除这些档案资料(包括档案电子文档资料")));
    EXPECT_EQ(prompts.lastText(), u8("数据成功删除"));
    EXPECT_EQ(rowsOf("A3", "C3") + filesOf("A3"), 0);
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
    // The six default field definitions were written on the first show.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE"), 6);
}

TEST_F(DeleteData, ACraftedFieldNameInTheDefinitionsCannotWidenTheDeletion)
{
    // A restored backup may carry any definition row: here one whose name is
    // a condition of its own, captioned like a real field.
    grantAdd(true);
    seedTwo();
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_DISPLAY_WIDTH, FIELD_TYPE,"
                 " FIELD_FIND_TYPE, FIELD_ORDER) VALUES ('ARCHIVE_ID = ARCHIVE_ID OR ARCHIVE_ID', '档案号', 10,"
                 " 'CHAR', 'T', 30)"));
    testing_support::PromptRecorder prompts;
    bool offered = true;
    deleteFromList(prompts);
    findEqual(prompts, u8("档案号"), "GONE-2",
              [&](TVelFindForm *find) { offered = find->ComboBox1->findText(u8("档案号")) >= 0; });
    prompts.answer(QMessageBox::Yes);
    auto w = openWindow(1);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);

    EXPECT_FALSE(offered);
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
}

TEST_F(DeleteData, WindowReportsAFailedDeletionAndKeepsEverything)
{
    grantAdd(true);
    seedTwo();
    db().exec("CREATE TRIGGER NO_LEND_DELETE BEFORE DELETE ON VEL_ARCHIVE_LEND_TABLE BEGIN SELECT RAISE(ABORT, 'locked'); END");
    testing_support::PromptRecorder prompts;
    deleteFromList(prompts);
    findAllData(prompts);
    prompts.answer(QMessageBox::Yes);
    auto w = openWindow(1);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);

    EXPECT_EQ(prompts.lastText(), u8("数据删除过程发生错误"));
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
    EXPECT_EQ(filesOf("A1") + filesOf("A2"), 8);
}

// Another program has written the register and not committed: the deletion
// of the chosen records, and of all of them, is refused with its cause, and
// every row and file stays; the other program's commit then lands.
TEST_F(DeleteData, ADeletionUnderAnotherProgramsWriteSaysWhoHoldsTheRegisterAndKeepsEverything)
{
    grantAdd(true);
    seedTwo();
    for (const int item : {1, 2}) {
        SCOPED_TRACE(item);
        testing_support::OtherProgramWriting other(db().filePath(), testing_support::OtherProgramWriting::Mode::HoldingWrite);
        testing_support::PromptRecorder prompts;
        if (item == 1) {
            deleteFromList(prompts);
            findAllData(prompts);
        }
        prompts.answer(QMessageBox::Yes);
        auto w = openWindow(item);
        QTest::mouseClick(w->Button_ok, Qt::LeftButton);

        EXPECT_EQ(prompts.lastText(),
                  u8("数据删除过程发生错误\r\n档案库正被其它程序使用，请关闭正在使用档案库的其它程序后重做"));
        EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 14);
        EXPECT_EQ(filesOf("A1") + filesOf("A2"), 8);
        EXPECT_EQ(other.finish(), "committed");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM OTHER_PROGRAM_WORK"), 2);
}

// The deletion commits; another program begins reading the register just as
// the packing after it compacts the file: the records are gone for good, and
// the user is told so, then that the packing was not done and why.
TEST_F(DeleteData, APackingRefusedAfterTheDeletionIsToldBesideTheDeletionDone)
{
    grantAdd(true);
    seedTwo();
    TDatabase connection; // the packing's, as the data module's would be
    std::unique_ptr<testing_support::OtherProgramReading> reader;
    // The packing runs on a connection of its own, off the window thread: as
    // its VACUUM begins, it waits for the window thread, which goes on
    // serving its events, to start the reader.
    std::mutex m;
    std::condition_variable started;
    bool wanted = false, answered = false;
    testing_support::NewConnectionStatements trace([&](const QString &sql) {
        if (!sql.startsWith("VACUUM"))
            return;
        std::unique_lock<std::mutex> lock(m);
        wanted = true;
        started.wait(lock, [&] { return answered; });
    });
    QTimer startReader;
    startReader.setInterval(0);
    QObject::connect(&startReader, &QTimer::timeout, [&] {
        const std::lock_guard<std::mutex> lock(m);
        if (!wanted || answered)
            return;
        try {
            reader = std::make_unique<testing_support::OtherProgramReading>(db().filePath());
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
        answered = true;
        started.notify_all();
    });
    startReader.start();
    const struct
    {
        const char *what;
        int item;
        const char *gone; // a count the deletion took to 0
    } cases[] = {
        {"the returned lendings of a year", 0, "SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE"},
        {"all archive data", 2, "SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::PromptRecorder prompts;
        if (c.item == 0)
            prompts.onDialog([](QDialog *d) {
                auto *year = qobject_cast<TYearForm *>(d);
                EXPECT_NE(year, nullptr);
                if (!year)
                    return int(QDialog::Rejected);
                d->show();
                year->YearEdit->setText("2005");
                QTest::mouseClick(year->Button_ok, Qt::LeftButton);
                return d->result();
            });
        else
            prompts.answer(QMessageBox::Yes);
        auto w = openWindow(c.item);
        w->VelPackTable->DataBase = &connection;
        QTest::mouseClick(w->Button_ok, Qt::LeftButton);

        ASSERT_TRUE(reader);
        EXPECT_EQ(prompts.lastText(), u8("数据成功删除\r\n但是数据库整理过程发生错误：档案库正被其它程序使用"));
        reader->release();
        reader.reset();
        {
            const std::lock_guard<std::mutex> lock(m);
            wanted = answered = false;
        }
        // Committed: another connection to the file finds them gone.
        testing_support::OtherReader other(db().filePath());
        EXPECT_EQ(other.value(c.gone), "0");
    }
    EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
}

// Another program holds a write on the register as the clerk starts a
// deletion. The deletion waits for it on a connection of its own while the
// window thread serves its events: a timer fires meanwhile, finds no
// transaction open on the windows' connection, lets the other program
// commit, and saves a row as another window would. The lendings of the year
// are then deleted; all archive data, whose deletion a trigger refuses at the
// archive records (after the detail records went), is kept whole. The window's save is in the file either way: it
// never ran inside the deletion's transaction.
TEST_F(DeleteData, ADeletionServesEventsWhileItWaitsAndNoSaveLandsInsideIt)
{
    grantAdd(true);
    seedTwo();
    db().exec("CREATE TABLE WINDOW_SAVES (A TEXT)");
    const struct
    {
        const char *what;
        int item;
        const char *told;
        int rowsLeft; // of the two records and what hangs on them
    } cases[] = {
        {"the returned lendings of a year", 0, "数据成功删除", 12},
        {"all archive data, refused at the archive records", 2, "数据删除过程发生错误", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("DELETE FROM WINDOW_SAVES");
        if (c.item == 2)
            db().exec("CREATE TRIGGER NO_RECORD_DELETE BEFORE DELETE ON VEL_ARCHIVE_MASTER_TABLE"
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        testing_support::OtherProgramWriting other(db().filePath(), testing_support::OtherProgramWriting::Mode::HoldingWrite);
        testing_support::PromptRecorder prompts;
        if (c.item == 0)
            prompts.onDialog([](QDialog *d) {
                auto *year = qobject_cast<TYearForm *>(d);
                EXPECT_NE(year, nullptr);
                if (!year)
                    return int(QDialog::Rejected);
                d->show();
                year->YearEdit->setText("2005");
                QTest::mouseClick(year->Button_ok, Qt::LeftButton);
                return d->result();
            });
        else
            prompts.answer(QMessageBox::Yes);
        // Once the deletion has begun its first DELETE (and waits for the
        // other program's lock), the timer acts.
        std::atomic<bool> deleting{false};
        testing_support::NewConnectionStatements trace([&](const QString &sql) {
            if (sql.startsWith("DELETE"))
                deleting = true;
        });
        QStringList fired;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!deleting || !fired.isEmpty())
                return;
            fired << QStringLiteral("depth %1").arg(db().transactionDepth());
            fired << other.finish();
            db().exec("INSERT INTO WINDOW_SAVES VALUES ('saved')");
        });
        auto w = openWindow(c.item);
        timer.start();
        QTest::mouseClick(w->Button_ok, Qt::LeftButton);
        timer.stop();

        EXPECT_EQ(fired, QStringList({"depth 0", "committed"}));
        EXPECT_EQ(prompts.lastText(), u8(c.told));
        EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), c.rowsLeft);
        EXPECT_EQ(db().transactionDepth(), 0);
        testing_support::OtherReader reader(db().filePath());
        EXPECT_EQ(reader.value("SELECT COUNT(*) FROM WINDOW_SAVES"), "1");
        db().exec("DROP TRIGGER IF EXISTS NO_RECORD_DELETE");
    }
}

TEST_F(DeleteData, WindowDeletesAllDataOnlyAfterYes)
{
    grantAdd(true);
    seedTwo();
    testing_support::PromptRecorder prompts;
    auto w = openWindow(2);
    prompts.answer(QMessageBox::No);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);
    EXPECT_EQ(rowsOf("A1", "C1"), 7);

    // The question defaults to 否: Enter pressed without reading keeps the data.
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages().front().defaultButton, QMessageBox::No);
    prompts.answer(QMessageBox::Yes);
    QTest::mouseClick(w->Button_ok, Qt::LeftButton);
    EXPECT_EQ(prompts.texts().at(0), u8("删除全部档案资料(包括档案电子文档资料、档案借阅资料) ?"));
    EXPECT_EQ(prompts.lastText(), u8("数据成功删除"));
    EXPECT_EQ(rowsOf("A1", "C1") + rowsOf("A2", "C2"), 0);
    EXPECT_FALSE(QDir(folder()).exists());
}

} // namespace
