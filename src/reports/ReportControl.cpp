/*
 * A widget that shows and edits one report page of lines and cells. Page pixels and widget pixels
 * are converted through scale(): clicks come in through toPage, and repaint regions go out through
 * toWidget. Painting goes through PaintPage on a QtReportCanvas, with the selection inverted on
 * top. Mouse handling is a state machine in m_mouse: a press starts selecting or dragging a
 * border, moves extend the selection or move the guide line, and the release applies a border
 * drag. Selection, CurrentCell, EditingCell and the drag pointers all refer to cells, so
 * forgetCell must run before any cell is freed.
 */
#include "reports/ReportControl.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QtMath>
#include <algorithm>
#include <climits>

#include "platform/GbkText.h"
#include "platform/PictureLoader.h"
#include "reports/ReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportPrinterPage.h"

using report_math::clampInt;
using report_math::roundHalfUp;

namespace {

// Pixels per millimetre of the page, across and down (758 / 210, 1037 / 297).
constexpr double kPxPerMmX = 3.6095238;
constexpr double kPxPerMmY = 3.49158249158;
// The page of a machine without a printer (A4).
constexpr int kDefaultPageWidth = 758;
constexpr int kDefaultPageHeight = 1037;
constexpr ColorRef kCornerColor = 0x808080;
constexpr int kCornerLength = 25;
// Width of the frame that marks the page with the keyboard, in screen pixels:
// the ring that marks every other control with the keyboard.
constexpr int kFocusFrameWidth = 2;

// Right and bottom edges are exclusive, so rectangles that only touch, such as x 0–10 and 10–20,
// do not meet.
bool meets(const ReportRect &a, const ReportRect &b)
{
    return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) && std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

bool holds(const ReportRect &r, QPoint p)
{
    return p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom;
}

// The result can be empty or inverted when the inputs do not overlap; callers check it.
ReportRect intersection(const ReportRect &a, const ReportRect &b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// Only Shift among the keys the press reports (Shift, Ctrl).
bool exactlyShift(Qt::KeyboardModifiers mods)
{
    // Shift with Ctrl gives false. Alt and other modifiers are not looked at.
    return (mods & (Qt::ShiftModifier | Qt::ControlModifier)) == Qt::ShiftModifier;
}

// Gives the next cell in the line's list, or null for the last cell and for a cell its line does
// not list.
TReportCell *rightNeighbour(const TReportCell *cell)
{
    if (!cell || !cell->Line)
        return nullptr;
    const QList<TReportCell *> &cells = cell->Line->Cells;
    const qsizetype at = cells.indexOf(const_cast<TReportCell *>(cell));
    return at >= 0 && at + 1 < cells.size() ? cells.at(at + 1) : nullptr;
}

// Editor text (line breaks as LF) and cell text (line breaks as CR LF).
QString cellTextFromEditor(const QString &text)
{
    // "a\nb" becomes "a\r\nb".
    QString s = text;
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

QString editorTextFromCell(const QString &text)
{
    QString s = text;
    // CR LF is replaced before a lone CR, so "a\r\nb\rc" becomes "a\nb\nc" and no CR LF turns into
    // two breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace

TReportControl::TReportControl(QWidget *parent) : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // Mouse tracking lets moves with no button pressed update the border cursors.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    RefreshPageSize();
}

TReportControl::~TReportControl()
{
    destroyEditor();
    Selection.clear();
}

// ---- page and layout ---------------------------------------------------------------

QSize TReportControl::zoomedSize() const
{
    // A page 758 wide at 150 % gives 1137.
    return QSize(clampInt(roundHalfUp(double(PageWidth) * Zoom / 100.0)),
                 clampInt(roundHalfUp(double(PageHeight) * Zoom / 100.0)));
}

QSize TReportControl::sizeHint() const { return zoomedSize(); }

void TReportControl::RefreshPageSize()
{
    // Without a printer, the size saved earlier comes back. Once a size is saved it is kept even
    // with a printer; only the first call converts the printer page from dots to screen pixels,
    // for example 4960 dots at 600 dpi on a 96 dpi screen gives 794.
    const std::optional<report_printer::PrintablePage> printer = report_printer::currentPrintablePage();
    if (!printer && SavedPageWidth != 0) {
        PageWidth = SavedPageWidth;
        PageHeight = SavedPageHeight;
    }
    if (SavedPageWidth == 0) {
        if (printer && printer->dpiX > 0 && printer->dpiY > 0) {
            ReportCanvas &screen = ReportCanvas::screen();
            PageWidth = roundHalfUp(double(printer->widthDots) / printer->dpiX * screen.dpiX());
            PageHeight = roundHalfUp(double(printer->heightDots) / printer->dpiY * screen.dpiY());
        } else {
            PageWidth = kDefaultPageWidth;
            PageHeight = kDefaultPageHeight;
        }
    }
    SavedPageWidth = PageWidth;
    SavedPageHeight = PageHeight;
    // The widget follows the zoomed page size, and an open editor is moved with it.
    resize(zoomedSize());
    updateGeometry();
    placeEditor();
}

void TReportControl::SetPageSize(int width, int height)
{
    // The page size changes without any relayout of the cells.
    PageWidth = SavedPageWidth = width;
    PageHeight = SavedPageHeight = height;
    resize(zoomedSize());
    updateGeometry();
    update();
}

void TReportControl::SetZoom(int percent)
{
    Zoom = std::max(1, percent);
    RefreshPageSize();
    update();
}

ReportMargins TReportControl::GetMargins() const
{
    return {LeftMarginMm, TopMarginMm, RightMarginMm, BottomMarginMm};
}

void TReportControl::SetMargins(int left, int top, int right, int bottom)
{
    // Equal margins skip the relayout.
    if (GetMargins() == ReportMargins{left, top, right, bottom})
        return;
    LeftMarginMm = left;
    TopMarginMm = top;
    RightMarginMm = right;
    BottomMarginMm = bottom;
    // Millimetres become page pixels: 10 mm gives 36 across (36.1) and 35 down (34.9).
    LeftMargin = qRound(left * kPxPerMmX);
    RightMargin = qRound(right * kPxPerMmX);
    TopMargin = qRound(top * kPxPerMmY);
    BottomMargin = qRound(bottom * kPxPerMmY);
    Relayout();
    update();
}

double TReportControl::scale() const
{
    // Before the widget or page has a size, the zoom alone gives the scale.
    if (PageWidth <= 0 || PageHeight <= 0 || width() <= 0 || height() <= 0)
        return Zoom > 0 ? Zoom / 100.0 : 1.0;
    // Isotropic: the page keeps its shape inside the control.
    return std::min(double(width()) / PageWidth, double(height()) / PageHeight);
}

QPoint TReportControl::toPage(QPointF p) const
{
    const double s = scale();
    // Rounds down: 151 at scale 1.5 is 100.67, so page pixel 100.
    return QPoint(clampInt(qint64(std::floor(p.x() / s))), clampInt(qint64(std::floor(p.y() / s))));
}

QRect TReportControl::toWidget(const ReportRect &r) const
{
    const double s = scale();
    // Rounds outward so the widget rectangle covers every pixel the page rectangle touches.
    // QRect's corners are inclusive, hence the minus 1: Right 101 at 1.5 gives ceil 152, so right
    // 151.
    const int l = clampInt(qint64(std::floor(r.Left * s)));
    const int t = clampInt(qint64(std::floor(r.Top * s)));
    const int rr = clampInt(qint64(std::ceil(r.Right * s)));
    const int b = clampInt(qint64(std::ceil(r.Bottom * s)));
    return QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
}

void TReportControl::invalidatePage(const ReportRect &rect, int widen)
{
    // Borders are drawn on the right and bottom edges with pens up to a few
    // pixels wide: take in what they cover.
    const int pad = 4 + std::max(0, widen);
    const ReportRect r{clampInt(qint64(rect.Left) - pad), clampInt(qint64(rect.Top) - pad),
                       clampInt(qint64(rect.Right) + pad), clampInt(qint64(rect.Bottom) + pad)};
    update(toWidget(r));
}

void TReportControl::invalidateCell(const TReportCell *cell, int widen)
{
    if (cell)
        invalidatePage(cell->CellRect, widen);
}

void TReportControl::LineRectChanged(TReportLine *line, const ReportRect &oldRect, const ReportRect &newRect)
{
    // A line's cells that belong to a block repaint their owner's whole block, because its
    // rectangle spans this line too.
    for (const TReportCell *c : std::as_const(line->Cells))
        if (c->MergeOwner)
            invalidateCell(c->MergeOwner);
    invalidatePage(oldRect);
    invalidatePage(newRect);
}

void TReportControl::relayoutAll()
{
    Relayout();
    update();
}

void TReportControl::AboutToReplaceLines()
{
    destroyEditor();
    EditingCell = nullptr;
    const bool hadSelection = !Selection.isEmpty();
    Selection.clear();
    CurrentCell = nullptr;
    LastSelectedCell = nullptr;
    m_pressCell = nullptr;
    m_dragCell = nullptr;
    m_moving.clear();
    if (m_mouse != Mouse::None && m_mouse != Mouse::Swallowed)
        m_mouse = Mouse::None;
    update();
    if (hadSelection)
        emit SelectionChanged();
}

void TReportControl::TemplateLoaded()
{
    // The loaded page size becomes the saved size, so RefreshPageSize keeps it when no printer is
    // found.
    SavedPageWidth = PageWidth;
    SavedPageHeight = PageHeight;
    resize(zoomedSize());
    updateGeometry();
    update();
}

// ---- painting -------------------------------------------------------------------------

void TReportControl::PaintPage(ReportCanvas &canvas, const ReportRect &upd, QPainter *painter) const
{
    // The page outline.
    canvas.fillRect({0, 0, PageWidth, PageHeight}, kWhite);
    // The outline sits on the last pixel column and row, which are PageWidth − 1 and PageHeight −
    // 1.
    const int right = PageWidth - 1, bottom = PageHeight - 1;
    canvas.drawLine({0, 0}, {right, 0}, kBlack, 1);
    canvas.drawLine({right, 0}, {right, bottom}, kBlack, 1);
    canvas.drawLine({right, bottom}, {0, bottom}, kBlack, 1);
    canvas.drawLine({0, bottom}, {0, 0}, kBlack, 1);

    // Corners of the printable area, each stroke pointing away from it.
    const int l = LeftMargin, t = TopMargin, r = PageWidth - RightMargin, b = PageHeight - BottomMargin;
    const int n = kCornerLength;
    canvas.drawLine({l, t}, {l, t - n}, kCornerColor, 1);
    canvas.drawLine({l, t}, {l - n, t}, kCornerColor, 1);
    canvas.drawLine({r, t}, {r, t - n}, kCornerColor, 1);
    canvas.drawLine({r, t}, {r + n, t}, kCornerColor, 1);
    canvas.drawLine({l, b}, {l, b + n}, kCornerColor, 1);
    canvas.drawLine({l, b}, {l - n, b}, kCornerColor, 1);
    canvas.drawLine({r, b}, {r, b + n}, kCornerColor, 1);
    canvas.drawLine({r, b}, {r + n, b}, kCornerColor, 1);

    // The scale is used only to place pictures in widget pixels; without a painter no pictures are
    // drawn.
    const double s = painter ? scale() : 1.0;
    for (const TReportLine *line : Lines) {
        for (const TReportCell *cell : line->Cells) {
            const ReportRect &cr = cell->CellRect;
            // Edge comparisons are inclusive, so a cell that only touches the update area is
            // painted. The rest of a line is skipped once a cell starts to the right of or below
            // the area.
            if (cr.Left > upd.Right || cr.Top > upd.Bottom)
                break;
            if (cr.Right < upd.Left || cr.Bottom < upd.Top)
                continue;
            if (painter && !cell->Picture.isEmpty()) {
                const QImage image = cell->Picture.image();
                if (!image.isNull()) {
                    // In widget pixels, 3 px inside the cell.
                    const QRect target(QPoint(roundHalfUp(cr.Left * s) + 3, roundHalfUp(cr.Top * s) + 3),
                                       QPoint(roundHalfUp(cr.Right * s) - 4, roundHalfUp(cr.Bottom * s) - 4));
                    if (target.isValid()) {
                        painter->save();
                        painter->resetTransform();
                        painter->drawImage(target, image);
                        painter->restore();
                    }
                }
            }
            if (!cell->MergeOwner)
                cell->Paint(canvas, PrintLook);
        }
    }
}

void TReportControl::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double s = scale();
    const QRect ur = event->rect();
    // The update rectangle is turned outward into page pixels. QRect right and bottom are
    // inclusive, hence the + 1 before dividing.
    const ReportRect upd{clampInt(qint64(std::floor(ur.left() / s))), clampInt(qint64(std::floor(ur.top() / s))),
                         clampInt(qint64(std::ceil((ur.right() + 1) / s))),
                         clampInt(qint64(std::ceil((ur.bottom() + 1) / s)))};
    painter.save();
    painter.scale(s, s);
    QtReportCanvas canvas(&painter);
    PaintPage(canvas, upd, &painter);

    if (!PrintLook) {
        // The selection is shown inverted.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        for (const TReportCell *cell : std::as_const(Selection)) {
            const ReportRect r = intersection(cell->CellRect, upd);
            if (r.Right > r.Left && r.Bottom > r.Top)
                painter.fillRect(r.toQRect(), Qt::white);
        }
    }
    painter.restore();

    if (hasFocus()) {
        // The page with the keyboard is framed in the highlight colour, as
        // every control with the keyboard is.
        const QColor ring = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        // The frame is a ring kFocusFrameWidth wide just inside the widget's edge.
        const QRegion frame = QRegion(rect()).subtracted(
            QRegion(rect().adjusted(kFocusFrameWidth, kFocusFrameWidth, -kFocusFrameWidth, -kFocusFrameWidth)));
        for (const QRect &r : frame)
            painter.fillRect(r, ring);
    }

    // The dotted guide is drawn at PressPoint, which dragBorderMove keeps within the drag limits.
    if (m_mouse == Mouse::DraggingColumn || m_mouse == Mouse::DraggingRow) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        if (m_mouse == Mouse::DraggingColumn) {
            const int x = roundHalfUp(PressPoint.x() * s);
            painter.drawLine(x, 0, x, height());
        } else {
            const int y = roundHalfUp(PressPoint.y() * s);
            painter.drawLine(0, y, width(), y);
        }
    }
}

