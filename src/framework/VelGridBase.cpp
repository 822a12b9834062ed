/*
 * Draws a data set as a table view over a DataSetTableModel. The grid paints the cells, grid
 * lines, ledger money boxes, empty padding rows and a one-row totals footer itself instead of
 * using Qt's default drawing. A DataLink subclass forwards data set events so the footer repaints
 * and the sums are dropped when activity changes. TVelSumList gathers Sum, Count and Avg figures
 * from the data set's own totals; these may be counted later, and the footer is then painted
 * again. Column widths, hidden flags and the user's column order are kept by field name so they
 * survive a model reset, and they are cleared when the data set opens again. Texts wider than
 * their cell are elided, or replaced by '#' marks for numbers, and the whole text appears as a
 * tooltip.
 */
#include "framework/VelGridBase.h"

#include <QRegularExpression>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <optional>

#include "core/VelFun.h"
#include "platform/DataSet.h"
#include "platform/DataSetTableModel.h"
#include "platform/DataSource.h"

namespace {

// The light yellow of the totals footers ($93FFFF).
const QColor TotalsYellow(0xFF, 0xFF, 0x93);
// Used for data cell lines, empty padding rows and footer separators.
const QColor CellLineColor(192, 192, 192);
// A default width never takes more than this, however wide the field is.
constexpr int MaxDefaultWidth = 400;

// A text that reads as a number ("-12345.67", "1,234"): a grid whose values
// are numbers given as texts (a workbook's cells; the grid's property
// "MarksNumberTexts" set) marks these as it marks numbers, so that no part of
// such a number reads as another number.
bool looksLikeNumber(const QString &text)
{
    // Matches an optional sign, then digits in groups joined by '.' or ',' or a fraction with a
    // leading dot, then an optional exponent and percent sign, with surrounding spaces allowed.
    // "1,234" and "-12345.67" match; "12a" does not. The expression is compiled once.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+([.,]\\d+)*|\\d*\\.\\d+)([eE][+-]?\\d+)?%?\\s*$"));
    return number.match(text).hasMatch();
}

// A numeric field counts whatever its text is; a text counts only when the grid's MarksNumberTexts
// property is set.
bool showsNumber(const QWidget *grid, const Field *field, const QString &text)
{
    return TVelGridBase::ShowsNumber(field) || (grid->property("MarksNumberTexts").toBool() && looksLikeNumber(text));
}

// A footer's sum, count or average is a number; its static text is text.
bool footerShowsNumber(const TColumnFooter &footer)
{
    // StaticText and None footers are elided like text instead of being replaced by '#' marks.
    return footer.ValueType == TFooterValueType::Sum || footer.ValueType == TFooterValueType::Count
           || footer.ValueType == TFooterValueType::Avg;
}

} // namespace

// ---- canvas ------------------------------------------------------------------------

QString TGridCellCanvas::Text(const QString &fieldName) const
{
    // Row is a record index. An out-of-range row, a missing data set or an unknown field gives an
    // empty result.
    if (!Data || Row < 0 || Row >= Data->RecordCount())
        return QString();
    const Field *f = Data->FindField(fieldName);
    return f ? Data->textAt(Row, f) : QString();
}

QVariant TGridCellCanvas::Value(const QString &fieldName) const
{
    if (!Data || Row < 0 || Row >= Data->RecordCount())
        return QVariant();
    const Field *f = Data->FindField(fieldName);
    return f ? Data->valueAt(Row, f) : QVariant();
}

// ---- the data link: opening, closing and changes -------------------------------------

class TVelGridBase::Link : public DataLink
{
public:
    explicit Link(TVelGridBase *g) : m_g(g) {}

protected:
    // Only activity changes drop the sums. Other events just repaint the footer, and scrolling
    // does nothing here because the view follows the model.
    void activeChanged() override { m_g->dataActiveChanged(); }
    void stateChanged() override { m_g->updateFooter(); }
    void recordChanged(const Field *) override { m_g->updateFooter(); }
    void dataSetChanged() override { m_g->updateFooter(); }
    void dataSetScrolled(int) override {}
    void recordInserted(int) override { m_g->updateFooter(); }
    void recordRemoved(int) override { m_g->updateFooter(); }

private:
    TVelGridBase *m_g;
};

// ---- the footer row ------------------------------------------------------------------

class TVelGridBase::Footer : public QWidget
{
public:
    explicit Footer(TVelGridBase *g) : QWidget(g), m_g(g) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Totals as the data set holds them, never counted from the database
        // in the paint: stale ones are counted after it (totalsCounted).
        std::optional<DataSet::CacheReads> cached;
        // The guard lives until the end of paintEvent, so it covers the whole of paintFooter.
        if (DataSet *ds = m_g->dataSet())
            cached.emplace(*ds);
        QPainter p(this);
        m_g->paintFooter(p);
    }
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        auto *help = static_cast<QHelpEvent *>(event);
        // The footer also covers the indicator column, so the indicator width is taken off x
        // before columnAt maps it to a column.
        const int indicator = m_g->verticalHeader()->isVisible() ? m_g->verticalHeader()->width() : 0;
        const int column = m_g->columnAt(help->pos().x() - indicator);
        const QString whole = column >= 0 ? m_g->CutFooterText(column) : QString();
        // An empty text means the column's footer fits or shows nothing; ignoring the event hides
        // any tooltip, and the event counts as handled either way.
        if (whole.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the cell rectangle keeps the tooltip up only while the mouse stays over that
            // footer cell.
            QToolTip::showText(help->globalPos(), whole, this, m_g->footerCellRect(column));
        }
        return true;
    }

