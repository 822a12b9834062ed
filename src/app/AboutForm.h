#pragma once
// The "关于" window: the program's name and version.
#include <QDialog>

namespace Ui {
class AboutForm;
}

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;
    Ui::AboutForm *ui;
};

extern TAboutForm *AboutForm;
