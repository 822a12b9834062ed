// The archive window while another program holds the register's file for
// seconds (a large write it has not committed, spilled into the file under
// its exclusive lock): scrolling the list and moving among the rows it has
// read leave the window answering long before the other program lets go, and
// the clerk is told once that the register cannot be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <utility>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/DataSetTableModel.h"
#include "platform/Field.h"
#include "records/ArchiveForm.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/FindAnswers.h"

namespace {

using testing_support::OtherProgramWriting;
using testing_support::PromptRecorder;
using testing_support::u8;

constexpr int Records = 400;
constexpr int HoldSeconds = 20;

class ArchiveGridBesideHeldFileTest : public testing_support::SignedInTest
{
public:
    void SetUp() override
    {
        SignedInTest::SetUp();
        ProgramFolder = dbFolder();
        db().exec("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = 'u01'");
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, "
                     "CURRENCY_RIGHT) VALUES ('u01', 1, 2, '是', '是', '是', '是')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) "
                     "VALUES ('001', 1, '文书', 'G001')"));
        db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                 "INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                                 "ARCHIVE_NAME) SELECT printf('R%04d', i), '001', printf('W-%04d', i), "
                                 "printf('N%04d', i) FROM n")
                      .arg(Records));
        prompts.onDialog(answerFindWithAllData);
        form = TVelBaseForm::Create<TArchiveForm>();
        form->show();
        QApplication::processEvents();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        ASSERT_EQ(form->Query->RecordCount(), Records);
        grid = form->DBGrid1;
        model = qobject_cast<DataSetTableModel *>(grid->model());
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    }
    void TearDown() override
    {
        delete form;
        SignedInTest::TearDown();
    }

public:
    // The archive number a row of the grid shows.
    QString numberShown(int row)
    {
        return model->data(model->index(row, grid->ColumnOfField("ARCHIVE_ID"))).toString();
    }
    QString markOf(int row) { return model->headerData(row, Qt::Vertical).toString(); }

    TArchiveForm *form = nullptr;
    TVelNDBGrid *grid = nullptr;
    DataSetTableModel *model = nullptr;
    PromptRecorder prompts;
};

const char *const CannotRead = "档案库正被其它程序使用，不能读取。请关闭正在使用档案库的其它程序后重做";

// The clerk turns the mouse wheel down past the rows read so far: the rows
// scrolled to cannot be read. The window paints them at once, empty and
// marked unread, without waiting for the lock (the paint reads only what the
// list holds; its reader tries the rows after it, and again later, without
// waiting), says so once, and goes on serving its events long before the
// other program lets go; once it has, the rows show their records without
// anything the clerk does.
TEST_F(ArchiveGridBesideHeldFileTest, AScrollPastTheRowsReadShowsThemUnreadAndTellsTheClerkOnce)
{
    ASSERT_EQ(grid->rowAt(0), 0);
    OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingSpilledWrite, HoldSeconds);
    QWidget *viewport = grid->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    for (int notch = 0; notch < 60 && grid->rowAt(0) < 150; ++notch) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    const int top = grid->rowAt(0);
    ASSERT_GE(top, 150) << "the wheel did not scroll the list";
    const quint64 waitsBefore = db().lockWaitsBegun();
    QElapsedTimer painted;
    painted.start();
    QApplication::processEvents(); // the rows scrolled to are painted
    const qint64 paintMs = painted.elapsed();
    // The tries again every second meanwhile: none of them holds the window.
    QTest::qWait(3 * DataSet::RetryMs);
    EXPECT_TRUE(other.stillHolding()) << "the window answered again only after the other program let go ("
                                      << paintMs << " ms for the paint)";
    EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)});
    EXPECT_EQ(db().lockWaitsBegun(), waitsBefore) << "a wait in the paint or in the tries again";
    EXPECT_EQ(numberShown(top), QString());
    EXPECT_EQ(markOf(top), u8("？"));
    EXPECT_EQ(markOf(1), QString()) << "a row read before is no unread row";
    EXPECT_EQ(form->Query->RecNo(), 1) << "a scroll moves no record";

    EXPECT_EQ(other.finish(), "committed");
    QElapsedTimer shown;
    shown.start();
    while (markOf(top) == u8("？") && shown.elapsed() < 30000)
        QTest::qWait(50);
    EXPECT_EQ(markOf(top), QString());
    EXPECT_EQ(numberShown(top), QStringLiteral("W-%1").arg(top + 1, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)}) << "told once";
    EXPECT_EQ(db().scalar("SELECT count(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), Records);
}

// Down among the rows the list has read: each move is made at once, without
// waiting for the other program's lock and without a message, while another
// program holds the file.
TEST_F(ArchiveGridBesideHeldFileTest, MovesAmongTheRowsReadWaitForNoLock)
{
    for (int tab = 0; tab < 30 && QApplication::focusWidget() != grid; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    ASSERT_EQ(form->Query->RecNo(), 1);
    ASSERT_EQ(numberShown(8), QStringLiteral("W-0009")); // the rows moved to are read
    OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingSpilledWrite, HoldSeconds);
    const quint64 waitsBefore = db().lockWaitsBegun();
    for (int move = 1; move <= 8; ++move) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QApplication::processEvents();
        EXPECT_EQ(db().lockWaitsBegun(), waitsBefore) << "move " << move << " waited for the other program's lock";
    }
    EXPECT_TRUE(other.stillHolding());
    EXPECT_EQ(form->Query->RecNo(), 9);
    EXPECT_EQ(form->Query->FieldByName("ARCHIVE_ID").AsString(), "W-0009");
    EXPECT_EQ(grid->currentIndex().row(), 8);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(other.finish(), "committed");
}

