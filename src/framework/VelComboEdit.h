#pragma once
// The glyph button edits: a text edit with a small button at its right edge
// that opens a picker (code lists, dates). `TVelComboEdit` is unbound;
// the bound `TVelDBComboEdit` lives with the data-aware controls.
#include <QAbstractButton>
#include <QKeySequence>
#include <QPixmap>

#include "framework/VelButtonEditBase.h"

namespace VelGlyphKinds {
Q_NAMESPACE
enum TGlyphKind : quint8 { gkCustom, gkDefault, gkDropDown, gkEllipsis };
Q_ENUM_NS(TGlyphKind)
} // namespace VelGlyphKinds

using TGlyphKind = VelGlyphKinds::TGlyphKind;

// The button of a glyph button edit: a flat speed button with a line at its
// left edge, never taking the focus from the edit.
class TEditButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TEditButton(QWidget *parent = nullptr);

    // The images side by side in `glyph` (1 to 4: up, disabled, down, held).
    void setGlyph(const QPixmap &glyph, int numGlyphs);
    QPixmap glyph() const { return m_glyph; }
    int numGlyphs() const { return m_numGlyphs; }

    QSize sizeHint() const override { return {21, 17}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_glyph;
    int m_numGlyphs = 1;
};

class TVelCustomComboEdit : public VelButtonEditBase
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
    Q_PROPERTY(bool ButtonEnabled READ ButtonEnabled WRITE setButtonEnabled)
    Q_PROPERTY(bool ButtonVisible READ ButtonVisible WRITE setButtonVisible)
    Q_PROPERTY(QKeySequence ClickKey READ ClickKey WRITE setClickKey)
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE setGlyph)
    Q_PROPERTY(VelGlyphKinds::TGlyphKind GlyphKind READ GlyphKind WRITE setGlyphKind)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE setNumGlyphs)

public:
    using enum VelGlyphKinds::TGlyphKind;

    explicit TVelCustomComboEdit(QWidget *parent = nullptr);
    ~TVelCustomComboEdit() override;

    QString ButtonCaption() const { return m_button->text(); }
    void setButtonCaption(const QString &caption);

    void setButtonWidth(int width) override;

    bool ButtonEnabled() const { return m_buttonEnabled; }
    // Enables the button; with ButtonVisible it also shows the button at
    // its creation width or hides it.
    void setButtonEnabled(bool on);
    bool ButtonVisible() const { return m_buttonVisible; }
    void setButtonVisible(bool on) { m_buttonVisible = on; }

    QKeySequence ClickKey() const { return m_clickKey; }
    void setClickKey(const QKeySequence &key) { m_clickKey = key; }

    QPixmap Glyph() const { return m_customGlyph; }
    // Setting a glyph makes the kind gkCustom.
    void setGlyph(const QPixmap &glyph);
    TGlyphKind GlyphKind() const { return m_glyphKind; }
    void setGlyphKind(TGlyphKind kind);
    int NumGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int count);

    // The width the glyph kind implies: a form need store ButtonWidth only
    // when it differs, and Glyph only for gkCustom.
    int impliedButtonWidth() const;
    bool isButtonWidthStored() const { return m_buttonWidth != impliedButtonWidth(); }
    bool isGlyphStored() const { return m_glyphKind == gkCustom; }

    TEditButton *button() const { return m_button; }

    // The ellipsis drawn for a button of the given width: three 2 x 2 dots on
    // the second row of a bitmap 4 high and max(1, width - 6) wide, centred.
    static QImage ellipsisGlyph(int buttonWidth);

    // The bitmap of gkDefault and whether the caller owns it; none here.
    virtual QPixmap GetDefaultGlyph() const { return {}; }

signals:
    // OnButtonClick: the button was clicked or the click key pressed.
    void ButtonClick();

protected:
    void enterControl() override;
    bool handleSpecialKey(QKeyEvent *event) override;
    virtual void buttonClicked();

private:
    void applyGlyph();

    TEditButton *m_button = nullptr;
    bool m_buttonEnabled = true;
    bool m_buttonVisible = true;
    QKeySequence m_clickKey{Qt::ALT | Qt::Key_Down};
    QPixmap m_customGlyph;
    TGlyphKind m_glyphKind = gkCustom;
    int m_numGlyphs = 1;
};

class TVelComboEdit : public TVelCustomComboEdit
{
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE setEditMask)

public:
    explicit TVelComboEdit(QWidget *parent = nullptr);
    QString EditMask() const { return inputMask(); }
    void setEditMask(const QString &mask) { setInputMask(mask); }
};
