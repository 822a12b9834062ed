/*
 * Keeps each user's column widths, and optionally column order, for a list grid in a layout table
 * keyed by user, window name and grid objectName. LoadColumnSettings or ApplyColumnSettings read
 * rows into the parallel lists of m_layout: the Layout* lists then follow the grid as the user
 * resizes or moves columns, and the Stored* lists keep what was read. ApplyColumnSettings sets
 * captions, hidden columns and footers from FieldsData, then the stored widths, then the hiding
 * codes again. SaveColumnSettings compares the two sets of lists, inserts or updates only the
 * fields that changed, and then drops the lists.
 */
#include "framework/VelNDBGrid.h"

#include <QMouseEvent>

#include <QHeaderView>
#include <QLocale>
#include <cmath>

#include "core/OtherFunUnit.h"
#include "core/VelFun.h"
#include "framework/VelChild.h"
#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/ScopeGuards.h"
#include "platform/SqlQuery.h"

namespace {

// A number text as it may go into a statement unquoted: its shortest decimal
// form, or empty when the text is no number.
QString numberText(const QString &text)
{
    bool ok = false;
    // The C locale always reads a dot as the decimal separator, whatever the user's locale;
    // surrounding blanks are trimmed first, so " 120 " reads as 120.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // Infinite or NaN results are refused along with non-numbers, because their text would not be
    // a number in the statement.
    if (!ok || !std::isfinite(v))
        return QString();
    return fieldformat::floatToString(v);
}

// The window controller gives list grids its look and saves their layouts
// when their window goes.
void registerWithController()
{
    // The static's initializer runs once per process, so the look rule and the destroy action are
    // registered a single time however many grids are built.
    static const bool registered = [] {
        TVelChild::RegisterLookRule(4, "TVelNDBGrid", [](const TVelChild &c, QObject *o) {
            auto *g = static_cast<TVelNDBGrid *>(o);
            // Both fonts go through the controller's ChineseFont at size 10: the cell font is
            // based on the grid's current font and the title font on its TitleFont.
            g->ApplyLook(c.Color, c.ChineseFont(g->font(), 10), c.ChineseFont(g->TitleFont(), 10));
            return TVelChild::LookResult::Continue;
        });
        // When a window goes, each such grid is saved through the free SaveColumnSettings, which
        // ignores a null grid.
        TVelChild::RegisterDestroyAction("TVelNDBGrid",
                                         [](QObject *o) { SaveColumnSettings(static_cast<TVelNDBGrid *>(o)); });
        return true;
    }();
    (void)registered;
}

} // namespace

TVelNDBGrid::TVelNDBGrid(QWidget *parent) : TVelGridBase(parent)
{
    // The list windows' grids: titles, indicator, resizable columns, cell
    // lines, whole-row selection that stays visible without the focus.
    setOptions(Options() | TGridOption::RowSelect | TGridOption::AlwaysShowSelection);
    registerWithController();
}

// ---- statements ----------------------------------------------------------------------

QString TVelNDBGrid::keyCondition() const
{
    // Every statement aimed at one user's rows of this grid uses this condition, with all three
    // values quoted. The grid's objectName serves as DBGRID_NAME, so two grids of one window with
    // the same objectName share rows.
    return QStringLiteral("USE_ID = %1 AND FORM_NAME = %2 AND DBGRID_NAME = %3")
        .arg(quoteSql(UserId), quoteSql(FormName), quoteSql(gridName()));
}

QString TVelNDBGrid::loadStatement(bool orderByFieldOrder) const
{
    // FIELD_ORDER is selected only when the grid keeps order; readLayout asks for that field under
    // the same condition.
    const QString columns = m_storeOrder ? QStringLiteral("FIELD_WIDTH,FIELD_NAME,FIELD_ORDER")
                                         : QStringLiteral("FIELD_WIDTH,FIELD_NAME");
    // Rows are sorted by FIELD_ORDER only when the caller asks and order is kept, otherwise by
    // field name. LoadColumnSettings passes false, so it always gets name order.
    const QString order = m_storeOrder && orderByFieldOrder ? QStringLiteral("FIELD_ORDER")
                                                            : QStringLiteral("FIELD_NAME");
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4").arg(columns, SettingsTable, keyCondition(), order);
}

QString TVelNDBGrid::probeStatement(const QString &fieldName) const
{
    // Reads the stored row of one field so SaveColumnSettings can choose between an insert and an
    // update, or do neither.
    return QStringLiteral("SELECT %1 FROM %2 WHERE  %3 AND FIELD_NAME = %4")
        .arg(m_storeOrder ? QStringLiteral("FIELD_WIDTH,FIELD_ORDER") : QStringLiteral("FIELD_WIDTH"), SettingsTable,
             keyCondition(), quoteSql(fieldName));
}

