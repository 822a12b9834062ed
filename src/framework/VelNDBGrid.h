#pragma once
// The list grid of every list window: the grid base (VelGridBase.h) with its
// columns set up from the window's field list (captions, hidden columns,
// footers) and each user's column widths and order kept per window and grid
// in a layout table of the database.
//
// Life in a window: the creation handler sets FormName, SettingsTable,
// DataBaseName, UserId, StoreOrder and Force100Rows and calls SetFieldsData;
// every open of the window's query turns width tracking off, calls
// LoadColumnSettings, adjusts the fields from the loaded lists, opens, clears
// LayoutApplied and calls ApplyColumnSettings; while the grid has the focus
// the user's column changes update the lists; when the window is destroyed
// SaveColumnSettings writes the changed entries back (the window controller
// does it for every list grid of a window that goes).
//
// The layout table has one row per user, window, grid and field:
// USE_ID, FORM_NAME, DBGRID_NAME (the grid's objectName), FIELD_NAME,
// FIELD_WIDTH (pixels) and FIELD_ORDER (column index from the left, only for
// grids that keep the order).
#include <QString>
#include <QStringList>
#include <memory>

#include "core/VelQueryLinks.h"
#include "framework/VelGridBase.h"

// The query reads and adjusts the loaded layout through VelQueryListGrid
// (TGridLayoutLists: the six parallel lists, "1" in the Stored* lists for an
// entry added since the layout was loaded).
class TVelNDBGrid : public TVelGridBase, public VelQueryListGrid
{
    Q_OBJECT
    Q_PROPERTY(bool SetColWidthChange READ SetColWidthChange WRITE setSetColWidthChange)

public:
    explicit TVelNDBGrid(QWidget *parent = nullptr);

    // ---- layout keys, set by the window ------------------------------------------
    // Key of the window in the layout table; empty: no layout is kept at all.
    QString FormName;
    QString UserId;
    QString DataBaseName;
    QString SettingsTable;
    bool StoreOrder() const override { return m_storeOrder; }
    void setStoreOrder(bool on) { m_storeOrder = on; }

    // Width tracking is on (while the grid has the focus).
    bool SetColWidthChange() const { return m_trackWidths; }
    void setSetColWidthChange(bool on) override { m_trackWidths = on; }

    // The layout has been applied since the last request; clear it to make
    // ApplyColumnSettings run again.
    bool LayoutApplied = false;
    void setLayoutApplied(bool applied) override { LayoutApplied = applied; }
    // Set by a successful reset: the layout is no longer saved by this grid.
    bool LayoutReset = false;

    // The loaded lists; null when none are loaded (before the first load and
    // after a save or a reset for all users released them).
    TGridLayoutLists *LoadedLayout() override { return m_layout.get(); }

    // Keeps a shared reference to the window's field list.
    void SetFieldsData(const TFieldsDataArray &fieldsData) { FieldsData = fieldsData; }

    // Reads this user's layout of this grid into the lists, unless lists with
    // entries are loaded. Database errors propagate.
    void LoadColumnSettings() override;
    // Sets the columns up from FieldsData and the loaded layout; runs only
    // while LayoutApplied is false, and sets it (also when it fails).
    void ApplyColumnSettings() override;
    // Writes the changed entries back and releases the lists. Failures are
    // ignored.
    void SaveColumnSettings();
    // Deletes the stored row of one field of this user, window and grid;
    // a failure shows "隐藏字段删除过程发生错误".
    void DeleteFieldSetting(const QString &fieldName) override;
    // Asks "是否恢复默认显示设置" and deletes this user's rows of this window
    // and grid; the default layout shows when the window is opened again.
    void ResetUserSettings();
    // A press of the right mouse button in the cells runs ResetUserSettings
    // (the list windows' DBGridMouseDown).
    bool ResetOnRightClick = false;
    // Deletes the rows of this window and grid for every user (after a change
    // of field definitions) and releases the lists.
    void ResetAllSettings();

    // The footers' sums, for the query after a save or a cancel.
    bool HasActiveSumList() const override { return FooterRowCount() > 0 && SumListActive(); }
    void RecalcSumList() override { SumList().RecalcAll(); }
    QWidget *gridWidget() override { return this; }

    // The window controller's look (its rule for this class): focus colour
    // and background `color`, the hand cursor, and unless Tag is 100 the
    // controller's Chinese font at size 10 for the cells and the titles.
    void ApplyLook(const QColor &color, const QFont &font, const QFont &titleFont);

    // ---- the statements ------------------------------------------------------------
    QString loadStatement(bool orderByFieldOrder) const;
    QString probeStatement(const QString &fieldName) const;
    QString insertStatement(const QString &fieldName, const QString &width, const QString &order) const;
    QString updateStatement(const QString &fieldName, const QString &width, const QString &order) const;
    QString deleteFieldStatement(const QString &fieldName) const;
    QString resetUserStatement() const;
    QString resetAllStatement() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void columnWidthsChanged() override;
    void columnMoved() override;
    bool viewportEvent(QEvent *event) override;

private:
    QString gridName() const { return objectName(); }
    QString keyCondition() const;
    void readLayout(const QString &sql, int maxRows);
    void appendTracked(int column, int index);
    // Each shown column by its index: one the layout lacks is appended to it,
    // one it has goes to `known(column, index, place in the layout)`.
    void trackColumns(const std::function<void(int column, int index, int k)> &known);

    bool m_storeOrder = false;
    bool m_trackWidths = false;
    std::unique_ptr<TGridLayoutLists> m_layout;
};

// Writes a grid's changed layout back (the window controller calls it for
// each list grid of a window that is being destroyed).
void SaveColumnSettings(TVelNDBGrid *grid);
