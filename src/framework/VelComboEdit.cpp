/*
 * Draws the glyph button of the button edits and keeps its glyph, width and layout in step with
 * the glyph kind. TVelCustomComboEdit puts a TEditButton into the base's container. The glyph,
 * kind and count setters go through applyGlyph, which may itself rewrite m_numGlyphs and
 * m_buttonWidth before calling layoutButton; the enabled setter lays out directly. Both a mouse
 * click and the picker keys end in buttonClicked, which emits ButtonClick.
 */
#include "framework/VelComboEdit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"

// ---- TEditButton ----

TEditButton::TEditButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // Without focus, a click on the button leaves the focus and the key handling with the edit.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void TEditButton::setGlyph(const QPixmap &glyph, int numGlyphs)
{
    m_glyph = glyph;
    // The count is clamped to 1..4 (0 becomes 1, 7 becomes 4), so paintEvent's division by it
    // never sees zero.
    m_numGlyphs = qBound(1, numGlyphs, 4);
    update();
}

void TEditButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);

    // The line that parts the button from the text, with its highlight.
    p.setPen(palette().color(QPalette::Button));
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(1, 0, 1, height() - 1);

    QPixmap image;
    if (!m_glyph.isNull()) {
        // Each image is the strip width divided by the count: an 84 px strip of 4 images gives 21
        // px images, and the pressed image (index 2) starts at x 42.
        const int w = m_glyph.width() / m_numGlyphs;
        int index = 0;
        // Disabled takes precedence over pressed. With a single image there is no disabled slot,
        // so the style's disabled rendering of the first image is used instead.
        if (!isEnabled() && m_numGlyphs >= 2)
            index = 1;
        else if (isDown() && m_numGlyphs >= 3)
            index = 2;
        image = m_glyph.copy(index * w, 0, w, m_glyph.height());
        if (!isEnabled() && m_numGlyphs < 2) {
            QStyleOption io;
            io.initFrom(this);
            image = style()->generatedIconPixmap(QIcon::Disabled, image, &io);
        }
    }
    const QString caption = text();
    const int shift = isDown() ? 1 : 0;
    const int gap = (!image.isNull() && !caption.isEmpty()) ? 2 : 0;
    const int textWidth = caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(caption);
    const int imageWidth = image.isNull() ? 0 : image.width();
    // The image and the caption are centred together as one row, and a pressed button shifts 1 px
    // right and down. A 21 px button with a 9 px image and no caption draws at x 6, or at x 7 when
    // pressed.
    int x = (width() - imageWidth - gap - textWidth) / 2 + shift;
    if (!image.isNull()) {
        p.drawPixmap(x, (height() - image.height()) / 2 + shift, image);
        x += imageWidth + gap;
    }
    if (!caption.isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(QRect(x, shift, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
    }
}

// ---- TVelCustomComboEdit ----

TVelCustomComboEdit::TVelCustomComboEdit(QWidget *parent)
    : VelButtonEditBase(parent)
{
    auto *box = new QVBoxLayout(m_container);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_button = new TEditButton(m_container);
    box->addWidget(m_button);
    connectHandled(m_button, &QAbstractButton::clicked, this, &TVelCustomComboEdit::buttonClicked);
    layoutButton();
}

TVelCustomComboEdit::~TVelCustomComboEdit()
{
    // The button is destroyed later with the container, so its clicks must not reach buttonClicked
    // once this destructor has run.
    disconnect(m_button, nullptr, this, nullptr);
}

void TVelCustomComboEdit::setButtonCaption(const QString &caption)
{
    m_button->setText(caption);
}

void TVelCustomComboEdit::setButtonWidth(int width)
{
    const int before = m_buttonWidth;
    // A changed width redraws the width-dependent ellipsis. gkDropDown always reapplies, and
    // applyGlyph then resets the width to the scroll bar extent, so any width set on a drop-down
    // button is overridden.
    VelButtonEditBase::setButtonWidth(width);
    if (m_buttonWidth != before || m_glyphKind == gkDropDown)
        applyGlyph();
}

void TVelCustomComboEdit::setButtonEnabled(bool on)
{
    m_buttonEnabled = on;
    m_button->setEnabled(on);
    // The button comes back at the width it was made with, not at a width
    // set later.
    if (m_buttonVisible)
        m_buttonWidth = on ? CreationButtonWidth : 0;
    else
        m_buttonWidth = CreationButtonWidth;
    // The ellipsis is sized from m_buttonWidth, which the lines above may just have reset.
    if (m_glyphKind == gkEllipsis)
        applyGlyph();
    layoutButton();
}

void TVelCustomComboEdit::setGlyph(const QPixmap &glyph)
{
    m_customGlyph = glyph;
    m_glyphKind = gkCustom;
    applyGlyph();
}

void TVelCustomComboEdit::setGlyphKind(TGlyphKind kind)
{
    m_glyphKind = kind;
    applyGlyph();
}

void TVelCustomComboEdit::setNumGlyphs(int count)
{
    m_numGlyphs = qBound(1, count, 4);
    applyGlyph();
}

int TVelCustomComboEdit::impliedButtonWidth() const
{
    switch (m_glyphKind) {
    case gkDefault: {
        const QPixmap glyph = GetDefaultGlyph();
        // For example, a 16 px glyph implies 22 px unless the creation width is larger.
        return glyph.isNull() ? CreationButtonWidth : qMax(glyph.width() + 6, CreationButtonWidth);
    }
    case gkDropDown:
        return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    default:
        return CreationButtonWidth;
    }
}

QImage TVelCustomComboEdit::ellipsisGlyph(int buttonWidth)
{
    const int width = qMax(1, buttonWidth - 6);
    QImage image(width, 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Three dots and two gaps centred in the bitmap itself; the gap is 1 to
    // 3 pixels.
    const int gap = qBound(1, (width - 6) / 2, 3);
    // A 21 px button gives a 15 px bitmap, a gap of min(3, 4) = 3 and a first dot at x 1, so the
    // dots cover x 1-2, 6-7 and 11-12.
    const int first = (width - 6 - 2 * gap) / 2;
    // On narrow buttons first goes negative (an 8 px button gives width 2 and first -3), and the x
    // check below clips the dots that fall outside.
    for (int dot = 0; dot < 3; ++dot) {
        const int x0 = first + dot * (2 + gap);
        for (int x = x0; x < x0 + 2; ++x)
            for (int y = 1; y < 3; ++y)
                if (x >= 0 && x < width)
                    image.setPixel(x, y, qRgb(0, 0, 0));
    }
    return image;
}

void TVelCustomComboEdit::applyGlyph()
{
    switch (m_glyphKind) {
    case gkCustom:
        m_button->setGlyph(m_customGlyph, m_numGlyphs);
        break;
    case gkDefault: {
        const QPixmap glyph = GetDefaultGlyph();
        // gkDefault always uses one image, and its width grows to fit the glyph plus 6 px but
        // never shrinks here.
        m_numGlyphs = 1;
        m_button->setGlyph(glyph, 1);
        if (!glyph.isNull())
            m_buttonWidth = qMax(glyph.width() + 6, m_buttonWidth);
        break;
    }
    case gkDropDown: {
        m_numGlyphs = 1;
        // The arrow is drawn into a 9 x 9 transparent pixmap in the enabled state, and TEditButton
        // greys it itself when disabled.
        m_buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        QPixmap arrow(9, 9);
        arrow.fill(Qt::transparent);
        QPainter p(&arrow);
        QStyleOption opt;
        opt.initFrom(m_button);
        opt.rect = arrow.rect();
        opt.state |= QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, m_button);
        p.end();
        m_button->setGlyph(arrow, 1);
        break;
    }
    case gkEllipsis:
        m_numGlyphs = 1;
        m_button->setGlyph(QPixmap::fromImage(ellipsisGlyph(m_buttonWidth)), 1);
        break;
    }
    // Layout runs after every kind, so any width written above takes effect.
    layoutButton();
}

void TVelCustomComboEdit::enterControl()
{
    layoutButton();
    applyFocusLengthRules(m_editType, m_maxLength);
    enterColor();
    applyInputMethodRule(m_editType);
}

// The keys of the picker: ClickKey (Alt+Down) opens it while the button has
// a width; F4 too, and Enter and Space where the text is not typed
// (read-only, or without direct input), each only while the button can be
// pressed (enabled and shown). Elsewhere Enter moves on as in every field.
bool TVelCustomComboEdit::handleSpecialKey(QKeyEvent *event)
{
    // A button with no width opens nothing, so every key goes on to the normal handling.
    if (m_buttonWidth <= 0)
        return false;
    // The keypad flag is dropped, so Alt with the keypad's Down key still matches the Alt+Down
    // click key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    bool opens = !m_clickKey.isEmpty() && QKeySequence(QKeyCombination(modifiers, Qt::Key(event->key()))) == m_clickKey;
    const bool canPress = m_buttonEnabled && m_button->isEnabled() && m_button->isVisibleTo(this);
    if (!opens && modifiers == Qt::NoModifier && canPress) {
        switch (event->key()) {
        case Qt::Key_F4:
            opens = true;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter and Space open the picker only when isReadOnly() is true. Otherwise false is
            // returned, so Enter moves on and Space types.
            opens = isReadOnly();
            break;
        default:
            break;
        }
    }
    if (!opens)
        return false;
    // A true return tells the caller the key was consumed.
    event->accept();
    buttonClicked();
    return true;
}

void TVelCustomComboEdit::buttonClicked()
{
    // buttonClicked is virtual, so a derived edit may replace this emit.
    emit ButtonClick();
}

// ---- TVelComboEdit ----

TVelComboEdit::TVelComboEdit(QWidget *parent)
    : TVelCustomComboEdit(parent)
{
}