QString TVelNDBGrid::insertStatement(const QString &fieldName, const QString &width, const QString &order) const
{
    // The four key values are quoted, but width and order go in as given, so callers must pass
    // number text; SaveColumnSettings passes numberText results.
    const QString keys = QStringLiteral("%1,%2,%3,%4").arg(quoteSql(UserId), quoteSql(FormName),
                                                           quoteSql(gridName()), quoteSql(fieldName));
    if (m_storeOrder)
        return QStringLiteral("INSERT INTO %1(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME,FIELD_WIDTH,FIELD_ORDER) "
                              "VALUES(%2,%3,%4)")
            .arg(SettingsTable, keys, width, order);
    // Without order kept, the FIELD_ORDER column is left out and `order` is ignored.
    return QStringLiteral("INSERT INTO %1(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME,FIELD_WIDTH) VALUES(%2,%3)")
        .arg(SettingsTable, keys, width);
}

QString TVelNDBGrid::updateStatement(const QString &fieldName, const QString &width, const QString &order) const
{
    // As with the insert, width and order are placed unquoted, and order is set only when the grid
    // keeps it.
    const QString set = m_storeOrder ? QStringLiteral("FIELD_WIDTH = %1,FIELD_ORDER = %2").arg(width, order)
                                     : QStringLiteral("FIELD_WIDTH = %1").arg(width);
    return QStringLiteral("UPDATE %1 SET %2 WHERE  %3 AND FIELD_NAME = %4")
        .arg(SettingsTable, set, keyCondition(), quoteSql(fieldName));
}

QString TVelNDBGrid::deleteFieldStatement(const QString &fieldName) const
{
    return QStringLiteral("DELETE FROM %1 WHERE  %2 AND FIELD_NAME = %3")
        .arg(SettingsTable, keyCondition(), quoteSql(fieldName));
}

QString TVelNDBGrid::resetUserStatement() const
{
    // Removes every field row of this user, window and grid.
    return QStringLiteral("DELETE FROM %1 WHERE  %2").arg(SettingsTable, keyCondition());
}

QString TVelNDBGrid::resetAllStatement() const
{
    // There is no USE_ID term, so the rows of every user for this window and grid are deleted.
    return QStringLiteral("DELETE FROM %1 WHERE FORM_NAME = %2 AND DBGRID_NAME = %3")
        .arg(SettingsTable, quoteSql(FormName), quoteSql(gridName()));
}

// ---- loading ---------------------------------------------------------------------------

void TVelNDBGrid::readLayout(const QString &sql, int maxRows)
{
    // The query is opened once; the field references are taken before the loop and read again at
    // each record as Next advances.
    std::unique_ptr<SqlQuery> q = OpenSql(DataBaseName, sql);
    Field &width = q->FieldByName(QStringLiteral("FIELD_WIDTH"));
    Field &name = q->FieldByName(QStringLiteral("FIELD_NAME"));
    Field *order = m_storeOrder ? &q->FieldByName(QStringLiteral("FIELD_ORDER")) : nullptr;
    const int rows = q->RecordCount();
    // A negative maxRows reads every row; otherwise at most maxRows records are read. For example,
    // ApplyColumnSettings passes the column count, so a grid of 5 columns reads at most 5 rows.
    // Records with an empty name still count toward that limit.
    for (int i = 0; i < rows && (maxRows < 0 || i < maxRows); ++i, q->Next()) {
        const QString fieldName = name.AsString();
        // A row without a field name gets no entry; each kept row appends to every list, so the
        // lists stay parallel.
        if (fieldName.isEmpty())
            continue;
        // The same values go into Layout*, which tracking changes, and Stored*, which stays the
        // database state to compare with at save.
        m_layout->LayoutWidths << width.AsString();
        m_layout->StoredWidths << width.AsString();
        m_layout->LayoutNames << fieldName;
        m_layout->StoredNames << fieldName;
        if (order) {
            // The order text is normalised through MoneyStrToFloat and floatToString, so both
            // order lists hold the same form of the number.
            const QString text = fieldformat::floatToString(MoneyStrToFloat(order->AsString()));
            m_layout->LayoutOrders << text;
            m_layout->StoredOrders << text;
        }
    }
}

void TVelNDBGrid::LoadColumnSettings()
{
    // With no window key nothing is stored. Lists that already hold widths are kept, so a second
    // load does not discard tracked changes that have not been saved.
    if (FormName.isEmpty() || (m_layout && !m_layout->LayoutWidths.isEmpty()))
        return;
    m_layout = std::make_unique<TGridLayoutLists>();
    readLayout(loadStatement(false), -1);
}

