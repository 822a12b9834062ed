/*
 * Declares the panel widget and its two style enums, with every look setting exposed as a Qt
 * property. Q_NAMESPACE and Q_ENUM_NS register the enums with the meta-object system, so the
 * BorderLine and TextStyle properties can be read and written by enumerator name. The aliases and
 * using-enum declarations let code write TBorderLine and blRaised without the namespace. All
 * setters except setTag repaint through the private change helper.
 */
#pragma once
// The panel behind the record editors: a face with a drop shadow, a two-colour
// border line and a raised or lowered caption.
#include <QColor>
#include <QWidget>

namespace VelPanelStyles {
Q_NAMESPACE
enum TBorderLine : quint8 { blNone, blRaised, blLowered };
Q_ENUM_NS(TBorderLine)
enum TTextStyle : quint8 { txNone, txLowered, txRaised };
Q_ENUM_NS(TTextStyle)
} // namespace VelPanelStyles

using TBorderLine = VelPanelStyles::TBorderLine;
using TTextStyle = VelPanelStyles::TTextStyle;

class TVelPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(VelPanelStyles::TBorderLine BorderLine READ BorderLine WRITE setBorderLine)
    Q_PROPERTY(QColor Color_High READ Color_High WRITE setColor_High)
    Q_PROPERTY(QColor Color_Low READ Color_Low WRITE setColor_Low)
    Q_PROPERTY(QColor FaceColor READ FaceColor WRITE setFaceColor)
    Q_PROPERTY(QColor ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(int ShadowWidth READ ShadowWidth WRITE setShadowWidth)
    Q_PROPERTY(VelPanelStyles::TTextStyle TextStyle READ TextStyle WRITE setTextStyle)

public:
    using enum VelPanelStyles::TBorderLine;
    using enum VelPanelStyles::TTextStyle;

    explicit TVelPanel(QWidget *parent = nullptr);

    int Tag() const { return m_tag; }
    // Tag is only stored: setting it neither repaints nor emits anything.
    void setTag(int tag) { m_tag = tag; }
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The panel's own colour; the painting uses the face and shadow colours.
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);

    TBorderLine BorderLine() const { return m_borderLine; }
    void setBorderLine(TBorderLine line);
    QColor Color_High() const { return m_colorHigh; }
    void setColor_High(const QColor &color);
    QColor Color_Low() const { return m_colorLow; }
    void setColor_Low(const QColor &color);
    QColor FaceColor() const { return m_faceColor; }
    void setFaceColor(const QColor &color);
    QColor ShadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    int ShadowWidth() const { return m_shadowWidth; }
    // Kept within 0..10.
    void setShadowWidth(int width);
    TTextStyle TextStyle() const { return m_textStyle; }
    void setTextStyle(TTextStyle style);

    // Where the face is filled: the panel less the shadow at the right and bottom.
    QRect faceRect() const;

signals:
    // Emitted on a left-button release inside the panel; doubleClicked is emitted on any left
    // double click.
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Assigns and repaints only when the value differs, so T needs operator==.
    template <class T>
    void change(T &member, const T &value);
    // Turns the shadow width into negative left and top contents margins.
    void updateChildArea();

    int m_tag = 0;
    QString m_caption;
    // Only the horizontal bits matter when painting.
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QColor m_color;
    TBorderLine m_borderLine = blRaised;
    // The high and low colours serve both the border line and the embossed caption.
    QColor m_colorHigh;
    QColor m_colorLow;
    QColor m_faceColor;
    QColor m_shadowColor;
    // Defaults to 2, and the constructor's margin setup already uses this value.
    int m_shadowWidth = 2;
    TTextStyle m_textStyle = txRaised;
};