// ---- selection --------------------------------------------------------------------------

bool TReportControl::SelectCell(TReportCell *cell)
{
    // Selecting an absorbed cell selects its owner. A cell already selected is rejected with
    // false; otherwise it becomes the last, current and font-source cell.
    if (cell && cell->MergeOwner)
        cell = cell->MergeOwner;
    if (!cell || Selection.contains(cell))
        return false;
    Selection.append(cell);
    LastSelectedCell = cell;
    CurrentCell = cell;
    CurrentFont = cell->Font;
    invalidateCell(cell);
    emit SelectionChanged();
    return true;
}

bool TReportControl::DeselectCell(TReportCell *cell)
{
    if (!cell || !Selection.contains(cell))
        return false;
    invalidateCell(cell);
    Selection.removeAll(cell);
    emit SelectionChanged();
    return true;
}

void TReportControl::ClearSelection()
{
    if (Selection.isEmpty())
        return;
    for (const TReportCell *cell : std::as_const(Selection))
        invalidateCell(cell);
    Selection.clear();
    emit SelectionChanged();
}

bool TReportControl::IsSelected(const TReportCell *cell) const
{
    return cell && Selection.contains(const_cast<TReportCell *>(cell));
}

TReportCell *TReportControl::CellAt(QPoint p) const
{
    TReportCell *found = nullptr;
    // A line matches from its top through top + height inclusive, and a later match replaces an
    // earlier one, so on a shared edge the lower line wins. An absorbed cell yields its owner.
    for (const TReportLine *line : Lines) {
        if (p.y() < line->Top || qint64(p.y()) > qint64(line->Top) + line->Height())
            continue;
        for (TReportCell *cell : line->Cells) {
            if (holds(cell->CellRect, p)) {
                found = cell->MergeOwner ? cell->MergeOwner : cell;
                break;
            }
        }
    }
    return found;
}

