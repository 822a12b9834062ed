// The lending query window as its user drives it: the first condition (the
// reminder's preset, all records, a cancelled find), the order question, a
// later find, the archive-type tree, the overdue colours and the strip
// buttons' refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/FindStatusForm.h"
#include "platform/SqlQuery.h"
#include "framework/KeyTyping.h"
#include "framework/SelectItemForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "queries/QueryArchiveLendForm.h"
#include "queries/ShowArchivesForm.h"
#include "records/LendColours.h"
#include "records/SelectArchivesDetailForm.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::click;
using testing_support::u8;

const QDate Today = QDate::currentDate();

const QString Base = "SELECT A.*,B.ARCHIVE_ID,B.ARCHIVE_NAME,B.ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_LEND_TABLE "
                     "A,VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ";
const char *const Orders[] = {
    "",
    "  ORDER BY A.LEND_ID,A.LEND_DATE,B.ARCHIVE_ID",
    "  ORDER BY A.LEND_DATE,A.LEND_ID,B.ARCHIVE_ID",
    "  ORDER BY B.ARCHIVE_ID,A.LEND_ID,A.LEND_DATE",
    "  ORDER BY B.ARCHIVE_NAME,A.LEND_ID,A.LEND_DATE",
};

// The first find window: not shown, answered with 全部数据 (or the
// conditions a test enters), or cancelled.
enum class Find { None, All, Cancel };

class QueryArchiveLendFormTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = Today.toString("yyyy-MM-dd");
        DetailTitle = u8("卷内文件");
        MainClientWidth = 1200;
        MainClientHeight = 800;
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        // 档案借阅记录查询管理 is program 4 of group 1.
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, BROWSE_RIGHT, PRINT_RIGHT) "
                     "VALUES ('u01', 1, 4, '是', '是')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('002', 2, '会计', 'G001'), ('001001', 1, '合同', '001')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                     "VALUES ('M1', '001001', 'WS-1', '合同一'), ('M2', '002', 'KJ-1', '凭证一')"));
        const struct
        {
            const char *id;
            const char *record;
            int limit;    // days from today; 99: none
            int returned; // days from today; 99: not returned
        } lendings[] = {
            {"L1", "M1", -1, 99}, // overdue
            {"L2", "M1", 0, 99},  // due today
            {"L3'", "M2", -3, -1}, // returned
            {"L4", "M2", 99, 99}, // no due date
            {"L5", "MX", -2, 99}, // overdue, but its archive is gone
        };
        for (const auto &l : lendings)
            db().exec(u8("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
                         "RETURN_LIMIT_DATE, RETURN_DATE) VALUES (:I, :R, '李四', :D, :L, :B)"),
                      {{"I", l.id},
                       {"R", l.record},
                       {"D", Today.addDays(-10)},
                       {"L", l.limit == 99 ? QVariant() : QVariant(Today.addDays(l.limit))},
                       {"B", l.returned == 99 ? QVariant() : QVariant(Today.addDays(l.returned))}});
    }
    void TearDown() override
    {
        delete form;
        SignedInTest::TearDown();
    }

    // The user's answers to the find window and then to the order question.
    void answer(Find find, int order, const std::function<void(TVelFindForm *)> &conditions = {})
    {
        if (find != Find::None)
            prompts.onDialog([this, find, conditions](QDialog *d) {
                auto *f = qobject_cast<TVelFindForm *>(d);
                EXPECT_NE(f, nullptr);
                if (!f)
                    return int(QDialog::Rejected);
                EXPECT_EQ(f->parentWidget(), form);
                EXPECT_EQ(f->windowTitle(), u8("档案借阅查找窗口"));
                if (find == Find::Cancel)
                    return int(QDialog::Rejected);
                if (conditions) {
                    f->show();
                    conditions(f);
                    f->SureButtonClick();
                    f->hide();
                    return f->result();
                }
                f->AllDataButtonClick();
                return int(QDialog::Accepted);
            });
        prompts.onDialog([order](QDialog *d) {
            auto *choice = qobject_cast<SelectItemDialog *>(d);
            EXPECT_NE(choice, nullptr);
            if (!choice || order == 0)
                return int(QDialog::Rejected);
            EXPECT_EQ(choice->windowTitle(), u8("排序选择窗口"));
            choice->Choice = order;
            return int(QDialog::Accepted);
        });
    }
    TQueryArchiveLendForm *open(const QString &preset = QString())
    {
        form = TVelBaseForm::Create<TQueryArchiveLendForm>();
        form->PresetCondition = preset;
        form->show();
        QApplication::processEvents();
        return form;
    }
    QStringList rows() const
    {
        QStringList out;
        TVelQuery *q = form->Query;
        if (!q->Active())
            return out;
        for (int r = 0; r < q->RecordCount(); ++r)
            out << q->textAt(r, q->FindField("LEND_ID"));
        return out;
    }
    static void choose(QComboBox *box, const QString &text)
    {
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
    }

    TQueryArchiveLendForm *form = nullptr;
    PromptRecorder prompts;
};