private:
    TVelGridBase *m_g;
};

// ---- cells ---------------------------------------------------------------------------

class TVelGridBase::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(TVelGridBase *g) : QStyledItemDelegate(g), m_g(g) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Every cell paint goes to the grid, so QStyledItemDelegate's own drawing never runs.
        m_g->paintDataCell(painter, option.rect, index);
    }
    // A cell that shows less than its value shows the whole value on hover.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // CutCellText is empty when the text fits; the default help handling then applies.
        const QString whole = m_g->CutCellText(index);
        if (whole.isEmpty())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), whole, view->viewport(), option.rect);
        return true;
    }

private:
    TVelGridBase *m_g;
};

// ---- sum list --------------------------------------------------------------------------

void TVelSumList::setActive(bool on)
{
    // Switching sums on or off invalidates the figures, so the next read recalculates them.
    m_active = on;
    invalidate();
}

void TVelSumList::ensure()
{
    DataSet *ds = m_grid->dataSet();
    // With sums off or no active data set, the figures are dropped and the stamp is reset, so the
    // next active data set is seen as stale.
    if (!m_active || !ds || !ds->Active()) {
        m_values.clear();
        m_dataSet = nullptr;
        m_stamp = 0;
        return;
    }
    // The figures are stale when the data set changed, its change stamp moved, or some column
    // still waits for its totals.
    const bool stale = ds != m_dataSet || ds->changeStamp() != m_stamp || !m_uncounted.isEmpty();
    const bool editing = ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
    // While a record is being edited the footers keep the values of the last
    // save or cancel; only a data set never summed is summed at once.
    if (stale && (!editing || ds != m_dataSet))
        RecalcAll();
}

void TVelSumList::RecalcAll()
{
    DataSet *ds = m_grid->dataSet();
    m_values.clear();
    m_uncounted.clear();
    m_dataSet = ds;
    // The stamp is recorded before the activity checks, so an inactive data set still clears the
    // stale state.
    m_stamp = ds ? ds->changeStamp() : 0;
    if (!m_active || !ds || !ds->Active())
        return;
    // Counts only recalculations that get past the activity checks.
    ++m_recalcs;

    struct Item
    {
        QString column;
        TFooterValueType type;
        const Field *field = nullptr;
        std::unique_ptr<ledger::TextSum> sum;
        bool countAll = false; // a Count without a field counts every record
        double total = 0;
        qint64 count = 0;
    };
    // Every TextSum is built with zero decimals.
    int decimals = 0; // shared by every sum of this recalculation
    std::vector<Item> items;
    // m_footers is keyed by the column's field name.
    for (auto it = m_grid->m_footers.cbegin(); it != m_grid->m_footers.cend(); ++it) {
        const TColumnFooter &f = it.value();
        if (f.ValueType != TFooterValueType::Sum && f.ValueType != TFooterValueType::Count
            && f.ValueType != TFooterValueType::Avg)
            continue;
        // Footers whose field has no column in the grid are skipped.
        if (m_grid->ColumnOfField(it.key()) < 0)
            continue;
        Item item;
        item.column = it.key();
        item.type = f.ValueType;
        QString name = f.FieldName;
        // A Sum or Avg with no field name totals the column's own field. A Count with no name
        // counts records: a Count footer on column "Qty" with an empty FieldName gives
        // RecordCount.
        if (name.isEmpty() && f.ValueType != TFooterValueType::Count)
            name = it.key();
        // A name the data set does not know leaves the field null and countAll false, so that
        // item's figure stays zero.
        item.field = name.isEmpty() ? nullptr : ds->FindField(name);
        item.countAll = name.isEmpty();
        if (f.ValueType == TFooterValueType::Sum)
            item.sum = std::make_unique<ledger::TextSum>(decimals);
        items.push_back(std::move(item));
    }
    if (items.empty())
        return;

    // The data set keeps the totals of its listed records (told which fields
    // to total at its next open); a count without a field is the record count.
    QStringList totalled;
    for (const Item &item : items)
        if (item.field)
            totalled << item.field->FieldName();
    // The data set is told which fields to total before any totals are read.
    ds->setTotalledFields(totalled);
    for (Item &item : items) {
        if (!item.field) {
            if (item.countAll)
                item.count = ds->RecordCount();
            continue;
        }
        DataSet::Totals totals;
        // When the data set gives no totals for a field, the item keeps its zero figure.
        if (!ds->TotalsOf(item.field, totals))
            continue;
        // An uncounted column stays in m_uncounted, which keeps ensure stale. UniqueConnection
        // stops repeated recalculations from stacking connections to updateFooter.
        if (!totals.counted) {
            // Counted after the paint; the footer is painted again then.
            m_uncounted.insert(item.column);
            QObject::connect(ds, &DataSet::totalsCounted, m_grid, &TVelGridBase::updateFooter, Qt::UniqueConnection);
            continue;
        }
        switch (item.type) {
        case TFooterValueType::Sum:
            // The total is added as fixed text with its decimals clamped to 0..8; for example,
            // 12.5 with 2 decimals becomes "12.50". With no records, nothing is added.
            if (totals.count > 0)
                item.sum->add(QString::number(totals.total, 'f', std::clamp(totals.decimals, 0, 8)));
            break;
        case TFooterValueType::Avg:
            item.count = totals.count;
            item.total = totals.total;
            break;
        case TFooterValueType::Count:
            item.count = totals.count;
            break;
        default:
            break;
        }
    }
    // Uncounted columns get no value, so Value returns 0 for them; FooterText leaves them empty
    // through Counted.
    for (const Item &item : items) {
        if (m_uncounted.contains(item.column))
            continue;
        switch (item.type) {
        case TFooterValueType::Sum:
            m_values.insert(item.column, item.sum->value());
            break;
        case TFooterValueType::Avg:
            // For example, a total of 30 over 4 records gives 7.5; a zero count gives 0 instead of
            // dividing.
            m_values.insert(item.column, item.count ? item.total / double(item.count) : 0.0);
            break;
        default:
            // Count, and any other type that reaches here, is stored as a double.
            m_values.insert(item.column, double(item.count));
            break;
        }
    }
}

