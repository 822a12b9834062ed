// The memo and picture grid: its one-time column set-up, rows drawn from
// their own records, money cells with a fixed number of boxes, and the popup
// window of memo and picture cells.
#include "GridFixture.h"

#include <QBuffer>
#include <QTest>

#include "core/VelQuery.h"
#include "framework/FormMemo.h"
#include "framework/VelChild.h"
#include "framework/VelDBGrid.h"
#include "platform/SilentAbort.h"

namespace {

// Green and Red are the exact shades the money test searches for pixel by pixel, so a box edge or
// separator in any other shade would not be found.
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

// Paints a solid 8x6 image and encodes it as BMP bytes in memory, ready to bind as a query
// parameter; the picture test later expects the popup to report this 8x6 size.
QByteArray bitmap(const QColor &color)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

class MemoGridTest : public GridFixture
{
protected:
    // Row A1 gets the blue bitmap in PHOTO and A2 gets NULL, giving the picture test a filled cell
    // and an empty one. The entries are pushed in the same order as the default SELECT, so entry i
    // describes grid column i: ID, NOTE, NOTE2, PHOTO, AMOUNT, ARCHIVE_NAME.
    void SetUp() override
    {
        GridFixture::SetUp();
        db().exec("INSERT INTO LEDGER (ARCHIVE_ID, ARCHIVE_NAME, AMOUNT, NOTE, NOTE2, PHOTO) VALUES "
                  "('A1', '合同', 1234.56, '第一卷', '附注一', :P), ('A2', '图纸', -1234.56, '第二卷', '附注二', NULL)",
                  {{"P", bitmap(QColor(0, 0, 255))}});
        fields = makeSharedArray<TFieldsData>();
        fields->push_back(entry("ARCHIVE_ID", "档案编号", 90));
        fields->push_back(entry("NOTE", "备注", 120));
        fields->push_back(entry("NOTE2", "附注", 120));
        fields->push_back(entry("PHOTO", "照片", 60));
        TFieldsData amount = entry("AMOUNT", "金额", 200);
        amount.MoneyStyle = true;
        // Four boxes against values with six digits, so the money test can tell whether the box
        // count follows MoneyDigits or the digit count.
        amount.MoneyDigits = 4;
        fields->push_back(amount);
        fields->push_back(entry("ARCHIVE_NAME", "名称", 80));
        // back() is the ARCHIVE_NAME entry just pushed, so grid column 5 is the one expected to be
        // hidden.
        fields->back().Visible = false;
    }
    void TearDown() override
    {
        // FormMemo only exists once a test has clicked a memo or picture cell, hence the check; it
        // is unbound and hidden before the window that parents the grid is reset.
        if (FormMemo) {
            FormMemo->Unbind();
            FormMemo->hide();
        }
        window.reset();
        GridFixture::TearDown();
    }

    // The grid is parented to window, so replacing or resetting window deletes the previous grid.
    // Cached updates are set before Open, and processEvents lets layout and the first paint finish
    // before any test measures cells.
    TVelDBGrid *makeGrid(const QString &sql = QStringLiteral("SELECT ARCHIVE_ID, NOTE, NOTE2, PHOTO, AMOUNT, "
                                                             "ARCHIVE_NAME FROM LEDGER ORDER BY ARCHIVE_ID"))
    {
        window = std::make_unique<QWidget>();
        window->resize(760, 240);
        grid = new TVelDBGrid(window.get());
        grid->setGeometry(0, 0, 760, 240);
        grid->FieldsData = fields;
        grid->setDataSource(ledgerSource(sql));
        window->show();
        query->setCachedUpdates(true);
        query->Open();
        QApplication::processEvents();
        return grid;
    }

    // Computed from the current viewport positions, so the point follows scrolling and changed
    // column widths.
    QPoint cellCentre(int row, int column) const
    {
        return QPoint(grid->columnViewportPosition(column) + grid->columnWidth(column) / 2,
                      grid->rowViewportPosition(row) + grid->rowHeight(row) / 2);
    }
    void click(int row, int column)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    }

