/*
 * Turns enter, leave, click and double-click into signals, and draws a caption as stacked copies
 * in a light, a dark and the text colour. Each setter compares the new value with the old one
 * where needed, then refreshes in turn the accelerator shortcut, the auto-size bounds and the
 * paint. layers() chooses the copies and their offsets from the draw type. paintEvent draws them
 * in that order, and adjustBounds measures the caption to resize the widget.
 */
#include "framework/Vel3DLabel.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

// ---- TCustomExtLabel ----

TCustomExtLabel::TCustomExtLabel(QWidget *parent)
    : QWidget(parent)
{
}

void TCustomExtLabel::enterEvent(QEnterEvent *event)
{
    // The virtual hook runs after Qt's own handling, so a derived label can react to the mouse
    // entering without overriding the event.
    QWidget::enterEvent(event);
    MouseEnter();
}

void TCustomExtLabel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    MouseLeave();
}

void TCustomExtLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A click is emitted only when the left button is released inside the label, so dragging off
    // the label cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TCustomExtLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

// ---- TVel3DLabel ----

namespace {
// Captions are drawn up to this many characters.
constexpr int MaxCaption = 255;
} // namespace

TVel3DLabel::TVel3DLabel(QWidget *parent)
    : TCustomExtLabel(parent)
{
    resize(66, 18);
    // The label fills its whole rectangle itself, so Qt need not clear the background first.
    // setTransparent turns this off.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TVel3DLabel::setCaption(const QString &caption)
{
    // An unchanged caption returns early, so no shortcut is regrabbed and no resize happens.
    if (caption == m_caption)
        return;
    m_caption = caption;
    // The shortcut comes first because it depends only on the caption. The bounds are then
    // measured before the repaint.
    updateShortcut();
    adjustBounds();
    update();
}

void TVel3DLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void TVel3DLabel::setAutoSize(bool on)
{
    if (on == m_autoSize)
        return;
    m_autoSize = on;
    adjustBounds();
}

void TVel3DLabel::setShowAccelChar(bool on)
{
    if (on == m_showAccelChar)
        return;
    m_showAccelChar = on;
    updateShortcut();
    adjustBounds();
    update();
}

void TVel3DLabel::setWordWrap(bool on)
{
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    adjustBounds();
}

QColor TVel3DLabel::Color() const
{
    return m_color.isValid() ? m_color : palette().color(QPalette::Window);
}

void TVel3DLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TVel3DLabel::setLightColor(const QColor &color)
{
    m_lightColor = color;
    update();
}

void TVel3DLabel::setDarkColor(const QColor &color)
{
    m_darkColor = color;
    update();
}

void TVel3DLabel::setDrawType(TDrawType type)
{
    m_drawType = type;
    adjustBounds();
    update();
}

void TVel3DLabel::setShadowIndent(int indent)
{
    // Out-of-range values return without any change or notice.
    if (indent < -50 || indent > 50)
        return;
    m_shadowIndent = indent;
    // The indent affects only the shadow style, so other styles skip the resize and the repaint.
    if (m_drawType == dtShadow) {
        adjustBounds();
        update();
    }
}

void TVel3DLabel::setTransparent(bool on)
{
    if (on == m_transparent)
        return;
    m_transparent = on;
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    update();
}

void TVel3DLabel::setFocusControl(QWidget *control)
{
    m_focusControl = control;
    updateShortcut();
}

int TVel3DLabel::textFlags(bool forPainting) const
{
    int flags = Qt::TextExpandTabs;
    // Painting always wraps inside the widget's rectangle. Measuring wraps only with WordWrap, so
    // without it auto-size grows the label to fit one line.
    if (forPainting || m_wordWrap)
        flags |= Qt::TextWordWrap;
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

QList<TVel3DLabel::Layer> TVel3DLabel::layers() const
{
    // Layers are drawn in list order, so the text, which is always last, ends up on top. For
    // example, a shadow indent of 2 gives dark at (2,2) and text at (0,0). An indent of -3 gives
    // dark at (0,0) and text at (3,3).
    const QPoint zero(0, 0);
    auto at = [](int d) { return QPoint(d, d); };
    switch (m_drawType) {
    case dtNone:
        return {{zero, Layer::Text}};
    case dtShadow:
        if (m_shadowIndent > 0)
            return {{at(m_shadowIndent), Layer::Dark}, {zero, Layer::Text}};
        return {{zero, Layer::Dark}, {at(-m_shadowIndent), Layer::Text}};
    case dtLightRaised:
        return {{at(-1), Layer::Light}, {zero, Layer::Text}};
    case dtHeavyRaised:
        return {{at(-1), Layer::Light}, {at(1), Layer::Dark}, {zero, Layer::Text}};
    case dtLightInsert:
        return {{at(1), Layer::Light}, {zero, Layer::Text}};
    case dtHeavyInsert:
        return {{at(1), Layer::Light}, {at(-1), Layer::Dark}, {zero, Layer::Text}};
    }
    // This is reached only if m_drawType holds a value outside the enum.
    return {{zero, Layer::Text}};
}

void TVel3DLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_transparent)
        p.fillRect(rect(), Color());
    p.setFont(font());
    const QString caption = m_caption.left(MaxCaption);
    const int flags = textFlags(true) | int(m_alignment);
    // A disabled label draws a single flat copy in the disabled text colour, with no light or dark
    // copies.
    if (!isEnabled()) {
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(rect(), flags, caption);
        return;
    }
    for (const Layer &layer : layers()) {
        const QColor color = layer.kind == Layer::Light ? m_lightColor
            : layer.kind == Layer::Dark                 ? m_darkColor
                                                        : palette().color(QPalette::WindowText);
        p.setPen(color);
        p.drawText(rect().translated(layer.offset), flags, caption);
    }
}

