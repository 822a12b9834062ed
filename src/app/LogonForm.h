#pragma once
// The logon window ("用户登陆窗口"), shown at start-up when an administrator
// exists. The user types a user number or a user name and the password; the
// user row is looked up with bound parameters and the password checked
// against its stored hash. Three wrong tries give three warnings; the fourth
// ends the program.
#include <QDialog>
#include <QString>
#include <optional>
#include <memory>

class TDialogKeys;

namespace Ui {
class LogonForm;
}

// The user a logon found.
struct TLogonUser
{
    QString id;
    QString name;
    bool isAdmin = false;
    // He logs on with a password given to him and must choose his own first.
    bool mustChoosePassword = false;
};

// The active user whose number or name is `user` and whose password is
// `password` (both compared as given). No such user, a stopped user or a wrong
// password give nothing. Database errors propagate.
std::optional<TLogonUser> FindLogonUser(const QString &user, const QString &password);

class TLogonForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLogonForm(QWidget *parent = nullptr);
    ~TLogonForm() override;

    std::unique_ptr<Ui::LogonForm> ui;

    void FormCreate();
    void FormShow();
    void ButtonOKClick();
    void ButtonCancelClick();

    // Failed tries so far.
    int Failures() const { return m_failures; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The password window over the logon window, for a user who logs on with
    // the new-user password; true once he stored a password of his own.
    bool ChooseOwnPassword(const QString &userId, const QString &startingPassword);

    int m_failures = 0;
    TDialogKeys *m_keys = nullptr;
};

extern TLogonForm *LogonForm;
