#pragma once
// The windows of the workbook imports (import window and column mapping, of
// detail records and of staged records) share their buttons' behaviour: the
// confirming button Button_ok is the dialog's cancel button, so Esc presses
// it, and Button_Close ends the dialog with Rejected.
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

class TImportDialog : public QDialog
{
public:
    using QDialog::QDialog;

    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    void Button_CloseClick() { done(QDialog::Rejected); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && Button_ok) {
            Button_ok->click();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};
