#pragma once
// "过时数据删除": TDeleteDataForm (数据删除选择窗口) lets the user choose what
// to delete (the returned lendings of a year, archive records chosen by a
// condition, or all archive data) and runs the deletion behind the busy
// window. TYearForm (删除年份输入窗口) asks for the year.
#include <QDialog>
#include <memory>

#include "framework/VelBaseForm.h"

class QGroupBox;
class QPushButton;
class QRadioButton;
class TVelEdit;
class TVelPackTable;
class TVelThread;
namespace Ui {
class DeleteDataForm;
class YearForm;
}

class TYearForm : public QDialog
{
    Q_OBJECT
public:
    explicit TYearForm(QWidget *owner = nullptr);
    ~TYearForm() override;

    TVelEdit *YearEdit = nullptr;
    QPushButton *Button_ok = nullptr;    // "确定"
    QPushButton *Button_Close = nullptr; // "关闭"; Esc presses it too

    // The year typed, once the dialog closed with OK.
    int Year() const;

    void Button_okClick();
    void Button_CloseClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::YearForm> ui;
};

class TDeleteDataForm : public TVelBaseForm
{
    Q_OBJECT
public:
    explicit TDeleteDataForm(QWidget *owner = nullptr);
    ~TDeleteDataForm() override;

    QGroupBox *RadioGroup1 = nullptr;
    QPushButton *Button_ok = nullptr;    // "确定"
    QPushButton *Button_Close = nullptr; // "关闭"; Esc presses it too
    TVelThread *VelThread = nullptr;
    TVelPackTable *VelPackTable = nullptr;
    TYearForm *YearForm = nullptr; // made on first use

    // The chosen item of RadioGroup1 (0 to 2), -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int index);

    void Button_okClick();
    void Button_CloseClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void DeleteLendings();
    void DeleteByCondition();
    void DeleteAll();
    // Packs the tables after a committed deletion; empty when done, else the
    // line that tells the failed packing and its cause.
    QString packAfterDeletion();
    std::unique_ptr<Ui::DeleteDataForm> ui;
    QList<QRadioButton *> m_items;
};

// The global of the open deletion window (null when none is open).
extern TDeleteDataForm *DeleteDataForm;

// The main window's command: creates the window, shows it modally over
// `owner` and frees it.
void ShowDeleteDataForm(QWidget *owner);
