/*
 * Paints each MainPicture as a vector drawing on a 64-unit canvas, so one set of coordinates
 * serves every pixel size. MainPicturePixmap prepares a transparent square pixmap and scales the
 * painter so the canvas fills it. It then hands off to draw, which picks a case by picture and
 * combines the shape helpers with direct painter calls. Each helper sets its own pen and brush and
 * leaves them set, so later steps either override them or inherit them. MainPictureIcon renders
 * one picture at several sizes into a single QIcon.
 */
#include "app/MainIcons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Every picture is drawn on a 64 x 64 canvas and scaled.
constexpr int Canvas = 64;

// Edge colour shared by every outlined shape, so all pictures have the same border tone.
const QColor Outline(60, 60, 70);

// The outline runs from a slanted corner across a tab on the top-left, then steps 4 units down to
// the body's top edge. The tab is 40% of the width, so a width of 30 gives a tab 12 wide. The fill
// is a vertical gradient, 30% lighter at the top.
void folder(QPainter &p, const QRectF &r, const QColor &colour)
{
    QPainterPath path;
    const qreal tab = r.width() * 0.4;
    path.moveTo(r.left(), r.top() + 4);
    path.lineTo(r.left() + 3, r.top());
    path.lineTo(r.left() + tab, r.top());
    path.lineTo(r.left() + tab + 4, r.top() + 4);
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, colour.lighter(130));
    g.setColorAt(1, colour);
    p.setBrush(g);
    p.setPen(QPen(Outline, 1.5));
    p.drawPath(path);
}

// Rule lines are spaced evenly in the height minus 8. A height of 30 with 4 lines gives a step of
// 5.5, placing lines at top+6, 11.5, 17 and 22.5. qMax keeps the divisor at least 1.
void page(QPainter &p, const QRectF &r, int lines)
{
    p.setBrush(Qt::white);
    p.setPen(QPen(Outline, 1.5));
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 130, 150), 1.5));
    const qreal step = (r.height() - 8) / qMax(1, lines);
    for (int i = 0; i < lines; ++i) {
        const qreal y = r.top() + 6 + i * step;
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
    }
}

// from and to must differ, because the line's length is a divisor. The round-capped shaft stops 9
// units short of the tip so it stays under the head. The head's base lies 11 units back, with
// half-width 7 along the normal. For (30,44) to (60,44), the shaft ends at x 51, and the head is
// (60,44), (49,37), (49,51).
void arrow(QPainter &p, QPointF from, QPointF to, const QColor &colour, qreal width = 5)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    const QLineF line(from, to);
    QLineF shaft(from, line.pointAt(1 - 9.0 / line.length()));
    p.drawLine(shaft);
    QLineF n = line.normalVector();
    n.setLength(7);
    const QPointF side(n.dx(), n.dy());
    const QPointF back = line.pointAt(1 - 11.0 / line.length());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({to, back + side, back - side}));
}

// e is the height of the end ellipses, 22% of the rect: a height of 40 gives 8.8. The body's sides
// stop e/2 from each end. The bottom arc sweeps from 180 to 360 degrees through the lowest point,
// so only the front half of the base is drawn.
void cylinder(QPainter &p, const QRectF &r, const QColor &colour)
{
    const qreal e = r.height() * 0.22;
    QPainterPath body;
    body.moveTo(r.left(), r.top() + e / 2);
    body.lineTo(r.left(), r.bottom() - e / 2);
    body.arcTo(QRectF(r.left(), r.bottom() - e, r.width(), e), 180, 180);
    body.lineTo(r.right(), r.top() + e / 2);
    body.closeSubpath();
    // Darker edges and a lighter middle give the body a rounded look across its width.
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, colour.darker(115));
    g.setColorAt(0.5, colour.lighter(135));
    g.setColorAt(1, colour.darker(115));
    p.setBrush(g);
    p.setPen(QPen(Outline, 1.5));
    p.drawPath(body);
    // The top ellipse is drawn after the body so it covers the body's straight top edge.
    p.setBrush(colour.lighter(150));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), e));
    p.setBrush(Qt::NoBrush);
    // Two front half-arcs mark bands at 38% and 64% of the height. drawArc takes sixteenths of a
    // degree, unlike arcTo above, which takes degrees.
    for (qreal y : {r.top() + r.height() * 0.38, r.top() + r.height() * 0.64})
        p.drawArc(QRectF(r.left(), y, r.width(), e), 180 * 16, 180 * 16);
}

