/*
 * Shows a caption in a QLabel inside the base class's button container, in place of a button. The
 * label takes the edit's point size and text colour, and it is resized to the container every time
 * the button is laid out. Time edits filter typed keys through filterTimeKey, and every other type
 * uses VelTypedInput's filter.
 */
#include "framework/VelLEdit.h"

TVelLCustomComboEdit::TVelLCustomComboEdit(QWidget *parent)
    : VelButtonEditBase(parent)
{
    m_label = new QLabel(m_container);
    QFont font = m_label->font();
    font.setPointSizeF(this->font().pointSizeF());
    m_label->setFont(font);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::Text));
    m_label->setPalette(p);
    m_container->setCursor(Qt::ArrowCursor);
    layoutButton();
}

void TVelLCustomComboEdit::setButtonCaption(const QString &caption)
{
    m_label->setText(caption);
    m_label->move(0, 2);
}

void TVelLCustomComboEdit::setButtonColor(const QColor &color)
{
    QPalette p = m_label->palette();
    p.setColor(QPalette::Window, color);
    m_label->setPalette(p);
    m_label->setAutoFillBackground(true);
}

QChar TVelLCustomComboEdit::filterKey(QChar key, const QString &text, bool selectionFromStart)
{
    if (m_editType == VelEditTypes::etTime)
        return filterTimeKey(key);
    return VelTypedInput::filterKey(key, text, selectionFromStart);
}

void TVelLCustomComboEdit::layoutButton()
{
    VelButtonEditBase::layoutButton();
    if (m_label)
        m_label->setGeometry(0, 2, m_container->width(), qMax(0, m_container->height() - 2));
}

void TVelLCustomComboEdit::enterControl()
{
    layoutButton();
    applyFocusLengthRules(m_editType, m_maxLength);
    enterColor();
}

TVelLComboEdit::TVelLComboEdit(QWidget *parent)
    : TVelLCustomComboEdit(parent)
{
}
