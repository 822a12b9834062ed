/*
 * Measures and draws report text and lines through Qt. prepared normalises line breaks, and layOut
 * wraps text into lines of a given width; QtReportCanvas uses both for text heights and for
 * drawing. Each drawing call does nothing while no painter is set. screen() returns the canvas
 * installed with setScreen, or else one static QtReportCanvas.
 */
#include "reports/ReportCanvas.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QtMath>

namespace report_text {

QString prepared(const QString &text)
{
    // One trailing break is dropped so it adds no empty last line. "\r\n" is replaced before the
    // single characters so it counts as one break; for example "a\r\nb\n" becomes "a", a line
    // separator, and "b".
    QString s = text;
    if (s.endsWith(QLatin1String("\r\n")))
        s.chop(2);
    else if (s.endsWith(QLatin1Char('\n')) || s.endsWith(QLatin1Char('\r')))
        s.chop(1);
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return s;
}

} // namespace report_text

static ReportCanvas *&installedScreen()
{
    static ReportCanvas *canvas = nullptr;
    return canvas;
}

ReportCanvas &ReportCanvas::screen()
{
    if (ReportCanvas *c = installedScreen())
        return *c;
    // Used only while nothing is installed; setScreen(nullptr) returns to it.
    static QtReportCanvas real;
    return real;
}

void ReportCanvas::setScreen(ReportCanvas *canvas) { installedScreen() = canvas; }

// Lays `text` out in lines of `wrapWidth` pixels; returns the summed line height.
static qreal layOut(QTextLayout &layout, int wrapWidth, int hAlign)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(hAlign == 1 ? Qt::AlignHCenter : (hAlign == 2 ? Qt::AlignRight : Qt::AlignLeft));
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width is at least 1 pixel, so a zero or negative width still lays out lines instead
        // of failing.
        line.setLineWidth(qMax(1, wrapWidth));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int QtReportCanvas::lineHeight(const ReportLogFont &font)
{
    QTextLayout layout(QStringLiteral("A"), font.toQFont());
    // The height of one line of this font, measured on "A" in a 1000-pixel line so it cannot wrap.
    return qCeil(layOut(layout, 1000, 0));
}

int QtReportCanvas::textHeight(const QString &text, const ReportLogFont &font, int wrapWidth)
{
    const QString s = report_text::prepared(text);
    // Empty text (or text that was only one line break) still takes one line's height.
    if (s.isEmpty())
        return lineHeight(font);
    QTextLayout layout(s, font.toQFont());
    return qCeil(layOut(layout, wrapWidth, 0));
}

int QtReportCanvas::dpiX() const
{
    const QScreen *s = QGuiApplication::primaryScreen();
    // When there is no screen, 96 is used.
    return s ? qRound(s->logicalDotsPerInchX()) : 96;
}

int QtReportCanvas::dpiY() const
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInchY()) : 96;
}

void QtReportCanvas::save()
{
    if (m_painter)
        m_painter->save();
}

void QtReportCanvas::restore()
{
    if (m_painter)
        m_painter->restore();
}

void QtReportCanvas::fillRect(const ReportRect &rect, ColorRef color)
{
    if (m_painter)
        m_painter->fillRect(rect.toQRect(), toQColor(color));
}

void QtReportCanvas::drawLine(QPoint from, QPoint to, ColorRef color, int width)
{
    if (!m_painter)
        return;
    // Pens wider than any page are outside what a template means.
    QPen pen(toQColor(color), qBound(0, width, 1000));
    m_painter->setPen(pen);
    m_painter->drawLine(from, to);
}

void QtReportCanvas::drawText(const ReportRect &box, const QString &text, const ReportLogFont &font,
                              ColorRef color, int hAlign)
{
    if (!m_painter)
        return;
    const QString s = report_text::prepared(text);
    QTextLayout layout(s, font.toQFont());
    layOut(layout, box.width(), hAlign);
    // The clip and pen are saved and restored so they do not carry over to later drawing.
    m_painter->save();
    m_painter->setClipRect(box.toQRect(), Qt::IntersectClip);
    m_painter->setPen(toQColor(color));
    const QPointF origin(box.Left, box.Top);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Drawing stops at the first line whose bottom passes the box by more than half a pixel.
        // The first line is always drawn, with the clip cutting off whatever spills out.
        if (i > 0 && line.y() + line.height() > box.height() + 0.5)
            break;
        line.draw(m_painter, origin);
    }
    m_painter->restore();
}
