#pragma once
// TReportControl: the page-shaped control that shows a report table as it will
// be printed and lets the user edit it with the mouse. The template designer
// holds one to design a template, the preview window one to show a page, the
// page set-up of template files a hidden one to load, change and save a
// template.
//
// The control is a TReportTemplate (lines, page settings, streams) drawn on a
// widget whose size is the page at `Zoom` percent. Geometry is in page pixels;
// the widget maps them onto itself (at 100 % one page pixel is one widget
// pixel). Mouse positions are turned into page pixels with the same mapping.
//
// Mouse: a left press selects the cell under it (Shift adds to the selection,
// a drag selects every cell the dragged rectangle meets); a press within 3 px
// of a cell's bottom or right border drags that border; a double click opens
// the in-place editor on the cell; a right press selects the cell under it
// unless it is already selected. Every left press at a zoom other than 100
// only returns the page to 100 %.
// Keys: the arrows select the cell beside the selected one (the first arrow
// on a page with nothing selected its first cell; Shift+arrow adds the
// neighbour to the selection); Enter opens the in-place editor on the selected cell,
// which takes the keys while it is open; Esc there ends the editing and
// selects the cell again.
//
// The structure and format operations (NewTable ... ClearTable) work on the
// current Selection; they are defined in ReportControlTable.cpp.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>

#include "reports/ReportLogFont.h"
#include "reports/ReportTemplate.h"
#include "reports/ReportTypes.h"

class QIODevice;
class QPlainTextEdit;
class ReportCanvas;
class TReportCell;
class TReportControl;

// Margins in millimetres.
struct ReportMargins
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const ReportMargins &) const = default;
};

// The preview window that shows the pages of a report run time in a control.
// After a border drag on such a page the control captures the column widths
// and the host writes them into the page it shows (ApplyWidthsToFile or
// ApplyWidthsToStream on its current page).
class TReportPreviewHost
{
public:
    virtual ~TReportPreviewHost() = default;
    // The index of the template's data line that the run time set; 0 = none.
    virtual int PreviewTag() const = 0;
    virtual void ApplyCapturedWidths(TReportControl &control) = 0;
};

class TReportControl : public QWidget, public TReportTemplate
{
    Q_OBJECT
    Q_PROPERTY(bool TorvexEdit MEMBER TorvexEdit)

public:
    static constexpr int WidthTableSize = 40;
    // Nearness to a border, in page pixels, at which a press drags it.
    static constexpr int BorderGrip = 3;
    // The longest text the in-place editor puts into a cell, in GBK bytes.
    static constexpr int EditorMaxBytes = 3000;

    // An empty table on a white page: margins of 20, 20, 10 and 15 mm, the
    // page from the printer (758 x 1037 without one).
    explicit TReportControl(QWidget *parent = nullptr);
    ~TReportControl() override;

    // False in every window that holds the control; when True a border drag
    // on a preview page does not write the widths into the page.
    bool TorvexEdit = false;
    // Cells are painted as printed (no guide lines) and the selection is not
    // shown; set by the preview.
    bool PrintLook = false;
    // False: a left click on a page shown at another zoom only returns it to
    // 100 %. The designer sets it: there a click selects at any zoom.
    bool KeepZoomOnClick = false;
    // Selected cells in selection order (free cells and merge owners); not
    // owned. Change it through SelectCell, DeselectCell and ClearSelection.
    QList<TReportCell *> Selection;
    // The cell under the in-place editor; nullptr when the editor is closed.
    TReportCell *EditingCell = nullptr;
    // A copy of the font of the cell selected last.
    ReportLogFont CurrentFont;
    // The point of the last press; follows the mouse while a border is dragged.
    QPoint PressPoint;
    // Remembered page size; 0 = not remembered (the next RefreshPageSize takes
    // the printer's page).
    int SavedPageWidth = 0;
    int SavedPageHeight = 0;
    // Column widths captured from a preview page (CaptureColumnWidths); row 39
    // column 0 holds the index of the last row written.
    std::array<std::array<int, WidthTableSize>, WidthTableSize> WidthTable{};
    // Set by the run time when it opens its preview: index of the template's
    // first total line.
    int WidthRows = 0;
    // Set by the run time while its preview window is open.
    bool PreviewActive = false;
    // The preview window showing pages in this control, if any (not owned).
    TReportPreviewHost *PreviewHost = nullptr;
    // Both name the cell selected last. The control clears them when that cell
    // is freed (a delete, a merge, ClearTable, a template load), never else.
    TReportCell *LastSelectedCell = nullptr;
    TReportCell *CurrentCell = nullptr;

