// What the clerk's commands act on while another program works on the
// register: the detail list's 批量删除 deletes the details it listed and
// none another program added after it opened; a list the other program's
// lock kept from opening is told once and opens again once the lock is
// gone; a command on a record another program deleted is told in Chinese
// with its cause.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <functional>
#include <optional>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/RunModal.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"
#include "records/ArchiveForm.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "records/SelectArchivesDetailForm.h"
#include "records/SelectArchivesLendForm.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/FindAnswers.h"
#include "support/ClerkActions.h"

namespace {

using testing_support::OtherProgramWriting;
using testing_support::PromptRecorder;
using testing_support::u8;

const char *const CannotRead = "档案库正被其它程序使用，不能读取。请关闭正在使用档案库的其它程序后重做";

class ListedRecordsBesideAnotherProgramTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        CurrentUserIsAdmin = true;
        ProgramFolder = dbFolder();
        ArchiveIdCaption = u8("档案编号");
        ArchiveNameCaption = u8("档案名称");
        DetailTitle = u8("档案明细");
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, "
                     "CURRENCY_RIGHT) VALUES ('u01', 1, 2, '是', '是', '是', '是')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('002', 2, '会计', 'G001')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                     "VALUES ('A1', '001', 'W-001', '采购合同'), ('A2', '001', 'W-002', '公文'), "
                     "('A3', '002', 'K-001', '会计凭证')"));
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L1', 'A1'), ('L2', 'A2')");
    }
    void TearDown() override
    {
        delete detailList.data();
        delete lendingList.data();
        delete master;
        delete form;
        SignedInTest::TearDown();
    }

    // The archive window on every record (the find's 全部数据), its list
    // with the keyboard.
    TArchiveForm *openArchiveWindow()
    {
        answerFindWithAllData();
        form = TVelBaseForm::Create<TArchiveForm>();
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        tabTo(form->DBGrid1);
        return form;
    }
    // The find dialog answered with 全部数据.
    void answerFindWithAllData()
    {
        prompts.onDialog(::answerFindWithAllData);
    }
    QString current() const { return form->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(); }
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (auto st = db().prepare(sql); st->step();)
            out << st->value(0).toString();
        return out;
    }
    static QString detailId(int i) { return QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')); }
    // The list window `List` over the archive records A1, A2, A3 (in that
    // order) on A1, shown with the keyboard, with every right.
    // `beforeShow` runs once the window is made, before it shows.
    template <class List>
    List *openList(const std::function<void()> &beforeShow = {})
    {
        master = new SqlQuery;
        master->SQL().setText("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID");
        master->Open();
        TProgramRights rights;
        rights.Add = rights.Edit = rights.Delete = rights.Browse = rights.Print = rights.Currency = true;
        List *list = TVelAppPopForm::Create<List>();
        list->MasterDataSet = master;
        list->Rights = rights;
        if (beforeShow)
            beforeShow();
        list->show();
        list->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(list));
        return list;
    }
    void openDetailList() { detailList = openList<TSelectArchivesDetailForm>(); }
    // 下条 pressed (the keyboard on it) while another program holds the
    // register: told once, the label shows the next archive record
    // (`shownId`), the press waits once and the tries meanwhile not at all;
    // once the other program lets go the list shows by itself the records
    // of `recordId`, `rows` of them, with the keyboard still on 下条.
    void nextWhileHeld(QWidget *next, TVelQuery *list, const QLabel *label, const char *shownId,
                       const char *recordId, int rows)
    {
        tabTo(next);
        {
            OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
            prompts.clear();
            const quint64 waitsBefore = db().lockWaitsBegun();
            pressKey(Qt::Key_Space);
            EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)});
            EXPECT_TRUE(label->text().contains(shownId)) << label->text().toStdString();
            EXPECT_LE(db().lockWaitsBegun(), waitsBefore + 1) << "the press waited more than once";
            const quint64 waitsAfterPress = db().lockWaitsBegun();
            QTest::qWait(2500);
            EXPECT_TRUE(other.stillHolding());
            EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)}) << "told once";
            EXPECT_EQ(db().lockWaitsBegun(), waitsAfterPress) << "a try waited for the other program's lock";
            EXPECT_EQ(other.finish(), "committed");
        }
        waitUntilOpen(*list);
        ASSERT_TRUE(list->Active());
        EXPECT_EQ(list->RecordCount(), rows);
        EXPECT_EQ(list->FieldByName("ARCHIVE_RECORD_ID").AsString(), recordId);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    // 下条 pressed again, refused by another program's lock that then lets go.
    void nextRefusedOnce()
    {
        OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
        pressKey(Qt::Key_Space);
        EXPECT_EQ(prompts.texts(), (QStringList{u8(CannotRead), u8(CannotRead)}));
        EXPECT_EQ(other.finish(), "committed");
    }

    TArchiveForm *form = nullptr;
    SqlQuery *master = nullptr;
    QPointer<TSelectArchivesDetailForm> detailList;
    QPointer<TSelectArchivesLendForm> lendingList;
    PromptRecorder prompts;
};

