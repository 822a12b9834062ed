/*
 * Gives a report canvas text figures that do not depend on any font, and records painting as text
 * lines instead of drawing. textHeight multiplies lineCount by lineHeight. Each drawing call
 * appends one formatted entry to log, and save/restore append an entry only when logSaves is set.
 */
#include "reports/FixedReportCanvas.h"

#include <algorithm>
#include <climits>

// Formats a ColorRef as #RRGGBB with the low byte as red, then green, then blue, so 0x0000FF gives
// #FF0000.
static QString hexColor(ColorRef c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Every paragraph counts one line, even an empty one. A character that would overflow a line
// already holding something starts a new line, so a single character wider than wrapWidth still
// takes one line. With wrapWidth 20, "abc" uses 8 and then 16; 'c' would reach 24, so it starts a
// second line and the result is 2.
int FixedReportCanvas::lineCount(const QString &text, int wrapWidth)
{
    const QString s = report_text::prepared(text);
    const QStringList paragraphs = s.split(QChar::LineSeparator);
    int lines = 0;
    for (const QString &p : paragraphs) {
        ++lines;
        qint64 used = 0;
        for (qsizetype i = 0; i < p.size(); ++i) {
            if (p.at(i).isLowSurrogate())
                continue; // the pair was counted at its first half
            const qint64 w = p.at(i).unicode() < 0x80 ? ByteWidth : 2 * ByteWidth;
            if (used > 0 && used + w > wrapWidth) {
                ++lines;
                used = 0;
            }
            used += w;
        }
    }
    return lines;
}

int FixedReportCanvas::lineHeight(const ReportLogFont &font)
{
    const qint64 h = font.height();
    // A negative height counts by its magnitude and zero counts as 16 px; the result is held to
    // the range 1..4096.
    const qint64 px = h < 0 ? -h : (h > 0 ? h : 16);
    return int(std::clamp<qint64>(px, 1, 4096));
}

int FixedReportCanvas::textHeight(const QString &text, const ReportLogFont &font, int wrapWidth)
{
    return int(qMin<qint64>(qint64(lineCount(text, wrapWidth)) * lineHeight(font), INT_MAX));
}

void FixedReportCanvas::save()
{
    if (logSaves)
        log << QStringLiteral("save");
}

void FixedReportCanvas::restore()
{
    if (logSaves)
        log << QStringLiteral("restore");
}

void FixedReportCanvas::fillRect(const ReportRect &r, ColorRef color)
{
    log << QStringLiteral("fill %1,%2,%3,%4 %5").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom).arg(hexColor(color));
}

void FixedReportCanvas::drawLine(QPoint a, QPoint b, ColorRef color, int width)
{
    log << QStringLiteral("line %1,%2-%3,%4 %5 %6")
               .arg(a.x())
               .arg(a.y())
               .arg(b.x())
               .arg(b.y())
               .arg(hexColor(color))
               .arg(width);
}

void FixedReportCanvas::drawText(const ReportRect &r, const QString &text, const ReportLogFont &, ColorRef color,
                                 int hAlign)
{
    log << QStringLiteral("text %1,%2,%3,%4 %5 a%6 %7")
               .arg(r.Left)
               .arg(r.Top)
               .arg(r.Right)
               .arg(r.Bottom)
               .arg(hexColor(color))
               .arg(hAlign)
               .arg(text);
}