// ---- mouse --------------------------------------------------------------------------------

void TReportControl::updateCursor(QPoint p)
{
    // The right edge is checked before the bottom, so near a corner the horizontal cursor shows.
    const TReportCell *cell = CellAt(p);
    if (!cell)
        setCursor(Qt::ArrowCursor);
    else if (std::abs(qint64(cell->CellRect.Right) - p.x()) <= BorderGrip)
        setCursor(Qt::SizeHorCursor);
    else if (std::abs(qint64(cell->CellRect.Bottom) - p.y()) <= BorderGrip)
        setCursor(Qt::SizeVerCursor);
    else
        setCursor(Qt::IBeamCursor);
}

void TReportControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = toPage(event->position());
    if (event->button() == Qt::RightButton) {
        // A right press selects the cell under the pointer before MouseDown is emitted.
        contextSelect(p);
        emit MouseDown(event->button(), event->modifiers(), p);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        emit MouseDown(event->button(), event->modifiers(), p);
        return;
    }

    TReportCell *cell = CellAt(p);
    // The first left click on a zoomed page only resets the zoom. Swallowed makes the matching
    // release return early, without emitting anything.
    if (Zoom != 100 && !KeepZoomOnClick) {
        // A click on a zoomed page only returns it to 100 %.
        Zoom = 100;
        RefreshPageSize();
        repaint();
        m_mouse = Mouse::Swallowed;
        return;
    }
    // Closing keeps what was typed, because each edit has already been written to the cell.
    if (m_editor)
        CloseEditor();

    // A press within BorderGrip of the bottom or right edge starts a border drag; any other press
    // starts a selection, which Shift extends.
    if (cell && (std::abs(qint64(cell->CellRect.Bottom) - p.y()) <= BorderGrip
                 || std::abs(qint64(cell->CellRect.Right) - p.x()) <= BorderGrip))
        dragBorderStart(p, cell);
    else
        trackSelectionStart(p, exactlyShift(event->modifiers()));
}

