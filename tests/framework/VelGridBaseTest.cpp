// The grid base: footers and their sums, ledger money cells, the rows below
// the data, and the cell-attribute step, looked at as the user sees them.
#include "GridFixture.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QProxyStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>

#include "framework/VelNDBGrid.h"
#include "support/OtherProgram.h"

namespace {

const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

class GridBaseTest : public GridFixture
{
protected:
    // A list grid over the ledger with a footer row; AMOUNT in ledger boxes
    // when `money`.
    TVelNDBGrid *makeGrid(bool money, int moneyDigits = 8)
    {
        window = std::make_unique<QWidget>();
        window->resize(620, 320);
        grid = new TVelNDBGrid(window.get());
        grid->setGeometry(0, 0, 620, 320);
        fields = makeSharedArray<TFieldsData>();
        fields->push_back(entry("ARCHIVE_ID", "档案编号", 0, "合计"));
        fields->push_back(entry("ARCHIVE_NAME", "档案名称", 0, "@Count"));
        TFieldsData amount = entry("AMOUNT", "金额", 0, "@Sum");
        amount.MoneyStyle = money;
        amount.MoneyDigits = moneyDigits;
        amount.FieldType = QStringLiteral("N");
        fields->push_back(amount);
        grid->SetFieldsData(fields);
        grid->setFooterRowCount(1);
        grid->setSumListActive(true);
        grid->setDataSource(ledgerSource(QStringLiteral("SELECT ARCHIVE_ID, ARCHIVE_NAME, AMOUNT FROM LEDGER "
                                                        "ORDER BY ARCHIVE_ID")));
        window->show();
        query->setCachedUpdates(true);
        query->Open();
        grid->ApplyColumnSettings();
        grid->setColumnWidth(0, 100);
        grid->setColumnWidth(1, 150);
        grid->setColumnWidth(2, 120);
        return grid;
    }

    int zeroWidth() const { return QFontMetrics(grid->font()).horizontalAdvance(QLatin1Char('0')); }
    // The right edge of a column in the viewport, and the middle of a row.
    int cellRight(int column) const
    {
        return grid->columnViewportPosition(column) + grid->columnWidth(column) - 1;
    }
    int rowMiddle(int row) const { return grid->rowViewportPosition(row) + grid->rowHeight(row) / 2; }

