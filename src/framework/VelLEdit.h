#pragma once
// The captioned edits: a text edit that shows a caption (a unit, a hint) at
// its right edge where the glyph edits have their button. They raise no click
// event and leave the input method alone. `TVelLDBComboEdit` lives with the
// data-aware controls.
#include <QFont>
#include <QKeySequence>
#include <QLabel>

#include "framework/VelButtonEditBase.h"

class TVelLCustomComboEdit : public VelButtonEditBase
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
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool DirectInput READ DirectInput WRITE setDirectInput)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE setAutoSelect)
    Q_PROPERTY(QString ButtonCaption READ ButtonCaption WRITE setButtonCaption)
    Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE setButtonHint)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE setButtonWidth)
    Q_PROPERTY(QFont ButtonFont READ ButtonFont WRITE setButtonFont)
    Q_PROPERTY(QColor ButtonColor READ ButtonColor WRITE setButtonColor)
    Q_PROPERTY(QKeySequence ClickKey READ ClickKey WRITE setClickKey)

public:
    explicit TVelLCustomComboEdit(QWidget *parent = nullptr);

    QString ButtonCaption() const { return m_label->text(); }
    void setButtonCaption(const QString &caption);
    QFont ButtonFont() const { return m_label->font(); }
    void setButtonFont(const QFont &font) { m_label->setFont(font); }
    QColor ButtonColor() const { return m_label->palette().color(QPalette::Window); }
    void setButtonColor(const QColor &color);
    // Kept for forms that set it; the captioned edits have nothing to click.
    QKeySequence ClickKey() const { return m_clickKey; }
    void setClickKey(const QKeySequence &key) { m_clickKey = key; }

    QLabel *captionLabel() const { return m_label; }

    // Time fields take only digits and ":" here.
    QChar filterKey(QChar key, const QString &text, bool selectionFromStart) override;
    bool filtersText() const override { return m_editType == etTime || VelButtonEditBase::filtersText(); }

protected:
    void enterControl() override;
    void layoutButton() override;

private:
    QLabel *m_label = nullptr;
    QKeySequence m_clickKey;
};

class TVelLComboEdit : public TVelLCustomComboEdit
{
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE setEditMask)

public:
    explicit TVelLComboEdit(QWidget *parent = nullptr);
    QString EditMask() const { return inputMask(); }
    void setEditMask(const QString &mask) { setInputMask(mask); }
};