    // ---- page and layout -------------------------------------------------------
    // Page size (from the remembered size, else the printer, else 758 x 1037)
    // and the control's size at Zoom.
    void RefreshPageSize();
    // Sets and remembers the page size and resizes the control.
    void SetPageSize(int width, int height);
    // Zoom in percent (at least 1); resizes and repaints.
    void SetZoom(int percent);
    ReportMargins GetMargins() const;
    // Margins in mm; px across at 3.6095238 and down at 3.49158249158 px/mm.
    // Nothing at all when all four equal the current ones.
    void SetMargins(int left, int top, int right, int bottom);
    // The page pixels a widget point stands for, and back.
    QPoint toPage(QPointF widgetPoint) const;
    QRect toWidget(const ReportRect &pageRect) const;

    // ---- selection ---------------------------------------------------------------
    // False for nullptr or a selected cell; an absorbed cell selects its owner.
    // The cell becomes LastSelectedCell and CurrentCell and its font CurrentFont.
    bool SelectCell(TReportCell *cell);
    bool DeselectCell(TReportCell *cell);
    void ClearSelection();
    bool IsSelected(const TReportCell *cell) const;
    // The cell whose rectangle holds the page point (its merge owner for an
    // absorbed cell); the lowest matching line wins.
    TReportCell *CellAt(QPoint pagePoint) const;

    // ---- in-place editor -------------------------------------------------------------
    // A multi-line edit over the cell's TextRect, in its font, colours and
    // alignment; what the user types goes into the cell at once (line breaks as
    // CR LF, at most 3000 GBK bytes) and the table is laid out anew.
    void OpenEditor(TReportCell *cell);
    // Closes the editor; the text is already in the cell.
    void CloseEditor();
    QPlainTextEdit *EditWindow() const { return m_editor; }

    // ---- pictures --------------------------------------------------------------------
    // Loads a BMP, JPEG or icon file into the cell's picture and sets its
    // picture flag. False (and no change) when the file is not a picture.
    bool LoadCellPicture(TReportCell *cell, const QString &fileName);
    QImage CellPicture(const TReportCell *cell) const;
    void ClearCellPicture(TReportCell *cell);

    // ---- preview pages -------------------------------------------------------------
    // Rows 0..k take the widths of lines 0..k, the following rows those of the
    // lines from BodyLineCount to the last; at most 39 rows of 40 widths are
    // kept, and row 39 column 0 holds the index of the last row written.
    void CaptureColumnWidths(int k);
    // Load the page, give its lines the captured widths, save it back.
    bool ApplyWidthsToFile(const QString &fileName);
    bool ApplyWidthsToStream(QIODevice &stream);
    // The widths of WidthTable applied to the table as it stands (a width of 0
    // was not captured and changes nothing).
    void ApplyCapturedWidths();

