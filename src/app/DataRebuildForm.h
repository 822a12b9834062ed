#pragma once
// TDataRebuildForm (数据修复管理窗口): the administrator's repair of a damaged
// database. "修复" first copies the database folder into a folder the user
// chooses (no repair without that copy), then verifies and rebuilds every
// table in turn with the progress bar following; tables that cannot be
// rebuilt, and rows a rebuild had to set aside (a repeated key, an empty
// required column) are listed in the message window, otherwise the user is
// told "数据库文件修复完成".
//
// Then the attachment store is checked: files that no row names and rows
// whose file is gone are listed, and the user may have them removed.
//
// The rows a rebuild sets aside are kept in the table KEYVIOL_<table> of the
// same database, so nothing of the user's data is thrown away.
#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
namespace Ui {
class DataRebuildForm;
}

class TDataRebuildForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDataRebuildForm(QWidget *owner = nullptr);
    ~TDataRebuildForm() override;

    QLabel *Label3 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QProgressBar *PBProgressBar = nullptr;
    QPushButton *Button_ok = nullptr;    // "修复"
    QPushButton *Button_Close = nullptr; // "关闭"; Esc presses it too

    // The clock that names the copy (the current time unless replaced).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // The name of the copy of the database folder in `folder` (which ends
    // with a separator): "档案管理系统数据修复前" + time + "备份文件".
    static QString BackupTarget(const QString &folder, const QDateTime &when);

    // Copies the database folder to a folder the user picks; true when the
    // copy was made (the user is told where), false when the user cancelled
    // or the copy failed.
    bool BackupFirst();
    // Verifies and rebuilds every table of the database. An engine failure
    // that stops the verification ends the repair and passes on, after the
    // lines gathered so far have been shown.
    void RepairTables();
    // The lines the message window got in the last repair.
    QStringList RepairMessages() const { return m_messages; }

    void FormShow();
    void Button_okClick();
    void Button_CloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::DataRebuildForm> ui;
    QStringList m_messages;
};

// The main window's command "数据修复管理": administrators only (others are
// told "您没有在程序\"数据修复\"中的权限"); the dialog is shown modally over
// `owner` and freed.
void ShowDataRebuildForm(QWidget *owner);
