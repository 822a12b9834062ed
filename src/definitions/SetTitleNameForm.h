#pragma once
// TSetTitleNameForm (标题编辑修改窗口): renames the word by which the program
// calls detail records. "保存" stores the title followed by "查询管理" as the
// name of the detail query program (SYS_PROGRAM_TABLE, group 1, program 3)
// and, once that is stored, makes it the running program's DetailTitle and
// DetailQueryTitle and retitles the main window's entries through
// DetailTitleChanged. When the program entry is missing or cannot be
// renamed the user is told so, the dialog closes and every title stays as
// it was.
#include <QDialog>
#include <functional>

class QPushButton;
class TVelEdit;

class TSetTitleNameForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetTitleNameForm(QWidget *owner = nullptr);
    ~TSetTitleNameForm() override;

    TVelEdit *VelEdit1 = nullptr; // the title, at most 18 GBK bytes
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    void FormShow();
    void Button_okClick();

    // Called with the new DetailQueryTitle after a title was stored; the main
    // window sets it to caption its detail query menu item and tool button.
    static std::function<void(const QString &detailQueryTitle)> DetailTitleChanged;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
