// The archive window on a register whose rowids pass 50,000 while another
// program deletes a listed record and registers a new one, which SQLite
// stores under the deleted record's rowid: the new record never shows in the
// list nor is counted, and 删除, 批量删除 and 批量移动 act only on records
// the clerk saw. The new record's id is another one, or one whose 32-bit hash
// is the deleted record's (a list once named its records by that hash).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "records/ArchiveForm.h"
#include "support/KeyCollisions.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/FindAnswers.h"

namespace {

using testing_support::u8;

class ArchiveKeysBesideAnotherProgramTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        ProgramFolder = dbFolder();
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, "
                     "CURRENCY_RIGHT) VALUES ('u01', 1, 2, '是', '是', '是', '是')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('002', 2, '会计', 'G001')"));
        registerRecords();
    }
    // Listed by number: A3 (K-002), A2, A4, A1; A4 holds the largest rowid.
    // A4 and A9 stand for the ids of `replacement`.
    void registerRecords()
    {
        db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        db().exec("DELETE FROM VEL_ARCHIVE_LEND_TABLE");
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (rowid, ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                     "ARCHIVE_NAME) VALUES (60001, 'A1', '001', 'W-003', '采购合同'), (60002, 'A2', '001', 'W-001', '公文'), "
                     "(60003, 'A3', '002', 'K-002', '会计凭证'), (60004, :A4, '001', 'W-002', '租赁合同')"),
                  {{"A4", a4()}});
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L1', 'A1'), ('L4', :A4)",
                  {{"A4", a4()}});
    }
    // The ids of the record another program deletes and of the one it
    // registers in its place: another id, or one of the same 32-bit hash.
    struct Replacement
    {
        QString deleted, registered;
    };
    static std::vector<Replacement> replacements()
    {
        const auto colliding = testing_support::collidingKeys("A", 1).front();
        return {{"A4", "A9"}, {colliding.first, colliding.second}};
    }
    Replacement replacement = {"A4", "A9"};
    QString a4() const { return replacement.deleted; }
    QString a9() const { return replacement.registered; }
    QStringList listedAtOpen() const { return {"A3", "A2", a4(), "A1"}; }
    void TearDown() override
    {
        delete form;
        SignedInTest::TearDown();
    }

    // The window on every record (the find's "全部数据", the sort chooser
    // closed: by number), its list with the keyboard, reached by Tab.
    TArchiveForm *open()
    {
        prompts.onDialog(answerFindWithAllData);
        form = TVelBaseForm::Create<TArchiveForm>();
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != form->DBGrid1; ++tabs)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
        return form;
    }
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    QString current() { return form->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(); }
    // The record ids the list yields, in its order.
    QStringList listed()
    {
        QStringList ids;
        for (form->Query->First(); !form->Query->Eof(); form->Query->Next())
            ids << current();
        form->Query->First();
        return ids;
    }
    // Another program deletes A4 with its lending and registers A9 under
    // the same number, with a lending: SQLite gives A9 the rowid of A4.
    void anotherProgramReplacesA4()
    {
        testing_support::otherProgramCommits(
            db().filePath(),
            u8("DELETE FROM VEL_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = '%1';"
               "DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '%1';"
               "INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
               "VALUES ('%2', '001', 'W-002', '他人登记的合同');"
               "INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L9', '%2')")
                .arg(a4(), a9()));
        ASSERT_EQ(db().scalar("SELECT rowid FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :ID", {{"ID", a9()}})
                      .toLongLong(),
                  60004);
    }
    // The record count the footer shows under the number column.
    QString countShown() { return form->DBGrid1->FooterText(form->DBGrid1->ColumnOfField("ARCHIVE_ID")); }
    QStringList column(const QString &sql)
    {
        QStringList out;
        auto st = db().prepare(sql);
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    QStringList records() { return column("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY 1"); }
    QStringList lendings() { return column("SELECT LEND_ID FROM VEL_ARCHIVE_LEND_TABLE ORDER BY 1"); }

    TArchiveForm *form = nullptr;
    testing_support::PromptRecorder prompts;
};