    std::unique_ptr<QWidget> window;
    TVelNDBGrid *grid = nullptr;
    TFieldsDataArray fields;
};

TEST_F(GridBaseTest, FooterSumsFollowOpenSaveAndCancelButNotTyping)
{
    ledger({{"A1", "合同", "0.1"}, {"A2", "图纸", "0.2"}, {"A3", "报告", "0.3"}, {"A4", "凭证", ""}});
    makeGrid(false);
    EXPECT_EQ(grid->FooterText(2), QStringLiteral("0.6")); // not 0.6000000000000001
    EXPECT_EQ(grid->FooterText(1), QStringLiteral("4"));   // every record
    EXPECT_EQ(grid->FooterText(0), QStringLiteral("合计"));
    const int recalcs = grid->SumList().RecalcCount();
    grid->footerWidget()->repaint();
    grid->footerWidget()->repaint();
    EXPECT_EQ(grid->SumList().RecalcCount(), recalcs); // painting does not sum again

    query->First();
    query->Edit();
    query->FieldByName("AMOUNT").setAsString("1.005");
    EXPECT_EQ(grid->FooterText(2), QStringLiteral("0.6")); // while typing: the last values
    query->Post();
    EXPECT_EQ(grid->FooterText(2), QStringLiteral("1.505"));

    query->Edit();
    query->FieldByName("AMOUNT").setAsString("7");
    query->Cancel();
    EXPECT_EQ(grid->FooterText(2), QStringLiteral("1.505"));

    query->Last();
    query->Delete();
    EXPECT_EQ(grid->FooterText(1), QStringLiteral("3"));

    grid->setSumListActive(false);
    EXPECT_EQ(grid->FooterText(2), QString());
    EXPECT_EQ(grid->FooterText(0), QStringLiteral("合计")); // a static footer needs no sums
}

TEST_F(GridBaseTest, FootersOfALongListCountAndSumRowsNotYetRead)
{
    // 250 rows, amounts 0.01 .. 2.50; every fifth row without one.
    inTransaction(db(), [&] {
        for (int i = 1; i <= 250; ++i)
            db().exec("INSERT INTO LEDGER (ARCHIVE_ID, ARCHIVE_NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT)",
                      {{"ID", QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'))},
                       {"NAME", QStringLiteral("名称%1").arg(i)},
                       {"AMOUNT", i % 5 == 0 ? QVariant() : QVariant(i / 100.0)}});
    });
    makeGrid(false);
    EXPECT_LT(query->RowsRead(), 250);
    EXPECT_EQ(grid->model()->rowCount(), 250);
    EXPECT_EQ(grid->FooterText(1), QStringLiteral("250"));
    const double total = db().scalar("SELECT SUM(AMOUNT) FROM LEDGER").toDouble();
    EXPECT_DOUBLE_EQ(grid->FooterText(2).toDouble(), total);
    EXPECT_LT(query->RowsRead(), 250); // summing read no rows

    // A change to a row read counts with its new value.
    query->First();
    query->Edit();
    query->FieldByName("AMOUNT").setAsString("100.01");
    query->Post();
    EXPECT_DOUBLE_EQ(grid->FooterText(2).toDouble(), total + 100);

    // Scrolled to the end, the last row shows once read after the paint
    // (asked for by the paint, or by data()), and the totals stay.
    grid->scrollToBottom();
    QApplication::processEvents();
    (void)grid->model()->data(grid->model()->index(249, 0));
    QApplication::processEvents();
    EXPECT_EQ(grid->model()->data(grid->model()->index(249, 0)).toString(), QStringLiteral("L0250"));
    EXPECT_EQ(grid->FooterText(1), QStringLiteral("250"));
    EXPECT_DOUBLE_EQ(grid->FooterText(2).toDouble(), total + 100);
}

// Paint events of a widget, counted.
class PaintCount : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A grid over 250 ledger rows, more than the first page read, whose amounts
// are first totalled when its footer first paints: the totals are stale then.
class StaleFooterTest : public GridBaseTest
{
protected:
    void SetUp() override
    {
        GridBaseTest::SetUp();
        inTransaction(db(), [&] {
            for (int i = 1; i <= 250; ++i)
                db().exec("INSERT INTO LEDGER (ARCHIVE_ID, ARCHIVE_NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT)",
                          {{"ID", QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'))},
                           {"NAME", QStringLiteral("名称%1").arg(i)},
                           {"AMOUNT", QVariant(i / 100.0)}});
        });
        total = db().scalar("SELECT SUM(AMOUNT) FROM LEDGER").toDouble();
        makeGrid(false);
        grid->footerWidget()->installEventFilter(&footerPaints);
    }
    // Text pixels the footer paints in the amount's cell.
    int amountInk()
    {
        const QImage image = grid->footerWidget()->grab().toImage();
        const int left = grid->columnViewportPosition(2)
                         + (grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0);
        const int right = std::min(left + grid->columnWidth(2) - 3, image.width());
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = left + 3; x < right; ++x)
                ink += image.pixelColor(x, y) == grid->palette().color(QPalette::Text) ? 1 : 0;
        return ink;
    }

    double total = 0;
    PaintCount footerPaints;
};

TEST_F(StaleFooterTest, APaintReadsNoDatabaseAndTheTotalsShowOnceCounted)
{
    statements.clear();
    grid->viewport()->repaint();
    EXPECT_EQ(amountInk(), 0); // not counted yet: empty, no stale figure
    EXPECT_TRUE(statements.isEmpty()) << statements.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(query->RowsRead(), 250);

    // Counted once control is back in the event loop, and painted again.
    const int paints = footerPaints.paints;
    QTRY_VERIFY(footerPaints.paints > paints && !statements.isEmpty());
    QTRY_VERIFY(amountInk() > 0);
    statements.clear();
    EXPECT_DOUBLE_EQ(grid->FooterText(2).toDouble(), total);
    EXPECT_EQ(grid->FooterText(1), QStringLiteral("250"));
    EXPECT_TRUE(statements.isEmpty()) << statements.join(QLatin1Char('\n')).toStdString(); // held, counted
}

TEST_F(StaleFooterTest, ACountAnotherProgramRefusesWaitsForNoLockIsToldOnceAndEndsWhenItLetsGo)
{
    testing_support::PromptRecorder prompts;
    testing_support::OtherProgramWriting other(db().filePath(),
                                               testing_support::OtherProgramWriting::Mode::HoldingExclusive, 20);
    const quint64 waitsBefore = db().lockWaitsBegun();
    grid->footerWidget()->repaint();
    QTest::qWait(3 * DataSet::RetryMs); // the count refused, and tried again every second
    EXPECT_TRUE(other.stillHolding()) << "the window answered only after the other program let go";
    EXPECT_EQ(db().lockWaitsBegun(), waitsBefore) << "a wait in the paint or in the tries again";
    const QStringList told{QStringLiteral("档案库正被其它程序使用，不能读取。请关闭正在使用档案库的其它程序后重做")};
    EXPECT_EQ(prompts.texts(), told);
    EXPECT_EQ(amountInk(), 0);

    EXPECT_EQ(other.finish(), "committed");
    QTRY_VERIFY_WITH_TIMEOUT(amountInk() > 0, 30000);
    EXPECT_DOUBLE_EQ(grid->FooterText(2).toDouble(), total);
    EXPECT_EQ(prompts.texts(), told) << "told once";
}

TEST_F(GridBaseTest, NumberFootersRoundByTheirEntryAndFooterFieldsHideTheirCell)
{
    ledger({{"A1", "合同", "1.25"}, {"A2", "图纸", "1.3"}});
    makeGrid(false);
    (*fields)[2].Decimals = QStringLiteral("1");
    EXPECT_EQ(grid->FooterText(2), QStringLiteral("2.6")); // 2.55, half away from zero
    (*fields)[2].RoundMode = QStringLiteral("五舍六入");
    EXPECT_EQ(grid->FooterText(2), QStringLiteral("2.5"));

    // An entry naming a footer field keeps its sum but shows an empty cell.
    (*fields)[2].FooterField = QStringLiteral("AMOUNT");
    const QImage footer = shot(grid->footerWidget());
    const int indicator = grid->verticalHeader()->width();
    const int left = indicator + grid->columnViewportPosition(2) + 1;
    for (int x = left; x < left + grid->columnWidth(2) - 2; ++x)
        for (int y = 2; y < footer.height() - 1; ++y)
            ASSERT_EQ(footer.pixelColor(x, y), grid->FooterColor()) << x << "," << y;
    EXPECT_EQ(grid->FooterText(2), QStringLiteral("2.5"));
}

TEST_F(GridBaseTest, MoneyCellsShowTheAmountInLedgerBoxes)
{
    ledger({{"A1", "合同", "9876.54"}, {"A2", "图纸", "-9876.54"}, {"A3", "报告", ""}});
    makeGrid(true, 8);
    grid->clearSelection();
    const QImage image = shot(grid->viewport());
    const int pitch = zeroWidth() + 4;
    const int right = cellRight(2);
    const int left = grid->columnViewportPosition(2);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const int y = grid->rowViewportPosition(row) + 1; // above the digits: lines only
        // Eight boxes: green right of the units of thousands and at the edge,
        // red between units and tenths.
        EXPECT_EQ(columnsOf(image, y, left, right + 1, Green), (QList<int>{right - 5 * pitch, right}));
        EXPECT_EQ(columnsOf(image, y, left, right + 1, Red), QList<int>{right - 2 * pitch});
    }
    // The negative amount has its digits in red, the positive one none.
    auto redDigits = [&](int row) {
        int n = 0;
        const int top = grid->rowViewportPosition(row);
        for (int y = top + 2; y < top + grid->rowHeight(row) - 2; ++y)
            for (int x = left; x < right - 2 * pitch; ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 110 && c.blue() < 110;
            }
        return n;
    };
    EXPECT_EQ(redDigits(0), 0);
    EXPECT_GT(redDigits(1), 20);
    EXPECT_EQ(redDigits(2), 0); // null: empty boxes

    // The footer carries the ledger on: the sum is 0, shown as 000.
    const QImage footer = shot(grid->footerWidget());
    const int indicator = grid->verticalHeader()->width();
    EXPECT_EQ(columnsOf(footer, 2, indicator + left, indicator + right + 1, Red),
              QList<int>{indicator + right - 2 * pitch});
}

// A value wider than its column never shows a part of itself that reads as
// another value: a number (or its sum) is marked with '#' across the cell,
// a text is elided where it is cut; hovering shows the whole value. What
// fits shows whole, and has no tooltip.
TEST_F(GridBaseTest, AValueTooWideForItsColumnIsMarkedNotCutAndShownWholeOnHover)
{
    const QString name = QStringLiteral("关于档案整理工作的通知");
    ledger({{"A1", "关于档案整理工作的通知", "-123456789012345"}, {"A2", "短", "12.5"}});
    makeGrid(false);
    grid->setColumnWidth(1, 70);
    grid->setColumnWidth(2, 70);
    grid->clearSelection();
    const QString sum = grid->FooterText(2);
    ASSERT_TRUE(sum.startsWith(QStringLiteral("-1234567890123"))) << sum.toStdString();

    enum Shows { Whole, Marked, Elided };
    const struct
    {
        const char *what;
        QWidget *widget;
        QRect cell;
        QString value;
        Shows shows;
    } cases[] = {
        {"a number too wide", grid->viewport(), grid->visualRect(grid->model()->index(0, 2)),
         QStringLiteral("-123456789012345"), Marked},
        {"a number that fits", grid->viewport(), grid->visualRect(grid->model()->index(1, 2)),
         QStringLiteral("12.5"), Whole},
        {"a text too wide", grid->viewport(), grid->visualRect(grid->model()->index(0, 1)), name, Elided},
        {"a text that fits", grid->viewport(), grid->visualRect(grid->model()->index(1, 1)), QStringLiteral("短"),
         Whole},
        {"a sum too wide", grid->footerWidget(),
         QRect(grid->verticalHeader()->width() + grid->columnViewportPosition(2), 0, grid->columnWidth(2),
               grid->footerWidget()->height()),
         sum, Marked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        for (const PaintedTexts::Text &t : PaintedTexts::within(c.widget, c.cell)) {
            // Nothing drawn runs past the cell's edges, where it would be cut.
            EXPECT_GE(t.box.left(), c.cell.left() - 0.5) << t.text.toStdString();
            EXPECT_LE(t.box.right(), c.cell.right() + 1.5) << t.text.toStdString();
            shown += t.text;
        }
        switch (c.shows) {
        case Whole:
            EXPECT_EQ(shown, c.value);
            break;
        case Marked:
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown, QString(shown.size(), QLatin1Char('#')));
            break;
        case Elided:
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(c.value.startsWith(shown.chopped(1))) << shown.toStdString();
            break;
        }
        // Hovering the cell shows the whole value, and only when it is not shown whole.
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QHelpEvent hover(QEvent::ToolTip, c.cell.center(), c.widget->mapToGlobal(c.cell.center()));
        QApplication::sendEvent(c.widget, &hover);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.shows == Whole ? QString() : c.value);
    }
    QToolTip::hideText();

