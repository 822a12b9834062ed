/*
 * Checks a logon against the user register and drives the logon window. FindLogonUser gathers each
 * active user whose number or name equals the typed text, tries number matches first, and returns
 * the first whose stored hash verifies. The OK handler sends a user on a given or starting
 * password through the password window before it sets the current-user globals and accepts.
 */
#include "app/LogonForm.h"
#include "app/PasswordChangeForm.h"

#include <QPointer>

#include "framework/WindowRoutines.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "framework/DialogKeys.h"
#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "app/MainIcons.h"
#include "core/PasswordHash.h"
#include "core/VelFun.h"
#include "framework/ComponentHelpers.h"
#include "platform/DataEngine.h"
#include "ui_LogonForm.h"

#include <QShowEvent>
#include <algorithm>
#include <vector>

TLogonForm *LogonForm = nullptr;

std::optional<TLogonUser> FindLogonUser(const QString &user, const QString &password)
{
    // An empty entry gives nothing without touching the database.
    if (user.isEmpty())
        return std::nullopt;
    struct Candidate
    {
        TLogonUser user;
        QString hash;
    };
    // The text may equal one user's number and other users' names, so the query can return several
    // rows and all are kept.
    std::vector<Candidate> candidates;
    {
        auto st = DatabaseByName(QLatin1String(MainDatabaseName))
                      .prepare(QStringLiteral("SELECT USE_ID, USE_NAME, SYS_USER, USE_PASSWORD FROM SYS_USER_TABLE "
                                              "WHERE (USE_ID = :WHO OR USE_NAME = :WHO) AND STOP_RIGHT = :ACTIVE "
                                              "ORDER BY USE_ID"));
        st->bind(QStringLiteral("WHO"), user);
        st->bind(QStringLiteral("ACTIVE"), QStringLiteral("有效"));
        // A user is an administrator when SYS_USER reads "是"; mustChoosePassword comes from the
        // stored hash itself, through PasswordHash::isGiven.
        while (st->step())
            candidates.push_back({{st->value(0).toString(), st->value(1).toString(),
                                   st->value(2).toString() == QStringLiteral("是"),
                                   PasswordHash::isGiven(st->value(3).toString())},
                                  st->value(3).toString()});
    }
    // A user number is looked at before a name that happens to equal it.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const Candidate &c) { return c.user.id == user; });
    // Example: typing "0012" finds user 0012 and a user named "0012"; the partition puts 0012
    // first, stable so USE_ID order holds within each group, and the first hash that verifies
    // wins.
    for (const Candidate &c : candidates)
        if (PasswordHash::verify(c.hash, password))
            return c.user;
    return std::nullopt;
}

TLogonForm::TLogonForm(QWidget *parent) : QDialog(parent), ui(new Ui::LogonForm)
{
    ui->setupUi(this);
    ui->Image1->setPixmap(MainPicturePixmap(MainPicture::Password, 56));
    ui->PasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    connectHandled(ui->ButtonOK, &QPushButton::clicked, this, &TLogonForm::ButtonOKClick);
    connectHandled(ui->ButtonCancel, &QPushButton::clicked, this, &TLogonForm::ButtonCancelClick);
    m_keys = new TDialogKeys(this, ui->ButtonOK, ui->ButtonCancel, {ui->UserIDBox, ui->PasswordEdit});
    FormCreate();
}

TLogonForm::~TLogonForm()
{
    // Clears the global only while it still points here, so a newer logon window stays registered.
    if (LogonForm == this)
        LogonForm = nullptr;
}

void TLogonForm::FormCreate()
{
    for (VelControlLook *c : {static_cast<VelControlLook *>(ui->UserIDBox), static_cast<VelControlLook *>(ui->PasswordEdit)}) {
        c->setColor(EditColor);
        c->setRememberedColor(EditColor);
        c->setColorOnFocus(FocusColor);
    }
    ui->LongNameLabel->setText(QStringLiteral("用户名称"));
    ui->LongPasswordLabel->setText(QStringLiteral("用户口令"));
    // Only active users are offered; the entry is then cleared so no name is preselected.
    const auto users = OpenSql(QLatin1String(MainDatabaseName),
                               QStringLiteral("SELECT  USE_NAME from SYS_USER_TABLE WHERE STOP_RIGHT ='有效'"));
    FillComboFromQuery(ui->UserIDBox, *users, QStringLiteral("USE_NAME"));
    ui->UserIDBox->setCurrentIndex(-1);
    ui->UserIDBox->setEditText(QString());
}

void TLogonForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring from minimised, so focus is
    // set only on shows the program makes.
    if (!event->spontaneous())
        FormShow();
}

void TLogonForm::FormShow() { ui->UserIDBox->setFocus(Qt::OtherFocusReason); }

bool TLogonForm::ChooseOwnPassword(const QString &userId, const QString &startingPassword)
{
    ShowWarning(QStringLiteral("您的口令是新用户的默认口令,请先修改口令"));
    const QString previousUser = CurrentUserID;
    CurrentUserID = userId; // the password window changes the current user's password
    {
        UserPrompts::OwnedDialog form(TVelBaseForm::Create<TPasswordChangeForm>(this));
        form->VelEdit3->setText(startingPassword);
        form->OldMustChange = true;
        form.exec();
    }
    CurrentUserID = previousUser;
    // A stored password that still matches the starting one means he saved none of his own, so the
    // logon is refused.
    if (UserPasswordMatches(userId, startingPassword)) {
        ShowWarning(QStringLiteral("必须修改新用户的默认口令后才能登录"));
        ui->PasswordEdit->clear();
        ui->PasswordEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void TLogonForm::ButtonOKClick()
{
    // Both fields are trimmed, so surrounding blanks never count toward the number, name or
    // password.
    const QString user = ui->UserIDBox->currentText().trimmed();
    const QString password = ui->PasswordEdit->text().trimmed();
    if (const auto found = FindLogonUser(user, password)) {
        // A user still on the password he was given chooses his own first; so
        // does one whose password is today's starting password, which others
        // know too.
        if ((found->mustChoosePassword || password == PasswordHash::newUserPassword())
            && !ChooseOwnPassword(found->id, password))
            return;
        // The current-user globals change only after the lookup and any forced password choice
        // succeed.
        CurrentUserName = found->name;
        CurrentUserID = found->id;
        CurrentUserIsAdmin = found->isAdmin;
        ImeName = ReadRegString(QStringLiteral("VelArchivesImes"));
        accept();
        return;
    }
    // m_failures counts 0 to 3: the first three wrong tries warn and refocus; the fourth, found at
    // 3, rejects the dialog.
    if (m_failures < 3) {
        ++m_failures;
        ShowWarning(QStringLiteral("错误的用户编号或错误的口令"));
        ui->UserIDBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    ShowWarning(QStringLiteral("您可能是非法的用户,不能登陆系统"));
    reject();
}

void TLogonForm::ButtonCancelClick() { reject(); }
