#pragma once
// TSavePrintTableForm ("报表模板标题录入编辑选择窗口"): asks for the title under
// which the template designer saves a design into the template store.
//
//     UserPrompts::OwnedDialog title(new TSavePrintTableForm(designer));
//     if (title.exec() == QDialog::Accepted)
//         name = title->VelEdit1->text();     // not blank, kept as entered
//
// The edit starts empty. 确定[F3] refuses a title that is blank
// ("必须输入报表模板标题"); 关闭[F12] and the window's close box give the
// Cancel result, and so does Esc: the key that leaves never saves.
#include <QDialog>
#include <memory>

class QPushButton;
class TVelEdit;
namespace Ui { class SavePrintTableForm; }

class TSavePrintTableForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSavePrintTableForm(QWidget *owner = nullptr);
    ~TSavePrintTableForm() override;

    // The title, at most 50 GBK bytes.
    TVelEdit *VelEdit1 = nullptr;
    QPushButton *Button_Ok = nullptr;
    QPushButton *Button_Close = nullptr;

    void Button_OkClick();
    void Button_CloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::SavePrintTableForm> ui;
};