double TVelSumList::Value(const QString &columnFieldName)
{
    // Reading a figure runs ensure, so figures are recalculated lazily on the first read after a
    // change. An unknown column reads 0.
    ensure();
    return m_values.value(columnFieldName);
}

// ---- the grid --------------------------------------------------------------------------

TVelGridBase::TVelGridBase(QWidget *parent)
    : QTableView(parent), m_link(std::make_unique<Link>(this)), m_footerColor(TotalsYellow), m_sumList(this)
{
    m_delegate = new Delegate(this);
    setItemDelegate(m_delegate);
    setShowGrid(false); // the cells draw their own lines, as the options say
    // Cells are never edited in the grid itself.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView *h = horizontalHeader();
    h->setMinimumSectionSize(0); // a column may be dragged down to nothing
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setTextElideMode(Qt::ElideNone);
    // The filter gives the grid the focus when its titles are pressed; see eventFilter.
    h->viewport()->installEventFilter(this);
    QHeaderView *v = verticalHeader();
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setMinimumSectionSize(1);
    v->setDefaultAlignment(Qt::AlignCenter);
    // The indicator column is a fixed 14 pixels wide.
    v->setFixedWidth(14);

    // Widths of shown sections are stored by field name. Only resizes that sectionChangeByProgram
    // does not report as the grid's own call columnWidthsChanged.
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (!m_model || horizontalHeader()->isSectionHidden(logical))
            return;
        const QString name = ColumnFieldName(logical);
        if (!name.isEmpty())
            m_widths[name] = newSize;
        if (!sectionChangeByProgram())
            columnWidthsChanged();
        updateFooter();
    });
    connect(h, &QHeaderView::sectionMoved, this, [this](int, int, int) {
        if (!sectionChangeByProgram())
            columnMoved();
        updateFooter();
    });
    // Footer cells follow the column positions, so horizontal scrolling repaints the footer.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateFooter(); });

    // The footer stays hidden until layoutFooter finds at least one footer row.
    m_footer = new Footer(this);
    m_footer->hide();

    setOptions(TGridOption::Titles | TGridOption::Indicator | TGridOption::ColumnResize | TGridOption::ColLines
               | TGridOption::RowLines | TGridOption::Tabs);
    applyRowHeight();
}

TVelGridBase::~TVelGridBase()
{
    // The link is detached first so no data set event reaches a grid being destroyed, and the view
    // drops the model before the model is freed.
    m_link->setDataSource(nullptr);
    setModel(nullptr);
    m_model.reset();
}

void TVelGridBase::setDataSource(DataSource *source)
{
    // Setting the same source again is ignored only once its model exists.
    if (source == m_source && m_model)
        return;
    m_link->setDataSource(nullptr);
    setModel(nullptr);
    m_model.reset();
    m_source = source;
    // m_wasActive false makes afterReset treat an active data set as freshly opened, which drops
    // kept widths in favour of default ones.
    m_wasActive = false;
    m_widths.clear();
    m_hidden.clear();
    m_visualOrder.clear();
    m_sumList.invalidate();
    if (source) {
        m_model = std::make_unique<DataSetTableModel>(source);
        connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { aboutToReset(); });
        connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] { afterReset(); });
        setModel(m_model.get());
        // setModel makes a new selection model, so the model can be attached to it only
        // afterwards.
        m_model->attachSelectionModel(selectionModel());
        // No reset signal arrives for the first model, so the columns are laid out here directly.
        afterReset();
    }
    // The link is attached last, once the model and columns are ready for its events.
    m_link->setDataSource(source);
    updateFooter();
}

DataSet *TVelGridBase::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

void TVelGridBase::setForce100Rows(bool on)
{
    m_force100 = on;
    viewport()->update();
}

QColor TVelGridBase::Color() const { return palette().color(QPalette::Base); }

void TVelGridBase::setColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    viewport()->update();
}

void TVelGridBase::setOptions(TGridOptions options)
{
    m_options = options;
    horizontalHeader()->setVisible(options & TGridOption::Titles);
    verticalHeader()->setVisible(options & TGridOption::Indicator);
    const bool resize = options & TGridOption::ColumnResize;
    // ColumnResize allows both dragging column edges and moving columns; without it, sections are
    // fixed.
    horizontalHeader()->setSectionsMovable(resize);
    horizontalHeader()->setSectionResizeMode(resize ? QHeaderView::Interactive : QHeaderView::Fixed);
    setTabKeyNavigation(options & TGridOption::Tabs);
    setSelectionBehavior((options & TGridOption::RowSelect) ? QAbstractItemView::SelectRows
                                                           : QAbstractItemView::SelectItems);
    updateGeometries();
    viewport()->update();
    updateFooter();
}