// Every size is multiplied by scale. The shoulder box starts 9*scale below the head centre,
// 2*scale below the head's edge. The arc sweeps from 180 to 0 degrees over the top, giving rounded
// shoulders that drop to 10*scale above the box bottom.
void person(QPainter &p, QPointF head, qreal scale, const QColor &colour)
{
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(QColor(250, 220, 180));
    p.drawEllipse(head, 7 * scale, 7 * scale);
    QPainterPath body;
    const QRectF shoulders(head.x() - 13 * scale, head.y() + 9 * scale, 26 * scale, 30 * scale);
    body.moveTo(shoulders.left(), shoulders.bottom() - 10 * scale);
    body.arcTo(QRectF(shoulders.left(), shoulders.top(), shoulders.width(), shoulders.height()), 180, -180);
    body.lineTo(shoulders.right(), shoulders.bottom() - 10 * scale);
    body.closeSubpath();
    p.setBrush(colour);
    p.drawPath(body);
}

// pixelSize is in canvas units, so the text scales with the painter like the shapes.
void letter(QPainter &p, const QRectF &r, const QString &text, const QColor &colour, int pixelSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// Within each case, later calls paint over earlier ones, so the order of steps sets which parts
// overlap.
void draw(QPainter &p, MainPicture picture)
{
    switch (picture) {
    case MainPicture::ArchiveTypes: {
        // The vertical trunk at x 12 leaves the parent folder. Its branches at y 38 and 54 end at
        // x 26, where the two child folders begin.
        folder(p, QRectF(4, 6, 30, 20), QColor(240, 190, 60));
        p.setPen(QPen(Outline, 2));
        p.drawLine(QPointF(12, 26), QPointF(12, 54));
        p.drawLine(QPointF(12, 38), QPointF(26, 38));
        p.drawLine(QPointF(12, 54), QPointF(26, 54));
        folder(p, QRectF(26, 29, 32, 17), QColor(90, 160, 230));
        folder(p, QRectF(26, 45, 32, 16), QColor(110, 190, 110));
        break;
    }
    case MainPicture::ArchiveRecords: {
        // The pages are drawn before the box, so the box covers their lower parts and they appear
        // to stand in it.
        page(p, QRectF(14, 4, 30, 30), 4);
        page(p, QRectF(22, 8, 30, 30), 4);
        QLinearGradient g(0, 26, 0, 60);
        g.setColorAt(0, QColor(205, 150, 90));
        g.setColorAt(1, QColor(160, 105, 55));
        p.setBrush(g);
        p.setPen(QPen(Outline, 1.5));
        p.drawRect(QRectF(6, 26, 52, 34));
        p.setBrush(QColor(230, 200, 150));
        p.drawRect(QRectF(4, 22, 56, 8));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(22, 38, 20, 12));
        break;
    }
    case MainPicture::DetailQuery: {
        page(p, QRectF(6, 4, 38, 50), 7);
        // The handle is drawn before the lens, so the lens hides the handle's end. The lens fill's
        // alpha of 200 lets the page lines show through.
        p.setPen(QPen(QColor(70, 70, 80), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(47, 47), QPointF(59, 59));
        p.setPen(QPen(Outline, 3));
        p.setBrush(QColor(200, 230, 255, 200));
        p.drawEllipse(QPointF(38, 38), 12, 12);
        break;
    }
    case MainPicture::LendRecords: {
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(190, 60, 60));
        p.drawRoundedRect(QRectF(6, 10, 32, 44), 3, 3);
        p.setBrush(QColor(245, 240, 225));
        p.drawRect(QRectF(34, 13, 6, 38));
        p.setBrush(QColor(240, 210, 90));
        p.drawRect(QRectF(12, 18, 20, 8));
        arrow(p, QPointF(30, 44), QPointF(60, 44), QColor(40, 140, 60));
        break;
    }
    case MainPicture::ExcelImport: {
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 6, 36, 44));
        p.setBrush(QColor(40, 140, 80));
        p.drawRect(QRectF(4, 6, 36, 9));
        p.setPen(QPen(QColor(40, 140, 80), 1.2));
        // The grid rows below the 9-unit header fall at y 24, 33 and 42, and the columns at x 16
        // and 28.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(4, 15 + i * 9), QPointF(40, 15 + i * 9));
        for (int i = 1; i < 3; ++i)
            p.drawLine(QPointF(4 + i * 12, 15), QPointF(4 + i * 12, 50));
        cylinder(p, QRectF(42, 34, 18, 26), QColor(90, 140, 210));
        arrow(p, QPointF(28, 56), QPointF(44, 44), QColor(230, 130, 30), 4);
        break;
    }
    // Both pictures share the cylinder and disk. Only the arrow's direction and colour differ.
    case MainPicture::Backup:
    case MainPicture::Restore: {
        cylinder(p, QRectF(6, 4, 30, 40), QColor(90, 140, 210));
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(70, 70, 90));
        p.drawRect(QRectF(34, 40, 26, 20));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(40, 40, 14, 7));
        if (picture == MainPicture::Backup)
            arrow(p, QPointF(46, 8), QPointF(46, 38), QColor(40, 150, 60));
        else
            arrow(p, QPointF(46, 38), QPointF(46, 6), QColor(220, 120, 30));
        break;
    }
    case MainPicture::Exit: {
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(120, 80, 50));
        p.drawRect(QRectF(8, 4, 30, 56));
        p.setBrush(QColor(180, 130, 80));
        p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(26, 10), QPointF(26, 62), QPointF(8, 60)}));
        p.setBrush(QColor(240, 210, 90));
        p.drawEllipse(QPointF(22, 36), 2, 2);
        arrow(p, QPointF(30, 32), QPointF(60, 32), QColor(200, 50, 50));
        break;
    }
    // The smaller back figure is drawn first so the larger front one overlaps it.
    case MainPicture::Users:
        person(p, QPointF(42, 16), 1.0, QColor(90, 140, 210));
        person(p, QPointF(22, 22), 1.1, QColor(60, 160, 110));
        break;
    case MainPicture::Password: {
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(235, 190, 60));
        p.drawEllipse(QPointF(20, 22), 14, 14);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 18), 4, 4);
        p.setBrush(QColor(235, 190, 60));
        p.drawPolygon(QPolygonF({QPointF(28, 30), QPointF(34, 26), QPointF(58, 50), QPointF(58, 58),
                                 QPointF(50, 58), QPointF(48, 54), QPointF(44, 54), QPointF(44, 48),
                                 QPointF(40, 46)}));
        break;
    }
    case MainPicture::Company: {
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(170, 180, 200));
        p.drawRect(QRectF(10, 8, 44, 52));
        p.setBrush(QColor(250, 240, 170));
        // A 4 by 3 grid of windows with a 13-unit column pitch and 10-unit row pitch. The last
        // column spans x 41 to 49, inside the wall's x 10 to 54.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(15 + col * 13, 13 + row * 10, 8, 6));
        p.setBrush(QColor(110, 80, 60));
        p.drawRect(QRectF(26, 50, 12, 10));
        break;
    }
    case MainPicture::DeleteData: {
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(150, 160, 170));
        p.drawPolygon(QPolygonF({QPointF(14, 16), QPointF(50, 16), QPointF(46, 60), QPointF(18, 60)}));
        p.drawRect(QRectF(10, 10, 44, 6));
        p.drawRect(QRectF(26, 5, 12, 5));
        p.setPen(QPen(QColor(90, 100, 110), 2));
        for (int x : {24, 32, 40})
            p.drawLine(QPointF(x, 22), QPointF(x, 54));
        break;
    }
    // The ring minus a rectangle opens the jaw. Uniting it with the diagonal handle gives one
    // outline with no inner seam.
    case MainPicture::Repair: {
        QPainterPath wrench;
        wrench.addEllipse(QPointF(18, 18), 13, 13);
        QPainterPath jaw;
        jaw.addRect(QRectF(12, 4, 12, 14));
        wrench = wrench.subtracted(jaw);
        QPainterPath handle;
        handle.moveTo(22, 28);
        handle.lineTo(28, 22);
        handle.lineTo(60, 54);
        handle.lineTo(54, 60);
        handle.closeSubpath();
        wrench = wrench.united(handle);
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(160, 170, 185));
        p.drawPath(wrench);
        break;
    }
    case MainPicture::Numbering: {
        p.setPen(QPen(Outline, 1.5));
        p.setBrush(QColor(250, 230, 140));
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(16, 8), QPointF(60, 8), QPointF(60, 56),
                                 QPointF(16, 56), QPointF(4, 44)}));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(13, 32), 3, 3);
        // The text box starts right of the tag's hole so the digits stay clear of it.
        letter(p, QRectF(18, 8, 42, 48), QStringLiteral("123"), QColor(40, 70, 150), 17);
        break;
    }
    case MainPicture::Help:
    case MainPicture::About: {
        p.setPen(QPen(Outline, 1.5));
        // Help and About share the disc and differ only in colour and glyph.
        p.setBrush(picture == MainPicture::Help ? QColor(60, 120, 210) : QColor(50, 160, 110));
        p.drawEllipse(QRectF(4, 4, 56, 56));
        letter(p, QRectF(4, 4, 56, 56), picture == MainPicture::Help ? QStringLiteral("?") : QStringLiteral("i"),
               Qt::white, 40);
        break;
    }
    }
}

} // namespace

QPixmap MainPicturePixmap(MainPicture picture, int size)
{
    // A new pixmap's contents are not defined, so it is filled transparent before painting. The
    // scale factor is size/64: 16 gives 0.25, so canvas point (32,32) lands at (8,8).
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(qreal(size) / Canvas, qreal(size) / Canvas);
    draw(p, picture);
    return pixmap;
}

QIcon MainPictureIcon(MainPicture picture)
{
    QIcon icon;
    // Supplying several sizes lets QIcon pick a drawing made for the requested size instead of
    // rescaling one bitmap.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(MainPicturePixmap(picture, size));
    return icon;
}
