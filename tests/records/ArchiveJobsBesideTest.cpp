// The archive window's batch jobs and its move of one record as the clerk
// meets them beside another program: a job started after another program
// deleted the current record acts on the listed records that remain and
// leaves the grid following the list; the type chooser of 移动F9 opens on
// the record's own type each time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/RunModal.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "records/ArchiveForm.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/FindAnswers.h"

namespace {

using testing_support::PromptRecorder;
using testing_support::u8;

// As the questions show: their text and a question mark.
const char *const BackupQuestion = "请在批处理前做个数据备份，以便批处理过程中发生错误时用数据备份恢复数据，是否已经备份过数据 ?";
const char *const DeleteQuestion = "档案删除时，档案的电子文件和借阅记录也同时被删除，是否开始删除 ?";

class ArchiveJobsBesideTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        ProgramFolder = dbFolder();
        db().exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, "
                                 "PRINT_RIGHT, CURRENCY_RIGHT) VALUES ('u01', 1, 2, '是', '是', '是', '是')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('002', 2, '会计', 'G001'), "
                     "('001001', 1, '合同', '001'), ('001002', 2, '公文', '001')"));
        seed();
    }
    void TearDown() override
    {
        delete form;
        SignedInTest::TearDown();
    }

    // Under 文书 the list runs by number: A2 (W-001, 公文) first, then A1
    // (W-003, 合同); A3 is 会计's. Each owns a lending.
    void seed()
    {
        for (const char *table : {"VEL_ARCHIVE_MASTER_TABLE", "VEL_ARCHIVE_LEND_TABLE"})
            db().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                     "VALUES ('A1', '001001', 'W-003', '采购合同'), ('A2', '001002', 'W-001', '公文'), "
                     "('A3', '002', 'K-002', '会计凭证')"));
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L1', 'A1'), ('L2', 'A2'), "
                  "('L3', 'A3')");
    }
    // The window on the records of 文书, active, its first record current.
    TArchiveForm *openOnWenshu()
    {
        delete form;
        prompts.onDialog(answerFindWithAllData);
        form = TVelBaseForm::Create<TArchiveForm>();
        form->show();
        QApplication::processEvents();
        EXPECT_NE(SelectArchiveTypeNode(*form->VelTreeView, "001"), nullptr);
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        return form;
    }
    // Tab pressed until `control` has the keyboard.
    static void tabTo(QWidget *control)
    {
        for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != control; ++tabs)
            pressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
    }
    // The window active again once a dialog closed, as the window manager
    // makes it; the keyboard must be back on `control`.
    void backOn(QWidget *control)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        ASSERT_EQ(QApplication::focusWidget(), control);
    }
    QString current() const { return form->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(); }
    QStringList rows(const QString &sql)
    {
        QStringList out;
        for (auto st = db().prepare(sql); st->step();)
            out << st->value(0).toString();
        return out;
    }

    TArchiveForm *form = nullptr;
    PromptRecorder prompts;
};

// 批处理F8 after another program deleted the record the clerk is on: the
// listed records that remain are moved or deleted (with what they own), no
// engine text is shown, and the grid follows the list again.
TEST_F(ArchiveJobsBesideTest, ABatchJobAfterTheCurrentRecordWentActsOnTheListedRecordsThatRemain)
{
    const struct
    {
        int item; // of the batch menu
        QStringList questions;
        QStringList records, lendings; // what the register holds afterwards
    } cases[] = {
        // The other program left A2's lending L2 where it was.
        {1, {u8(BackupQuestion)}, {"A1|002", "A3|002"}, {"L1", "L2", "L3"}},
        {2, {u8(BackupQuestion), u8(DeleteQuestion)}, {"A3|002"}, {"L2", "L3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item == 1 ? "批量移动" : "批量删除");
        seed();
        TArchiveForm *f = openOnWenshu();
        ASSERT_EQ(current(), "A2");
        testing_support::otherProgramCommits(db().filePath(),
                                             "DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'");
        prompts.clear();
        prompts.answer(QMessageBox::Yes); // the backup question
        prompts.onDialog([&](QDialog *d) {
            auto *menu = qobject_cast<TSelectItemQueryForm *>(d);
            EXPECT_NE(menu, nullptr);
            if (!menu)
                return int(QDialog::Rejected);
            menu->RadioGroup->setItemIndex(c.item - 1);
            menu->Button_ok->click();
            return menu->result();
        });
        if (c.item == 1) {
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
            prompts.answer(QMessageBox::Yes); // the delete question
        }
        pressKey(Qt::Key_F8);

        EXPECT_EQ(prompts.texts(), c.questions);
        EXPECT_EQ(rows("SELECT ARCHIVE_RECORD_ID || '|' || ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY 1"),
                  c.records);
        EXPECT_EQ(rows("SELECT LEND_ID FROM VEL_ARCHIVE_LEND_TABLE ORDER BY 1"), c.lendings);
        // Nothing of 文书 is left to list, and the grid shows what the list holds.
        EXPECT_FALSE(f->Query->ControlsDisabled());
        EXPECT_EQ(f->Query->RecordCount(), 0);
        EXPECT_EQ(f->DBGrid1->model()->rowCount(), 0);
        EXPECT_FALSE(f->BatchRunning());
    }
}

// 移动F9 opens the type chooser on the record's own type: after Esc, which
// leaves the node the arrows reached highlighted, the next F9 and Enter
// leave the record where it is; on the next record the chooser opens on
// that record's type.
TEST_F(ArchiveJobsBesideTest, TheMoveOpensTheTypeChooserOnTheRecordsOwnTypeEachTime)
{
    TArchiveForm *f = openOnWenshu();
    tabTo(f->DBGrid1);
    ASSERT_EQ(current(), "A2");
    const QStringList before = testing_support::databaseContent(db().filePath());
    QStringList openedOn;
    // The chooser as the clerk meets it: the node it opens on noted, then `keys`.
    const auto chooser = [&](std::initializer_list<Qt::Key> keys) {
        prompts.onDialog([&, keys = QList<Qt::Key>(keys)](QDialog *d) {
            auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
            EXPECT_NE(picker, nullptr);
            if (!picker)
                return int(QDialog::Rejected);
            return runModal(d, [&, d, picker, keys] {
                d->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(d));
                openedOn << picker->VelTreeView->GetNodeId(picker->VelTreeView->currentItem());
                for (Qt::Key key : keys)
                    pressKey(key);
            });
        });
    };

    chooser({Qt::Key_Down, Qt::Key_Escape});
    pressKey(Qt::Key_F9);
    EXPECT_EQ(testing_support::databaseContent(db().filePath()), before);
    backOn(f->DBGrid1);

    chooser({Qt::Key_Return});
    pressKey(Qt::Key_F9);
    EXPECT_EQ(db().scalar("SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'").toString(),
              "001002");
    backOn(f->DBGrid1);

    pressKey(Qt::Key_Down);
    ASSERT_EQ(current(), "A1");
    chooser({Qt::Key_Escape});
    pressKey(Qt::Key_F9);
    EXPECT_EQ(openedOn, (QStringList{"001002", "001002", "001001"}));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

} // namespace