void TReportControl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = toPage(event->position());
    switch (m_mouse) {
    case Mouse::Selecting:
        if (event->buttons() & Qt::LeftButton) {
            // The pressed cell is added again before the rectangle from PressPoint to the pointer
            // is applied.
            SelectCell(m_pressCell);
            selectInRect(p, exactlyShift(event->modifiers()));
        }
        break;
    case Mouse::DraggingRow:
    case Mouse::DraggingColumn:
        dragBorderMove(p);
        break;
    default:
        updateCursor(p);
        break;
    }
    emit MouseMove(event->buttons(), event->modifiers(), p);
}

void TReportControl::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = toPage(event->position());
    if (event->button() == Qt::LeftButton) {
        const Mouse was = m_mouse;
        // The state is cleared first. For a border drag the last move clamps PressPoint to the
        // release point, then the drag is applied; Modified is emitted only on a change, then the
        // preview widths are updated.
        m_mouse = Mouse::None;
        m_pressCell = nullptr;
        if (was == Mouse::Swallowed)
            return;
        if (was == Mouse::DraggingRow || was == Mouse::DraggingColumn) {
            m_mouse = was;
            dragBorderMove(p);
            m_mouse = Mouse::None; // the guide is gone with the next paint
            update();
            if (dragBorderFinish(was == Mouse::DraggingRow))
                emit Modified();
            afterBorderDrag();
            updateCursor(p);
        }
        // MouseDown is emitted on release whenever a press state was active.
        if (was != Mouse::None)
            emit MouseDown(event->button(), event->modifiers(), p);
    }
    emit MouseUp(event->button(), event->modifiers(), p);
}

void TReportControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The editor opens only for cells wider than 10. SetWidth never goes below 10, so a cell at
    // the minimum width cannot be edited in place.
    ClearSelection();
    TReportCell *cell = CellAt(toPage(event->position()));
    if (cell && cell->Width > 10)
        OpenEditor(cell);
}

// ---- keys ----------------------------------------------------------------------------------

