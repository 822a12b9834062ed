#pragma once
// The "关于" window: the program's name and version.
#include <QDialog>
#include <memory>

namespace Ui {
class AboutForm;
}

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;
    std::unique_ptr<Ui::AboutForm> ui;
};

extern TAboutForm *AboutForm;
