/*
 * Paints a panel in layers: a shadow rectangle, then the face over it shifted up and left by the
 * shadow width, then an optional two-colour border line around the face, then, when there is one,
 * a single-line caption centred in the face. Each appearance setter goes through change, which
 * repaints only when the value differs. The shadow width also sets the contents margins that place
 * child widgets. A left-button release inside the panel emits clicked, and a left double click
 * emits doubleClicked.
 */
#include "framework/VelPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "framework/VelControlBase.h"

TVelPanel::TVelPanel(QWidget *parent)
    : QWidget(parent)
    , m_color(QApplication::palette().color(QPalette::Button))
    , m_colorHigh(colorFromBgr(0xE0E8E8))
    , m_colorLow(colorFromBgr(0x688DA2))
    , m_faceColor(QApplication::palette().color(QPalette::Button))
    , m_shadowColor(128, 128, 128)
{
    resize(185, 41);
    updateChildArea();
}

template <class T>
void TVelPanel::change(T &member, const T &value)
{
    if (member == value)
        return;
    member = value;
    update();
}

void TVelPanel::setCaption(const QString &caption) { change(m_caption, caption); }
void TVelPanel::setAlignment(Qt::Alignment alignment) { change(m_alignment, alignment); }
void TVelPanel::setColor(const QColor &color) { change(m_color, color); }
void TVelPanel::setBorderLine(TBorderLine line) { change(m_borderLine, line); }
void TVelPanel::setColor_High(const QColor &color) { change(m_colorHigh, color); }
void TVelPanel::setColor_Low(const QColor &color) { change(m_colorLow, color); }
void TVelPanel::setFaceColor(const QColor &color) { change(m_faceColor, color); }
void TVelPanel::setShadowColor(const QColor &color) { change(m_shadowColor, color); }
void TVelPanel::setTextStyle(TTextStyle style) { change(m_textStyle, style); }

void TVelPanel::setShadowWidth(int width)
{
    // Clamped first, so 15 is stored as 10 and -3 as 0.
    change(m_shadowWidth, qBound(0, width, 10));
    updateChildArea();
}

void TVelPanel::updateChildArea()
{
    // Children are aligned in the client rectangle grown by half the shadow
    // on every side and moved up and left by as much.
    const int s = m_shadowWidth / 2;
    // Width 5 gives s = 2, so the left and top margins become -4 and the right and bottom margins
    // stay 0; the halving makes widths 4 and 5 give the same margins.
    setContentsMargins(-2 * s, -2 * s, 0, 0);
}

QRect TVelPanel::faceRect() const
{
    const int s = m_shadowWidth / 2;
    // The shadow rectangle (the client shrunk by s and moved by s), moved
    // back up and left by the whole shadow width.
    const QRect shadow = QRect(QPoint(2 * s, 2 * s), QPoint(width() - 1, height() - 1));
    // At 185 by 41 with width 2, s is 1, the shadow rectangle is (2,2)-(184,40), and the face
    // becomes (0,0)-(182,38).
    return shadow.translated(-m_shadowWidth, -m_shadowWidth);
}

void TVelPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int s = m_shadowWidth / 2;
    const int sw = m_shadowWidth;
    const int w = width();
    const int h = height();

    const QRect shadow(QPoint(2 * s, 2 * s), QPoint(w - 1, h - 1));
    p.fillRect(shadow, m_shadowColor);
    const QRect face = faceRect();
    p.fillRect(face, m_faceColor);

    if (m_borderLine != blNone) {
        // Raised draws the high colour on the left and top and the low colour on the right and
        // bottom; lowered swaps them. In the same example the right edge is at x 182 and the
        // bottom at y 38, which matches the face.
        const QColor first = m_borderLine == blRaised ? m_colorHigh : m_colorLow;
        const QColor second = m_borderLine == blRaised ? m_colorLow : m_colorHigh;
        const QPoint bottomLeft(0, h - sw - 1);
        const QPoint topLeft(0, 0);
        const QPoint topRight(w - sw - 1, 0);
        const QPoint bottomRight(w - sw - 1, h - sw - 1);
        p.setPen(first);
        p.drawLine(bottomLeft, topLeft);
        p.drawLine(topLeft, topRight);
        p.setPen(second);
        p.drawLine(topRight, bottomRight);
        p.drawLine(bottomRight, bottomLeft);
    }

    if (m_caption.isEmpty())
        return;
    p.setFont(font());
    const int textHeight = QFontMetrics(font()).height();
    QRect textRect = face;
    // Makes a band one text line high in the middle of the face: a face 39 high with a 16-pixel
    // font starts the band at 11.
    textRect.setTop(face.top() + (face.height() - textHeight) / 2);
    textRect.setHeight(textHeight);
    // Only the horizontal part of the alignment is kept; the band fixes the vertical position.
    const int flags = int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextExpandTabs
        | Qt::TextSingleLine;
    // The embossed copy, in the high colour, sits one pixel up-left for raised text and one pixel
    // down-right for lowered; txNone draws only the plain text.
    if (m_textStyle == txRaised) {
        p.setPen(m_colorHigh);
        p.drawText(textRect.translated(-1, -1), flags, m_caption);
    } else if (m_textStyle == txLowered) {
        p.setPen(m_colorHigh);
        p.drawText(textRect.translated(1, 1), flags, m_caption);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(textRect, flags, m_caption);
}

void TVelPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TVelPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}
