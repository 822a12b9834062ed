#pragma once
// What the two button-edit families share: a line edit with a container at
// its right edge (a button, or a caption label), the container's width and
// layout, direct input, the read-only rules, the minimum height, auto-select
// on entry, and the key handling with the EditType filter.
#include <QLineEdit>
#include <QWidget>

#include "framework/VelControlBase.h"

class VelButtonEditBase : public VelFocusWidget<QLineEdit>, public VelTypedInput, public VelSelectable
{
public:
    // The width the container has when a control is made.
    static constexpr int CreationButtonWidth = 21;

    explicit VelButtonEditBase(QWidget *parent = nullptr);

    int ButtonWidth() const { return m_buttonWidth; }
    // A width of 1 or less hides the container; a width not below the
    // edit's client width is ignored.
    virtual void setButtonWidth(int width);

    bool DirectInput() const { return m_directInput; }
    // Without direct input the text is read-only and only the button
    // changes the value.
    void setDirectInput(bool on);

    // The control's read-only flag (the bound controls answer their data
    // link's); the edit text is read-only also without direct input.
    bool ReadOnly() const { return GetReadOnly(); }
    virtual void setReadOnly(bool on);
    virtual bool GetReadOnly() const { return m_readOnly; }

    bool AutoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }

    QString ButtonHint() const { return m_buttonHint; }
    virtual void setButtonHint(const QString &hint);

    using VelTypedInput::setMaxLength;

    // The container at the right edge (for tests and painting).
    QWidget *buttonContainer() const { return m_container; }
    // The width of the text area: client width less the container and 2.
    int textAreaWidth() const;

    // The value a picker hands back: when its text differs, the text becomes
    // it, the edit is marked modified and the change handling runs.
    virtual bool CanAcceptValue(const QVariant &value);
    virtual void AcceptValue(const QVariant &value);
    // Called in place of the change handling while a popup is attached and
    // visible; no control of the program attaches one.
    virtual void PopupChange() {}

protected:
    // Places the container at the right edge and fits the text area to it.
    virtual void layoutButton();
    // Whether the text itself refuses typing (before direct input is added).
    virtual bool textReadOnly() const { return m_readOnly; }
    void applyTextReadOnly();
    int clientWidth() const;
    int frameWidth() const;

    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Keys the family handles before the filter (the click key); true when used.
    virtual bool handleSpecialKey(QKeyEvent *) { return false; }
    void updateMinimumHeight();

    QWidget *m_container = nullptr;
    int m_buttonWidth = CreationButtonWidth;
    bool m_directInput = true;
    bool m_readOnly = false;
    bool m_autoSelect = true;
    QString m_buttonHint;
};
