#pragma once
// What the query component asks of the window parts linked to it. The list
// grid, the memo grid and the window's data source live in the window
// framework, above the query; they implement these interfaces so that the
// query drives them without knowing their classes.
#include <QStringList>

class QColor;
class QObject;
class QWidget;
class TVelQuery;
struct TRefusedValue;

// The loaded column layout of a list grid: six parallel lists, one entry per
// stored column. Layout* are the current values, Stored* those read from the
// layout table. Widths are pixels and orders column indexes, both as text;
// the order lists are filled only by a grid that keeps the column order.
struct TGridLayoutLists
{
    QStringList LayoutWidths;
    QStringList LayoutNames;
    QStringList LayoutOrders;
    QStringList StoredWidths;
    QStringList StoredNames;
    QStringList StoredOrders;
};

// The list grid of a query's window.
class VelQueryListGrid
{
public:
    virtual ~VelQueryListGrid() = default;
    // The grid itself: its "Tag" property and its enabled state.
    virtual QWidget *gridWidget() = 0;
    // Width tracking of the user's column changes.
    virtual void setSetColWidthChange(bool on) = 0;
    // The layout also keeps the column order.
    virtual bool StoreOrder() const = 0;
    // Reads this user's stored layout into the lists, unless lists with entries are loaded.
    virtual void LoadColumnSettings() = 0;
    // The loaded lists; null when none are loaded.
    virtual TGridLayoutLists *LoadedLayout() = 0;
    // Deletes the stored row of one field of this user, window and grid.
    virtual void DeleteFieldSetting(const QString &fieldName) = 0;
    // Cleared by the query so that the next ApplyColumnSettings runs.
    virtual void setLayoutApplied(bool applied) = 0;
    // Sets the columns up from the field array and the loaded layout.
    virtual void ApplyColumnSettings() = 0;
    // The grid shows footers computed over the records.
    virtual bool HasActiveSumList() const = 0;
    virtual void RecalcSumList() = 0;
};

// The memo grid of a query's window.
class VelQueryMemoGrid
{
public:
    virtual ~VelQueryMemoGrid() = default;
    virtual QWidget *gridWidget() = 0;
    // Applies its field array to its columns again.
    virtual void ApplyFieldsData() = 0;
};

// The window's data source: the query holds its state colouring off during
// operations the program does by itself.
class VelQueryDataSource
{
public:
    virtual ~VelQueryDataSource() = default;
    virtual void setActiveColor(bool on) = 0;
};

// The window side of every query: what the query asks of the controls of the
// window that owns it (TVelQuery::Owner). The query answers in data, by field
// and control names; the window framework finds the controls (installed once
// at start-up, TVelQuery::SetWindowSide). Without it the query leaves the
// controls alone.
class VelQueryWindowSide
{
public:
    virtual ~VelQueryWindowSide() = default;
    // The editor of a refused value takes the keyboard: the control named in
    // it, else the data-aware editor bound to its field and this query.
    virtual void focusRefused(const TVelQuery &query, const TRefusedValue &refused) = 0;
    // The text a control shows (an edit's text, a combo box's current text).
    virtual QString controlText(const QObject *control) = 0;
    // The owner's control of that object name takes the keyboard (focus) or
    // the focus colour (colour).
    virtual void focusNamed(const TVelQuery &query, const QString &name) = 0;
    virtual void colourNamed(const TVelQuery &query, const QString &name, const QColor &colour) = 0;
    // The query's grids: enabled only while it browses, unless tagged 1.
    virtual void enableGrids(const TVelQuery &query, bool browsing) = 0;
};
