/*
 * Keeps a list of texts and one radio button per text in an exclusive button group whose ids equal
 * the item indices, so the checked id is the chosen index. setItems and addItem call rebuild,
 * which reuses buttons by index, deletes surplus ones, creates missing ones, rechains the tab
 * order and lays the buttons out. arrange places the buttons by hand, column by column, and runs
 * again on resize, font change or style change.
 */
#include "framework/VelRadioGroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>

#include "core/ExceptionHandler.h"

VelRadioGroup::VelRadioGroup(QWidget *parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    // Focus given to the group goes on to its chosen button, else its first.
    setFocusPolicy(Qt::NoFocus);
    connectHandled(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled also fires for the button going off; only the button coming on reports its id.
        if (checked)
            emit itemIndexChanged(id);
    });
}

void VelRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

void VelRadioGroup::addItem(const QString &text)
{
    m_items.append(text);
    rebuild();
}

int VelRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void VelRadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons[index]->setChecked(true);
        return;
    }
    // An exclusive group never lets its last checked button go.
    m_group->setExclusive(false);
    // An index such as -1 or count() unchecks every button, and exclusivity is restored right
    // after.
    for (QRadioButton *b : std::as_const(m_buttons))
        b->setChecked(false);
    m_group->setExclusive(true);
}

QRadioButton *VelRadioGroup::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

void VelRadioGroup::setColumns(int columns)
{
    m_columns = qMax(1, columns);
    arrange();
}

void VelRadioGroup::rebuild()
{
    // Read before any button is deleted, so a choice past the shortened list can be cleared below,
    // e.g. index 3 when two items remain.
    const int chosen = ItemIndex();
    for (int i = 0; i < m_buttons.size(); ++i) {
        QRadioButton *b = m_buttons[i];
        if (i < m_items.size()) {
            b->setText(m_items[i]);
            continue;
        }
        m_group->removeButton(b);
        delete b;
    }
    while (m_buttons.size() > m_items.size())
        m_buttons.removeLast();
    for (qsizetype i = m_buttons.size(); i < m_items.size(); ++i) {
        auto *b = new QRadioButton(m_items[i], this);
        b->setObjectName(QStringLiteral("RadioGroupItem%1").arg(i + 1));
        // The id is the index, which ItemIndex relies on; the object name counts from 1.
        m_group->addButton(b, int(i));
        m_buttons.append(b);
        b->show();
    }
    if (chosen >= m_items.size())
        setItemIndex(-1);
    // Buttons made after the window's other controls follow the group's own
    // place in the tab order, not the end of the window.
    setFocusPolicy(Qt::TabFocus);
    QWidget *previous = this;
    for (QRadioButton *b : std::as_const(m_buttons)) {
        // Each button is chained after the one before it, starting at the group itself, so tabbing
        // walks the buttons in item order from the group's place.
        QWidget::setTabOrder(previous, b);
        previous = b;
    }
    setFocusPolicy(Qt::NoFocus);
    arrange();
}

void VelRadioGroup::arrange()
{
    if (m_buttons.isEmpty())
        return;
    const QMargins frame = contentsMargins();
    const int top = frame.top() > 0 ? frame.top() : fontMetrics().height();
    const int bottom = qMax(frame.bottom(), 4);
    const int columns = int(qMin<qsizetype>(m_columns, m_buttons.size()));
    // Rows round up, and items fill one column before the next: five buttons in two columns give
    // three rows, and button 3 lands in row 0, column 1.
    const int rows = int((m_buttons.size() + columns - 1) / columns);
    const int slot = qMax(1, (height() - top - bottom) / rows);
    const int left = qMax(frame.left(), 8);
    const int width = qMax(1, this->width() - left - qMax(frame.right(), 8));
    const int columnWidth = qMax(1, width / columns);
    for (int i = 0; i < m_buttons.size(); ++i) {
        QRadioButton *b = m_buttons[i];
        // A button keeps its own height when it fits and is centred in its slot; 80 pixels over 3
        // rows gives slots of 26.
        const int h = qMin(b->sizeHint().height(), slot);
        const int row = i % rows;
        const int column = i / rows;
        b->setGeometry(left + column * columnWidth, top + row * slot + (slot - h) / 2, columnWidth, h);
    }
}

void VelRadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    arrange();
}

void VelRadioGroup::changeEvent(QEvent *event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        arrange();
}