bool TReportControl::eventFilter(QObject *watched, QEvent *event)
{
    // Esc ends the in-place editing (the cell holds what was typed, as it
    // was typed) and the keyboard is back on the page, on that cell.
    if (watched == m_editor && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // CloseEditor keeps the text as typed. The keyboard goes back to the page, and the edited
        // cell is selected.
        TReportCell *cell = EditingCell;
        CloseEditor();
        setFocus(Qt::OtherFocusReason);
        if (cell) {
            SelectCell(cell);
            update();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TReportCell *TReportControl::keyCell() const
{
    // Gives CurrentCell while it is still selected, else the last selected cell. With nothing
    // selected it gives the first cell found in the lines, or its owner, and null when there are
    // no cells.
    if (!Selection.isEmpty())
        return CurrentCell && Selection.contains(CurrentCell) ? CurrentCell : Selection.last();
    for (const TReportLine *line : Lines)
        for (TReportCell *cell : line->Cells)
            return cell->MergeOwner ? cell->MergeOwner : cell;
    return nullptr;
}

void TReportControl::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is removed so that keypad arrows and Enter act like the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    TReportCell *from = keyCell();
    // Enter does nothing unless something is selected.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // Enter edits the selected cell, as a double click does.
        if (from && !Selection.isEmpty() && from->Width > 10) {
            ClearSelection();
            OpenEditor(from);
        }
        return;
    }
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // Only arrows with no modifier or exactly Shift are handled here; everything else goes to
    // QWidget.
    if (!arrow || (mods != Qt::NoModifier && !exactlyShift(mods))) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!from)
        return;
    if (Selection.isEmpty()) {
        // The first arrow on a page with nothing selected selects its
        // first cell.
        SelectCell(from);
        update();
        return;
    }
    // The neighbour is the cell just beyond the current one's edge, in its
    // first line and column (a block's neighbours are those of its top left
    // cell); at the table's edge the selection stays.
    const ReportRect &r = from->CellRect;
    QPoint beyond;
    switch (key) {
    // The probe point lies 1 pixel beyond the edge and 2 pixels in from the top or left: Right 100
    // with Top 40 probes (101, 42).
    case Qt::Key_Left: beyond = QPoint(r.Left - 1, r.Top + 2); break;
    case Qt::Key_Right: beyond = QPoint(r.Right + 1, r.Top + 2); break;
    case Qt::Key_Up: beyond = QPoint(r.Left + 2, r.Top - 1); break;
    default: beyond = QPoint(r.Left + 2, r.Bottom + 1); break;
    }
    TReportCell *next = CellAt(beyond);
    if (!next || next == from)
        return;
    // Shift+arrow adds the neighbour to the selection, as Shift+click does.
    if (!exactlyShift(mods))
        ClearSelection();
    SelectCell(next);
    // CurrentCell is set even when next was already selected, so the next arrow starts from it.
    CurrentCell = next;
    update();
    const QRect shown = toWidget(next->CellRect);
    // The nearest enclosing scroll area is scrolled to show the cell's centre, with half the cell
    // plus 8 pixels around it.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureVisible(mapTo(area->widget(), shown.center()).x(), mapTo(area->widget(), shown.center()).y(),
                                shown.width() / 2 + 8, shown.height() / 2 + 8);
            break;
        }
}

void TReportControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus frame appears or disappears.
    update();
}

void TReportControl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TReportControl::contextMenuEvent(QContextMenuEvent *event)
{
    // A right press has already selected (mousePressEvent); the menu key
    // selects the cell under the mouse. The control has no menu of its own:
    // the holder may show one.
    if (event->reason() != QContextMenuEvent::Mouse)
        contextSelect(toPage(event->pos()));
    // Ignored so the parent can show a menu.
    event->ignore();
}

void TReportControl::contextSelect(QPoint p)
{
    TReportCell *cell = CellAt(p);
    // A right click on a selected cell keeps the whole selection.
    if (cell && IsSelected(cell))
        return;
    ClearSelection();
    if (cell)
        SelectCell(cell);
}

void TReportControl::trackSelectionStart(QPoint p, bool shift)
{
    if (!shift)
        ClearSelection();
    m_pressCell = CellAt(p);
    SelectCell(m_pressCell);
    PressPoint = p;
    m_mouse = Mouse::Selecting;
}

void TReportControl::selectInRect(QPoint p, bool shift)
{
    // A zero-size rectangle is widened by 1 pixel so a press without movement still meets cells:
    // (50,50)–(50,50) becomes 50–51.
    ReportRect r{std::min(PressPoint.x(), p.x()), std::min(PressPoint.y(), p.y()), std::max(PressPoint.x(), p.x()),
                 std::max(PressPoint.y(), p.y())};
    if (r.Right == r.Left)
        r.Right = clampInt(qint64(r.Right) + 1);
    if (r.Bottom == r.Top)
        r.Bottom = clampInt(qint64(r.Bottom) + 1);

    if (!shift) {
        // Goes backward by index because DeselectCell removes from Selection. Without Shift, cells
        // outside the rectangle are dropped.
        for (qsizetype i = Selection.size() - 1; i >= 0; --i) {
            TReportCell *cell = Selection.at(i);
            if (!meets(cell->CellRect, r))
                DeselectCell(cell);
        }
    }
    for (TReportLine *line : std::as_const(Lines)) {
        if (!meets(line->LineRect, r))
            continue;
        for (TReportCell *cell : std::as_const(line->Cells)) {
            if (!meets(cell->CellRect, r))
                continue;
            SelectCell(cell->MergeOwner ? cell->MergeOwner : cell);
        }
    }
}

// ---- border drag ------------------------------------------------------------------------