// The clerk stands on A4 when another program replaces it by A9; then 删除F7
// and 是, at once or after moving away and back. A9 and its lending stay;
// the record deleted is the one the list shows as current when F7 is pressed.
TEST_F(ArchiveKeysBesideAnotherProgramTest, ADeleteActsOnlyOnTheRecordTheClerkSaw)
{
    for (const Replacement &r : replacements())
    for (const bool movedBack : {false, true}) {
        replacement = r;
        SCOPED_TRACE((a4() + " replaced by " + a9() + (movedBack ? ", moved away and back" : ", deleted at once")).toStdString());
        delete form;
        form = nullptr;
        registerRecords();
        const QStringList before = records();
        open();
        ASSERT_EQ(listed(), listedAtOpen());
        EXPECT_EQ(countShown(), "4");
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        ASSERT_EQ(current(), a4());
        anotherProgramReplacesA4();
        // The clerk looks at the window: it is painted after a pass of
        // the event loop, which notices the other program's commit.
        QApplication::processEvents();
        form->DBGrid1->viewport()->repaint();
        if (movedBack) {
            press(Qt::Key_Up);
            press(Qt::Key_Down);
        }
        const QString shown = current();
        EXPECT_NE(shown, a9());
        prompts.clear();
        prompts.answer(QMessageBox::Yes);
        press(Qt::Key_F7);
        EXPECT_TRUE(records().contains(a9())) << prompts.texts().join('\n').toStdString();
        EXPECT_TRUE(lendings().contains("L9"));
        QStringList left = before;
        left.removeAll(a4());
        left.removeAll(shown);
        left << a9();
        left.sort();
        EXPECT_EQ(records(), left) << prompts.texts().join('\n').toStdString();
        const QStringList after = listed();
        EXPECT_FALSE(after.contains(a9()));
        EXPECT_EQ(countShown(), QString::number(after.size()));
    }
}

// The list opened before another program replaced A4 by A9 lists A3, A2
// and A1 only, and the batch jobs act on those three.
TEST_F(ArchiveKeysBesideAnotherProgramTest, BatchJobsActOnlyOnTheListedRecords)
{
    for (const Replacement &r : replacements())
    for (const int job : {1, 2}) { // 批量移动, 批量删除
        replacement = r;
        SCOPED_TRACE((a4() + " replaced by " + a9() + (job == 1 ? ", batch move" : ", batch delete")).toStdString());
        delete form;
        form = nullptr;
        registerRecords();
        open();
        ASSERT_EQ(listed(), listedAtOpen());
        anotherProgramReplacesA4();
        EXPECT_EQ(listed(), (QStringList{"A3", "A2", "A1"}));
        EXPECT_EQ(form->Query->RecordCount(), 3);
        EXPECT_EQ(countShown(), "3");

        prompts.clear();
        prompts.answer(QMessageBox::Yes); // the backup question
        prompts.onDialog([job](QDialog *d) {
            auto *menu = qobject_cast<TSelectItemQueryForm *>(d);
            EXPECT_NE(menu, nullptr);
            if (!menu)
                return int(QDialog::Rejected);
            menu->RadioGroup->setItemIndex(job - 1);
            menu->Button_ok->click();
            return menu->result();
        });
        if (job == 1) {
            prompts.onDialog([](QDialog *d) {
                auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
                EXPECT_NE(picker, nullptr);
                if (!picker)
                    return int(QDialog::Rejected);
                SelectArchiveTypeNode(*picker->VelTreeView, "002");
                picker->Button_ok->click();
                return picker->result();
            });
        } else {
            prompts.answer(QMessageBox::Yes); // "是否开始删除"
        }
        press(Qt::Key_F8);
        if (job == 1) {
            QStringList moved{"A1:002", "A2:002", "A3:002", a9() + ":001"};
            moved.sort();
            EXPECT_EQ(column("SELECT ARCHIVE_RECORD_ID || ':' || ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY 1"),
                      moved)
                << prompts.texts().join('\n').toStdString();
        } else {
            EXPECT_EQ(records(), QStringList{a9()}) << prompts.texts().join('\n').toStdString();
            EXPECT_EQ(lendings(), QStringList{"L9"});
        }
        EXPECT_FALSE(form->BatchRunning());
    }
}

} // namespace
