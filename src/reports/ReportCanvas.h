#pragma once
// The one measure-and-paint interface of report cells. Cells measure their text
// on the screen canvas (ReportCanvas::screen()) and paint onto the canvas they
// are given; QtReportCanvas does both over QFontMetrics/QTextLayout and
// QPainter, FixedReportCanvas (tests, fuzzing) measures with fixed figures so
// that layouts are the same on every machine.
#include <QPoint>
#include <QString>

#include "reports/ReportLogFont.h"
#include "reports/ReportTypes.h"

class QPainter;

class ReportCanvas
{
public:
    virtual ~ReportCanvas() = default;

    // Height of `text` broken into lines at `wrapWidth` pixels (at word
    // boundaries, inside a word only when it does not fit a line). Line breaks
    // (CR LF, LF, CR) start new lines; one break at the very end adds no line.
    virtual int textHeight(const QString &text, const ReportLogFont &font, int wrapWidth) = 0;
    // Height of one line of text in this font (measured on "A").
    virtual int lineHeight(const ReportLogFont &font) = 0;
    // Pixels per inch of the screen the page is laid out for.
    virtual int dpiX() const { return 96; }
    virtual int dpiY() const { return 96; }

    virtual void save() = 0;
    virtual void restore() = 0;
    // Fill `rect` (right and bottom exclusive).
    virtual void fillRect(const ReportRect &rect, ColorRef color) = 0;
    // A straight solid line; width 0 or 1 is one pixel.
    virtual void drawLine(QPoint from, QPoint to, ColorRef color, int width) = 0;
    // Draw `text` laid out as textHeight lays it out, with `hAlign` (0 left,
    // 1 centre, 2 right) inside `box`, whose width is the wrap width; lines that
    // do not fit wholly inside the box are left out, except the first.
    virtual void drawText(const ReportRect &box, const QString &text, const ReportLogFont &font,
                          ColorRef color, int hAlign) = 0;

    // The canvas cells measure on. Real screen metrics unless a test or tool
    // installed another one.
    static ReportCanvas &screen();
    // Install `canvas` as the screen canvas (not owned); nullptr restores the real one.
    static void setScreen(ReportCanvas *canvas);
};

// Installs a screen canvas for the lifetime of the guard.
class ScopedScreenCanvas
{
public:
    explicit ScopedScreenCanvas(ReportCanvas *canvas) { ReportCanvas::setScreen(canvas); }
    ~ScopedScreenCanvas() { ReportCanvas::setScreen(nullptr); }
    ScopedScreenCanvas(const ScopedScreenCanvas &) = delete;
    ScopedScreenCanvas &operator=(const ScopedScreenCanvas &) = delete;
};

namespace report_text {
// The text as it is laid out: CR LF, LF and CR become line separators and one
// break at the very end is dropped (the text drawing shows no line after it).
QString prepared(const QString &text);
} // namespace report_text

// Measures with Qt's font metrics (screen resolution) and paints with a
// QPainter whose coordinates are page pixels. Without a painter it only measures.
class QtReportCanvas : public ReportCanvas
{
public:
    explicit QtReportCanvas(QPainter *painter = nullptr) : m_painter(painter) {}

    int textHeight(const QString &text, const ReportLogFont &font, int wrapWidth) override;
    int lineHeight(const ReportLogFont &font) override;
    int dpiX() const override;
    int dpiY() const override;

    void save() override;
    void restore() override;
    void fillRect(const ReportRect &rect, ColorRef color) override;
    void drawLine(QPoint from, QPoint to, ColorRef color, int width) override;
    void drawText(const ReportRect &box, const QString &text, const ReportLogFont &font, ColorRef color,
                  int hAlign) override;

private:
    QPainter *m_painter;
};