QFont TVelGridBase::TitleFont() const { return horizontalHeader()->font(); }

void TVelGridBase::setTitleFont(const QFont &font) { horizontalHeader()->setFont(font); }

void TVelGridBase::applyRowHeight()
{
    // Row height is the font height plus 6; a 16-pixel font gives 22-pixel rows. The footer row
    // takes the same height from defaultSectionSize.
    const int h = QFontMetrics(font()).height() + 6;
    verticalHeader()->setDefaultSectionSize(h);
    updateGeometries();
}

void TVelGridBase::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyRowHeight();
}

// ---- columns -------------------------------------------------------------------------

int TVelGridBase::ColumnCount() const { return m_model ? m_model->columnCount() : 0; }

Field *TVelGridBase::ColumnField(int column) const { return m_model ? m_model->fieldAt(column) : nullptr; }

QString TVelGridBase::ColumnFieldName(int column) const
{
    const Field *f = ColumnField(column);
    return f ? f->FieldName() : QString();
}

int TVelGridBase::ColumnWidth(int column) const
{
    const QString name = ColumnFieldName(column);
    if (name.isEmpty())
        return 0;
    // The stored width is preferred because a hidden section reports no useful size; the current
    // section size is used only when none is stored.
    return m_widths.value(name, horizontalHeader()->sectionSize(column));
}

void TVelGridBase::setColumnWidth(int column, int width)
{
    const QString name = ColumnFieldName(column);
    if (name.isEmpty())
        return;
    // Negative widths become 0. A hidden column only stores the width, and it is applied when the
    // column is shown.
    width = std::max(0, width);
    m_widths[name] = width;
    if (!horizontalHeader()->isSectionHidden(column))
        horizontalHeader()->resizeSection(column, width);
    updateFooter();
}

bool TVelGridBase::ColumnVisible(int column) const
{
    return column >= 0 && column < ColumnCount() && !horizontalHeader()->isSectionHidden(column);
}

void TVelGridBase::setColumnVisible(int column, bool visible)
{
    const QString name = ColumnFieldName(column);
    if (name.isEmpty() || ColumnVisible(column) == visible)
        return;
    // The width is read before hiding and stored again afterwards, so it is kept by name while the
    // column is hidden and restored when shown.
    const int width = ColumnWidth(column);
    m_hidden[name] = !visible;
    ProgramChange change(this);
    horizontalHeader()->setSectionHidden(column, !visible);
    if (visible)
        horizontalHeader()->resizeSection(column, width);
    m_widths[name] = width;
    if (!visible)
        keepCurrentOnShownColumn();
    updateFooter();
}

int TVelGridBase::ColumnIndex(int column) const { return horizontalHeader()->visualIndex(column); }

int TVelGridBase::ColumnAtIndex(int index) const { return horizontalHeader()->logicalIndex(index); }

// A linear search that returns the first column of that field, or -1.
int TVelGridBase::ColumnOfField(const QString &fieldName) const
{
    const int n = ColumnCount();
    for (int c = 0; c < n; ++c)
        if (ColumnFieldName(c) == fieldName)
            return c;
    return -1;
}

int TVelGridBase::DefaultColumnWidth(const Field *field) const
{
    // Without a field, a column is 64 pixels wide.
    if (!field)
        return 64;
    const QFontMetrics fm(font());
    // The width of DisplayWidth digits in the grid's font.
    int chars = std::max(0, field->DisplayWidth()) * fm.horizontalAdvance(QLatin1Char('0'));
    // A date is shown whole: a cut date reads as another date.
    if (field->DataType() == FieldType::Date)
        chars = std::max(chars, fm.horizontalAdvance(QStringLiteral("0000-00-00")) + 2);
    else if (field->DataType() == FieldType::DateTime)
        chars = std::max(chars, fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 2);
    int title = 0;
    if (m_options & TGridOption::Titles) {
        // What the header itself needs to show the whole title: the text and
        // the style's margins around it.
        QStyleOptionHeader option;
        option.initFrom(horizontalHeader());
        option.orientation = Qt::Horizontal;
        option.text = field->DisplayLabel();
        option.fontMetrics = QFontMetrics(TitleFont());
        title = horizontalHeader()->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(),
                                                              horizontalHeader()).width();
    }
    // For example, a 10-character field with a 7-pixel '0' needs 70; with a 90-pixel title, the
    // result is max(74, 90) = 90. An 80-character field (560) is capped at 404, and so is a title.
    return std::max(std::min(MaxDefaultWidth, chars) + 4, std::min(MaxDefaultWidth + 4, title));
}

void TVelGridBase::aboutToReset()
{
    // The field names are recorded in visual order before the reset, so afterReset can restore the
    // user's column order.
    m_visualOrder.clear();
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i)
        m_visualOrder << ColumnFieldName(ColumnAtIndex(i));
}