    // Wide enough again, the number shows whole.
    grid->setColumnWidth(2, 200);
    QString shown;
    for (const PaintedTexts::Text &t :
         PaintedTexts::within(grid->viewport(), grid->visualRect(grid->model()->index(0, 2))))
        shown += t.text;
    EXPECT_EQ(shown, QStringLiteral("-123456789012345"));
}

// A style that leaves wide margins around header titles.
class WideHeaderMargins : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        return metric == PM_HeaderMargin ? 9 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

TEST_F(GridBaseTest, ANarrowColumnIsWideEnoughForItsTitleWhateverTheStyle)
{
    ledger({{"A1", "合同", "1"}});
    window = std::make_unique<QWidget>();
    grid = new TVelNDBGrid(window.get());
    grid->setGeometry(0, 0, 620, 320);
    WideHeaderMargins style;
    grid->horizontalHeader()->setStyle(&style);
    grid->setDataSource(ledgerSource(QStringLiteral("SELECT ARCHIVE_ID, STATUS, PAGES FROM LEDGER")));
    window->show();
    query->Open();
    // Values of two characters under titles of four and two.
    for (const auto &[name, title] : {std::pair{"STATUS", "修改人员"}, std::pair{"PAGES", "页数"}}) {
        Field &field = query->FieldByName(QString::fromLatin1(name));
        field.setDisplayWidth(2);
        field.setDisplayLabel(QString::fromUtf8(title));
        const int column = grid->ColumnOfField(field.FieldName());
        EXPECT_GE(grid->DefaultColumnWidth(&field), grid->horizontalHeader()->sectionSizeHint(column)) << title;
    }
    grid->horizontalHeader()->setStyle(nullptr);
}

