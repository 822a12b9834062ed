#include "app/PasswordChangeForm.h"

#include <QPushButton>
#include <stdexcept>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/PasswordHash.h"
#include "core/VelFun.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelChild.h"
#include "framework/VelEdit.h"
#include "platform/DataEngine.h"
#include "ui_PasswordChangeForm.h"

TPasswordChangeForm *PasswordChangeForm = nullptr;

bool UserPasswordMatches(const QString &userId, const QString &password)
{
    // A failed read raises: it is neither a match nor a mismatch, and the
    // caller refuses with the engine's message.
    const QVariant stored = DatabaseByName(QLatin1String(MainDatabaseName))
                                .scalar(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = :ID"),
                                        {{QStringLiteral("ID"), userId}});
    return stored.isValid() && PasswordHash::verify(stored.toString(), password);
}

bool StoreUserPassword(const QString &userId, const QString &password)
{
    try {
        return DatabaseByName(QLatin1String(MainDatabaseName))
                   .exec(QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = :PASSWORD WHERE USE_ID = :ID"),
                         {{QStringLiteral("PASSWORD"), PasswordHash::hash(password)}, {QStringLiteral("ID"), userId}})
               == 1;
    } catch (const EngineError &) {
        return false;
    } catch (const std::runtime_error &) {
        return false; // the hash could not be computed
    }
}

TPasswordChangeForm::TPasswordChangeForm(QWidget *owner)
    : TVelBaseForm(owner)
    , m_ui(std::make_unique<Ui::PasswordChangeForm>())
{
    setupClientUi(*m_ui);
    VelEdit3 = m_ui->VelEdit3;
    VelEdit1 = m_ui->VelEdit1;
    VelEdit2 = m_ui->VelEdit2;
    Button_ok = m_ui->Button_ok;
    Button_Close = m_ui->Button_Close;
    for (TVelEdit *edit : {VelEdit3, VelEdit1, VelEdit2})
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // Enter is the window's own (FormKeyDown): it moves on from the edits and
    // from 关闭, and presses 确定.
    KeyboardFocus::setWindowGivesEnter(this);
    VelChild->Options.setFlag(TVelChild::moEnter, false);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TPasswordChangeForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &TPasswordChangeForm::Button_CloseClick);
}

TPasswordChangeForm::~TPasswordChangeForm()
{
    if (PasswordChangeForm == this)
        PasswordChangeForm = nullptr;
}

void TPasswordChangeForm::FormShow()
{
    TVelBaseForm::FormShow();
    for (TVelEdit *edit : {VelEdit3, VelEdit1, VelEdit2}) {
        edit->setColor(EditColor);
        edit->setRememberedColor(EditColor);
        edit->setColorOnFocus(FocusColor);
    }
    VelEdit3->setFocus(Qt::OtherFocusReason);
}

void TPasswordChangeForm::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    TVelBaseForm::FormKeyDown(Key, Shift);
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !(Shift & (Qt::ControlModifier | Qt::AltModifier))) {
        Key = 0;
        if (focusWidget() == Button_ok)
            Button_ok->click();
        else
            KeyboardFocus::moveOn(this, focusWidget());
    } else if (Key == Qt::Key_F3) {
        Key = 0;
        Button_ok->click();
    } else if (Key == Qt::Key_F4) {
        Key = 0;
        Button_Close->click();
    }
}

void TPasswordChangeForm::Button_okClick()
{
    const QString oldPassword = VelEdit3->text().trimmed();
    const QString newPassword = VelEdit1->text().trimmed();
    const QString confirmation = VelEdit2->text().trimmed();
    auto refuse = [](const QString &text, TVelEdit *focus) {
        ShowWarning(text);
        focus->setFocus(Qt::OtherFocusReason);
    };
    if (oldPassword.isEmpty()) {
        refuse(QStringLiteral("必须输入老口令"), VelEdit3);
        return;
    }
    // The old password is checked first; a wrong one never reaches the update.
    if (!UserPasswordMatches(CurrentUserID, oldPassword)) {
        refuse(QStringLiteral("错误的老口令"), VelEdit3);
        return;
    }
    if (newPassword.isEmpty()) {
        refuse(QStringLiteral("必须输入新口令"), VelEdit1);
        return;
    }
    if (confirmation.isEmpty()) {
        refuse(QStringLiteral("必须输入新口令"), VelEdit2);
        return;
    }
    if (newPassword != confirmation) {
        refuse(QStringLiteral("新口令与确认的新口令不一致"), VelEdit1);
        return;
    }
    // The password new users start with is known to others, and a user on it
    // is sent to change it at every logon: it is never chosen.
    if (newPassword == PasswordHash::newUserPassword()) {
        refuse(QStringLiteral("新口令不能是新用户的默认口令,请输入另外的新口令"), VelEdit1);
        return;
    }
    // A password that must be changed is not changed into itself.
    if (OldMustChange && newPassword == oldPassword) {
        refuse(QStringLiteral("新口令不能与老口令相同,请输入另外的新口令"), VelEdit1);
        return;
    }
    if (!StoreUserPassword(CurrentUserID, newPassword)) {
        refuse(QStringLiteral("口令改变过程发生错误"), VelEdit1);
        return;
    }
    ShowWarning(QStringLiteral("口令改变成功"));
    Button_CloseClick();
}

void TPasswordChangeForm::Button_CloseClick()
{
    VelEdit1->clear();
    VelEdit2->clear();
    close();
}