// 批量删除 with 10, 51 and 120 details listed, after another program added
// three details (one with a document) to the same archive record: the
// listed details go with their documents and files, the added ones stay
// with theirs, the message says how many went and that the added ones
// stayed, and the list shows what the archive record holds now.
TEST_F(ListedRecordsBesideAnotherProgramTest, BatchDeleteOfTheDetailsDeletesOnlyTheDetailsListed)
{
    for (const int listed : {10, 51, 120}) {
        SCOPED_TRACE(listed);
        delete detailList.data();
        delete master;
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
        db().exec("DELETE FROM VEL_DARCHIVE_MASTER_FILE_TABLE");
        for (int i = 1; i <= listed; ++i)
            db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_RECORD_ID, "
                      "DETAIL_ARCHIVE_NAME) VALUES ('A1', :N, :R, 'x')",
                      {{"N", QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))}, {"R", detailId(i)}});
        db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_RECORD_ID) "
                  "VALUES ('A2', '0001', 'KEEP')");
        db().exec("INSERT INTO VEL_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, FILE_TITLE_NAME) "
                  "VALUES ('F1', 'C0001', 'a.doc')");
        QDir(dbFolder()).mkpath("DataFile");
        for (const char *name : {"F1", "F9"}) {
            QFile f(filePath(QStringLiteral("DataFile/") + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }

        openDetailList();
        ASSERT_EQ(detailList->Query->RecordCount(), listed);

        // Added after the list opened, numbered after the listed ones and
        // before them.
        testing_support::otherProgramCommits(
            db().filePath(),
            "INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_RECORD_ID) VALUES "
            "('A1', '0000', 'N1'), ('A1', '0500', 'N2'), ('A1', '9999', 'N3');"
            "INSERT INTO VEL_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, FILE_TITLE_NAME) VALUES "
            "('F9', 'N2', 'b.doc')");

        prompts.clear();
        prompts.answer(QMessageBox::Yes);
        tabTo(detailList->Button_AllDelete);
        pressKey(Qt::Key_Space);

        EXPECT_EQ(column("SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE ORDER BY 1"),
                  (QStringList{"KEEP", "N1", "N2", "N3"}));
        EXPECT_EQ(column("SELECT FILE_RECORD_ID FROM VEL_DARCHIVE_MASTER_FILE_TABLE"), QStringList{"F9"});
        EXPECT_FALSE(QFile::exists(filePath("DataFile/F1")));
        EXPECT_TRUE(QFile::exists(filePath("DataFile/F9")));
        ASSERT_EQ(prompts.texts().size(), 2) << prompts.texts().join('\n').toStdString();
        EXPECT_EQ(prompts.texts().last(),
                  u8("数据删除完成：已删除列表中的%1条档案明细。\r\n另有3条档案明细是列表打开后其它程序增加的，没有删除，现已列出")
                      .arg(listed));
        EXPECT_EQ(detailList->Query->RecordCount(), 3);
        EXPECT_EQ(detailList->DBGrid->model()->rowCount(), 3);
        EXPECT_EQ(QApplication::focusWidget(), detailList->Button_AllDelete);
    }
}

// A click on another type node while another program holds the register:
// the clerk is told once, in Chinese, why the list is not shown; once the
// other program lets go the list of the node clicked shows without anything
// the clerk does, and 档案借阅记录 opens the lendings of its record.
TEST_F(ListedRecordsBesideAnotherProgramTest, AListKeptFromOpeningByALockOpensOnceTheLockIsGone)
{
    openArchiveWindow();
    ASSERT_EQ(form->Query->RecordCount(), 3);
    TVelTreeView *tree = form->VelTreeView;
    ASSERT_EQ(tree->currentItem(), tree->RootNode);
    QTreeWidgetItem *wenshu = firstTypeNode(*tree);
    ASSERT_NE(wenshu, nullptr);
    {
        OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
        prompts.clear();
        clickNode(*tree, wenshu);
        EXPECT_EQ(form->TypeId, "001");
        EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)});
        // Retried meanwhile without a message while the other program holds on.
        QTest::qWait(2500);
        EXPECT_TRUE(other.stillHolding());
        EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)}) << "told once";
        EXPECT_EQ(other.finish(), "committed");
    }
    waitUntilOpen(*form->Query);
    ASSERT_TRUE(form->Query->Active());
    EXPECT_EQ(form->Query->RecordCount(), 2);
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(current(), "A1");

    bool lendingsShown = false;
    prompts.onDialog([&](QDialog *d) {
        auto *lendings = qobject_cast<TSelectArchivesLendForm *>(d);
        EXPECT_NE(lendings, nullptr);
        lendingsShown = lendings && lendings->MasterDataSet == form->Query && current() == "A1";
        return int(QDialog::Rejected);
    });
    form->SpeedButton2->click();
    EXPECT_TRUE(lendingsShown);
    EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)}) << prompts.texts().join('\n').toStdString();
}

