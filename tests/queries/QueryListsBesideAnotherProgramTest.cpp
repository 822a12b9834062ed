// The two query windows while another program holds the register: a type
// node clicked or a find answered is told once why the list is not shown,
// the list is tried again without waiting and shows by itself once the
// other program lets go, and 档案资料 pressed before it came back opens the
// list first and shows the record of its first row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <functional>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/RunModal.h"
#include "framework/SelectItemForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "queries/QueriesFixture.h"
#include "queries/QueryArchiveDetailForm.h"
#include "queries/QueryArchiveLendForm.h"
#include "queries/ShowArchivesForm.h"
#include "support/FindAnswers.h"
#include "support/OtherProgram.h"
#include "support/ClerkActions.h"

namespace {

using testing_support::OtherProgramWriting;
using testing_support::PromptRecorder;

const char *const CannotRead = "档案库正被其它程序使用，不能读取。请关闭正在使用档案库的其它程序后重做";

template <class Window>
class QueryListsBesideAnotherProgramTest : public QueriesFixture<Window>
{
protected:
    using QueriesFixture<Window>::db;
    using QueriesFixture<Window>::form;

    void SetUp() override
    {
        QueriesFixture<Window>::SetUp();
        DetailTitle = u8("档案明细");
        DetailQueryTitle = DetailTitle + u8("查询管理");
        MainClientWidth = 1200;
        MainClientHeight = 800;
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        // The detail query is program 3 of group 1, the lending query 4.
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, BROWSE_RIGHT, PRINT_RIGHT, "
                     "CURRENCY_RIGHT) VALUES ('u01', 1, 3, '是', '是', '是'), ('u01', 1, 4, '是', '是', '是')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                     "VALUES ('A1', '001', 'WS-1', '通知'), ('A2', '002', 'KJ-1', '凭证')"));
        db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID) "
                  "VALUES ('A1', 'C1', 'D-1'), ('A2', 'C2', 'D-2')");
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L1', 'A1'), ('L2', 'A2')");
    }

    // The detail query first asks which fields to find by (the detail
    // fields), the lending query asks for the order after the find (closed:
    // no order); both finds are answered with 全部数据.
    void answerFind()
    {
        if constexpr (std::is_same_v<Window, TQueryArchiveDetailForm>) {
            prompts.onDialog([](QDialog *d) {
                auto *chooser = qobject_cast<SelectItemDialog *>(d);
                EXPECT_NE(chooser, nullptr);
                if (!chooser)
                    return int(QDialog::Rejected);
                chooser->RadioGroup->setItemIndex(0);
                chooser->Button_ok->click();
                return chooser->result();
            });
            prompts.onDialog(::answerFindWithAllData);
        } else {
            prompts.onDialog(::answerFindWithAllData);
            prompts.onDialog([](QDialog *) { return int(QDialog::Rejected); });
        }
    }
    void open()
    {
        answerFind();
        form = TVelBaseForm::Create<Window>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    void refusedOpensComeBackOnceTheLockIsGone();

    PromptRecorder prompts;
};

template <class Window>
void QueryListsBesideAnotherProgramTest<Window>::refusedOpensComeBackOnceTheLockIsGone()
{
    open();
    ASSERT_TRUE(form->Query->Active());
    ASSERT_EQ(form->Query->RecordCount(), 2);
    TVelTreeView *tree = form->VelTreeView;
    QTreeWidgetItem *wenshu = firstTypeNode(*tree);
    ASSERT_NE(wenshu, nullptr);

    // A type node clicked.
    {
        OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
        prompts.clear();
        const quint64 waitsBefore = db().lockWaitsBegun();
        clickNode(*tree, wenshu);
        EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)});
        EXPECT_LE(db().lockWaitsBegun(), waitsBefore + 1) << "the click waited more than once";
        const quint64 waitsAfterClick = db().lockWaitsBegun();
        QTest::qWait(2500);
        EXPECT_TRUE(other.stillHolding());
        EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)}) << "told once";
        EXPECT_EQ(db().lockWaitsBegun(), waitsAfterClick) << "a try waited for the other program's lock";
        EXPECT_EQ(other.finish(), "committed");
    }
    waitUntilOpen(*form->Query);
    ASSERT_TRUE(form->Query->Active());
    EXPECT_EQ(form->Query->RecordCount(), 1);
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(form->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A1");
    EXPECT_EQ(QApplication::focusWidget(), tree);

    // 查找F10 with 全部数据; 档案资料 pressed once the other program let go.
    {
        OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, 60);
        answerFind();
        pressKey(Qt::Key_F10);
        EXPECT_EQ(prompts.texts(), (QStringList{u8(CannotRead), u8(CannotRead)}));
        EXPECT_EQ(other.finish(), "committed");
    }
    QString shown;
    prompts.onDialog([&](QDialog *d) {
        auto *viewer = qobject_cast<TShowArchivesForm *>(d);
        EXPECT_NE(viewer, nullptr);
        if (viewer)
            shown = viewer->ArchiveRecordId;
        return int(QDialog::Rejected);
    });
    tabTo(form->SpeedButton1);
    pressKey(Qt::Key_Space);
    EXPECT_EQ(shown, "A1");
    EXPECT_EQ(prompts.texts().size(), 2) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), form->SpeedButton1);
}

using DetailQueryBesideAnotherProgramTest = QueryListsBesideAnotherProgramTest<TQueryArchiveDetailForm>;
using LendQueryBesideAnotherProgramTest = QueryListsBesideAnotherProgramTest<TQueryArchiveLendForm>;

TEST_F(DetailQueryBesideAnotherProgramTest, ARefusedListComesBackOnceTheLockIsGone)
{
    refusedOpensComeBackOnceTheLockIsGone();
}

TEST_F(LendQueryBesideAnotherProgramTest, ARefusedListComesBackOnceTheLockIsGone)
{
    refusedOpensComeBackOnceTheLockIsGone();
}

} // namespace
