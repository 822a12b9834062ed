/*
 * Declares a base widget that reports mouse enter, leave, click and double-click as signals, and
 * on it a label that draws its caption with light, dark or shadow copies. The label's settings are
 * Qt properties backed by private fields. Changing a setting re-runs some or all of the shortcut
 * grab, the auto-size measure and the repaint. The draw type lives in its own namespace, so the
 * meta-object system can carry it as a property type.
 */
#pragma once
// A label that draws its caption raised, inset or with a shadow: the title
// line above the list grids and of the start-up window.
#include <QColor>
#include <QPointer>
#include <QWidget>

// A windowless-looking control that reports the mouse entering and leaving.
class TCustomExtLabel : public QWidget
{
    Q_OBJECT

public:
    explicit TCustomExtLabel(QWidget *parent = nullptr);

signals:
    void mouseEntered(); // OnMouseEnter
    void mouseLeft();    // OnMouseLeave
    void clicked();
    void doubleClicked();

protected:
    // This is virtual, so a derived class can replace it. An override that does not call this one
    // stops mouseEntered from being emitted.
    virtual void MouseEnter() { emit mouseEntered(); }
    virtual void MouseLeave() { emit mouseLeft(); }
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

namespace VelLabelStyles {
// Q_NAMESPACE with Q_ENUM_NS registers TDrawType with the meta-object system, so the DrawType
// property can be read and written through it.
Q_NAMESPACE
enum TDrawType : quint8 { dtNone, dtShadow, dtLightRaised, dtHeavyRaised, dtLightInsert, dtHeavyInsert };
Q_ENUM_NS(TDrawType)
} // namespace VelLabelStyles

using TDrawType = VelLabelStyles::TDrawType;

class TVel3DLabel : public TCustomExtLabel
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE setShowAccelChar)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor LightColor READ LightColor WRITE setLightColor)
    Q_PROPERTY(QColor DarkColor READ DarkColor WRITE setDarkColor)
    Q_PROPERTY(VelLabelStyles::TDrawType DrawType READ DrawType WRITE setDrawType)
    Q_PROPERTY(int ShadowIndent READ ShadowIndent WRITE setShadowIndent)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(QWidget *FocusControl READ FocusControl WRITE setFocusControl)

public:
    using enum VelLabelStyles::TDrawType;

    explicit TVel3DLabel(QWidget *parent = nullptr);

    // The class itself never reads Tag; it is only stored.
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // text and setText are another name for Caption and share m_caption.
    QString text() const { return m_caption; }
    void setText(const QString &caption) { setCaption(caption); }
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void setShowAccelChar(bool on);
    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    // The background while not transparent (the window's colour until set).
    QColor Color() const;
    void setColor(const QColor &color);
    QColor LightColor() const { return m_lightColor; }
    void setLightColor(const QColor &color);
    QColor DarkColor() const { return m_darkColor; }
    void setDarkColor(const QColor &color);
    TDrawType DrawType() const { return m_drawType; }
    void setDrawType(TDrawType type);
    int ShadowIndent() const { return m_shadowIndent; }
    // A value outside -50..50 is ignored.
    void setShadowIndent(int indent);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on);
    QWidget *FocusControl() const { return m_focusControl; }
    // The control the caption's accelerator ("&X") focuses.
    void setFocusControl(QWidget *control);

    // Where the caption and its copies are drawn, as offsets from the origin.
    struct Layer
    {
        // This offset is added to the widget's rectangle when the copy is drawn.
        QPoint offset;
        // Light and Dark draw in LightColor and DarkColor. Text draws in the palette's window-text
        // colour.
        enum Kind { Light, Dark, Text } kind;
    };
    QList<Layer> layers() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void adjustBounds();
    void updateShortcut();
    int textFlags(bool forPainting) const;

    int m_tag = 0;
    QString m_caption;
    // With AlignRight, auto-size keeps the right edge fixed.
    Qt::Alignment m_alignment = Qt::AlignLeft;
    // Auto-size is on from the start, so each caption change resizes the label.
    bool m_autoSize = true;
    bool m_showAccelChar = true;
    bool m_wordWrap = false;
    // This stays invalid until setColor, and while it does Color() returns the palette's window
    // colour.
    QColor m_color;
    QColor m_lightColor = Qt::white;
    QColor m_darkColor = Qt::black;
    // New labels are drawn raised, with a light copy one pixel up and left of the text.
    TDrawType m_drawType = dtLightRaised;
    int m_shadowIndent = 2;
    bool m_transparent = false;
    // QPointer becomes null when the control is destroyed, so the shortcut handling never reaches
    // a deleted widget.
    QPointer<QWidget> m_focusControl;
    // A value of 0 means no shortcut is grabbed at the moment.
    int m_shortcutId = 0;
};