TEST_F(GridBaseTest, Force100RowsFillsTheGridBelowTheRecords)
{
    ledger({{"A1", "合同", "1"}, {"A2", "图纸", "2"}, {"A3", "报告", "3"}});
    makeGrid(true, 8);
    EXPECT_EQ(grid->RowCount(), 5); // titles, three records, footer
    const int below = grid->rowViewportPosition(2) + grid->rowHeight(2) + grid->rowHeight(0) + 1;
    const int pitch = zeroWidth() + 4;
    const int right = cellRight(2);
    EXPECT_TRUE(columnsOf(shot(grid->viewport()), below, 0, 620, Red).isEmpty());

    grid->setForce100Rows(true);
    EXPECT_EQ(grid->RowCount(), 100);
    EXPECT_EQ(grid->EmptyRowCount(), 95);
    const QImage image = shot(grid->viewport());
    // Empty boxes continue the ledger down the grid.
    EXPECT_EQ(columnsOf(image, below, 0, 620, Red), QList<int>{right - 2 * pitch});
    EXPECT_EQ(columnsOf(image, image.height() - 2, 0, 620, Red), QList<int>{right - 2 * pitch});

    grid->setFooterRowCount(0);
    EXPECT_EQ(grid->EmptyRowCount(), 96);
}

