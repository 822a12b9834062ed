#pragma once
// The grid base of the program's list grids: a table view over a data set
// (through the data-set table model) with titles, a row indicator, movable
// and resizable columns, whole-row selection that can stay visible without
// the focus, one optional footer row that follows the columns when they are
// resized, moved or scrolled, a sum list behind the footers, and a
// cell-attribute step through which a window colours rows.
//
// What the program's grids add to a plain grid lives here too, so that every
// grid built on it has it:
//   - `FieldsData`, the window's field list (shared with its query), and
//     `Force100Rows`, which fills the grid below the last record with empty
//     rows up to 100 rows in all;
//   - ledger money cells: a column whose `FieldsData` entry is `MoneyStyle`
//     shows its amount digit by digit in boxes (data rows, empty rows, footer);
//   - footers of number columns rounded by `FormatRounded` with the entry's
//     `Decimals` and `RoundMode`;
//   - footer sums computed from the fields' texts (see ledger::TextSum).
//
// Columns are the data set's visible fields in field order (the model's
// columns); a column's width, visibility and footer belong to its field name,
// so they survive the model being rebuilt while the data set stays open.
// Opening the data set gives every column its default width again.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QSet>
#include <QPen>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>

#include "core/VelRecords.h"
#include "framework/GridLedger.h"
#include "platform/DataSource.h"

class DataSetTableModel;
class Field;
class TVelGridBase;

// The grid's display options.
enum class TGridOption : unsigned {
    Titles = 0x01,              // column titles
    Indicator = 0x02,           // the row indicator column
    ColumnResize = 0x04,        // the user may resize and move columns
    ColLines = 0x08,            // vertical cell lines
    RowLines = 0x10,            // horizontal cell lines
    Tabs = 0x20,                // Tab moves between cells
    RowSelect = 0x40,           // the whole row is selected
    AlwaysShowSelection = 0x80, // the selection shows without the focus
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// The state of a cell being drawn.
enum class TGridDrawStateFlag : unsigned { Selected = 0x1, Focused = 0x2 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// What a data cell is drawn with. The cell-attribute step fills it with the
// grid's colours and font, then OnApplyCellAttr may change any part of it.
// While `DrawSelected` stays true the cell is drawn in the selection colours;
// a handler clears it to keep its own colours in the selected row.
struct TGridCellCanvas
{
    QFont Font;
    QColor FontColor;
    QBrush Brush;
    QPen Pen; // the cell lines
    bool DrawSelected = false;
    // The record drawn (0-based row of the data set) and its data set, so a
    // handler can read any field of that record.
    int Row = -1;
    DataSet *Data = nullptr;
    QString Text(const QString &fieldName) const;
    QVariant Value(const QString &fieldName) const;
};

using TApplyCellAttrEvent =
    std::function<void(TVelGridBase *grid, Field *field, TGridCellCanvas &canvas, TGridDrawState state)>;

// What a column's footer shows.
enum class TFooterValueType { None, StaticText, Sum, Count, Avg };

struct TColumnFooter
{
    TFooterValueType ValueType = TFooterValueType::None;
    QString FieldName;     // field summed or counted; empty with Count: all records
    QString DisplayFormat; // number pattern of the value
    QString Value;         // the static text
    Qt::Alignment Alignment = Qt::AlignLeft;
};

// The values behind the footers: sums, counts and averages of the data set's
// records, recalculated from the fields' texts when the data set has opened
// or changed and is browsing (not while a record is being edited).
class TVelSumList
{
public:
    explicit TVelSumList(TVelGridBase *grid) : m_grid(grid) {}
    bool Active() const { return m_active; }
    void setActive(bool on);
    // Recalculates now (the query calls it after a save or a cancel).
    void RecalcAll();
    // The value of a column's footer (recalculated first when stale).
    double Value(const QString &columnFieldName);
    // Whether the column's footer is known: false while the data set counts
    // totals a paint found stale (shown empty until they are counted).
    bool Counted(const QString &columnFieldName) const { return !m_uncounted.contains(columnFieldName); }
    // Recalculations done so far (for the benchmark and the tests).
    int RecalcCount() const { return m_recalcs; }

private:
    friend class TVelGridBase;
    void invalidate() { m_stamp = 0; }
    void ensure();

