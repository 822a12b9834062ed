#pragma once
// TSetPrintPaperForm: the custom paper size window. The opener prefills the
// width and the height (whole millimetres), runs it (owned by
// UserPrompts::OwnedDialog) and reads the two edits when the result is 1 (OK);
// 2 means closed.
#include <QDialog>
#include <memory>

namespace Ui { class SetPrintPaperForm; }

class QPushButton;
class TVelEdit;

class TSetPrintPaperForm : public QDialog
{
    Q_OBJECT
public:
    enum Result { ResultOk = 1, ResultClose = 2 };

    explicit TSetPrintPaperForm(QWidget *owner = nullptr);
    ~TSetPrintPaperForm() override;

    TVelEdit *VelEdit1 = nullptr; // paper width
    TVelEdit *VelEdit2 = nullptr; // paper height
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    void FormShow();
    void Button_okClick();
    void Button_CloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::SetPrintPaperForm> ui;
};
