#pragma once
// TPasswordChangeForm (用户口令修改窗口): the logged-on user changes his own
// password. The old password is checked against the stored hash, the new one
// (typed twice, blanks around it dropped) is stored as a fresh salted hash;
// nothing typed here is ever stored or compared as text in SQL.
// F3 is 确定, F4 关闭; Enter moves on through the edits.
#include <memory>

#include "framework/VelBaseForm.h"

class QPushButton;
class TVelEdit;
namespace Ui {
class PasswordChangeForm;
}

class TPasswordChangeForm : public TVelBaseForm
{
    Q_OBJECT

public:
    explicit TPasswordChangeForm(QWidget *owner = nullptr);
    ~TPasswordChangeForm() override;

    TVelEdit *VelEdit3 = nullptr; // 老口令
    TVelEdit *VelEdit1 = nullptr; // 新口令
    TVelEdit *VelEdit2 = nullptr; // 确认新口令
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;
    // Set for the forced change at logon: the new password must differ from
    // the old one.
    bool OldMustChange = false;

    void Button_okClick();
    void Button_CloseClick();

protected:
    void FormShow() override;
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;

private:
    std::unique_ptr<Ui::PasswordChangeForm> m_ui;
};

// Whether `password` is the stored password of the user (false for an
// unknown user). A database that cannot be read raises EngineError: the
// caller refuses, and the program's handler shows the engine's message.
bool UserPasswordMatches(const QString &userId, const QString &password);
// Stores a fresh hash of `password` as the user's password; false when no row
// was written.
bool StoreUserPassword(const QString &userId, const QString &password);

extern TPasswordChangeForm *PasswordChangeForm;