TEST_F(GridBaseTest, TheFooterFollowsMovedResizedAndScrolledColumns)
{
    ledger({{"A1", "合同", "12.5"}});
    makeGrid(true, 6);
    const int pitch = zeroWidth() + 4;
    const int indicator = grid->verticalHeader()->width();
    auto footerRed = [&] { return columnsOf(shot(grid->footerWidget()), 2, 0, 620, Red); };
    EXPECT_EQ(footerRed(), QList<int>{indicator + cellRight(2) - 2 * pitch});

    grid->horizontalHeader()->moveSection(2, 0);
    grid->setColumnWidth(2, 150);
    EXPECT_EQ(cellRight(2), 149);
    EXPECT_EQ(footerRed(), QList<int>{indicator + 149 - 2 * pitch});

    grid->setColumnWidth(0, 500);
    grid->setColumnWidth(1, 500);
    QApplication::processEvents();
    grid->horizontalScrollBar()->setValue(60);
    QApplication::processEvents();
    EXPECT_EQ(footerRed(), QList<int>{indicator + 149 - 60 - 2 * pitch});
}

TEST_F(GridBaseTest, CellAttributesColourRowsByTheirOwnValues)
{
    ledger({{"A1", "合同", "10"}, {"A2", "图纸", "-5"}, {"A3", "报告", "-7"}});
    makeGrid(false);
    const QColor pink(255, 200, 200);
    QStringList seen;
    grid->OnApplyCellAttr = [&](TVelGridBase *g, Field *field, TGridCellCanvas &canvas, TGridDrawState) {
        EXPECT_EQ(g, grid);
        if (field->FieldName() == QLatin1String("ARCHIVE_ID"))
            seen << QStringLiteral("%1=%2").arg(canvas.Row).arg(canvas.Text("ARCHIVE_ID"));
        if (canvas.Value("AMOUNT").toDouble() < 0) {
            canvas.Brush = QBrush(pink);
            if (canvas.Text("ARCHIVE_ID") == QLatin1String("A3"))
                canvas.DrawSelected = false; // its own colour even when selected
        }
    };
    query->setRecNo(3); // the current record is not the one drawn
    QApplication::processEvents();
    seen.clear();
    const QImage image = grid->viewport()->grab().toImage();
    EXPECT_EQ(str(seen), "0=A1 | 1=A2 | 2=A3");
    const int x = grid->columnViewportPosition(1) + 120; // right of the names
    EXPECT_EQ(image.pixelColor(x, rowMiddle(0)), grid->Color());
    EXPECT_EQ(image.pixelColor(x, rowMiddle(1)), pink);
    EXPECT_EQ(image.pixelColor(x, rowMiddle(2)), pink); // selected, kept its colour

    seen.clear();
    query->setRecNo(2); // now the selected row draws selected
    const QImage selected = shot(grid->viewport());
    EXPECT_EQ(selected.pixelColor(x, rowMiddle(1)), grid->palette().color(QPalette::Active, QPalette::Highlight));
}

} // namespace

namespace {

// Tab walks the cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the
// window's next and previous control, from any cell, and the cell stays.
TEST_F(GridBaseTest, CtrlTabLeavesTheGridBothWays)
{
    ledger({{"A1", "合同", "1"}, {"A2", "图纸", "2"}});
    makeGrid(false);
    grid->setGeometry(0, 40, 620, 240);
    auto *before = new QLineEdit(window.get());
    before->setGeometry(0, 0, 100, 24);
    auto *after = new QPushButton(QStringLiteral("确定"), window.get());
    after->setGeometry(0, 290, 80, 24);
    QWidget::setTabOrder(before, grid);
    QWidget::setTabOrder(grid, after);
    before->show();
    after->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(grid->hasFocus()) << "Tab moves between cells";
    EXPECT_EQ(grid->currentIndex().column(), 1);

    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(after->hasFocus());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(grid->currentIndex().column(), 1);
}

} // namespace