    std::unique_ptr<QWidget> window;
    TVelDBGrid *grid = nullptr;
    TFieldsDataArray fields;
};

TEST_F(MemoGridTest, TheFieldListSetsTheColumnsUpOnce)
{
    makeGrid();
    EXPECT_TRUE(grid->FieldsApplied());
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("备注"));
    EXPECT_EQ(grid->ColumnWidth(0), 90); // pixels in this grid
    EXPECT_EQ(grid->ColumnWidth(4), 200);
    EXPECT_FALSE(grid->ColumnVisible(5));

    // Disabling and re-enabling controls would redo the column set-up if it ran on every refresh;
    // keeping 150 shows it ran only once.
    grid->setColumnWidth(0, 150); // the user's width stays while the data set is open
    query->DisableControls();
    query->EnableControls();
    EXPECT_EQ(grid->ColumnWidth(0), 150);

    // -1 on a grid tagged 100 gives 200 pixels.
    (*fields)[0].DisplayWidth = -1;
    grid->setTag(100);
    // An explicit ApplyFieldsData re-reads the list, so the new width rule replaces the user's
    // 150.
    grid->ApplyFieldsData();
    EXPECT_EQ(grid->ColumnWidth(0), 200);
}

TEST_F(MemoGridTest, RowsBelowTheFirstPageDrawTheirOwnRecords)
{
    // The two-digit zero pad makes 3 into B03, so ORDER BY sorts B03..B60 after A1 and A2 and row
    // r holds B(r+1); for example, row 59 holds B60.
    for (int i = 3; i <= 60; ++i)
        db().exec(QStringLiteral("INSERT INTO LEDGER (ARCHIVE_ID, NOTE) VALUES ('B%1', '卷%1')")
                      .arg(i, 2, 10, QLatin1Char('0')));
    makeGrid();
    QStringList drawn;
    // The hook records the row index and the text the canvas holds for ARCHIVE_ID, so each painted
    // row can be checked against the record it should show.
    grid->OnApplyCellAttr = [&](TVelGridBase *, Field *field, TGridCellCanvas &canvas, TGridDrawState) {
        if (field->FieldName() == QLatin1String("ARCHIVE_ID"))
            drawn << QStringLiteral("%1:%2").arg(canvas.Row).arg(canvas.Text("ARCHIVE_ID"));
    };
    grid->scrollToBottom();
    QApplication::processEvents();
    // Clearing after processEvents drops the paints caused by the scroll itself, so only the
    // forced repaint of the bottom page is checked.
    drawn.clear();
    grid->viewport()->repaint();
    ASSERT_FALSE(drawn.isEmpty());
    for (const QString &d : std::as_const(drawn)) {
        const int row = d.section(':', 0, 0).toInt();
        const QString expected = row < 2 ? QStringLiteral("A%1").arg(row + 1)
                                         : QStringLiteral("B%1").arg(row + 1, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(d.section(':', 1), expected) << d.toStdString();
    }
    EXPECT_TRUE(drawn.last().startsWith(QStringLiteral("59:"))) << drawn.last().toStdString();
}

TEST_F(MemoGridTest, MoneyCellsHaveExactlyMoneyDigitsBoxes)
{
    makeGrid();
    const QImage image = shot(grid->viewport());
    const int right = grid->columnViewportPosition(4) + grid->columnWidth(4) - 1;
    const int left = grid->columnViewportPosition(4);
    // One box is the width of a '0' plus 4 pixels; if a '0' is 7 pixels wide, pitch is 11, the red
    // line sits 22 pixels left of the right edge and the fourth box ends 44 pixels left of it.
    const int pitch = QFontMetrics(grid->font()).horizontalAdvance(QLatin1Char('0')) + 4;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // One pixel below the row's top, the scan crosses each box edge once instead of running
        // along a horizontal border.
        const int y = grid->rowViewportPosition(row) + 1;
        // 1234.56 has six digits, but four boxes are drawn: one green edge, the red line.
        EXPECT_EQ(columnsOf(image, y, left, right + 1, Green), QList<int>{right});
        EXPECT_EQ(columnsOf(image, y, left, right + 1, Red), QList<int>{right - 2 * pitch});
        // Nothing left of the fourth box.
        for (int x = left + 1; x <= right - 4 * pitch; ++x)
            EXPECT_NE(image.pixelColor(x, y), QColor(128, 128, 128)) << x;
    }
}