// 查找 with 全部数据 while another program holds the register; the clerk
// presses 档案借阅记录 once it let go, before the list came back by itself:
// the list opens for the press and the lendings show.
TEST_F(ListedRecordsBesideAnotherProgramTest, ACommandAfterARefusedFindOpensTheListFirst)
{
    openArchiveWindow();
    {
        OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
        prompts.clear();
        answerFindWithAllData();
        pressKey(Qt::Key_F10);
        EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)});
        EXPECT_EQ(other.finish(), "committed");
    }
    bool lendingsShown = false;
    prompts.onDialog([&](QDialog *d) {
        lendingsShown = qobject_cast<TSelectArchivesLendForm *>(d) != nullptr;
        return int(QDialog::Rejected);
    });
    form->SpeedButton2->click();
    EXPECT_TRUE(lendingsShown) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)});
    EXPECT_EQ(form->Query->RecordCount(), 3);
}

// The detail list's 下条 while another program holds the register: told
// once, the next record's details show without a key once the other
// program lets go. A second 下条 is refused the same way; 批量删除 pressed
// once the lock is gone (before the list came back by itself) opens the
// list first and deletes the details the clerk then sees, and no other.
TEST_F(ListedRecordsBesideAnotherProgramTest, TheDetailListsNextRecordKeptFromOpeningByALockOpensOnceTheLockIsGone)
{
    db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_RECORD_ID) VALUES "
              "('A1', '01', 'X1'), ('A1', '02', 'X2'), ('A2', '01', 'Y1'), ('A2', '02', 'Y2'), ('A2', '03', 'Y3'), "
              "('A3', '01', 'Z1')");
    openDetailList();
    ASSERT_EQ(detailList->Query->RecordCount(), 2);
    nextWhileHeld(detailList->button1_next, detailList->Query, detailList->Label240, "W-002", "A2", 3);
    EXPECT_EQ(detailList->DBGrid->model()->rowCount(), 3);

    nextRefusedOnce();
    prompts.answer(QMessageBox::Yes);
    tabTo(detailList->Button_AllDelete);
    pressKey(Qt::Key_Space);
    EXPECT_EQ(column("SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE ORDER BY 1"),
              (QStringList{"X1", "X2", "Y1", "Y2", "Y3"}));
    ASSERT_EQ(prompts.texts().size(), 4) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(prompts.texts().last(), u8("数据删除完成：已删除列表中的1条档案明细。"));
    EXPECT_TRUE(detailList->Query->Active() && detailList->Query->IsEmpty());
    EXPECT_EQ(QApplication::focusWidget(), detailList->Button_AllDelete);
}

// The detail list shown while another program holds the register, for a
// clerk who is no administrator: told once, the administrator's button
// hidden from the start, and once the other program lets go the details
// show by themselves under the office's column names.
TEST_F(ListedRecordsBesideAnotherProgramTest, TheDetailListKeptFromItsFirstReadsByALockShowsOnceTheLockIsGone)
{
    CurrentUserIsAdmin = false;
    db().exec(u8("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                 "FIELD_FIND_TYPE, FIELD_ORDER) VALUES ('DETAIL_ARCHIVE_ID', '资料编号', 'String', 'T', 1), "
                 "('DETAIL_ARCHIVE_NAME', '资料题名', 'String', 'T', 2)"));
    db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_RECORD_ID) VALUES "
              "('A1', '01', 'X1'), ('A1', '02', 'X2'), ('A2', '01', 'Y1')");
    {
        std::optional<OtherProgramWriting> other;
        quint64 waitsBefore = 0;
        detailList = openList<TSelectArchivesDetailForm>([&] {
            other.emplace(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
            prompts.clear();
            waitsBefore = db().lockWaitsBegun();
        });
        EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)});
        EXPECT_LE(db().lockWaitsBegun(), waitsBefore + 1) << "the show waited more than once";
        EXPECT_TRUE(detailList->button_Ok->isHidden());
        EXPECT_FALSE(detailList->Query->Active());
        QTest::qWait(2500);
        EXPECT_TRUE(other->stillHolding());
        EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)}) << "told once";
        EXPECT_EQ(other->finish(), "committed");
    }
    waitUntilOpen(*detailList->Query);
    ASSERT_TRUE(detailList->Query->Active());
    EXPECT_EQ(detailList->Query->RecordCount(), 2);
    QStringList shown;
    for (int c = 0; c < detailList->DBGrid->model()->columnCount(); ++c)
        if (!detailList->DBGrid->isColumnHidden(c))
            shown << detailList->DBGrid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(shown.mid(0, 2), QStringList({u8("资料编号"), u8("资料题名")}));
    EXPECT_TRUE(detailList->button_Ok->isHidden());
}