    // ---- table structure (ReportControlTable.cpp) ------------------------------------
    // A new table of `rows` lines (at least one) of `columns` equal cells that
    // fill the page between the margins. Refused with a warning when the table
    // has lines; false without a change when columns is below 1.
    bool NewTable(int columns, int rows);
    bool CanAddLine() const;   // at most one cell selected
    bool CanInsertLine() const; // at least one cell selected
    bool CanSplitCell() const; // exactly one cell selected and it owns a block
    // Each returns whether the table changed.
    bool AddLine();     // a copy (no texts) of the last line below it
    bool InsertLine();  // a copy of the first selected cell's line above it
    bool DeleteLine();  // every line holding a selected cell
    bool AddCell();     // a copy of the line's last cell at the end of the selected cell's line
    bool InsertCell();  // a copy of the selected cell just before it
    bool DeleteCell();  // every selected cell (and the cells it absorbed)
    bool CombineCells(); // merge the selected cells into one
    bool SplitCell();   // release the selected cell's block
    bool VSplitCell(int count); // split the selected cell side by side

    // ---- cell format (every selected cell) --------------------------------------------
    void ApplyBorders(bool left, bool top, bool right, bool bottom, int leftWidth, int topWidth, int rightWidth,
                      int bottomWidth);
    void ApplyDiagonals(int bits);
    void ApplyFont(const ReportLogFont &font);
    void ApplyColors(ColorRef text, ColorRef background);
    void ApplyTextColor(ColorRef color);
    void ApplyAlignment(int horizontal, int vertical);
    // Store only; nothing is repainted or laid out (the caller relays out, as
    // the designer does by applying its font next).
    void ApplyDisplayFormat(const QString &format);
    void ApplyText(const QString &text);
    // Drops the whole table.
    void ClearTable();

    // Paints the page (outline, corner marks, pictures through `painter` when
    // given, cells) for the update rectangle in page pixels.
    void PaintPage(ReportCanvas &canvas, const ReportRect &update, QPainter *painter = nullptr) const;

    QSize sizeHint() const override;

signals:
    // Mouse events with the point in page pixels. For the left button
    // MouseDown comes when the press's selection or border drag has ended
    // (at the release), followed by MouseUp.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pagePoint);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pagePoint);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pagePoint);
    void SelectionChanged();
    // The user changed the table in the control itself: typed into a cell or
    // dragged a border. (Operations called by the holder do not signal.)
    void Modified();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    void LineRectChanged(TReportLine *line, const ReportRect &oldRect, const ReportRect &newRect) override;
    void AboutToReplaceLines() override;
    void TemplateLoaded() override;

private:
    enum class Mouse { None, Swallowed, Selecting, DraggingRow, DraggingColumn };

    double scale() const;
    QSize zoomedSize() const;
    void invalidatePage(const ReportRect &rect, int widen = 0);
    void invalidateCell(const TReportCell *cell, int widen = 0);
    void updateCursor(QPoint pagePoint);

    void trackSelectionStart(QPoint pagePoint, bool shift);
    void selectInRect(QPoint pagePoint, bool shift);
    void dragBorderStart(QPoint pagePoint, TReportCell *cell);
    void dragBorderMove(QPoint pagePoint);
    bool dragBorderFinish(bool vertical);
    void afterBorderDrag();
    void contextSelect(QPoint pagePoint);
    // The cell the keys start from: the current cell when it is selected,
    // else the one selected last; with nothing selected the page's first.
    TReportCell *keyCell() const;

    void editorTextChanged();
    void placeEditor();
    void destroyEditor();

    // Drops every pointer the control keeps to `cell`, which is about to be freed.
    void forgetCell(TReportCell *cell);
    void forgetLine(TReportLine *line);
    // Frees `cell` (already out of its line).
    void freeCell(TReportCell *cell);
    void relayoutAll();

    QPlainTextEdit *m_editor = nullptr;
    Mouse m_mouse = Mouse::None;
    TReportCell *m_pressCell = nullptr;
    // Border drag: the cell, the line whose height changes, the cells whose
    // right edges move, and the limits of the guide.
    TReportCell *m_dragCell = nullptr;
    QList<TReportCell *> m_moving;
    int m_dragMin = 0;
    int m_dragMax = 0;
};
