#pragma once
// One cell of a report table. Geometry is in page pixels from the page's
// top-left corner. Fields can be read (and, by loaders and copiers, written)
// directly; the Set... operations also measure and place the cell as each says.
// Texts are held as QString; templates store them as GBK bytes, and a cell
// loaded from a template remembers those bytes so that it saves them back
// unchanged while its text is unchanged.
#include <QByteArray>
#include <QList>
#include <QString>

#include "reports/ReportLogFont.h"
#include "reports/ReportPicture.h"
#include "reports/ReportTypes.h"

class ReportCanvas;
class TReportLine;

class TReportCell
{
public:
    // Diagonal line bits.
    enum : int {
        DiagonalLeft1 = 0x001,  // (L+1, T+1) to (R-1, B-1)
        DiagonalLeft2 = 0x002,  // (L+1, T+1) to (R-1, midY)
        DiagonalLeft3 = 0x004,  // (L+1, T+1) to (midX, B-1)
        DiagonalRight1 = 0x100, // (R-1, T+1) to (L+1, B-1)
        DiagonalRight2 = 0x200, // (R-1, T+1) to (L+1, midY)
        DiagonalRight3 = 0x400, // (R-1, T+1) to (midX, B-1)
    };
    static constexpr ColorRef GuideColor = 0xC0C0C0;

    TReportCell();
    // Leaves no block pointing at the freed cell: it leaves its owner's list and
    // its absorbed cells lose their owner.
    ~TReportCell();
    TReportCell(const TReportCell &) = delete;
    TReportCell &operator=(const TReportCell &) = delete;

    int Margin = 5;                       // inner horizontal text margin
    TReportLine *Line = nullptr;          // the line that holds the cell
    TReportCell *MergeOwner = nullptr;    // the cell that absorbed this one
    QList<TReportCell *> MergedCells;     // cells this one absorbed (not owned)
    int Index = -1;                       // position in its line
    int Left = 0;
    int Width = 0;
    ReportRect CellRect;                  // for a merge owner the whole block
    ReportRect TextRect;                  // where the text is drawn and edited
    int FloorHeight = 0;                  // lower bound of RequiredHeight
    int NeededHeight = 0;                 // height the cell needs
    int BlockNeededHeight = 0;            // merge owners: height the block's text needs
    quint8 LeftBorder = 1;
    int LeftBorderWidth = 1;
    quint8 TopBorder = 1;
    int TopBorderWidth = 1;
    quint8 RightBorder = 1;
    int RightBorderWidth = 1;
    quint8 BottomBorder = 1;
    int BottomBorderWidth = 1;
    int Diagonals = 0;
    ColorRef TextColor = kBlack;
    ColorRef BackColor = kWhite;          // white means no fill
    int HAlign = 0;                       // 0 left, 1 centre, 2 right
    int VAlign = 1;                       // 0 top, 1 middle, 2 bottom
    QString Text;
    QString DisplayFormat;
    ReportPicture Picture;
    quint8 HasPicture = 0;                // the picture is shown and stored
    ReportLogFont Font;

    void SetLine(TReportLine *line);
    void SetMergeOwner(TReportCell *owner) { MergeOwner = owner; }
    int MergedCount() const { return int(MergedCells.size()); }

    // Vertical merge of `cell` (a cell below) into this one: its text is
    // appended to this cell's, and the cells it had absorbed move over too.
    void Absorb(TReportCell *cell);
    void ReleaseAll();
    void Release(TReportCell *cell);

    void SetLeft(int x);
    // Widths of 10 or less become 10.
    void SetWidth(int w);
    int RequiredHeight() const;
    int LineTop() const;
    int LineHeight() const;

    void SetLeftBorder(quint8 on);
    void SetLeftBorderWidth(int w);
    void SetTopBorder(quint8 on);
    void SetTopBorderWidth(int w);
    void SetRightBorder(quint8 on);
    void SetRightBorderWidth(int w);
    void SetBottomBorder(quint8 on);
    void SetBottomBorderWidth(int w);

    // Stores and measures; the next relayout places the rectangles.
    void SetText(const QString &text);
    void SetFont(const ReportLogFont &font);
    void SetBackColor(ColorRef c) { BackColor = c; }
    void SetTextColor(ColorRef c) { TextColor = c; }
    void SetDisplayFormat(const QString &format) { DisplayFormat = format; }

    // NeededHeight (and BlockNeededHeight of a merge owner), on the screen canvas.
    void Measure();
    // CellRect and TextRect.
    void Place();
    // Draws background, borders (grey guides for missing ones unless printing),
    // diagonals and text. An absorbed cell draws nothing: its owner draws the
    // block. The picture is drawn by the holder, before this.
    void Paint(ReportCanvas &canvas, bool print) const;
    // Layout and format of `source` (not its text, display format or picture);
    // a copy of an absorbed cell joins the same block.
    void CopyFrom(TReportCell *source, bool insert);

    // The GBK bytes a template stores for Text and DisplayFormat: the bytes the
    // cell was loaded with while the text is unchanged, else the encoded text.
    QByteArray TextBytes() const;
    QByteArray DisplayFormatBytes() const;
    // Sets Text and DisplayFormat from stored GBK bytes and remembers the bytes.
    void SetStoredTexts(const QByteArray &text, const QByteArray &displayFormat);

private:
    int bordersHeight() const;
    QByteArray m_storedText;
    QString m_storedTextDecoded;
    QByteArray m_storedFormat;
    QString m_storedFormatDecoded;
};
