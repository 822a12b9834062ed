#pragma once
// A report canvas with fixed figures, for tests and fuzzing: an ASCII character
// is 8 px wide and any other character 16 px (8 px a GBK byte), a line is as high as the
// font's height (16 px when the font gives none), text breaks at any character
// and the screen has 96 pixels per inch. Painting is recorded as text lines.
#include <QStringList>

#include "reports/ReportCanvas.h"

class FixedReportCanvas : public ReportCanvas
{
public:
    static constexpr int ByteWidth = 8;

    int textHeight(const QString &text, const ReportLogFont &font, int wrapWidth) override;
    int lineHeight(const ReportLogFont &font) override;

    void save() override;
    void restore() override;
    void fillRect(const ReportRect &rect, ColorRef color) override;
    void drawLine(QPoint from, QPoint to, ColorRef color, int width) override;
    void drawText(const ReportRect &box, const QString &text, const ReportLogFont &font, ColorRef color,
                  int hAlign) override;

    // "fill L,T,R,B #RRGGBB", "line X1,Y1-X2,Y2 #RRGGBB w", "text L,T,R,B #RRGGBB a<align> <text>",
    // "save", "restore".
    QStringList log;
    // Leave out save/restore entries.
    bool logSaves = false;

    // Number of lines `text` takes at `wrapWidth`.
    static int lineCount(const QString &text, int wrapWidth);
};