void TVel3DLabel::adjustBounds()
{
    if (!m_autoSize)
        return;
    QString text = m_caption.left(MaxCaption);
    // An empty caption, or a lone "&" that shows nothing as a mnemonic, is measured as a space, so
    // an auto-sized label keeps one line's height.
    if (text.isEmpty() || (m_showAccelChar && text == QLatin1String("&")))
        text = QStringLiteral(" ");
    const QFontMetrics fm(font());
    // When wrapping, the current width is kept and only the height may grow. Otherwise both are
    // left open.
    const QRect area = m_wordWrap ? QRect(0, 0, width(), 100000) : QRect(0, 0, 100000, 100000);
    const QRect measured = fm.boundingRect(area, textFlags(false), text);
    int w = measured.width() + 2;
    int h = measured.height() + 2;
    if (m_drawType == dtShadow) {
        // Measured where the text is drawn, then the indent added once more.
        const int indent = qAbs(m_shadowIndent);
        // A negative indent moves the text itself by the indent, so that shift counts too. For
        // example, an indent of -3 gives width 3 + measured + 3, and an indent of 2 gives measured
        // + 2.
        const int shift = m_shadowIndent < 0 ? indent : 0;
        w = shift + measured.width() + indent;
        h = shift + measured.height() + indent;
    }
    QRect g = geometry();
    // A right-aligned label keeps its right edge and grows or shrinks to the left. Other
    // alignments keep the left edge.
    if (m_alignment & Qt::AlignRight) {
        const int right = g.right();
        g.setWidth(w);
        g.moveRight(right);
    } else {
        g.setWidth(w);
    }
    g.setHeight(h);
    setGeometry(g);
}

void TVel3DLabel::updateShortcut()
{
    // The old shortcut is released before any new one is taken, so a changed caption never leaves
    // its previous accelerator active.
    if (m_shortcutId != 0) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    if (m_focusControl && m_showAccelChar) {
        // The key comes from the "&X" marker in the caption. A caption without one grabs nothing
        // and leaves the id at 0.
        const QKeySequence key = QKeySequence::mnemonic(m_caption);
        if (!key.isEmpty())
            m_shortcutId = grabShortcut(key);
    }
}

bool TVel3DLabel::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut
        && static_cast<QShortcutEvent *>(event)->shortcutId() == m_shortcutId && m_shortcutId != 0) {
        if (isEnabled() && m_focusControl && m_focusControl->isEnabled() && m_focusControl->isVisible()
            && m_focusControl->focusPolicy() != Qt::NoFocus)
            m_focusControl->setFocus(Qt::ShortcutFocusReason);
        // The label's own shortcut is consumed even when the focus cannot move, because the target
        // is disabled, hidden or does not take focus.
        return true;
    }
    return TCustomExtLabel::event(event);
}

void TVel3DLabel::changeEvent(QEvent *event)
{
    TCustomExtLabel::changeEvent(event);
    // A new font changes the measured text, so an auto-sized label is re-measured.
    if (event->type() == QEvent::FontChange)
        adjustBounds();
}
