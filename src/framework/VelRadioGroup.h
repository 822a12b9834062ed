#pragma once
// A framed group of radio buttons filled from a list of texts, of which at
// most one is chosen (`ItemIndex`, -1 for none). The buttons share the
// group's height evenly below its title, one under the other, whatever that
// height is, so a caller that sets the group's height decides their spacing.
// With `Columns` above 1 the items fill the first column downwards, then the
// next, each column as wide as the others.
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class VelRadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE setColumns)

public:
    explicit VelRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return m_items; }
    void setItems(const QStringList &items);
    void addItem(const QString &text);
    int count() const { return int(m_items.size()); }
    // The chosen item, -1 when none is; an index out of range chooses none.
    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton *button(int index) const;
    int Columns() const { return m_columns; }
    // At least 1.
    void setColumns(int columns);

signals:
    void itemIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void arrange();

    QStringList m_items;
    QList<QRadioButton *> m_buttons;
    QButtonGroup *m_group = nullptr;
    int m_columns = 1;
};