void TReportControl::dragBorderStart(QPoint p, TReportCell *cell)
{
    PressPoint = p;
    m_dragCell = cell;
    m_moving.clear();
    const double s = scale();
    // The widget's size in page pixels, used for the drag limits.
    const int clientWidth = clampInt(qint64(std::floor(width() / s)));
    const int clientHeight = clampInt(qint64(std::floor(height() / s)));

    // The bottom edge is checked first, so at a corner within both grips a row drag starts.
    if (std::abs(qint64(cell->CellRect.Bottom) - p.y()) <= BorderGrip) {
        m_mouse = Mouse::DraggingRow;
        // The line whose height changes: the cell's own, or the lowest line of
        // a block.
        const TReportLine *line = cell->Line;
        TReportCell *lowest = nullptr;
        for (TReportCell *c : std::as_const(cell->MergedCells))
            if (!lowest || c->LineTop() > lowest->LineTop())
                lowest = c;
        if (lowest && lowest->Line)
            line = lowest->Line;
        // The row border stays at least 5 below the changing line's top and 10 above the widget's
        // bottom.
        m_dragMin = clampInt(qint64(line ? line->Top : cell->LineTop()) + 5);
        m_dragMax = clientHeight - 10;
        setCursor(Qt::SizeVerCursor);
    } else {
        m_mouse = Mouse::DraggingColumn;
        // The column border stays at least 10 right of the cell's Left, and 10 left of the right
        // neighbour's right edge or of the widget's right edge.
        m_dragMin = clampInt(qint64(cell->Left) + 10);
        const TReportCell *next = rightNeighbour(cell);
        m_dragMax = next ? clampInt(qint64(next->CellRect.Right) - 10) : clientWidth - 10;

        // The cells whose right edge moves with the border.
        const int edge = cell->CellRect.Right;
        const TReportCell *n = rightNeighbour(cell);
        // When the selection touches this border, only lines whose cell or right neighbour is
        // selected move, using the first cell with that edge in each line. Otherwise every cell
        // whose right edge equals this one moves, across all lines.
        const bool involved = IsSelected(cell) || (n && (IsSelected(n) || (n->MergeOwner && IsSelected(n->MergeOwner))));
        for (TReportLine *line : std::as_const(Lines)) {
            for (TReportCell *c : std::as_const(line->Cells)) {
                if (c->CellRect.Right != edge)
                    continue;
                if (Selection.isEmpty() || !involved) {
                    m_moving.append(c);
                } else {
                    const TReportCell *cn = rightNeighbour(c);
                    if (IsSelected(c) || (cn && IsSelected(cn)))
                        m_moving.append(c);
                    break; // only the first cell of the line with that edge
                }
            }
        }
        // The limits tighten over all moving cells: moving cells at Left 0 and 40 give a minimum
        // of 50.
        for (const TReportCell *m : std::as_const(m_moving)) {
            m_dragMin = std::max(m_dragMin, clampInt(qint64(m->Left) + 10));
            if (const TReportCell *mn = rightNeighbour(m))
                m_dragMax = std::min(m_dragMax, clampInt(qint64(mn->CellRect.Right) - 10));
        }
        setCursor(Qt::SizeHorCursor);
    }
    update();
}

void TReportControl::dragBorderMove(QPoint p)
{
    const double s = scale();
    if (m_mouse == Mouse::DraggingColumn) {
        // A 3-pixel strip around the old guide and then the new one is repainted.
        update(QRect(roundHalfUp(PressPoint.x() * s) - 1, 0, 3, height()));
        int x = p.x();
        if (x < m_dragMin)
            x = m_dragMin;
        if (x > m_dragMax)
            x = m_dragMax;
        PressPoint = QPoint(x, p.y());
        update(QRect(roundHalfUp(PressPoint.x() * s) - 1, 0, 3, height()));
    } else if (m_mouse == Mouse::DraggingRow) {
        update(QRect(0, roundHalfUp(PressPoint.y() * s) - 1, width(), 3));
        int y = p.y();
        if (y < m_dragMin)
            y = m_dragMin;
        if (y > m_dragMax)
            y = m_dragMax;
        PressPoint = QPoint(p.x(), y);
        update(QRect(0, roundHalfUp(PressPoint.y() * s) - 1, width(), 3));
    }
}