TEST_F(MemoGridTest, MemoClicksEditThroughTheQueryAndWriteBackBeforeRebinding)
{
    makeGrid();
    int edits = 0;
    // Stands in for the query's own edit path, counting how many times the popup asks for an edit.
    grid->EditRecordHandler = [&] {
        ++edits;
        query->Edit(); // what the query's edit does after its rules
    };
    click(0, 1);
    ASSERT_TRUE(FormMemo);
    EXPECT_TRUE(FormMemo->isVisible());
    EXPECT_EQ(FormMemo->windowTitle(), QStringLiteral("备注"));
    EXPECT_FALSE(FormMemo->DBImage1()->isVisible());
    TMemoFieldEdit *memo = FormMemo->DBMemo1();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("第一卷"));
    EXPECT_EQ(query->State(), DataSetState::Browse); // looking edits nothing

    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("X"));
    // Only the first keystroke asks for an edit.
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(query->State(), DataSetState::Edit);
    QTest::keyClicks(memo, QStringLiteral("Y"));
    // The record is already in Edit, so the second keystroke does not call the handler again.
    EXPECT_EQ(edits, 1);

    click(0, 2); // the other memo field: the first is written back first
    EXPECT_EQ(query->FieldByName("NOTE").AsString(), QStringLiteral("第一卷XY"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("附注一"));
    EXPECT_EQ(FormMemo->windowTitle(), QStringLiteral("附注"));
    // Posting confirms that the text written back on the switch is what the record keeps.
    query->Post();
    EXPECT_EQ(query->FieldByName("NOTE").AsString(), QStringLiteral("第一卷XY"));
}

TEST_F(MemoGridTest, ARefusedEditLeavesTheMemoAsItWas)
{
    makeGrid();
    // Throwing SilentAbort from the handler makes the popup treat the edit as refused.
    grid->EditRecordHandler = [] { throw SilentAbort(); }; // a status rule refuses
    click(1, 1);
    TMemoFieldEdit *memo = FormMemo->DBMemo1();
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("Z"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("第二卷"));
    // A refused edit leaves no pending change for a later write-back to push into the record.
    EXPECT_FALSE(memo->pending());
    EXPECT_EQ(query->State(), DataSetState::Browse);

    // With memo editing off, the popup opens a memo cell with its editor disabled.
    grid->setMemoEditable(false);
    click(1, 2);
    EXPECT_FALSE(memo->isEnabled());
}