// ---- applying --------------------------------------------------------------------------

void TVelNDBGrid::ApplyColumnSettings()
{
    // Runs once per request; a caller clears LayoutApplied to make it run again.
    if (LayoutApplied)
        return;
    // Width tracking is turned off so the widths set below are not recorded as the user's changes.
    setSetColWidthChange(false);
    // The layout counts as applied when this ends, also by an error.
    const ResetOnExit applied(LayoutApplied, true);
    ProgramChange change(this);
    const int columns = ColumnCount();
    // FieldsData may be null or empty; then no captions, hiding codes or footers are applied.
    const bool haveEntries = FieldsData && !FieldsData->empty();

    // Captions, hiding codes and footers.
    if (haveEntries && columns > 1) {
        // Only grids with more than one column get here; entries whose field has no column are
        // skipped.
        for (const TFieldsData &e : *FieldsData) {
            const int c = ColumnOfField(e.FieldName);
            if (c < 0)
                continue;
            ColumnField(c)->setDisplayLabel(e.DisplayLabel);
            // The column was sized before it had its caption: it grows to
            // show the whole caption (a stored width below still wins).
            if (Options() & TGridOption::Titles)
                setColumnWidth(c, std::max(columnWidth(c), horizontalHeader()->sectionSizeHint(c)));
            // DisplayWidth -1 hides the column and collapses its width to 0, -2 hides it but keeps
            // its width, and any other value follows the entry's Visible flag.
            if (e.DisplayWidth == -1) {
                setColumnWidth(c, 0);
                setColumnVisible(c, false);
            } else if (e.DisplayWidth == -2) {
                setColumnVisible(c, false);
            } else {
                setColumnVisible(c, e.Visible);
            }
            if (e.FooterKind.isEmpty())
                continue;
            TColumnFooter &footer = ColumnFooter(e.FieldName);
            if (e.FooterKind == QLatin1String("@Sum")) {
                footer.ValueType = TFooterValueType::Sum;
                // A sum footer totals FooterField when one is given, else the column's own field.
                footer.FieldName = e.FooterField.isEmpty() ? e.FieldName : e.FooterField;
                footer.Alignment = Qt::AlignRight;
            } else if (e.FooterKind == QLatin1String("@Count")) {
                footer.ValueType = TFooterValueType::Count;
                // A count footer counts records, so it needs no field; FooterFormat formats the
                // number.
                footer.FieldName.clear();
                footer.DisplayFormat = e.FooterFormat;
                footer.Alignment = Qt::AlignRight;
            } else {
                // Any other FooterKind text is shown as fixed text, right-aligned for fields of
                // type "N" and left-aligned otherwise.
                footer.ValueType = TFooterValueType::StaticText;
                footer.Value = e.FooterKind;
                footer.Alignment = e.FieldType == QLatin1String("N") ? Qt::AlignRight : Qt::AlignLeft;
            }
        }
    }

    // Stored widths.
    if (!FormName.isEmpty()) {
        // With a window key but one column or none, the method returns here and skips the final
        // pass too; the guard still sets LayoutApplied.
        if (columns <= 1)
            return;
        // If nothing was loaded before, the layout is read now, sorted by FIELD_ORDER when order
        // is kept and limited to one row per column.
        if (!m_layout || m_layout->LayoutWidths.isEmpty()) {
            m_layout = std::make_unique<TGridLayoutLists>();
            readLayout(loadStatement(true), columns);
        }
        if (haveEntries) {
            for (const TFieldsData &e : *FieldsData) {
                // Every column showing this field is matched, so a field shown twice gets the same
                // stored width.
                for (int c = 0; c < columns; ++c) {
                    if (ColumnFieldName(c) != e.FieldName)
                        continue;
                    const int i = int(m_layout->LayoutNames.indexOf(e.FieldName));
                    // A field with no stored row, or one that FieldsData marks invisible, keeps
                    // the width set above.
                    if (i < 0 || !e.Visible)
                        continue;
                    // Stored widths are text; they are parsed and rounded, so "87.6" becomes 88.
                    const int stored = int(std::lround(MoneyToFloat(m_layout->LayoutWidths[i])));
                    // Widths of 11 and more are restored as they are. At 10 or less (say 8) the
                    // column gets width 0, and it stays visible only when it carries a sum or
                    // count footer.
                    if (stored > 10) {
                        // The user's own width comes back to the pixel.
                        setColumnVisible(c, true);
                        setColumnWidth(c, stored);
                    } else if (e.FooterKind == QLatin1String("@Sum") || e.FooterKind == QLatin1String("@Count")) {
                        setColumnWidth(c, 0);
                        setColumnVisible(c, true);
                    } else {
                        setColumnWidth(c, 0);
                        setColumnVisible(c, false);
                    }
                }
            }
        }
    }

    // The hiding codes win over stored widths.
    if (haveEntries && columns > 1) {
        // The hiding rules run again after the stored widths, so a width above 10 stored for a
        // field coded -1 or -2 cannot show that column.
        for (const TFieldsData &e : *FieldsData) {
            for (int c = 0; c < columns; ++c) {
                if (ColumnFieldName(c) != e.FieldName)
                    continue;
                ColumnField(c)->setDisplayLabel(e.DisplayLabel);
                if (e.DisplayWidth == -1) {
                    setColumnWidth(c, 0);
                    setColumnVisible(c, false);
                } else if (e.DisplayWidth == -2) {
                    setColumnVisible(c, false);
                }
            }
        }
    }
}