void TVelGridBase::afterReset()
{
    ProgramChange change(this);
    DataSet *ds = dataSet();
    const bool active = ds && m_source && m_source->State() != DataSetState::Inactive;
    // opened is true only on the change from inactive to active. The kept widths, hidden flags and
    // order are then dropped, so a reopened data set starts from default widths.
    const bool opened = active && !m_wasActive;
    m_wasActive = active;
    if (opened) {
        m_widths.clear();
        m_hidden.clear();
        m_visualOrder.clear();
    }
    QHeaderView *h = horizontalHeader();
    const int n = ColumnCount();
    for (int c = 0; c < n; ++c) {
        const Field *f = ColumnField(c);
        const QString name = f ? f->FieldName() : QString();
        const int width = m_widths.value(name, DefaultColumnWidth(f));
        const bool hidden = m_hidden.value(name, false);
        // Each section is shown, resized and hidden again if needed, so the stored width is
        // applied while the section is visible.
        h->setSectionHidden(c, false);
        h->resizeSection(c, width);
        if (hidden)
            h->setSectionHidden(c, true);
        // The width used, default or kept, is stored so later reads find it.
        m_widths[name] = width;
    }
    // Columns the user had moved keep their places.
    int target = 0;
    // The recorded names take visual positions 0, 1, 2 in turn, and names no longer present are
    // skipped. For example, an order [B, A] over columns A, B moves B to position 0.
    for (const QString &name : std::as_const(m_visualOrder)) {
        const int c = ColumnOfField(name);
        if (c < 0)
            continue;
        const int from = h->visualIndex(c);
        if (from != target)
            h->moveSection(from, target);
        ++target;
    }
    m_visualOrder.clear();
    m_sumList.invalidate();
    // The hook is told whether this reset came from opening the data set.
    columnsRebuilt(opened);
    keepCurrentOnShownColumn();
    updateFooter();
}

void TVelGridBase::columnsRebuilt(bool) {}

void TVelGridBase::activeChanged(bool) {}

void TVelGridBase::dataActiveChanged()
{
    DataSet *ds = dataSet();
    const bool active = ds && m_source && m_source->State() != DataSetState::Inactive;
    m_sumList.invalidate();
    activeChanged(active);
    updateFooter();
}

// Returns pointers into FieldsData, which stay valid only while that list is unchanged; a field
// may have several entries.
std::vector<const TFieldsData *> TVelGridBase::entriesOf(const QString &fieldName) const
{
    std::vector<const TFieldsData *> out;
    if (!FieldsData)
        return out;
    for (const TFieldsData &e : *FieldsData)
        if (e.FieldName == fieldName)
            out.push_back(&e);
    return out;
}

// ---- drawing data cells -------------------------------------------------------------------

void TVelGridBase::paintDataCell(QPainter *painter, const QRect &rect, const QModelIndex &index)
{
    Field *field = ColumnField(index.column());
    const int row = index.row();
    // The record shown: a row whose record was removed a moment ago shows none.
    const int record = m_model ? m_model->recordAt(row) : -1;
    TGridDrawState state;
    const bool rowSelect = m_options & TGridOption::RowSelect;
    const bool selected = selectionModel()
                          && (rowSelect ? selectionModel()->isRowSelected(row, QModelIndex())
                                        : selectionModel()->isSelected(index));
    if (selected)
        state |= TGridDrawStateFlag::Selected;
    // Focused is set only when the grid has the focus and this is the current cell, or the current
    // row under RowSelect.
    if (hasFocus() && currentIndex().row() == row && (rowSelect || currentIndex().column() == index.column()))
        state |= TGridDrawStateFlag::Focused;

    TGridCellCanvas canvas;
    canvas.Font = font();
    canvas.FontColor = palette().color(QPalette::Text);
    canvas.Brush = QBrush(Color());
    canvas.Pen = QPen(CellLineColor);
    // A selected cell is highlighted only while the grid has the focus or AlwaysShowSelection is
    // set.
    canvas.DrawSelected = selected && (hasFocus() || (m_options & TGridOption::AlwaysShowSelection));
    canvas.Row = record;
    canvas.Data = dataSet();
    // The hook may change the canvas, but highlight colours are applied after it and override its
    // brush and font colour.
    ApplyCellAttr(field, canvas, state);
    if (canvas.DrawSelected) {
        canvas.Brush = QBrush(palette().color(QPalette::Active, QPalette::Highlight));
        canvas.FontColor = palette().color(QPalette::Active, QPalette::HighlightedText);
    }

    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, canvas.Brush);
    painter->setFont(canvas.Font);
    bool ledgerCell = false;
    if (field && record >= 0) {
        DrawCellContent(*painter, rect, field, record, canvas);
        // Money boxes are drawn after the text and refill the cell, so the plain text does not
        // show under them.
        ledgerCell = DrawMoneyCell(*painter, rect, field, record, canvas);
    }
    painter->setPen(canvas.Pen);
    // Ledger cells skip the column line because their boxes draw their own borders.
    if ((m_options & TGridOption::ColLines) && !ledgerCell)
        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    if (m_options & TGridOption::RowLines)
        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
}

void TVelGridBase::ApplyCellAttr(Field *field, TGridCellCanvas &canvas, TGridDrawState state)
{
    if (OnApplyCellAttr)
        OnApplyCellAttr(this, field, canvas, state);
}

void TVelGridBase::DrawCellContent(QPainter &painter, const QRect &rect, Field *field, int row,
                                   const TGridCellCanvas &canvas)
{
    DataSet *ds = dataSet();
    if (!ds || row < 0 || row >= ds->RecordCount())
        return;
    QString text;
    try {
        text = ds->displayTextAt(row, field);
    } catch (...) {
        // A failed display text leaves the cell with only its background and lines.
        return; // a calculated field whose handler fails draws empty
    }
    painter.setPen(canvas.FontColor);
    // 2 pixels of padding on each side, matching the width minus 4 that CutCellText uses.
    const QRect area = rect.adjusted(2, 0, -2, 0);
    const Qt::Alignment alignment = field->Alignment();
    painter.drawText(area, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     FittedText(text, painter.fontMetrics(), area.width(), alignment, showsNumber(this, field, text)));
}


