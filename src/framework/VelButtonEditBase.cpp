/*
 * Provides a line edit with a container widget docked at its right edge, and keeps the container's
 * place and the text margins in step with the edit's size, frame, font and style. The constructor
 * builds the container and a length validator, then sets the height. Resize, font and style
 * changes all end in layoutButton, so setButtonWidth only has to store the width and lay out
 * again. The text is read-only when the control flag is set or direct input is off. Keys go to
 * handleSpecialKey first, then to the typed-input filter.
 */
#include "framework/VelButtonEditBase.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionFrame>

VelButtonEditBase::VelButtonEditBase(QWidget *parent)
    : VelFocusWidget<QLineEdit>(parent)
{
    m_container = new QWidget(this);
    m_container->setObjectName("buttonContainer");
    m_container->setCursor(Qt::PointingHandCursor);
    // The limit is read each time the text is checked, so a later change to m_maxLength or the
    // input mask takes effect. While a mask is set, the lambda returns 0.
    setValidator(new GbkLengthValidator(this, [this] { return inputMask().isEmpty() ? m_maxLength : 0; }));
    resize(width(), 21);
    updateMinimumHeight();
}

int VelButtonEditBase::frameWidth() const
{
    if (!hasFrame())
        return 0;
    QStyleOptionFrame opt;
    opt.initFrom(this);
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
}

int VelButtonEditBase::clientWidth() const
{
    return width() - 2 * frameWidth();
}

int VelButtonEditBase::textAreaWidth() const
{
    const int container = m_buttonWidth > 1 ? m_container->width() : 0;
    // For example, a client width of 100 with a 21-pixel container leaves 77; with a button width
    // of 1 or less it leaves 98.
    return clientWidth() - container - 2;
}

void VelButtonEditBase::setButtonWidth(int width)
{
    // With a client width of 21, a width of 21 or more is ignored.
    if (width >= clientWidth())
        return;
    m_buttonWidth = width;
    layoutButton();
}

void VelButtonEditBase::layoutButton()
{
    const int frame = frameWidth();
    const bool shown = m_buttonWidth > 1;
    const int w = shown ? m_buttonWidth : 0;
    // For example, with a width of 120, a frame of 1 and w of 21, the container sits at x 98, y 1,
    // and is 2 pixels shorter than the edit.
    m_container->setGeometry(width() - frame - w, frame, w, height() - 2 * frame);
    m_container->setVisible(shown);
    setTextMargins(0, 0, shown ? w + 2 : 0, 0);
}

void VelButtonEditBase::setDirectInput(bool on)
{
    m_directInput = on;
    applyTextReadOnly();
}

void VelButtonEditBase::setReadOnly(bool on)
{
    m_readOnly = on;
    applyTextReadOnly();
}

void VelButtonEditBase::applyTextReadOnly()
{
    // Calls the QLineEdit setter directly, so m_readOnly keeps only the control's own flag.
    QLineEdit::setReadOnly(textReadOnly() || !m_directInput);
}

void VelButtonEditBase::setButtonHint(const QString &hint)
{
    m_buttonHint = hint;
    for (QWidget *child : m_container->findChildren<QWidget *>())
        child->setToolTip(hint);
}

bool VelButtonEditBase::CanAcceptValue(const QVariant &)
{
    return true;
}

void VelButtonEditBase::AcceptValue(const QVariant &value)
{
    const QString text = value.toString();
    // When the text is the same, no change signal is sent and the modified flag stays as it is.
    if (text == this->text())
        return;
    setText(text); // emits textChanged, the change handling
    setModified(true);
}

void VelButtonEditBase::updateMinimumHeight()
{
    // The smaller text height of the system's and the control's font, four
    // border heights and one pixel.
    const int text = qMin(QFontMetrics(QApplication::font()).height(), fontMetrics().height());
    // For example, text heights of 13 and 16 give a minimum height of 18.
    setMinimumHeight(text + 4 + 1);
}

void VelButtonEditBase::focusInEvent(QFocusEvent *event)
{
    // Read before the base handler runs, because the selection is chosen only when this focus-in
    // finds m_entered unset.
    const bool entering = !m_entered;
    VelFocusWidget<QLineEdit>::focusInEvent(event);
    if (!entering)
        return;
    if (m_autoSelect && m_directInput) {
        // A mouse click keeps the caret where it was clicked.
        if (event->reason() != Qt::MouseFocusReason)
            selectAll();
    } else {
        deselect();
    }
}

void VelButtonEditBase::resizeEvent(QResizeEvent *event)
{
    VelFocusWidget<QLineEdit>::resizeEvent(event);
    layoutButton();
}

void VelButtonEditBase::changeEvent(QEvent *event)
{
    VelFocusWidget<QLineEdit>::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateMinimumHeight();
        layoutButton();
    } else if (event->type() == QEvent::StyleChange) {
        layoutButton();
    }
}

void VelButtonEditBase::keyPressEvent(QKeyEvent *event)
{
    if (handleSpecialKey(event))
        return;
    typedKeyPress(event, *this);
}