// Another program takes the register while the clerk is in the detail
// list's import window: closing it, the clerk is told once that the list
// cannot be read again yet, and the list shows by itself once the other
// program lets go, its buttons working and the keyboard back on 导入Excel.
TEST_F(ListedRecordsBesideAnotherProgramTest, TheDetailListReadAgainAfterAnImportOpensOnceTheLockIsGone)
{
    db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, DETAIL_RECORD_ID) VALUES "
              "('A1', '01', 'X1'), ('A1', '02', 'X2')");
    openDetailList();
    std::optional<OtherProgramWriting> other;
    prompts.onDialog([&](QDialog *d) {
        EXPECT_NE(qobject_cast<TSelectArchivesDetailExcelIntoForm *>(d), nullptr);
        other.emplace(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
        return int(QDialog::Rejected);
    });
    prompts.clear();
    tabTo(detailList->button_find);
    pressKey(Qt::Key_Space);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(prompts.texts(),
              QStringList{u8("档案库正被其它程序使用，列表暂时不能重新读取，其它程序放开档案库后自动重新列出")});
    EXPECT_EQ(other->finish(), "committed");
    waitUntilOpen(*detailList->Query);
    ASSERT_TRUE(detailList->Query->Active());
    EXPECT_EQ(detailList->Query->RecordCount(), 2);
    EXPECT_EQ(detailList->DBGrid->model()->rowCount(), 2);
    EXPECT_TRUE(detailList->button_edit->isEnabled());
    EXPECT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), detailList->button_find);
}

// The same in the lending list of an archive record: 下条 refused and the
// next record's lendings shown once the lock is gone.
TEST_F(ListedRecordsBesideAnotherProgramTest, TheLendingListsNextRecordKeptFromOpeningByALockOpensOnceTheLockIsGone)
{
    db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L3', 'A3'), ('L4', 'A2')");
    auto *lendings = openList<TSelectArchivesLendForm>();
    lendingList = lendings;
    ASSERT_EQ(lendings->Query->RecordCount(), 1);
    nextWhileHeld(lendings->button1_next, lendings->Query, lendings->Label240, "W-002", "A2", 2);
}

// 移动F9 and 删除F7 on a record another program deletes while the clerk
// answers the command's dialog (the type chooser, the question): no engine
// English reaches the clerk, nothing is written, and the move tells in
// Chinese that the record was deleted elsewhere.
TEST_F(ListedRecordsBesideAnotherProgramTest, ACommandOnARecordAnotherProgramDeletedTellsTheCause)
{
    const struct
    {
        Qt::Key key;
        const char *told; // the last message
    } cases[] = {
        {Qt::Key_F9, "该记录已被其它用户删除或在其它窗口被删除"},
        {Qt::Key_F7, "请确认是否删除 ?"}, // the record the clerk meant to delete is gone
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key == Qt::Key_F9 ? "移动F9" : "删除F7");
        delete form;
        db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A9'");
        db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID) "
                  "VALUES ('A9', '001', 'A-000')");
        openArchiveWindow();
        ASSERT_EQ(current(), "A9");
        QStringList before;
        const auto anotherProgramDeletes = [&] {
            testing_support::otherProgramCommits(db().filePath(),
                                                 "DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A9'");
            before = testing_support::databaseContent(db().filePath());
            QTest::qWait(20); // the clerk's answer comes in a later pass
        };
        prompts.clear();
        if (c.key == Qt::Key_F9) {
            prompts.onDialog([&](QDialog *d) {
                auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
                EXPECT_NE(picker, nullptr);
                if (!picker)
                    return int(QDialog::Rejected);
                anotherProgramDeletes();
                SelectArchiveTypeNode(*picker->VelTreeView, "002");
                picker->Button_ok->click();
                return picker->result();
            });
        } else {
            prompts.onMessage([&](const UserPrompts::Message &m) {
                if (m.text.startsWith(u8("请确认是否删除")))
                    anotherProgramDeletes();
            });
            prompts.answer(QMessageBox::Yes);
        }
        pressKey(c.key);
        prompts.onMessage(nullptr);
        const QStringList texts = prompts.texts();
        EXPECT_EQ(texts.isEmpty() ? QString() : texts.last(), u8(c.told)) << texts.join('\n').toStdString();
        for (const QString &t : texts)
            EXPECT_FALSE(t.contains("Record") || t.contains("Error")) << t.toStdString();
        EXPECT_EQ(testing_support::databaseContent(db().filePath()), before);
    }
}

} // namespace