TEST_F(QueryArchiveLendFormTest, TheFirstConditionAndOrderMakeTheStatement)
{
    const QString overdue = OverdueLendCondition(Today);
    const struct
    {
        const char *name;
        bool preset;
        Find find;
        int order;
        QString where; // after the base
        QString caption;
        QStringList rows;
    } cases[] = {
        // The reminder: no find window, only lendings out past their due date
        // whose archive exists; the order is still asked.
        {"preset", true, Find::None, 2, " AND " + overdue, u8("查找条件：归还期限 小于 ") + ChineseDate(Today), {"L1"}},
        // 全部数据 and a closed order question: every joined lending, no ORDER BY.
        {"all", false, Find::All, 0, "", "", {"L1", "L2", "L3'", "L4"}},
        // A cancelled first find shows nothing.
        {"cancel", false, Find::Cancel, 3, " AND A.LEND_ID = 'LEND_ID'", u8("查找条件：不显示资料"), {}},
    };
    for (const auto &c : cases) {
        answer(c.find, c.order);
        open(c.preset ? overdue : QString());
        EXPECT_EQ(form->Query->SQL().text(), Base + c.where + QLatin1String(Orders[c.order]))
            << c.name;
        EXPECT_EQ(form->Vel3DLabel1->Caption(), c.caption) << c.name;
        QStringList got = rows();
        if (c.order == 0)
            got.sort();
        EXPECT_EQ(got, c.rows) << c.name;
        EXPECT_TRUE(prompts.texts().isEmpty()) << c.name << prompts.lastText().toStdString();
        EXPECT_TRUE(form->SpeedButton1->isEnabled() && form->SpeedButton2->isEnabled()) << c.name;
        EXPECT_EQ(form->SpeedButton2->text(), u8("卷内文件"));
        delete form;
        form = nullptr;
    }
}

// Each order the window offers gives its rows in that order. The lendings'
// own orders read them through an index (no temporary B-tree for the order;
// equal leading values may still be sorted among themselves); an order led
// by the archive record sorts the lendings found, where walking every archive
// record by its number would look each one up.
TEST_F(QueryArchiveLendFormTest, EveryOrderGivesItsRowsAndTheLendingsOwnOrdersAnIndex)
{
    const QStringList expected[] = {
        {},
        {"L1", "L2", "L3'", "L4"},
        {"L1", "L2", "L3'", "L4"},
        {"L3'", "L4", "L1", "L2"}, // KJ-1 before WS-1
        {"L1", "L2", "L3'", "L4"}, // 合同一 before 凭证一 in GBK order
    };
    // Read as lists of the usual size, then as large ones (the join read
    // without its order, then the lendings in the order).
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    for (const std::size_t large : {std::size_t(100000), std::size_t(1)}) {
        SqlQuery::setLargeListRows(large);
        for (int order = 1; order <= 4; ++order) {
            SCOPED_TRACE(Orders[order]);
            SCOPED_TRACE(large);
            answer(Find::All, order);
            open();
            EXPECT_EQ(rows(), expected[order]);
            QStringList plan;
            auto st = db().prepare("EXPLAIN QUERY PLAN " + form->Query->SQL().text());
            while (st->step())
                plan << st->value(3).toString();
            EXPECT_EQ(plan.join('\n').contains("USE TEMP B-TREE FOR ORDER BY"), order >= 3) << plan.join('\n').toStdString();
            delete form;
            form = nullptr;
        }
    }
}

