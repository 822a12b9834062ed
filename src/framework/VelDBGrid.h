#pragma once
// The memo and picture grid: the grid base with memo fields shown as
// shortened text ("..." after what fits), picture fields stretched over
// their cells, ledger money cells with exactly `MoneyDigits` boxes, and a
// click on a memo or picture cell showing the whole memo or picture in the
// FormMemo popup window. Its columns are set up once from the window's field
// list (captions, widths in pixels, visibility).
#include <QCache>
#include <QFontMetrics>
#include <QImage>
#include <QStringList>
#include <QStringView>
#include <functional>

#include "core/VelQueryLinks.h"
#include "framework/VelGridBase.h"

class TFormMemo;

class TVelDBGrid : public TVelGridBase, public VelQueryMemoGrid
{
    Q_OBJECT
    Q_PROPERTY(bool MemoEditable READ MemoEditable WRITE setMemoEditable)
    Q_PROPERTY(bool EditState READ EditState WRITE setEditState)

public:
    explicit TVelDBGrid(QWidget *parent = nullptr);
    ~TVelDBGrid() override;

    void setDataSource(DataSource *source) override;

    // The popup's memo may be edited.
    bool MemoEditable() const { return m_memoEditable; }
    void setMemoEditable(bool on) { m_memoEditable = on; }
    // Stored only.
    bool EditState() const { return m_editState; }
    void setEditState(bool on) { m_editState = on; }
    std::function<void()> PopWindowClick;
    std::function<void(QStringList &)> IntoDown;

    // How the grid puts the record into edit state before the popup's memo
    // is written. Unset, a TVelQuery's EditRecord is used (so its status and
    // edit rules apply), and for any other data set the data source's edit.
    std::function<void()> EditRecordHandler;

    // Applies the field list to the columns now (once the data set has
    // columns this happens by itself, before the first cell is drawn).
    void ApplyFieldsData() override;
    QWidget *gridWidget() override { return this; }
    bool FieldsApplied() const { return m_fieldsApplied; }

    // A click on the cell of a column at the current record: memo and
    // picture cells open the popup.
    void CellClick(int column);

    // The window controller's look (its rule for this class): focus colour
    // and background `color`, the hand cursor, the options (Tag 100:
    // whole-row selection that stays visible; otherwise titles, indicator,
    // column resize, cell lines and tabs), and the controller's Chinese font
    // at size 10 for the cells and the titles.
    void ApplyLook(const QColor &color, const QFont &font, const QFont &titleFont);

    // A memo text shortened to a cell `cellWidth` wide, as the cell shows it:
    // the whole text when it fits, else the longest beginning that leaves
    // room for "..." and 2 pixels, followed by "...". `measure` gives the
    // width of a text; it is called a logarithmic number of times.
    static QString ShortenMemoText(const QString &text, int cellWidth,
                                   const std::function<int(QStringView)> &measure);
    static QString ShortenMemoText(const QString &text, int cellWidth, const QFontMetrics &metrics);

protected:
    void DrawCellContent(QPainter &painter, const QRect &rect, Field *field, int row,
                         const TGridCellCanvas &canvas) override;
    bool DrawMoneyCell(QPainter &painter, const QRect &rect, Field *field, int row,
                       const TGridCellCanvas &canvas) override;
    void columnsRebuilt(bool opened) override;
    void activeChanged(bool active) override;

private:
    void editRecord();
    QImage cellPicture(int row, Field *field);

    bool m_memoEditable = true;
    bool m_editState = false;
    bool m_fieldsApplied = false;
    bool m_popupCreated = false;
    QCache<QString, QImage> m_pictures{64};
};
