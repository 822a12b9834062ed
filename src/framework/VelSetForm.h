#pragma once
// TVelSetForm: the companion component of every window on TVelBaseForm
// (object name "VelSetForm"). It clears the input-method names of the
// window's edit controls, so that windows on the form bases never switch the
// user's input method by themselves. Its other values are kept for forms that
// set them; the system reads none of them.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class TVelSetForm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ScreenWidth MEMBER ScreenWidth)
    Q_PROPERTY(QString DataBaseName MEMBER DataBaseName)
    Q_PROPERTY(QColor EditColor MEMBER EditColor)
    Q_PROPERTY(QColor ColorOnFocus MEMBER ColorOnFocus)

public:
    // `owner` is the window; it is also the parent.
    explicit TVelSetForm(QWidget *owner);

    QWidget *Owner() const { return m_owner; }

    int ScreenWidth = 0;
    QString DataBaseName;
    QColor EditColor;
    QColor ColorOnFocus;

    // Gives the window's grids, edits, combo and list boxes and find dialogs
    // the empty input-method name; windowed controls with Tag 100 keep
    // theirs. The name handed in is not applied: the bases leave the input
    // method to the user (the pop-up lists apply the configured one instead).
    void ApplyImeName(const QString &name);

private:
    QPointer<QWidget> m_owner;
};
