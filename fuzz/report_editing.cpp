// Fuzzes the editing of a report table in the editor control: the input is a
// sequence of selections, table operations, mouse drags and typing. After each
// step every pointer of the table and of the control must name a live cell of
// the table and every block must be well formed; at the end the table must
// save, and load back into the same shape.
#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <cstdint>
#include <cstdlib>

#include "platform/UserPrompts.h"
#include "reports/FixedReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportControl.h"
#include "reports/ReportLine.h"
#include "reports/ReportPrinterPage.h"

static FixedReportCanvas &canvas()
{
    // One canvas for the whole process, set as the screen once at start-up, so it outlives every
    // control a run makes.
    static FixedReportCanvas c;
    return c;
}

// Font look-ups of the in-place editor keep caches in the font library.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Set before the QApplication exists, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps references to argc and argv for as long as it lives; the
    // application itself is never deleted and serves every run.
    static int argc = 1;
    static char name[] = "fuzz_report_editing";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ReportCanvas::setScreen(&canvas());
    report_printer::setPageSource([] { return std::optional<report_printer::PrintablePage>(); });
    // A save that cuts a long merged text tells the user; nobody is there.
    UserPrompts::setMessageHandler([](const UserPrompts::Message &) { return QMessageBox::Ok; });
    return 0;
}

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Collects every live cell first, then checks each pointer against that set: a cell names its own
// line; a merged-away cell's owner is live, lists it back, and owns no cells itself; an owner's
// merged cells point back and lie on later lines only.
static void checkWellFormed(const TReportControl &control)
{
    QSet<const TReportCell *> cells;
    for (const TReportLine *line : control.Lines)
        for (const TReportCell *c : line->Cells)
            cells.insert(c);
    for (qsizetype li = 0; li < control.Lines.size(); ++li) {
        const TReportLine *line = control.Lines.at(li);
        for (const TReportCell *c : line->Cells) {
            check(c->Line == line);
            if (c->MergeOwner) {
                check(cells.contains(c->MergeOwner));
                check(c->MergeOwner->MergedCells.contains(const_cast<TReportCell *>(c)));
                check(c->MergedCells.isEmpty());
            }
            for (const TReportCell *a : c->MergedCells) {
                check(cells.contains(a));
                check(a->MergeOwner == c);
                check(control.Lines.indexOf(a->Line) > li);
            }
        }
    }
    for (const TReportCell *c : control.Selection)
        check(cells.contains(c));
    for (const TReportCell *c : {control.CurrentCell, control.LastSelectedCell, control.EditingCell})
        check(!c || cells.contains(c));
}

static void mouse(TReportControl &control, QEvent::Type type, QPoint p, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods)
{
    // A move carries no changing button; the held buttons travel in `buttons`.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, control.mapToGlobal(p), button, buttons, mods);
    QApplication::sendEvent(&control, &event);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first two bytes size the starting table at 1..6 lines by 1..6 cells.
    if (size < 2)
        return 0;
    TReportControl control;
    control.NewTable(1 + data[0] % 6, 1 + data[1] % 6);
    // Any two bytes map to a cell by modulo; null when there are no lines or the chosen line is
    // empty.
    auto cellAt = [&](uint8_t a, uint8_t b) -> TReportCell * {
        if (control.Lines.isEmpty())
            return nullptr;
        const TReportLine *line = control.Lines.at(a % control.Lines.size());
        return line->Cells.isEmpty() ? nullptr : line->Cells.at(b % line->Cells.size());
    };
    // Three bytes per step, with `i < 600` capping a run at 200 steps: i = 2, 5, ..., 599.
    for (size_t i = 2; i + 2 < size && i < 600; i += 3) {
        const uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        switch (op % 16) {
        // Clears, then falls through to select, so op 0 selects a single cell afresh.
        case 0: control.ClearSelection(); [[fallthrough]];
        case 1:
            // With bit 0x10 set, the cell just below the chosen cell's bottom-left is selected
            // too, when the first selection succeeded.
            if (TReportCell *c = cellAt(a, b); control.SelectCell(c) && (op & 0x10))
                control.SelectCell(control.CellAt({c->Left + 1, c->CellRect.Bottom + 1}));
            break;
        case 2: control.AddLine(); break;
        case 3: control.InsertLine(); break;
        case 4: control.DeleteLine(); break;
        case 5: control.AddCell(); break;
        case 6: control.InsertCell(); break;
        case 7: control.DeleteCell(); break;
        case 8: control.CombineCells(); break;
        case 9: control.SplitCell(); break;
        // a % 8 - 1 gives -1..6, so -1 is tried as well.
        case 10: control.VSplitCell(int(a % 8) - 1); break;
        case 11:
        case 12: {
            // A press, a move and a release; from a cell's corner for 12.
            QPoint from(60 + a * 3, 60 + b * 2);
            if (op % 16 == 12) {
                const TReportCell *c = cellAt(a, b);
                if (!c)
                    break;
                // For 12, the press lands just inside the cell's bottom-right corner, raised by op
                // >> 5, from 0 to 7 pixels.
                from = QPoint(c->CellRect.Right - 1, c->CellRect.Bottom - 1 - (op >> 5));
            }
            // The drag moves by -128..127 on each axis, so it can reach past the table.
            const QPoint to = from + QPoint(int(b) - 128, int(a) - 128);
            const Qt::KeyboardModifiers mods = (op & 0x10) ? Qt::ShiftModifier : Qt::NoModifier;
            mouse(control, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
            mouse(control, QEvent::MouseMove, to, Qt::LeftButton, mods);
            mouse(control, QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
            break;
        }
        case 13:
            if (TReportCell *c = cellAt(a, b)) {
                control.OpenEditor(c);
                // From 1 to 16 characters, op / 16 plus one, of one of two kinds chosen by the low
                // bit.
                control.EditWindow()->insertPlainText(QString(1 + op / 16, (op & 1) ? QChar(0x6C49) : QChar('w')));
            }
            break;
        case 14:
            control.ApplyFont([&] {
                ReportLogFont f = control.CurrentFont;
                // A negative height of 1..40.
                f.setHeight(-(1 + a % 40));
                return f;
            }());
            break;
        default:
            // Only op 15 reaches here: it rebuilds the table once every line is gone, or with bit
            // 0x10 sets a zoom of 30..285.
            if (control.Lines.isEmpty())
                control.NewTable(1 + a % 6, 1 + b % 6);
            else if (op & 0x10)
                control.SetZoom(30 + a);
            break;
        }
        // Checked after every step, so a broken pointer is caught at the step that made it.
        checkWellFormed(control);
    }

    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    check(control.SaveToStream(saved, 0));
    QList<qsizetype> shape;
    // The shape is the count of cells on each line; reloading the saved table must give the same
    // counts.
    for (const TReportLine *line : control.Lines)
        shape << line->Cells.size();
    check(control.LoadFromStream(saved, 0));
    QList<qsizetype> again;
    for (const TReportLine *line : control.Lines)
        again << line->Cells.size();
    check(again == shape);
    checkWellFormed(control);
    return 0;
}