bool TReportControl::dragBorderFinish(bool vertical)
{
    // The drag state is copied and cleared before anything is applied.
    TReportCell *cell = m_dragCell;
    QList<TReportCell *> moving = m_moving;
    m_dragCell = nullptr;
    m_moving.clear();
    if (!cell)
        return false;

    if (vertical) {
        // The line that changes: the cell's own, or for a merge owner the
        // lowest line of its block (the first on equal tops).
        TReportCell *target = cell;
        // For a block the lowest cell's line changes; on equal tops the first cell is kept.
        for (TReportCell *c : std::as_const(cell->MergedCells))
            if (target == cell || c->LineTop() > target->LineTop())
                target = c;
        TReportLine *line = target->Line;
        if (!line)
            return false;
        const int before = line->Height();
        const int oldDrag = line->DragHeight;
        target->Measure();
        // The new drag height is the distance from the line top: top 100 with y 160 gives 60. True
        // is returned when the drag height or the line's height changed.
        line->SetDragHeight(clampInt(qint64(PressPoint.y()) - line->Top));
        relayoutAll();
        return line->DragHeight != oldDrag || line->Height() != before;
    }

    // The list grows while it is indexed, so cells absorbed by added cells are also added.
    for (qsizetype i = 0; i < moving.size(); ++i)
        for (TReportCell *a : std::as_const(moving.at(i)->MergedCells))
            if (!moving.contains(a))
                moving.append(a);
    if (moving.isEmpty())
        return false;
    // A border beside a block that the moving cells do not span stays put.
    const TReportCell *firstNext = rightNeighbour(moving.first());
    // The drag is refused when the first cell's neighbour is absorbed, or when any neighbour
    // reaches below the lowest moving cell, since a block would be cut.
    if (firstNext && firstNext->MergeOwner)
        return false;
    int lowest = INT_MIN;
    for (const TReportCell *m : std::as_const(moving))
        lowest = std::max(lowest, m->CellRect.Bottom);
    for (const TReportCell *m : std::as_const(moving))
        if (const TReportCell *n = rightNeighbour(m); n && n->CellRect.Bottom > lowest)
            return false;

    bool changed = false;
    for (TReportCell *m : std::as_const(moving)) {
        const int w = m->Width;
        // The new width runs to the border. The neighbour moves and shrinks by the actual change,
        // after the minimum of 10: width 80 to 100 moves a neighbour at Left 80 with width 60 to
        // Left 100 with width 40.
        const int x = clampInt(qint64(PressPoint.x()) - m->Left);
        invalidateCell(m);
        m->SetWidth(x);
        const int delta = clampInt(qint64(m->Width) - w);
        changed = changed || delta != 0;
        if (TReportCell *n = rightNeighbour(m)) {
            invalidateCell(n);
            n->SetLeft(clampInt(qint64(n->Left) + delta));
            n->SetWidth(clampInt(qint64(n->Width) - delta));
            invalidateCell(n);
        }
        invalidateCell(m);
    }
    relayoutAll();
    return changed;
}

void TReportControl::afterBorderDrag()
{
    // Applies only with an active preview host outside TorvexEdit, and only for a non-zero tag.
    // Widths up to that line are captured, and the host applies them.
    if (!PreviewHost || !PreviewActive || TorvexEdit)
        return;
    const int tag = PreviewHost->PreviewTag();
    if (tag == 0)
        return;
    CaptureColumnWidths(tag);
    PreviewHost->ApplyCapturedWidths(*this);
}

// ---- in-place editor ----------------------------------------------------------------------

void TReportControl::OpenEditor(TReportCell *cell)
{
    if (!cell)
        return;
    // Only one editor exists at a time.
    destroyEditor();
    EditingCell = cell;

    auto *editor = new QPlainTextEdit(this);
    editor->setObjectName(QStringLiteral("EditWindow"));
    editor->setFrameStyle(QFrame::NoFrame);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->document()->setDocumentMargin(0);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setTabChangesFocus(true);

    QFont font = cell->Font.toQFont();
    // The font follows the zoom: 16 pixels at scale 1.5 gives 24.
    font.setPixelSize(std::max(1, roundHalfUp(cell->Font.pixelSize() * scale())));
    editor->setFont(font);
    QTextOption option = editor->document()->defaultTextOption();
    option.setAlignment(cell->HAlign == 1 ? Qt::AlignHCenter : (cell->HAlign == 2 ? Qt::AlignRight : Qt::AlignLeft));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->document()->setDefaultTextOption(option);
    // The cell's own colours.
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, toQColor(cell->BackColor));
    pal.setColor(QPalette::Text, toQColor(cell->TextColor));
    editor->setPalette(pal);

    editor->setPlainText(editorTextFromCell(cell->Text));
    editor->moveCursor(QTextCursor::End);
    m_editor = editor;
    placeEditor();
    // Each change is written to the cell at once. The event filter catches Esc.
    connect(editor, &QPlainTextEdit::textChanged, this, &TReportControl::editorTextChanged);
    editor->installEventFilter(this);
    editor->show();
    editor->setFocus();
}

void TReportControl::placeEditor()
{
    if (!m_editor || !EditingCell)
        return;
    QRect r = toWidget(EditingCell->TextRect);
    // The editor is kept at least 1×1 pixels.
    r.setWidth(std::max(1, r.width()));
    r.setHeight(std::max(1, r.height()));
    if (m_editor->geometry() != r)
        m_editor->setGeometry(r);
}

void TReportControl::editorTextChanged()
{
    if (!m_editor || !EditingCell)
        return;
    QString text = cellTextFromEditor(m_editor->toPlainText());
    // Text over EditorMaxBytes in GBK is cut. Signals are blocked so that setting the shortened
    // text does not call back into this method.
    if (Gbk::byteLength(text) > EditorMaxBytes) {
        // The editor holds no more than a cell can store.
        text = Gbk::truncateToBytes(text, EditorMaxBytes);
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(editorTextFromCell(text));
        m_editor->moveCursor(QTextCursor::End);
    }
    if (text == EditingCell->Text)
        return;
    TReportCell *cell = EditingCell;
    // SetText measures, Relayout places, and then the editor follows the new TextRect.
    cell->SetText(text);
    Relayout();
    invalidateCell(cell);
    placeEditor();
    emit Modified();
}

void TReportControl::destroyEditor()
{
    if (!m_editor)
        return;
    QPlainTextEdit *editor = m_editor;
    // The pointer is cleared first and signals are cut. deleteLater lets this run from inside the
    // editor's own key handling, as Esc does.
    m_editor = nullptr;
    editor->disconnect(this);
    if (editor->hasFocus())
        setFocus();
    editor->hide();
    editor->deleteLater();
}