// PageDown and Ctrl+End past the rows read while another program holds the
// file: each key may wait once for the lock and is told once that the
// register cannot be read; the paint of the rows it scrolled to and the
// tries again after it neither wait nor tell again. Once the other program
// lets go, the same key moves.
TEST_F(ArchiveGridBesideHeldFileTest, AMovePastTheRowsReadWaitsOnceAndTellsOnce)
{
    for (int tab = 0; tab < 30 && QApplication::focusWidget() != grid; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    for (int row = 1; row < 96; ++row)
        QTest::keyClick(grid, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(form->Query->RecNo(), 96);
    ASSERT_LT(grid->rowAt(grid->viewport()->height() - 1), 100) << "rows past the first page are painted already";
    OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive, HoldSeconds);

    const quint64 waitsBefore = db().lockWaitsBegun();
    QTest::keyClick(grid, Qt::Key_PageDown);
    QTest::qWait(3 * DataSet::RetryMs); // the paint, and the tries again after it
    EXPECT_TRUE(other.stillHolding());
    EXPECT_EQ(prompts.texts(), QStringList{u8(CannotRead)}) << "PageDown told once";
    EXPECT_LE(db().lockWaitsBegun(), waitsBefore + 1) << "PageDown waited more than once";
    EXPECT_EQ(form->Query->RecNo(), 96) << "the refused move moved";
    EXPECT_EQ(grid->currentIndex().row(), 95);

    const quint64 waitsAtEnd = db().lockWaitsBegun();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(2 * DataSet::RetryMs);
    EXPECT_TRUE(other.stillHolding());
    EXPECT_EQ(prompts.texts(), (QStringList{u8(CannotRead), u8(CannotRead)})) << "Ctrl+End told once";
    EXPECT_LE(db().lockWaitsBegun(), waitsAtEnd + 1) << "Ctrl+End waited more than once";
    EXPECT_EQ(form->Query->RecNo(), 96);

    EXPECT_EQ(other.finish(), "committed");
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(form->Query->RecNo(), Records);
    EXPECT_EQ(form->Query->FieldByName("ARCHIVE_ID").AsString(), QStringLiteral("W-%1").arg(Records, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(prompts.texts().size(), 2);
}

// Another program changes the register's table under the list so that its
// rows cannot be read any more: the rows scrolled to show empty, marked
// unread, and the clerk is told why, in words, once, not at every paint.
void expectUnreadableRowsTold(ArchiveGridBesideHeldFileTest &t, const QString &change)
{
    testing_support::otherProgramCommits(Database::instance().filePath(), change);
    QWidget *viewport = t.grid->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    for (int notch = 0; notch < 60 && t.grid->rowAt(0) < 150; ++notch) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    const int top = t.grid->rowAt(0);
    ASSERT_GE(top, 150) << "the wheel did not scroll the list";
    QTest::qWait(DataSet::RetryMs);
    viewport->repaint(); // painted again: not told again
    QTest::qWait(DataSet::RetryMs);
    ASSERT_EQ(t.prompts.texts().size(), 1) << t.prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(t.prompts.texts().front().contains(u8("列表所用的表或列已被其它程序改变或删除")))
        << t.prompts.texts().front().toStdString();
    EXPECT_EQ(t.numberShown(top), QString());
    EXPECT_EQ(t.markOf(top), u8("？"));
}

TEST_F(ArchiveGridBesideHeldFileTest, RowsOfATableAnotherProgramRenamedAreToldUnreadable)
{
    expectUnreadableRowsTold(*this, "ALTER TABLE VEL_ARCHIVE_MASTER_TABLE RENAME TO OTHER_ARCHIVE_MASTER");
    delete std::exchange(form, nullptr); // closed before the table comes back
    testing_support::otherProgramCommits(db().filePath(),
                                         "ALTER TABLE OTHER_ARCHIVE_MASTER RENAME TO VEL_ARCHIVE_MASTER_TABLE");
}

TEST_F(ArchiveGridBesideHeldFileTest, RowsMissingAColumnAnotherProgramDroppedAreToldUnreadable)
{
    expectUnreadableRowsTold(*this, "DROP INDEX IX_SORT_TEXT_NOTE; ALTER TABLE VEL_ARCHIVE_MASTER_TABLE DROP COLUMN TEXT_NOTE");
}

} // namespace