TEST_F(QueryArchiveLendFormTest, AFindReplacesTheRowsAndTheTreeNarrowsThem)
{
    answer(Find::All, 1);
    TQueryArchiveLendForm *f = open();
    ASSERT_EQ(rows(), (QStringList{"L1", "L2", "L3'", "L4"}));

    // A number with a quote in it is found as typed.
    answer(Find::All, 3, [](TVelFindForm *find) {
        choose(find->ComboBox1, u8("借阅编号"));
        choose(find->ComboBox2, u8("等于"));
        typeText(find->TextEdit, "L3'");
        QTest::mouseClick(find->DownButton, Qt::LeftButton);
    });
    click(f->button_find);
    EXPECT_EQ(rows(), QStringList{"L3'"});
    EXPECT_TRUE(f->Query->SQL().text().endsWith(QLatin1String(Orders[3])));
    EXPECT_TRUE(f->Query->SQL().text().contains("'L3'''"));
    EXPECT_TRUE(f->Vel3DLabel1->Caption().startsWith(u8("查找条件：")));

    // A cancelled find changes nothing and asks no order.
    const QString sql = f->Query->SQL().text();
    prompts.onDialog([](QDialog *) { return int(QDialog::Rejected); });
    click(f->button_find);
    EXPECT_EQ(f->Query->SQL().text(), sql);
    EXPECT_EQ(rows(), QStringList{"L3'"});

    // 全部数据 again, then the tree: 文书 and its subtree, then 会计.
    answer(Find::All, 1);
    click(f->button_find);
    EXPECT_EQ(f->Vel3DLabel1->Caption(), u8("查找条件：全部数据"));
    TVelTreeView *tree = f->VelTreeView;
    tree->expandItem(tree->RootNode);
    ASSERT_EQ(tree->RootNode->childCount(), 2);
    tree->setCurrentItem(tree->RootNode->child(0));
    EXPECT_EQ(rows(), (QStringList{"L1", "L2"}));
    EXPECT_TRUE(f->Query->SQL().text().contains("SUBSTRING(B.ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '001'"));
    tree->setCurrentItem(tree->RootNode->child(1));
    EXPECT_EQ(rows(), (QStringList{"L3'", "L4"}));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(QueryArchiveLendFormTest, TheLendingStateIsFoundThroughItsChooser)
{
    answer(Find::All, 1);
    TQueryArchiveLendForm *f = open();
    const struct
    {
        const char *state;
        QStringList rows;
    } cases[] = {{"已归还", {"L3'"}}, {"未归还", {"L1", "L2", "L4"}}};
    for (const auto &c : cases) {
        prompts.onDialog([this, &c](QDialog *d) {
            auto *find = qobject_cast<TVelFindForm *>(d);
            EXPECT_NE(find, nullptr);
            if (!find)
                return int(QDialog::Rejected);
            find->show();
            // The window keeps the last find's condition: the user removes it.
            if (find->ListBox1->count() > 0) {
                find->ListBox1->setCurrentRow(0);
                QTest::mouseClick(find->ClearButton, Qt::LeftButton);
            }
            choose(find->ComboBox1, u8("状态"));
            // The value button asks the window for the state chooser; then
            // comes the order question.
            prompts.onDialog([&c](QDialog *chosen) {
                auto *chooser = qobject_cast<TFindStatusForm *>(chosen);
                EXPECT_NE(chooser, nullptr);
                if (!chooser)
                    return int(QDialog::Rejected);
                chooser->VelComboBox1->setCurrentIndex(chooser->VelComboBox1->findText(u8(c.state)));
                return int(QDialog::Accepted);
            });
            answer(Find::None, 1);
            find->ValueButtonClick();
            QTest::mouseClick(find->DownButton, Qt::LeftButton);
            find->SureButtonClick();
            find->hide();
            return find->result();
        });
        click(f->button_find);
        EXPECT_EQ(rows(), c.rows) << c.state;
        EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    }
}

TEST_F(QueryArchiveLendFormTest, OverdueRowsAreRedFromTheirDueDateOn)
{
    answer(Find::All, 1);
    TQueryArchiveLendForm *f = open();
    ASSERT_EQ(rows(), (QStringList{"L1", "L2", "L3'", "L4"}));
    TVelNDBGrid *grid = f->DBGrid1;
    auto background = [&](int row) {
        TGridCellCanvas canvas;
        canvas.Row = row;
        canvas.Data = f->Query;
        canvas.Brush = QBrush(grid->Color());
        grid->OnApplyCellAttr(grid, nullptr, canvas, {});
        return canvas.Brush.color();
    };
    EXPECT_EQ(background(0), ColorFromBgr(LendOverdueBackground)); // due yesterday
    EXPECT_EQ(background(1), ColorFromBgr(LendOverdueBackground)); // due today: the last day counts
    EXPECT_EQ(background(2), grid->Color());          // returned
    EXPECT_EQ(background(3), ColorFromBgr(LendNoLimitBackground)); // no due date
}

// The list is read-only, also for a user with every right: the keys of the
// buttons the window hides (增加 to 取消) do nothing, and the list's data set
// refuses changes of its own.
TEST_F(QueryArchiveLendFormTest, TheKeysOfTheHiddenButtonsDoNothing)
{
    db().exec(u8("UPDATE SYS_RIGHT_TABLE SET ADD_RIGHT = '是', CURRENCY_RIGHT = '是', VERIFY_RIGHT = '是'"));
    CurrentUserIsAdmin = true;
    answer(Find::All, 1);
    TQueryArchiveLendForm *f = open();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->DBGrid1->setFocus();
    const QStringList listed = rows();
    ASSERT_EQ(listed.size(), 4);
    for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9}) {
        SCOPED_TRACE(key - Qt::Key_F1 + 1);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(f->Query->State(), DataSetState::Browse);
        EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
        EXPECT_TRUE(f->button_find->isEnabled());
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(rows(), listed);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE").toInt(), 5);
    EXPECT_TRUE(f->Query->ReadOnly());
    EXPECT_FALSE(f->Query->CanModify());
}