// ---- tracking ----------------------------------------------------------------------------

void TVelNDBGrid::appendTracked(int column, int index)
{
    // A column missing from the layout is appended with its current width and field name. Its
    // Stored* entries get "1" placeholders so the lists keep the same length; with no stored entry
    // under the field's own name, the field is written at save.
    m_layout->LayoutWidths << QString::number(ColumnWidth(column));
    m_layout->LayoutNames << ColumnFieldName(column);
    m_layout->StoredWidths << QStringLiteral("1");
    m_layout->StoredNames << QStringLiteral("1");
    if (m_storeOrder) {
        // The order recorded is the column's visual index.
        m_layout->LayoutOrders << QString::number(index);
        m_layout->StoredOrders << QStringLiteral("1");
    }
}

void TVelNDBGrid::columnWidthsChanged()
{
    const DataSet *ds = dataSet();
    // Widths are tracked only after the layout is applied, while tracking is on (the grid has the
    // focus), with lists loaded and an active data set. Resizes made while applying are therefore
    // not recorded.
    if (!LayoutApplied || !m_trackWidths || !m_layout || !ds || !ds->Active())
        return;
    trackColumns([this](int c, int, int k) {
        // The comparison is numeric, so stored text "120" and a width of 120 match and the entry
        // is not rewritten.
        if (MoneyToFloat(m_layout->LayoutWidths[k]) != ColumnWidth(c))
            m_layout->LayoutWidths[k] = QString::number(ColumnWidth(c));
    });
}

void TVelNDBGrid::columnMoved()
{
    // Moves are tracked only when order is kept, with no check of focus or of LayoutApplied.
    if (!m_storeOrder || !m_layout)
        return;
    trackColumns([this](int, int index, int k) {
        // LayoutOrders can be shorter than LayoutNames when the lists were read with order off, so
        // the place is checked first.
        if (k < m_layout->LayoutOrders.size())
            m_layout->LayoutOrders[k] = QString::number(index);
    });
}

void TVelNDBGrid::trackColumns(const std::function<void(int column, int index, int k)> &known)
{
    const int columns = ColumnCount();
    // The loop walks visual positions from left to right; ColumnAtIndex maps each one to its
    // logical column, so `index` is the column's place on screen.
    for (int index = 0; index < columns; ++index) {
        const int c = ColumnAtIndex(index);
        // Columns are matched by field name, not by position; a field that is not yet in the
        // layout is appended.
        const int k = int(m_layout->LayoutNames.indexOf(ColumnFieldName(c)));
        if (k < 0)
            appendTracked(c, index);
        else
            known(c, index, k);
    }
}

// ---- saving and resets ---------------------------------------------------------------------

