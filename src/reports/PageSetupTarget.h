#pragma once
// What the page set-up dialogs change of a report table: its margins in
// millimetres, its page size in page pixels with the remembered size, and the
// printer paper kept with it (paper number, orientation, paper length and
// width in tenths of a millimetre). The editor control of the designer and
// TPageSetupTemplate (a template with these operations and no window) both
// offer it.
#include <QtGlobal>

#include "reports/ReportTemplate.h"

namespace page_units {

// Page pixels per millimetre across and down the page: the A4 page of
// 758 x 1037 pixels over 210 x 297 mm.
constexpr double PixelsPerMmX = 3.6095238;
constexpr double PixelsPerMmY = 3.49158249158;

// To the nearest integer, halves going to the even one.
int roundHalfEven(double value);

inline int mmToPixelsX(double mm) { return roundHalfEven(mm * PixelsPerMmX); }
inline int mmToPixelsY(double mm) { return roundHalfEven(mm * PixelsPerMmY); }
inline int pixelsToMmX(int px) { return roundHalfEven(px / PixelsPerMmX); }
inline int pixelsToMmY(int px) { return roundHalfEven(px / PixelsPerMmY); }

} // namespace page_units

class QWidget;

namespace page_setup {

// Shows the printer set-up dialog of the current printer; true when the user
// confirmed it (the printer then has the chosen paper).
bool runPrinterSetup(QWidget *parent);
// Writes the paper kept with a table (paper number, orientation, paper
// length and width, all flagged) into the current printer.
void pushPaperToPrinter(const ReportPageSettings &settings);
// The current printer's paper into the table's paper settings.
void takePaperFromPrinter(ReportPageSettings &settings);

} // namespace page_setup

class TPageSetupTarget
{
public:
    virtual ~TPageSetupTarget() = default;

    // The table's page settings: PaperSize, Orientation, PaperLength,
    // PaperWidth and the page size are read and written here.
    virtual ReportPageSettings &PageSettings() = 0;

    // Margins in millimetres (left, top, right, bottom).
    virtual void GetMargins(int &left, int &top, int &right, int &bottom) = 0;
    // Nothing when all four are the current ones; else stores them, turns
    // them into page pixels and lays the table out again.
    virtual void SetMargins(int left, int top, int right, int bottom) = 0;
    // The page size, remembered as well.
    virtual void SetPageSize(int width, int height) = 0;
    // Without a remembered size, the page size becomes the printer's page;
    // the page size is remembered afterwards.
    virtual void RefreshPageSize() = 0;

    virtual int SavedPageWidth() const = 0;
    virtual int SavedPageHeight() const = 0;
    virtual void SetSavedPageSize(int width, int height) = 0;
};

// A template with the page operations of the editor control and no window:
// what the page set-up of template files loads, changes and saves.
class TPageSetupTemplate : public TReportTemplate, public TPageSetupTarget
{
public:
    // Takes its page size from the printer, as a new editor does.
    TPageSetupTemplate();

    ReportPageSettings &PageSettings() override { return *this; }
    void GetMargins(int &left, int &top, int &right, int &bottom) override;
    void SetMargins(int left, int top, int right, int bottom) override;
    void SetPageSize(int width, int height) override;
    void RefreshPageSize() override;
    int SavedPageWidth() const override { return m_savedWidth; }
    int SavedPageHeight() const override { return m_savedHeight; }
    void SetSavedPageSize(int width, int height) override;

private:
    int m_savedWidth = 0;
    int m_savedHeight = 0;
};
