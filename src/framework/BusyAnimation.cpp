/*
 * Draws a small looping picture of a busy job on a QWidget. A QTimer ticking every 60 ms moves
 * m_frame on by one, wrapping at FrameCount. Each paint turns the frame into a fraction t of one
 * loop, and t places the moving sheet or magnifier. Start rewinds to frame 0 and starts the timer;
 * Stop halts it and shows StopFrame. The helper painters draw each shape around a given rectangle
 * or centre, in fixed colours.
 */
#include "framework/BusyAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

void drawFolder(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    QPainterPath tab;
    // The tab covers the left 45% of the top edge. The body starts 18% of the height down, so the
    // tab rises above it.
    tab.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3), 2, 2);
    p.drawPath(tab);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82), 2, 2);
}

void drawSheet(QPainter &p, const QPointF &centre, double scale)
{
    const QSizeF size(14 * scale, 18 * scale);
    const QRectF r(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(90, 90, 160), 1));
    for (int i = 1; i <= 3; ++i) {
        // The three rule lines sit at 1/4.5, 2/4.5 and 3/4.5 of the sheet height. At scale 1 (18
        // px high) that is 4, 8 and 12 px below the top.
        const double y = r.top() + r.height() * i / 4.5;
        p.drawLine(QPointF(r.left() + 3 * scale, y), QPointF(r.right() - 3 * scale, y));
    }
}

void drawBin(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(170, 175, 180));
    QPolygonF body;
    // The body is a trapezoid starting 6 px below the top, under the lid, and narrowing by 3 px on
    // each side towards the bottom.
    body << QPointF(r.left() + 2, r.top() + 6) << QPointF(r.right() - 2, r.top() + 6)
         << QPointF(r.right() - 5, r.bottom()) << QPointF(r.left() + 5, r.bottom());
    p.drawPolygon(body);
    p.drawRect(QRectF(r.left(), r.top() + 2, r.width(), 4)); // lid
    for (int i = 1; i <= 3; ++i) {
        const double x = r.left() + r.width() * i / 4;
        p.drawLine(QPointF(x, r.top() + 10), QPointF(x, r.bottom() - 4));
    }
}

void drawMagnifier(QPainter &p, const QPointF &centre)
{
    p.setPen(QPen(QColor(90, 60, 30), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(6, 6), centre + QPointF(14, 14));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(190, 225, 255, 170));
    p.drawEllipse(centre, 8, 8);
}

} // namespace

TBusyAnimation::TBusyAnimation(QWidget *parent)
    : QWidget(parent)
{
    m_timer.setInterval(60);
    // The % keeps the loop going: frame 23 is followed by 0.
    connect(&m_timer, &QTimer::timeout, this, [this] { SetFrame((m_frame + 1) % FrameCount); });
}

void TBusyAnimation::SetKind(TOptionKind kind)
{
    m_kind = kind;
    update();
}

void TBusyAnimation::Start()
{
    SetFrame(0);
    m_timer.start();
}

void TBusyAnimation::Stop()
{
    m_timer.stop();
    SetFrame(StopFrame);
}

void TBusyAnimation::SetFrame(int frame)
{
    // The double modulo maps any int, negatives included, into 0..23. For example, -1 becomes 23
    // and 25 becomes 1.
    m_frame = ((frame % FrameCount) + FrameCount) % FrameCount;
    update();
}

void TBusyAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    const double t = double(m_frame) / FrameCount; // 0 .. 1 through one loop
    const double h = height();
    // Both folders are 36×28 and centred vertically, 40 px in from each side edge.
    const QRectF left(40, h / 2 - 13, 36, 28);
    const QRectF right(width() - 76, h / 2 - 13, 36, 28);

    switch (m_kind) {
    case crCopy: {
        drawFolder(p, left);
        drawFolder(p, right);
        const double x = left.center().x() + (right.center().x() - left.center().x()) * t;
        // The sheet flies in an arc, because sin(πt) is 0 at t=0 and 1 at t=0.5. At height 45 it
        // starts at y=22.5 and reaches y=22.5-12.5=10 halfway through the loop.
        const double y = h / 2 - std::sin(kPi * t) * (h / 2 - 10);
        drawSheet(p, QPointF(x, y), 1.0);
        break;
    }
    case crDelete: {
        drawFolder(p, left);
        drawBin(p, QRectF(right.left() + 6, h / 2 - 14, 24, 30));
        const double x = left.center().x() + (right.center().x() - left.center().x()) * t;
        const double y = h / 2 - std::sin(kPi * t) * (h / 2 - 10);
        // Since t stops at 23/24, the scale shrinks from 1.0 to about 0.43 on the last frame.
        drawSheet(p, QPointF(x, y), 1.0 - 0.6 * t); // crumpling as it falls in
        break;
    }
    case crFind: {
        const QRectF folder(width() / 2.0 - 18, h / 2 - 13, 36, 28);
        drawFolder(p, folder);
        const double a = 2 * kPi * t;
        // The magnifier makes one turn per loop around a flat ellipse, 40 px wide each way and 8
        // px high, shifted 4 px up and left of the folder centre.
        drawMagnifier(p, folder.center() + QPointF(std::cos(a) * 40, std::sin(a) * 8) - QPointF(4, 4));
        break;
    }
    }
}