    TVelGridBase *m_grid;
    bool m_active = false;
    quint64 m_stamp = 0;
    const DataSet *m_dataSet = nullptr;
    QHash<QString, double> m_values;
    QSet<QString> m_uncounted; // footers waiting for the data set's count
    int m_recalcs = 0;
};

class TVelGridBase : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(int FooterRowCount READ FooterRowCount WRITE setFooterRowCount)
    Q_PROPERTY(QColor FooterColor READ FooterColor WRITE setFooterColor)
    Q_PROPERTY(bool SumListActive READ SumListActive WRITE setSumListActive)
    Q_PROPERTY(bool Force100Rows READ Force100Rows WRITE setForce100Rows)

public:
    explicit TVelGridBase(QWidget *parent = nullptr);
    ~TVelGridBase() override;

    // ---- data ----------------------------------------------------------------
    DataSource *dataSource() const { return m_source; }
    virtual void setDataSource(DataSource *source);
    DataSet *dataSet() const;
    DataSetTableModel *tableModel() const { return m_model.get(); }

    // The window's field list, shared with its query.
    TFieldsDataArray FieldsData;
    bool Force100Rows() const { return m_force100; }
    void setForce100Rows(bool on);

    // ---- look ----------------------------------------------------------------
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QColor Color() const;
    void setColor(const QColor &color);
    QColor ColorOnFocus() const { return m_colorOnFocus; }
    void setColorOnFocus(const QColor &color) { m_colorOnFocus = color; }
    bool FocusColorChange() const { return m_focusColorChange; }
    void setFocusColorChange(bool on) { m_focusColorChange = on; }
    TGridOptions Options() const { return m_options; }
    void setOptions(TGridOptions options);
    // The titles' font (the cells use font()).
    QFont TitleFont() const;
    void setTitleFont(const QFont &font);

    // ---- columns (model columns: the data set's visible fields) --------------
    int ColumnCount() const;
    Field *ColumnField(int column) const;
    QString ColumnFieldName(int column) const;
    // Width in pixels; a hidden column keeps the width it will show with.
    int ColumnWidth(int column) const;
    void setColumnWidth(int column, int width);
    bool ColumnVisible(int column) const;
    void setColumnVisible(int column, bool visible);
    // The column's place from the left (0 = leftmost), and the column at a place.
    int ColumnIndex(int column) const;
    int ColumnAtIndex(int index) const;
    // The first column showing a field, or -1.
    int ColumnOfField(const QString &fieldName) const;
    // The width a column of this field takes when the data set opens:
    // DisplayWidth characters of "0" (at least the title) plus 4 pixels.
    int DefaultColumnWidth(const Field *field) const;

    // ---- footers ---------------------------------------------------------------
    int FooterRowCount() const { return m_footerRows; }
    void setFooterRowCount(int rows);
    QColor FooterColor() const { return m_footerColor; }
    void setFooterColor(const QColor &color);
    // The footer of the column showing a field (kept by field name).
    TColumnFooter &ColumnFooter(const QString &fieldName)
    {
        m_sumList.invalidate();
        return m_footers[fieldName];
    }
    const TColumnFooter ColumnFooterOf(const QString &fieldName) const { return m_footers.value(fieldName); }
    bool SumListActive() const { return m_sumList.Active(); }
    void setSumListActive(bool on) { m_sumList.setActive(on); updateFooter(); }
    TVelSumList &SumList() { return m_sumList; }
    // The footer text of a column as the footer row shows it (number columns
    // rounded by their FieldsData entry); empty without a footer.
    QString FooterText(int column);
    // The footer row's widget (hidden without a footer row).
    QWidget *footerWidget() const;

    // ---- rows ------------------------------------------------------------------
    // Title, data and footer rows together; 100 with Force100Rows.
    int RowCount() const;
    // Empty rows drawn below the last record (there are some with Force100Rows).
    int EmptyRowCount() const;

    // ---- events ----------------------------------------------------------------
    TApplyCellAttrEvent OnApplyCellAttr;

    // The grid's cell painting, for the item delegate.
    void paintDataCell(QPainter *painter, const QRect &rect, const QModelIndex &index);

