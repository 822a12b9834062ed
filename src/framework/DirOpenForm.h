#pragma once
// TDirOpenForm: the folder dialog's window. The drive box (on Linux the one
// root "/") and the folder list choose a folder whose full path goes into
// Edit1, where the user may also type one; "确定" refuses an empty Edit1
// ("必须选择一个目录"). Run by TOpenDirDialog (OpenDirDialog.h).
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class VelDirectoryListBox;
namespace Ui { class DirOpenForm; }

class TDirOpenForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDirOpenForm(QWidget *parent = nullptr);
    ~TDirOpenForm() override;

    QLabel *Label1 = nullptr; // "目录搜寻"
    QComboBox *DriveComboBox1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    VelDirectoryListBox *DirectoryListBox1 = nullptr;
    QLabel *Label2 = nullptr; // "目录名称"
    QLineEdit *Edit1 = nullptr;
    QPushButton *button_ok = nullptr;
    QPushButton *button_close = nullptr;

    void FormShow();
    // Chooses the entry above the chosen one, never above the first.
    void SpeedButton1Click();
    // Edit1 := the full path of the folder list's chosen entry.
    void DirectoryListBox1Change();
    void DriveComboBox1Change();
    void button_okClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::DirOpenForm> ui;
};
