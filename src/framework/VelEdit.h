#pragma once
// The program's edit, combo and list controls (the ones not bound to a data
// set): each subclasses the matching Qt widget and adds the focus colour, the
// `EditType` filter with its length rules, the GBK length limit, `OnSelect`
// and the input-method rule of VelControlBase.h.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "framework/VelControlBase.h"

// Common Q_PROPERTY lines cannot be shared through a macro (moc reads each
// class on its own), so each class lists the ones it has.

class TVelEdit : public VelFocusWidget<QLineEdit>, public VelTypedInput, public VelSelectable
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(VelEditTypes::TEditTypes EditType READ EditType WRITE setEditType)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(int maxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)

public:
    explicit TVelEdit(QWidget *parent = nullptr);
    using VelTypedInput::setMaxLength;

protected:
    void enterControl() override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// A masked edit (the mask in Qt's input-mask notation); always changes its
// colour on focus and always takes the active input method.
class TVelMEdit : public VelFocusWidget<QLineEdit>, public VelSelectable
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(QString EditMask READ EditMask WRITE setEditMask)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(int maxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)

public:
    explicit TVelMEdit(QWidget *parent = nullptr);
    QString EditMask() const { return inputMask(); }
    void setEditMask(const QString &mask) { setInputMask(mask); }
    void setFocusColorChange(bool) override {}
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int bytes) { m_maxLength = bytes < 0 ? 0 : bytes; }

protected:
    void enterControl() override;

private:
    int m_maxLength = 0;
};

// An editable combo box by default (text with a drop-down list); set
// `editable` false for a pick-only list.
class TVelComboBox : public VelFocusWidget<QComboBox>, public VelTypedInput
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(VelEditTypes::TEditTypes EditType READ EditType WRITE setEditType)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)

public:
    explicit TVelComboBox(QWidget *parent = nullptr);
    void setMaxLength(int bytes) override;

protected:
    void enterControl() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void ensureLengthLimit();
    QPointer<QLineEdit> m_limitedEdit;
};

class TVelListBox : public VelFocusWidget<QListWidget>
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)

public:
    explicit TVelListBox(QWidget *parent = nullptr);
};