void TReportControl::CloseEditor()
{
    if (!m_editor)
        return;
    destroyEditor();
    // Unlike destroyEditor, this also forgets the edited cell.
    EditingCell = nullptr;
}

// ---- cells freed by an operation ------------------------------------------------------------

void TReportControl::forgetCell(TReportCell *cell)
{
    if (!cell)
        return;
    // Every pointer the control holds to the cell is dropped; a selection change is signalled.
    if (EditingCell == cell)
        CloseEditor();
    if (Selection.removeAll(cell) > 0)
        emit SelectionChanged();
    if (CurrentCell == cell)
        CurrentCell = nullptr;
    if (LastSelectedCell == cell)
        LastSelectedCell = nullptr;
    if (m_pressCell == cell)
        m_pressCell = nullptr;
    if (m_dragCell == cell)
        m_dragCell = nullptr;
    m_moving.removeAll(cell);
}

void TReportControl::forgetLine(TReportLine *line)
{
    for (TReportCell *cell : std::as_const(line->Cells))
        forgetCell(cell);
}

void TReportControl::freeCell(TReportCell *cell)
{
    forgetCell(cell);
    // The destructor then unlinks the cell from its merge block.
    delete cell;
}

// ---- pictures --------------------------------------------------------------------------------

bool TReportControl::LoadCellPicture(TReportCell *cell, const QString &fileName)
{
    if (!cell)
        return false;
    // Named formats go through PictureLoader. Other formats are read with QImageReader, and their
    // size is checked against the limits before decoding. Images with alpha are flattened onto
    // white RGB32. On any failure the cell is left unchanged.
    const PictureLoader::Format format = PictureLoader::formatForName(fileName);
    QImage image;
    if (format != PictureLoader::Format::None) {
        const PictureLoader::Result result = PictureLoader::loadFile(fileName, format);
        if (!result.ok())
            return false;
        image = result.image;
    } else {
        // Icons and other formats Qt reads; an icon is drawn on a bitmap of its size.
        QImageReader reader(fileName);
        const QSize size = reader.size();
        if (size.isValid() && !PictureLoader::sizeAllowed(size.width(), size.height(), PictureLoader::Limits()))
            return false;
        image = reader.read();
        if (image.isNull())
            return false;
        if (image.hasAlphaChannel()) {
            QImage bitmap(image.size(), QImage::Format_RGB32);
            bitmap.fill(Qt::white);
            QPainter p(&bitmap);
            p.drawImage(0, 0, image);
            p.end();
            image = bitmap;
        }
    }
    cell->Picture.setImage(image);
    cell->HasPicture = 1;
    invalidateCell(cell);
    return true;
}

QImage TReportControl::CellPicture(const TReportCell *cell) const
{
    return cell ? cell->Picture.image() : QImage();
}

void TReportControl::ClearCellPicture(TReportCell *cell)
{
    if (!cell)
        return;
    cell->Picture.clear();
    cell->HasPicture = 0;
    invalidateCell(cell);
}

// ---- preview pages ---------------------------------------------------------------------------

void TReportControl::CaptureColumnWidths(int k)
{
    for (auto &row : WidthTable)
        row.fill(0);
    // Row 39 holds the count, so 39 rows of widths fit.
    constexpr int maxRows = WidthTableSize - 1;
    int row = 0;
    auto capture = [&](const TReportLine *line) {
        if (row >= maxRows)
            return;
        const int n = int(std::min<qsizetype>(line->Cells.size(), WidthTableSize));
        for (int j = 0; j < n; ++j)
            WidthTable[row][j] = line->Cells.at(j)->Width;
        ++row;
    };
    for (qsizetype i = 0; i <= k && i < Lines.size(); ++i)
        capture(Lines.at(i));
    for (qsizetype i = std::max(0, BodyLineCount); i < Lines.size(); ++i)
        capture(Lines.at(i));
    WidthTable[maxRows][0] = row - 1;
}

void TReportControl::ApplyCapturedWidths()
{
    // When the line count matches the captured rows, every row applies; otherwise WidthRows rows
    // apply, clamped. Zero entries are skipped.
    const int lastRow = WidthTable[WidthTableSize - 1][0];
    const int rows = std::clamp(lastRow + 1, 0, WidthTableSize - 1);
    int lines = 0;
    if (Lines.size() == qsizetype(lastRow) + 1)
        lines = rows;
    else
        lines = std::clamp(WidthRows, 0, rows);
    for (int i = 0; i < lines && i < Lines.size(); ++i) {
        TReportLine *line = Lines.at(i);
        const int n = int(std::min<qsizetype>(line->Cells.size(), WidthTableSize));
        for (int j = 0; j < n; ++j)
            if (WidthTable[i][j] > 0) // 0: no width was captured there
                line->Cells.at(j)->SetWidth(WidthTable[i][j]);
    }
    relayoutAll();
}

bool TReportControl::ApplyWidthsToFile(const QString &fileName)
{
    // Loads, applies and saves back to the same file; a failed load returns false before anything
    // is saved.
    if (!LoadFromFile(fileName))
        return false;
    ApplyCapturedWidths();
    return SaveToFile(fileName);
}

bool TReportControl::ApplyWidthsToStream(QIODevice &stream)
{
    if (!LoadFromStream(stream, 0))
        return false;
    ApplyCapturedWidths();
    return SaveToStream(stream, 0);
}
