/*
 * Implements the memo and picture grid on top of the grid base. The field list is applied once per
 * data source or reopening: setDataSource and columnsRebuilt clear the applied flag and the
 * picture cache, and the next rebuild that has columns applies captions, widths and visibility.
 * Memo cells are drawn as one shortened line, and blob cells come from a cache of decoded pictures
 * keyed by change stamp, row and field. A click on a memo or blob cell binds the shared FormMemo
 * popup to this grid's data source and field; the destructor and a deactivated data set unbind it
 * again.
 */
#include "framework/VelDBGrid.h"

#include <QPainter>

#include "core/ExceptionHandler.h"
#include "core/VelQuery.h"
#include "framework/FormMemo.h"
#include "framework/VelChild.h"
#include "platform/DataSet.h"
#include "platform/DataSource.h"

namespace {

// A memo shows on one line: its line breaks become blanks.
QString oneLine(QString text)
{
    // The "\r\n" pair is replaced first, so one line break becomes one blank rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// The window controller gives memo grids its look.
void registerWithController()
{
    // The static initializer runs once per process, so the look rule is registered a single time
    // however many grids are built.
    static const bool registered = [] {
        TVelChild::RegisterLookRule(3, "TVelDBGrid", [](const TVelChild &c, QObject *o) {
            auto *g = static_cast<TVelDBGrid *>(o);
            g->ApplyLook(c.Color, c.ChineseFont(g->font(), 10), c.ChineseFont(g->TitleFont(), 10));
            return TVelChild::LookResult::Continue;
        });
        return true;
    }();
    (void)registered;
}

} // namespace

TVelDBGrid::TVelDBGrid(QWidget *parent) : TVelGridBase(parent)
{
    registerWithController();
    // Only the column reaches CellClick, which reads the field and works on the data set's current
    // record.
    connectHandled(this, &QAbstractItemView::clicked, this,
                   [this](const QModelIndex &index) { CellClick(index.column()); });
}

TVelDBGrid::~TVelDBGrid()
{
    // The popup is shared, so it is unbound only if this grid has opened it and it is still bound
    // to this grid's data source.
    if (m_popupCreated && FormMemo) {
        TMemoFieldEdit *memo = FormMemo->DBMemo1();
        if (memo->dataLink().dataSource() == dataSource()
            || FormMemo->DBImage1()->dataLink().dataSource() == dataSource()) {
            FormMemo->Unbind();
            memo->EditRequest = nullptr;
            FormMemo->hide();
        }
    }
}

void TVelDBGrid::setDataSource(DataSource *source)
{
    // A new source brings new columns, so the field list must be applied again, and cached
    // pictures belong to the old data set.
    m_fieldsApplied = false;
    m_pictures.clear();
    TVelGridBase::setDataSource(source);
}

// ---- the field list --------------------------------------------------------------------

void TVelDBGrid::ApplyFieldsData()
{
    // The flag is set before the null check, so a missing field list is not retried on every
    // rebuild.
    m_fieldsApplied = true;
    if (!FieldsData)
        return;
    ProgramChange change(this);
    for (const TFieldsData &e : *FieldsData) {
        if (ColumnCount() <= 1)
            break;
        const int c = ColumnOfField(e.FieldName);
        if (c < 0)
            continue;
        ColumnField(c)->setDisplayLabel(e.DisplayLabel);
        if (e.Visible) {
            // A positive DisplayWidth is taken as pixels, and -1 on a Tag 100 grid gives 200
            // pixels. Any other value keeps the current width, while visibility is set in every
            // case.
            if (e.DisplayWidth > 0)
                setColumnWidth(c, e.DisplayWidth); // pixels here
            else if (e.DisplayWidth == -1 && Tag() == 100)
                setColumnWidth(c, 200);
        }
        setColumnVisible(c, e.Visible);
    }
}

void TVelDBGrid::columnsRebuilt(bool opened)
{
    m_pictures.clear();
    // Only a fresh open reapplies the field list (for example, after a query is reopened), while
    // every rebuild drops cached pictures.
    if (opened)
        m_fieldsApplied = false;
    if (!m_fieldsApplied && ColumnCount() > 0)
        ApplyFieldsData();
}

// ---- drawing -----------------------------------------------------------------------------

QString TVelDBGrid::ShortenMemoText(const QString &text, int cellWidth,
                                    const std::function<int(QStringView)> &measure)
{
    // The text fits only when it is narrower than the cell less the 2-pixel left margin that
    // DrawCellContent leaves.
    if (measure(text) < cellWidth - 2)
        return text;
    // The limit is never below 2. For example, a 100-pixel cell where "..." measures 12 gives a
    // limit of 86.
    const int limit = std::max(2, cellWidth - measure(u"...") - 2);
    // The longest beginning narrower than the limit; widths grow with length.
    qsizetype lo = 0;
    qsizetype hi = text.size() - 1;
    while (lo < hi) {
        // The midpoint rounds up, so lo always advances and the loop ends. With 10 characters of
        // 10 pixels each and limit 86, lo moves 0→5→7→8, then mid 9 (90) sets hi to 8, giving 8
        // characters plus "...".
        const qsizetype mid = (lo + hi + 1) / 2;
        if (measure(QStringView(text).left(mid)) < limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never end inside a surrogate pair.
    if (lo > 0 && text.at(lo - 1).isHighSurrogate())
        --lo;
    return text.left(lo) + QStringLiteral("...");
}

QString TVelDBGrid::ShortenMemoText(const QString &text, int cellWidth, const QFontMetrics &metrics)
{
    return ShortenMemoText(text, cellWidth,
                           [&metrics](QStringView s) { return metrics.horizontalAdvance(s.toString()); });
}

QImage TVelDBGrid::cellPicture(int row, Field *field)
{
    DataSet *ds = dataSet();
    if (!ds)
        return QImage();
    // The change stamp is part of the key, so after any change old entries are never hit again and
    // simply age out of the 64-entry cache.
    const QString key = QStringLiteral("%1/%2/%3").arg(ds->changeStamp()).arg(row).arg(field->FieldName());
    if (const QImage *cached = m_pictures.object(key))
        return *cached;
    QImage picture = pictureOfBlob(ds->valueAt(row, field).toByteArray());
    // QCache owns the inserted copy, and the caller gets its own value.
    m_pictures.insert(key, new QImage(picture));
    return picture;
}

void TVelDBGrid::DrawCellContent(QPainter &painter, const QRect &rect, Field *field, int row,
                                 const TGridCellCanvas &canvas)
{
    DataSet *ds = dataSet();
    // Rows outside the record count draw nothing.
    if (!ds || row < 0 || row >= ds->RecordCount())
        return;
    switch (field->DataType()) {
    case FieldType::Memo: {
        const QString text = ShortenMemoText(oneLine(ds->textAt(row, field)), rect.width(), QFontMetrics(canvas.Font));
        painter.setPen(canvas.FontColor);
        // The text starts 2 pixels in, which matches the slack reserved by ShortenMemoText.
        painter.drawText(QRect(rect.left() + 2, rect.top(), std::max(0, rect.width() - 2), rect.height()),
                         int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, text);
        return;
    }
    case FieldType::Blob: {
        const QImage picture = cellPicture(row, field);
        if (!picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The picture is stretched over the whole cell without keeping its aspect ratio.
            painter.drawImage(rect, picture);
        }
        return;
    }
    default:
        TVelGridBase::DrawCellContent(painter, rect, field, row, canvas);
    }
}

bool TVelDBGrid::DrawMoneyCell(QPainter &painter, const QRect &rect, Field *field, int row,
                               const TGridCellCanvas &canvas)
{
    // Exactly MoneyDigits boxes here, whatever the width.
    return drawMoneyBoxes(
        painter, rect, field, row, canvas, [](const TFieldsData &e, int) { return e.MoneyDigits; }, QColor(0, 0, 0));
}

// ---- the popup ---------------------------------------------------------------------------

void TVelDBGrid::editRecord()
{
    DataSet *ds = dataSet();
    // A record already in edit or insert state is left alone.
    if (!ds || ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)
        return;
    // The preference order is the caller's handler, then a TVelQuery's own EditRecord, then the
    // data source's Edit.
    if (EditRecordHandler)
        EditRecordHandler();
    else if (auto *query = qobject_cast<TVelQuery *>(ds))
        query->EditRecord();
    else if (dataSource())
        dataSource()->Edit();
}

void TVelDBGrid::CellClick(int column)
{
    DataSet *ds = dataSet();
    Field *field = ColumnField(column);
    if (!ds || !ds->Active() || !field)
        return;
    const FieldType type = field->DataType();
    if (type != FieldType::Memo && type != FieldType::Blob)
        return;
    TFormMemo *popup = EnsureFormMemo();
    // This flag marks the grid as one that may have bound the popup, which the destructor and
    // activeChanged rely on.
    m_popupCreated = true;
    popup->setWindowTitle(field->DisplayLabel());
    if (type == FieldType::Blob) {
        popup->DBMemo1()->hide();
        VelFieldLink &link = popup->DBImage1()->dataLink();
        link.setDataSource(dataSource());
        link.setFieldName(field->FieldName());
        popup->DBImage1()->show();
    } else {
        TMemoFieldEdit *memo = popup->DBMemo1();
        VelFieldLink &link = memo->dataLink();
        // Before the memo moves to another field, its unsaved text is saved to the record it was
        // opened on.
        if (link.dataSource() && link.FieldName() != field->FieldName() && memo->pending()) {
            // The memo's pending text goes into its record first, through
            // the edit of the grid it was opened from.
            if (!link.Editing()) {
                if (memo->EditRequest)
                    memo->EditRequest();
                else
                    link.Edit();
            }
            // The text is written only if the record actually reached edit state.
            if (link.Editing())
                link.UpdateRecord();
        }
        popup->DBImage1()->hide();
        // Later edits from the popup go through this grid's editRecord, and the destructor clears
        // the hook when it unbinds.
        memo->EditRequest = [this] { editRecord(); };
        link.setDataSource(dataSource());
        link.setFieldName(field->FieldName());
        memo->setFont(font());
        // With MemoEditable off, the whole memo widget is disabled.
        memo->setEnabled(m_memoEditable);
        memo->show();
    }
    popup->show();
    popup->raise();
}

void TVelDBGrid::activeChanged(bool active)
{
    // A closing data set unbinds and closes the popup this grid may have opened.
    if (!active && m_popupCreated && FormMemo) {
        FormMemo->Unbind();
        FormMemo->close();
    }
}

// ---- look --------------------------------------------------------------------------------

void TVelDBGrid::ApplyLook(const QColor &color, const QFont &font, const QFont &titleFont)
{
    setColorOnFocus(color);
    setColor(color);
    viewport()->setCursor(Qt::PointingHandCursor);
    if (Tag() == 100)
        setOptions(TGridOption::RowSelect | TGridOption::AlwaysShowSelection);
    else
        setOptions(TGridOption::Titles | TGridOption::Indicator | TGridOption::ColumnResize | TGridOption::ColLines
                   | TGridOption::RowLines | TGridOption::Tabs);
    setFont(font);
    setTitleFont(titleFont);
}