void TVelNDBGrid::SaveColumnSettings()
{
    // Tracking is turned off first, on every path, so no later resize changes the lists.
    setSetColWidthChange(false);
    // Nothing is saved without a window key, after a successful reset (which deleted the rows), or
    // without loaded lists.
    if (FormName.isEmpty() || LayoutReset || !m_layout)
        return;
    // The lists are released whatever happens; the next load reads the table again.
    const std::unique_ptr<TGridLayoutLists> layout = std::move(m_layout);
    const TGridLayoutLists &l = *layout;
    // A layout of one name or none is not written.
    if (l.LayoutNames.size() <= 1)
        return;
    for (int k = 0; k < l.LayoutNames.size(); ++k) {
        const QString &name = l.LayoutNames[k];
        if (name.isEmpty())
            continue;
        // value() gives an empty string past the end of a list, for example a missing order when
        // order is off.
        const QString width = l.LayoutWidths.value(k);
        const QString order = l.LayoutOrders.value(k);
        // The stored side is compared only when it has more than one entry. A field whose width,
        // and order when kept, equal the stored text is skipped without touching the database.
        if (l.StoredNames.size() > 1) {
            const int i = int(l.StoredNames.indexOf(name));
            if (i >= 0 && width == l.StoredWidths.value(i) && (!m_storeOrder || order == l.StoredOrders.value(i)))
                continue;
        }
        // Widths and orders go into the statements unquoted: numbers only.
        const QString widthNumber = numberText(width);
        const QString orderNumber = numberText(order);
        // An entry whose width, or order when kept, is not a finite number is skipped.
        if (widthNumber.isEmpty() || (m_storeOrder && orderNumber.isEmpty()))
            continue;
        try {
            // Each field is probed on its own, so an insert goes only to fields that have no row
            // yet.
            std::unique_ptr<SqlQuery> probe = OpenSql(DataBaseName, probeStatement(name));
            if (probe->IsEmpty()) {
                ExecSql(DataBaseName, insertStatement(name, widthNumber, orderNumber));
                continue;
            }
            const QString storedWidth = probe->FieldByName(QStringLiteral("FIELD_WIDTH")).AsString();
            // The row's text is compared with the list text as text, and the row is updated only
            // when they differ.
            const bool same =
                storedWidth == width
                && (!m_storeOrder || probe->FieldByName(QStringLiteral("FIELD_ORDER")).AsString() == order);
            if (!same)
                ExecSql(DataBaseName, updateStatement(name, widthNumber, orderNumber));
        } catch (...) {
            // A failing save statement is ignored.
        }
    }
}

void SaveColumnSettings(TVelNDBGrid *grid)
{
    // A null grid is ignored.
    if (grid)
        grid->SaveColumnSettings();
}

void TVelNDBGrid::DeleteFieldSetting(const QString &fieldName)
{
    if (FormName.isEmpty())
        return;
    // Only ExecSql's result decides: a false result shows the warning.
    if (!ExecSql(DataBaseName, deleteFieldStatement(fieldName)))
        ShowWarning(QStringLiteral("隐藏字段删除过程发生错误"));
}

void TVelNDBGrid::ResetUserSettings()
{
    // Nothing happens unless the user confirms; the prompt's default answer is No.
    if (FormName.isEmpty() || !AskYesNoDefaultNo(QStringLiteral("是否恢复默认显示设置")))
        return;
    // After a successful delete, LayoutReset stops this grid from saving, so closing the window
    // does not write the current widths back into the deleted rows. The lists stay loaded, so the
    // default layout shows only after the window is reopened.
    if (ExecSql(DataBaseName, resetUserStatement())) {
        ShowWarning(QStringLiteral("请关闭窗口后再重新打开"));
        LayoutReset = true;
    } else {
        ShowWarning(QStringLiteral("恢复默认显示设置过程发生错误"));
    }
}

void TVelNDBGrid::ResetAllSettings()
{
    if (FormName.isEmpty())
        return;
    if (ExecSql(DataBaseName, resetAllStatement())) {
        // Besides stopping saves, LayoutApplied is cleared so the next ApplyColumnSettings runs
        // again.
        LayoutReset = true;
        LayoutApplied = false;
    } else {
        ShowWarning(QStringLiteral("恢复默认显示设置过程发生错误"));
    }
    // The lists are dropped whether or not the delete worked, so the next load reads the table
    // again.
    m_layout.reset();
}

// ---- focus and look --------------------------------------------------------------------------

void TVelNDBGrid::focusInEvent(QFocusEvent *event)
{
    TVelGridBase::focusInEvent(event);
    // Tracking follows the focus, so width changes are recorded only while the grid is focused.
    setSetColWidthChange(true);
}

void TVelNDBGrid::focusOutEvent(QFocusEvent *event)
{
    TVelGridBase::focusOutEvent(event);
    setSetColWidthChange(false);
}

void TVelNDBGrid::ApplyLook(const QColor &color, const QFont &font, const QFont &titleFont)
{
    setColorOnFocus(color);
    setColor(color);
    viewport()->setCursor(Qt::PointingHandCursor);
    // At Tag 100 the grid keeps its own fonts; only the colours and the cursor change.
    if (Tag() != 100) {
        setFont(font);
        setTitleFont(titleFont);
    }
}

bool TVelNDBGrid::viewportEvent(QEvent *event)
{
    // With ResetOnRightClick set, a right press is handled here and returns true without passing
    // the event to the base grid.
    if (ResetOnRightClick && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        ResetUserSettings();
        return true;
    }
    return TVelGridBase::viewportEvent(event);
}