    // ---- texts too wide for their cell ---------------------------------------
    // What a cell `width` pixels wide shows of `text`: the text when it fits;
    // a number that does not fit is marked with '#' across the width, as
    // spreadsheet programs do, so that no part of it reads as another
    // number; other text (a date too) is elided on the side where it is cut.
    static QString FittedText(const QString &text, const QFontMetrics &metrics, int width, Qt::Alignment alignment,
                              bool numberLike);
    // A field whose values are marked rather than elided: numbers.
    static bool ShowsNumber(const Field *field);
    // The whole text of a data cell or footer cell that shows less than its
    // value (its tooltip); empty when the value fits.
    QString CutCellText(const QModelIndex &index) const;
    QString CutFooterText(int column);

protected:
    // The cell-attribute step: fires OnApplyCellAttr. Called for each data
    // cell before it is drawn.
    virtual void ApplyCellAttr(Field *field, TGridCellCanvas &canvas, TGridDrawState state);
    // Draws a data cell's content (already filled with the canvas brush):
    // by default the field's display text with the field's alignment.
    virtual void DrawCellContent(QPainter &painter, const QRect &rect, Field *field, int row,
                                 const TGridCellCanvas &canvas);
    // The grid base's part of drawing a data cell: ledger boxes for money
    // fields. True when the cell is a ledger cell (its right edge is then the
    // ledger's own line).
    virtual bool DrawMoneyCell(QPainter &painter, const QRect &rect, Field *field, int row,
                               const TGridCellCanvas &canvas);
    // The ledger boxes of the field's money entries at `row`: `boxes(entry,
    // digits of the value)` boxes in `color`. True when any were drawn.
    bool drawMoneyBoxes(QPainter &painter, const QRect &rect, Field *field, int row, const TGridCellCanvas &canvas,
                        const std::function<int(const TFieldsData &entry, int digits)> &boxes, const QColor &color);
    // The grid's columns were rebuilt; `opened` when the data set has just opened.
    virtual void columnsRebuilt(bool opened);
    // The data set opened or closed.
    virtual void activeChanged(bool active);

    // FieldsData entries of a field, in array order.
    std::vector<const TFieldsData *> entriesOf(const QString &fieldName) const;
    bool sectionChangeByProgram() const { return m_programResize > 0; }

    // The current cell never rests on a hidden column, where the arrows
    // would find no cell to move from.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The user (or the program) resized or moved a column.
    virtual void columnWidthsChanged() {}
    virtual void columnMoved() {}

    // A scope in which column changes are the program's, not the user's.
    class ProgramChange
    {
    public:
        explicit ProgramChange(TVelGridBase *g) : m_g(g) { ++m_g->m_programResize; }
        ~ProgramChange() { --m_g->m_programResize; }
        ProgramChange(const ProgramChange &) = delete;
        ProgramChange &operator=(const ProgramChange &) = delete;

    private:
        TVelGridBase *m_g;
    };

private:
    class Link;
    class Footer;
    class Delegate;
    friend class TVelSumList;
    friend class Footer;

    void aboutToReset();
    void afterReset();
    void paintEmptyRows(QPainter &painter);
    void paintFooter(QPainter &painter);
    void updateFooter();
    void layoutFooter();
    void applyRowHeight();
    void dataActiveChanged();
    QRect footerCellRect(int column) const;
    int firstShownColumn() const;
    void keepCurrentOnShownColumn();

    std::unique_ptr<DataSetTableModel> m_model;
    std::unique_ptr<Link> m_link;
    QPointer<DataSource> m_source;
    Footer *m_footer = nullptr;
    Delegate *m_delegate = nullptr;

    int m_tag = 0;
    QColor m_colorOnFocus = QColor(0, 0, 0);
    bool m_focusColorChange = false;
    QColor m_rememberedColor;
    TGridOptions m_options;
    bool m_force100 = false;
    int m_footerRows = 0;
    QColor m_footerColor;
    QHash<QString, TColumnFooter> m_footers;
    TVelSumList m_sumList;

    // Column state kept across rebuilds of the model, by field name.
    QHash<QString, int> m_widths;       // present widths (hidden columns too)
    QHash<QString, bool> m_hidden;
    QStringList m_visualOrder;          // field names from the left, saved before a rebuild
    bool m_wasActive = false;
    int m_programResize = 0;
};