TEST_F(MemoGridTest, TypingInThePopupGoesThroughTheQuerysEditAndItsRules)
{
    // A2's status is made equal to the end-of-edit value set below, so the query refuses to edit
    // that record.
    db().exec("UPDATE LEDGER SET STATUS = '已审核' WHERE ARCHIVE_ID = 'A2'");
    window = std::make_unique<QWidget>();
    window->resize(760, 240);
    grid = new TVelDBGrid(window.get());
    grid->setGeometry(0, 0, 760, 240);
    grid->FieldsData = fields;
    // Uses its own query rather than the fixture's so that status checking and edit data can be
    // set. The NOTE2 edit-data value is read back after typing, to prove the query's Edit with its
    // rules ran, not a bare Edit. setDBGride ties the grid's edit requests to this query.
    auto *q = new TVelQuery(window.get());
    q->setDatabase(&db());
    q->setSqlType(urStandard);
    q->setCachedUpdates(true);
    q->SQL().setText("SELECT ARCHIVE_ID, NOTE, NOTE2, STATUS FROM LEDGER ORDER BY ARCHIVE_ID");
    q->setActiveStatus(true);
    q->setStatusEditEndValue(QStringLiteral("已审核"));
    auto edits = makeSharedArray<TEditData>();
    edits->push_back(TEditData{QStringLiteral("NOTE2"), QString(), QStringLiteral("k 改")});
    q->SetEditData(edits);
    q->setDBGride(grid);
    DataSource qs(q);
    grid->setDataSource(&qs);
    window->show();
    q->OpenQuery();
    QApplication::processEvents();
    // Created before the clicks, so the refusal prompt for A2 can be read back.
    testing_support::PromptRecorder prompts;

    click(0, 1);
    TMemoFieldEdit *memo = FormMemo->DBMemo1();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("J"));
    EXPECT_EQ(q->State(), DataSetState::Edit);
    EXPECT_EQ(q->FieldByName("NOTE2").AsString(), QStringLiteral("k 改")); // the query's edit rules ran
    q->SaveRecord();
    EXPECT_EQ(q->FieldByName("NOTE").AsString(), QStringLiteral("第一卷J"));

    // A record whose status refuses editing keeps its memo.
    click(1, 1);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("第二卷"));
    QTest::keyClicks(memo, QStringLiteral("K"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("第二卷"));
    EXPECT_EQ(q->State(), DataSetState::Browse);
    ASSERT_FALSE(prompts.texts().isEmpty());
    EXPECT_TRUE(prompts.texts().first().contains(QStringLiteral("的记录不能编辑"))) << prompts.texts().first().toStdString();
    // qs is a local that is destroyed when the test returns, before TearDown runs, so the popup is
    // unbound from it here.
    FormMemo->Unbind();
}

TEST_F(MemoGridTest, PictureCellsAreStretchedAndOpenInThePopup)
{
    makeGrid();
    const QImage image = shot(grid->viewport());
    // The cell centre is exactly blue only if the 8x6 bitmap is stretched across the whole
    // 60-pixel cell; A2's NULL cell must not be.
    EXPECT_EQ(image.pixelColor(cellCentre(0, 3)), QColor(0, 0, 255));
    EXPECT_NE(image.pixelColor(cellCentre(1, 3)), QColor(0, 0, 255)); // no picture

    click(0, 3);
    ASSERT_TRUE(FormMemo);
    EXPECT_TRUE(FormMemo->DBImage1()->isVisible());
    EXPECT_FALSE(FormMemo->DBMemo1()->isVisible());
    EXPECT_EQ(FormMemo->windowTitle(), QStringLiteral("照片"));
    // The popup holds the picture at its own 8x6 size, not the stretched cell size.
    EXPECT_EQ(FormMemo->DBImage1()->picture().size(), QSize(8, 6));

    query->Close(); // closing the data set closes the popup
    EXPECT_FALSE(FormMemo->isVisible());
    EXPECT_EQ(FormMemo->DBImage1()->dataLink().dataSource(), nullptr);
}

TEST_F(MemoGridTest, TheControllersLook)
{
    makeGrid();
    auto *child = new TVelChild(window.get());
    child->Language = QStringLiteral("GB");
    child->Color = QColor(230, 240, 250);
    // ApplyLook walks the window and sets the grid's colours, cursor, fonts, header and selection
    // mode from the controller's settings.
    child->ApplyLook(window.get());
    EXPECT_EQ(grid->Color(), QColor(230, 240, 250));
    EXPECT_EQ(grid->ColorOnFocus(), QColor(230, 240, 250));
    EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(grid->font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(grid->TitleFont().pointSize(), 10);
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectItems);

    // On a grid tagged 100, the same call switches to whole-row selection with both headers
    // hidden.
    grid->setTag(100);
    child->ApplyLook(window.get());
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->Options(), TGridOption::RowSelect | TGridOption::AlwaysShowSelection);
}

} // namespace