TEST_F(QueryArchiveLendFormTest, StripButtonsRefuseOnAnEmptyList)
{
    answer(Find::Cancel, 0);
    TQueryArchiveLendForm *f = open();
    ASSERT_TRUE(rows().isEmpty());
    click(f->SpeedButton1);
    click(f->SpeedButton2);
    EXPECT_EQ(prompts.texts(), (QStringList{u8("没有档案借阅记录,不能显示档案资料"), u8("没有档案资料,不能有档案明细记录")}));
    EXPECT_TRUE(f->SpeedButton1->isEnabled());
}

TEST_F(QueryArchiveLendFormTest, TheDetailButtonShowsTheDetailsOfTheLentArchiveReadOnly)
{
    answer(Find::All, 1);
    TQueryArchiveLendForm *f = open();
    ASSERT_TRUE(f->Query->Locate("LEND_ID", "L4"));
    TSelectArchivesDetailForm *seen = nullptr;
    prompts.onDialog([&](QDialog *d) {
        seen = qobject_cast<TSelectArchivesDetailForm *>(d);
        EXPECT_NE(seen, nullptr);
        if (!seen)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), f);
        EXPECT_FALSE(f->SpeedButton2->isEnabled());
        EXPECT_EQ(seen->MasterDataSet, f->Query);
        EXPECT_FALSE(seen->Rights.Add);
        EXPECT_FALSE(seen->Rights.Print);
        EXPECT_FALSE(seen->button_Ok->isVisibleTo(seen));
        EXPECT_EQ(seen->MasterDataSet->FieldByName("ARCHIVE_RECORD_ID").AsString(), "M2");
        d->show();
        QApplication::processEvents();
        EXPECT_FALSE(seen->button_add->isEnabled());
        d->hide();
        return int(QDialog::Rejected);
    });
    click(f->SpeedButton2);
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(f->SpeedButton2->isEnabled());
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(QueryArchiveLendFormTest, TheArchiveButtonShowsTheLentRecordInTheViewer)
{
    answer(Find::All, 1);
    TQueryArchiveLendForm *f = open();
    ASSERT_TRUE(f->Query->Locate("LEND_ID", "L4"));
    TShowArchivesForm *seen = nullptr;
    prompts.onDialog([&](QDialog *d) {
        seen = qobject_cast<TShowArchivesForm *>(d);
        EXPECT_NE(seen, nullptr);
        if (!seen)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), f);
        EXPECT_FALSE(f->SpeedButton1->isEnabled());
        EXPECT_EQ(seen->ArchiveRecordId, "M2");
        EXPECT_EQ(seen->Rights.Currency, f->Rights.Currency);
        return int(QDialog::Rejected);
    });
    click(f->SpeedButton1);
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(f->SpeedButton1->isEnabled());
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

} // namespace