// ---- texts too wide for their cell --------------------------------------------------------

QString TVelGridBase::FittedText(const QString &text, const QFontMetrics &metrics, int width, Qt::Alignment alignment,
                                 bool numberLike)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    if (numberLike) {
        const int mark = metrics.horizontalAdvance(QLatin1Char('#'));
        // A number that does not fit shows as many '#' as fit; a 30-pixel width with an 8-pixel
        // '#' gives "###". A zero-width mark gives an empty text.
        return QString(mark > 0 ? std::max(0, width / mark) : 0, QLatin1Char('#'));
    }
    // A right-aligned text loses its start, a centred one its middle, and any other its end.
    const Qt::TextElideMode side = (alignment & Qt::AlignRight)     ? Qt::ElideLeft
                                   : (alignment & Qt::AlignHCenter) ? Qt::ElideMiddle
                                                                    : Qt::ElideRight;
    return metrics.elidedText(text, side, std::max(0, width));
}

bool TVelGridBase::ShowsNumber(const Field *field)
{
    // Boolean fields count as numeric but are excluded here.
    return field && field->IsNumeric() && field->DataType() != FieldType::Boolean;
}

QString TVelGridBase::CutCellText(const QModelIndex &index) const
{
    DataSet *ds = dataSet();
    Field *field = ColumnField(index.column());
    const int record = m_model ? m_model->recordAt(index.row()) : -1;
    // Blob fields, missing records and missing fields get no tooltip.
    if (!ds || !field || record < 0 || record >= ds->RecordCount() || field->DataType() == FieldType::Blob)
        return QString();
    for (const TFieldsData *e : entriesOf(field->FieldName()))
        if (e->MoneyStyle)
            return QString(); // a ledger cell draws its own digits
    QString text;
    try {
        text = ds->displayTextAt(record, field);
    } catch (...) {
        return QString();
    }
    const int width = columnWidth(index.column()) - 4;
    const QString shown = FittedText(text, QFontMetrics(font()), width, field->Alignment(), showsNumber(this, field, text));
    // Empty when the shown text equals the whole text, so no tooltip appears.
    return shown == text ? QString() : text;
}

bool TVelGridBase::DrawMoneyCell(QPainter &painter, const QRect &rect, Field *field, int row,
                                 const TGridCellCanvas &canvas)
{
    if (!FieldsData)
        return false;
    // The box count comes from the cell width, the number of digits and the entry's MoneyDigits.
    return drawMoneyBoxes(
        painter, rect, field, row, canvas,
        [&](const TFieldsData &e, int digits) { return ledger::listBoxCount(rect.width(), digits, e.MoneyDigits); },
        canvas.FontColor);
}

bool TVelGridBase::drawMoneyBoxes(QPainter &painter, const QRect &rect, Field *field, int row,
                                  const TGridCellCanvas &canvas,
                                  const std::function<int(const TFieldsData &entry, int digits)> &boxes,
                                  const QColor &color)
{
    DataSet *ds = dataSet();
    bool drawn = false;
    if (!ds)
        return drawn;
    for (const TFieldsData *e : entriesOf(field->FieldName())) {
        if (!e->MoneyStyle)
            continue;
        // A blank text gives an empty MoneyText drawn as blank boxes; otherwise the value is read
        // as a double.
        const QString text = ds->textAt(row, field);
        const bool blank = text.isEmpty();
        const ledger::MoneyText money =
            blank ? ledger::MoneyText{} : ledger::moneyText(ds->valueAt(row, field).toDouble());
        painter.fillRect(rect, canvas.Brush);
        const int n = boxes(*e, int(money.digits.size()));
        ledger::drawBoxes(painter, rect, money, n, blank, color);
        // True when any money entry drew at least one box.
        drawn = drawn || n > 0;
    }
    return drawn;
}

// ---- rows ---------------------------------------------------------------------------------

int TVelGridBase::RowCount() const
{
    // Force100 reports exactly 100 rows, whatever the data holds.
    if (m_force100)
        return 100;
    const int titles = (m_options & TGridOption::Titles) ? 1 : 0;
    return titles + (m_model ? m_model->rowCount() : 0) + m_footerRows;
}

int TVelGridBase::EmptyRowCount() const
{
    if (!m_force100)
        return 0;
    const int titles = (m_options & TGridOption::Titles) ? 1 : 0;
    // The padding that makes up 100 rows: with titles, one footer row and 30 records, 68 empty
    // rows are drawn.
    return std::max(0, 100 - titles - m_footerRows - (m_model ? m_model->rowCount() : 0));
}

void TVelGridBase::paintEvent(QPaintEvent *event)
{
    {
        // The cells show what the list holds in memory, never read from the
        // database in the paint: a row not read yet shows empty, marked "？",
        // and the list's reader reads it once the paint is over.
        DataSet *ds = dataSet();
        std::optional<DataSet::CacheReads> cached;
        if (ds)
            cached.emplace(*ds);
        // The cache guard ends before the empty rows are drawn, since they read no data.
        QTableView::paintEvent(event);
    }
    if (EmptyRowCount() > 0 && ColumnCount() > 0) {
        QPainter p(viewport());
        paintEmptyRows(p);
    }
}

