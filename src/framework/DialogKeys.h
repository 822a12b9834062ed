#pragma once
// The keys of the logon and enrolment dialogs, seen before the control with
// the focus sees them (key preview): F3 clicks the OK button and F4 the close
// button, each only while it is enabled; Enter in a listed control moves on as
// Tab does, and Down and Up in a listed line edit move on and back.
#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

class TDialogKeys : public QObject
{
    Q_OBJECT
public:
    // Watches every child control of `dialog` (created before this call).
    TDialogKeys(QWidget *dialog, QAbstractButton *okButton, QAbstractButton *closeButton,
                QList<QWidget *> enterMovesOn);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractButton> m_ok;
    QPointer<QAbstractButton> m_close;
    QList<QWidget *> m_enterMovesOn;
};
