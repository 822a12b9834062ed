#pragma once
// A report editor control on the fixed-figure canvas (an ASCII character 8 px,
// a Chinese character 16 px, a line of the default font 16 px, so an empty
// cell with default borders needs 20 px) on a machine without a printer, shown
// offscreen, with the mouse driven as a user drives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>

#include "support/TestSupport.h"
#include "reports/FixedReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportControl.h"
#include "reports/ReportLine.h"
#include "reports/ReportPrinterPage.h"

namespace control_test {

class ControlTest : public testing_support::TempFolderTest
{
protected:
    FixedReportCanvas canvas;
    ScopedScreenCanvas screen{&canvas};
    report_printer::ScopedPageSource noPrinter{[] { return std::optional<report_printer::PrintablePage>(); }};
    testing_support::PromptRecorder prompts;
    TReportControl control;

    void SetUp() override
    {
        TempFolderTest::SetUp();
        control.show();
        QApplication::processEvents();
    }

    // Lines of `columns` cells 107 px wide (6 columns fill 643 px) and 20 px high,
    // the first at (77, 77).
    void makeTable(int columns = 6, int rows = 10) { ASSERT_TRUE(control.NewTable(columns, rows)); }

    TReportCell *cell(int line, int column) const { return control.Lines.at(line)->Cells.at(column); }
    static QPoint centre(const TReportCell *c)
    {
        return QPoint((c->CellRect.Left + c->CellRect.Right) / 2, (c->CellRect.Top + c->CellRect.Bottom) / 2);
    }
    // Widths of every cell of a line.
    QList<int> widths(int line) const
    {
        QList<int> out;
        for (const TReportCell *c : control.Lines.at(line)->Cells)
            out << c->Width;
        return out;
    }
    QList<TReportCell *> selected(std::initializer_list<std::pair<int, int>> cells) const
    {
        QList<TReportCell *> out;
        for (const auto &[l, c] : cells)
            out << cell(l, c);
        return out;
    }
    void select(std::initializer_list<std::pair<int, int>> cells)
    {
        control.ClearSelection();
        for (const auto &[l, c] : cells)
            control.SelectCell(cell(l, c));
    }

    // Every pointer of the table and of the control names a cell of the table,
    // and every block is as the model requires: an absorbed cell names the
    // owner that lists it, has no block of its own and lies below its owner.
    void expectWellFormed() const
    {
        QSet<const TReportCell *> cells;
        for (const TReportLine *line : control.Lines)
            for (const TReportCell *c : line->Cells)
                cells.insert(c);
        auto lineOf = [this](const TReportCell *c) { return control.Lines.indexOf(c->Line); };
        for (const TReportLine *line : control.Lines) {
            for (const TReportCell *c : line->Cells) {
                EXPECT_EQ(c->Line, line);
                if (c->MergeOwner) {
                    EXPECT_TRUE(cells.contains(c->MergeOwner));
                    EXPECT_TRUE(c->MergeOwner->MergedCells.contains(const_cast<TReportCell *>(c)));
                    EXPECT_TRUE(c->MergedCells.isEmpty());
                }
                for (const TReportCell *a : c->MergedCells) {
                    EXPECT_TRUE(cells.contains(a));
                    EXPECT_EQ(a->MergeOwner, c);
                    EXPECT_GT(lineOf(a), lineOf(c));
                }
            }
        }
        for (const TReportCell *c : control.Selection)
            EXPECT_TRUE(cells.contains(c));
        for (const TReportCell *c : {control.CurrentCell, control.LastSelectedCell, control.EditingCell})
            EXPECT_TRUE(!c || cells.contains(c));
    }

    // Mouse, at page points (the control is at 100 % unless a test zooms).
    void press(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(&control, button, mods, p);
    }
    void release(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(&control, button, mods, p);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        press(from, mods);
        // A move with the button down, carrying the modifiers.
        QMouseEvent move(QEvent::MouseMove, to, control.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(&control, &move);
        release(to, mods);
    }
    void click(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(&control, Qt::LeftButton, mods, p); }
    void doubleClick(QPoint p)
    {
        click(p);
        QTest::mouseDClick(&control, Qt::LeftButton, {}, p);
        release(p);
    }
    // A move with no button down (what the cursor follows).
    void hover(QPoint p)
    {
        QMouseEvent move(QEvent::MouseMove, p, control.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&control, &move);
    }
};

} // namespace control_test