void TVelGridBase::paintEmptyRows(QPainter &painter)
{
    const int rows = m_model ? m_model->rowCount() : 0;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    // Empty rows start just below the last model row, or at the top when there are no records.
    int y = rows > 0 ? rowViewportPosition(rows - 1) + this->rowHeight(rows - 1) : 0;
    const int bottom = viewport()->height();
    const int n = ColumnCount();
    for (int i = 0; i < EmptyRowCount() && y < bottom; ++i, y += rowHeight) {
        // Rows still above the viewport are skipped.
        if (y + rowHeight <= 0)
            continue;
        for (int c = 0; c < n; ++c) {
            if (horizontalHeader()->isSectionHidden(c))
                continue;
            const QRect cell(columnViewportPosition(c), y, columnWidth(c), rowHeight);
            // Empty or off-screen columns are skipped.
            if (cell.width() <= 0 || cell.right() < 0 || cell.left() > viewport()->width())
                continue;
            painter.save();
            painter.setClipRect(cell);
            painter.fillRect(cell, Color());
            painter.setFont(font());
            bool ledgerCell = false;
            for (const TFieldsData *e : entriesOf(ColumnFieldName(c))) {
                if (!e->MoneyStyle)
                    continue;
                // Money columns show empty ledger boxes sized for zero digits.
                const int boxes = ledger::listBoxCount(cell.width(), 0, e->MoneyDigits);
                ledger::drawBoxes(painter, cell, ledger::MoneyText{}, boxes, true, palette().color(QPalette::Text));
                ledgerCell = ledgerCell || boxes > 0;
            }
            painter.setPen(CellLineColor);
            if ((m_options & TGridOption::ColLines) && !ledgerCell)
                painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
            if (m_options & TGridOption::RowLines)
                painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
            painter.restore();
        }
    }
}

// ---- footers -------------------------------------------------------------------------------

void TVelGridBase::setFooterRowCount(int rows)
{
    // Only 0 or 1 footer rows are supported.
    m_footerRows = std::clamp(rows, 0, 1);
    updateGeometries();
    updateFooter();
}

void TVelGridBase::setFooterColor(const QColor &color)
{
    m_footerColor = color;
    updateFooter();
}

QWidget *TVelGridBase::footerWidget() const { return m_footer; }

void TVelGridBase::updateFooter()
{
    if (m_footer && m_footer->isVisible())
        m_footer->update();
}

void TVelGridBase::updateGeometries()
{
    QTableView::updateGeometries();
    // The bottom viewport margin reserves the footer's height. It is set only when it differs, so
    // repeated layouts leave it alone.
    const int fh = m_footerRows > 0 ? verticalHeader()->defaultSectionSize() * m_footerRows : 0;
    QMargins m = viewportMargins();
    if (m.bottom() != fh) {
        m.setBottom(fh);
        setViewportMargins(m);
    }
    layoutFooter();
}

void TVelGridBase::layoutFooter()
{
    if (!m_footer)
        return;
    if (m_footerRows <= 0) {
        m_footer->hide();
        return;
    }
    const QRect vg = viewport()->geometry();
    const int indicator = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    const int fh = verticalHeader()->defaultSectionSize() * m_footerRows;
    // The footer sits just under the viewport and reaches left over the indicator column.
    m_footer->setGeometry(vg.left() - indicator, vg.bottom() + 1, vg.width() + indicator, fh);
    m_footer->show();
    m_footer->update();
}

QRect TVelGridBase::footerCellRect(int column) const
{
    const int indicator = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    // Footer coordinates: the column's viewport x, shifted right by the indicator width.
    return QRect(indicator + columnViewportPosition(column), 0, columnWidth(column), m_footer->height());
}

QString TVelGridBase::FooterText(int column)
{
    const QString name = ColumnFieldName(column);
    if (name.isEmpty())
        return QString();
    // A column with no footer entry gets a default-constructed TColumnFooter.
    const TColumnFooter footer = m_footers.value(name);
    QString text;
    switch (footer.ValueType) {
    case TFooterValueType::None:
        break;
    case TFooterValueType::StaticText:
        text = footer.Value;
        break;
    case TFooterValueType::Count:
        // Counts are shown only while sums are on and the data set is active.
        if (m_sumList.Active() && dataSet() && dataSet()->Active()) {
            const double v = m_sumList.Value(name);
            if (!m_sumList.Counted(name))
                break; // empty until counted, never a stale figure
            // Without a display format, the count is shown as a whole number.
            text = footer.DisplayFormat.isEmpty() ? QString::number(qint64(v))
                                                  : fieldformat::formatFloat(footer.DisplayFormat, v);
        }
        break;
    case TFooterValueType::Sum:
    case TFooterValueType::Avg:
        if (m_sumList.Active() && dataSet() && dataSet()->Active()) {
            const double v = m_sumList.Value(name);
            if (!m_sumList.Counted(name))
                break;
            QString format = footer.DisplayFormat;
            if (format.isEmpty()) {
                // Without a footer format, the summed field's display format is used.
                const Field *summed = dataSet()->FindField(footer.FieldName.isEmpty() ? name : footer.FieldName);
                if (summed)
                    format = summed->DisplayFormat();
            }
            text = fieldformat::formatFloat(format, v);
        }
        break;
    }
    // Number columns round their footer by their field entry's rule.
    for (const TFieldsData *e : entriesOf(name))
        if (!e->Decimals.isEmpty() && e->FieldType == QLatin1String("N") && !text.isEmpty())
            text = ledger::roundFooterText(text, e->Decimals, e->RoundMode);
    return text;
}

QString TVelGridBase::CutFooterText(int column)
{
    const QString name = ColumnFieldName(column);
    if (name.isEmpty() || !m_footer)
        return QString();
    // Ledger footers and footers with a FooterField get no tooltip.
    for (const TFieldsData *e : entriesOf(name))
        if (e->MoneyStyle || !e->FooterField.isEmpty())
            return QString(); // drawn as a ledger, or not shown
    const QString text = FooterText(column);
    const TColumnFooter footer = m_footers.value(name);
    const QString shown =
        FittedText(text, QFontMetrics(font()), columnWidth(column) - 4, footer.Alignment, footerShowsNumber(footer));
    return shown == text ? QString() : text;
}

void TVelGridBase::paintFooter(QPainter &painter)
{
    const QRect all = m_footer->rect();
    const int indicator = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    painter.fillRect(all, m_footerColor);
    if (indicator > 0) {
        // The indicator part of the footer is painted in the button colour, with a Mid-coloured
        // line at its right edge.
        painter.fillRect(QRect(0, 0, indicator, all.height()), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(indicator - 1, 0, indicator - 1, all.height() - 1);
    }
    // The clip keeps scrolled columns from drawing into the indicator part.
    painter.setClipRect(QRect(indicator, 0, all.width() - indicator, all.height()));
    painter.setPen(CellLineColor);
    // A line along the top separates the footer from the last data row.
    painter.drawLine(indicator, 0, all.width() - 1, 0);
    const int n = ColumnCount();
    for (int c = 0; c < n; ++c) {
        if (horizontalHeader()->isSectionHidden(c) || columnWidth(c) <= 0)
            continue;
        const QRect cell = footerCellRect(c);
        // Cells scrolled outside the footer are skipped.
        if (cell.right() < indicator || cell.left() > all.width())
            continue;
        painter.save();
        painter.setClipRect(cell.intersected(QRect(indicator, 0, all.width() - indicator, all.height())));
        painter.setFont(font());
        const QString name = ColumnFieldName(c);
        const QString text = FooterText(c);
        const TColumnFooter footer = m_footers.value(name);
        painter.setPen(palette().color(QPalette::Text));
        const QRect area = cell.adjusted(2, 1, -2, 0);
        painter.drawText(area, int(footer.Alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                         FittedText(text, painter.fontMetrics(), area.width(), footer.Alignment,
                                    footerShowsNumber(footer)));
        bool ledgerCell = false;
        for (const TFieldsData *e : entriesOf(name)) {
            if (e->MoneyStyle) {
                bool blank = false;
                // footerMoneyText parses the footer text and reports whether it is blank.
                const ledger::MoneyText money = ledger::footerMoneyText(text, blank);
                painter.fillRect(cell, m_footerColor);
                const int boxes = ledger::listBoxCount(cell.width(), int(money.digits.size()), e->MoneyDigits);
                ledger::drawBoxes(painter, cell, money, boxes, blank, palette().color(QPalette::Text));
                ledgerCell = ledgerCell || boxes > 0;
            } else if (!e->FooterField.isEmpty()) {
                // Its sum stays in the sum list but is not shown.
                painter.fillRect(cell, m_footerColor);
            }
        }
        painter.setPen(CellLineColor);
        // Ledger footers skip the column line, as data cells do.
        if (!ledgerCell)
            painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        painter.restore();
    }
}

// ---- the current cell ------------------------------------------------------------------------

int TVelGridBase::firstShownColumn() const
{
    // Walks the columns in visual order; -1 when every column is hidden.
    const QHeaderView *h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int column = h->logicalIndex(v);
        if (!h->isSectionHidden(column))
            return column;
    }
    return -1;
}

void TVelGridBase::keepCurrentOnShownColumn()
{
    const QModelIndex current = currentIndex();
    // Nothing changes unless the current cell lies on a hidden column.
    if (!current.isValid() || !isColumnHidden(current.column()) || !selectionModel())
        return;
    const int column = firstShownColumn();
    if (column < 0)
        return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    // Under row selection, the whole row is reselected along with the new current cell.
    if (selectionBehavior() == QAbstractItemView::SelectRows)
        flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(current.sibling(current.row(), column), flags);
}

void TVelGridBase::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Runs after every current-cell change, so the current cell does not stay on a hidden column.
    keepCurrentOnShownColumn();
}

// ---- focus ---------------------------------------------------------------------------------

void TVelGridBase::focusInEvent(QFocusEvent *event)
{
    if (m_focusColorChange) {
        // The normal colour is remembered on entry and restored on leaving only when it is valid.
        m_rememberedColor = Color();
        setColor(m_colorOnFocus);
    }
    QTableView::focusInEvent(event);
    // Focus changes how selected and focused cells are drawn, so the viewport is repainted.
    viewport()->update();
}

void TVelGridBase::focusOutEvent(QFocusEvent *event)
{
    if (m_focusColorChange && m_rememberedColor.isValid())
        setColor(m_rememberedColor);
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TVelGridBase::keyPressEvent(QKeyEvent *event)
{
    // Tab moves between the cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid
    // for the window's next or previous control, as in Qt's own item views.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // Calls QWidget's version directly, bypassing QTableView's, which would move between
        // cells.
        QWidget::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TVelGridBase::eventFilter(QObject *watched, QEvent *event)
{
    // Pressing on the titles (to resize or move a column) gives the grid the focus.
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress
        && focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    // The event is passed on in every case; focusing does not consume the press.
    return QTableView::eventFilter(watched, event);
}
