/*
 * Registers the first company, administrator and rights in the register, then seeds the report
 * names. EnrolFirstAdministrator does the database work in one transaction and reports which step
 * failed. TEnrolForm collects the company, user number, name, password and input method, calls
 * EnrolFirstAdministrator, sets the session globals, and runs the numbering callback if one was
 * installed. It then seeds report names and bodies and opens the first-start help over the main
 * window.
 */
#include "app/EnrolForm.h"
#include "app/HelpWindow.h"
#include "core/ExceptionHandler.h"
#include "framework/DialogKeys.h"
#include "core/GlobalVarUnit.h"
#include "app/MainForm.h"
#include "app/MainIcons.h"
#include "core/PasswordHash.h"
#include "core/VelFun.h"
#include "framework/VelThread.h"
#include "framework/ComponentHelpers.h"
#include "platform/DataEngine.h"
#include "platform/InputMethods.h"
#include "platform/SqlQuery.h"
#include "platform/UpdateSql.h"
#include "reports/DefaultReports.h"
#include "ui_EnrolForm.h"

#include <QDate>
#include <QShowEvent>

// Cleared by the destructor only while it still points at that form.
TEnrolForm *EnrolForm = nullptr;

namespace {

// Function-local static holding the callback set through SetNumberingSettingsDialog.
// Button_OkClick calls it after a successful enrolment only if it is non-empty.
std::function<void()> &numberingDialog()
{
    static std::function<void()> show;
    return show;
}

// The programs in which the first administrator gets every right: (group, program).
constexpr int AdministratorPrograms[][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 1}, {2, 2}};

} // namespace

// step is advanced before each stage, so a refusal returns the stage it hit. For example, a
// failing rights insert returns Rights, and the company and user changes roll back with it. Only
// EngineError is caught here. cause is filled only when non-null.
EnrolFailure EnrolFirstAdministrator(const QString &company, const QString &userId, const QString &userName,
                                     const QString &passwordHash, const QString &createDate, QString *cause)
{
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    EnrolFailure step = EnrolFailure::Company;
    db.begin();
    try {
        const double companies = GetSqlNumber(QLatin1String(MainDatabaseName),
                                              QStringLiteral("SELECT COUNT(COMPANY_ID) FROM SYS_COMPANY_TABLE "));
        // If companies exist, every row gets the new name; otherwise one row with id 000001 is
        // inserted.
        if (companies > 0)
            db.exec(QStringLiteral("UPDATE SYS_COMPANY_TABLE SET COMPANY_NAME = :NAME"), {{"NAME", company}});
        else
            db.exec(QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001',:NAME)"),
                    {{"NAME", company}});

        step = EnrolFailure::User;
        // The user number is deleted first so that re-enrolling the same number replaces the row
        // instead of duplicating it.
        db.exec(QStringLiteral("DELETE FROM SYS_USER_TABLE WHERE USE_ID = :ID"), {{"ID", userId}});
        db.exec(QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,"
                               "CREATE_NAME,CREATE_DATE) VALUES(:PASSWORD,:ID,:NAME,'是','有效',:NAME,:DATE)"),
                {{"PASSWORD", passwordHash}, {"ID", userId}, {"NAME", userName}, {"DATE", createDate}});

        step = EnrolFailure::Rights;
        // This clears the rights of every user, not just this one, before granting all seven
        // rights on each listed program.
        db.exec(QStringLiteral("DELETE FROM SYS_RIGHT_TABLE"));
        auto insert = db.prepare(QStringLiteral(
            "INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,DElETE_RIGHT,"
            "BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT)"
            "VALUES(:ID,:COMPOSE,:PROGRAM,'是','是','是','是','是','是','是')"));
        for (const auto &program : AdministratorPrograms) {
            // Named parameters are rebound for each program, and reset after stepping lets the
            // prepared statement run again.
            insert->bindAll({{"ID", userId}, {"COMPOSE", program[0]}, {"PROGRAM", program[1]}});
            while (insert->step()) {
            }
            insert->reset();
        }
        insert.reset();
        db.commit();
    } catch (const EngineError &e) {
        db.rollback();
        if (cause)
            *cause = refusalCause(e);
        return step;
    }
    return EnrolFailure::None;
}

void TEnrolForm::SetNumberingSettingsDialog(std::function<void()> show) { numberingDialog() = std::move(show); }

TEnrolForm::TEnrolForm(QWidget *parent)
    : QDialog(parent), ui(new Ui::EnrolForm), VelThread(new TVelThread(this)), Query(new SqlQuery(this)),
      Up(new UpdateSql(this))
{
    ui->setupUi(this);
    ui->Image1->setPixmap(MainPicturePixmap(MainPicture::ArchiveRecords, 128));

    ui->VelEdit1->setMaxLength(40);
    ui->VelEdit4->setMaxLength(6);
    ui->VelEdit5->setMaxLength(20);
    ui->VelEdit2->setMaxLength(10);
    ui->VelEdit3->setMaxLength(10);
    for (TVelEdit *password : {ui->VelEdit2, ui->VelEdit3})
        password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // The user number is kept in upper case, whatever is typed or pasted.
    connect(ui->VelEdit4, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = ui->VelEdit4->cursorPosition();
            ui->VelEdit4->setText(upper);
            ui->VelEdit4->setCursorPosition(at);
        }
    });

    VelThread->setObjectName(QStringLiteral("VelThread"));
    VelThread->Caption = QStringLiteral("正在建立报表数据......");

    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QLatin1String(MainDatabaseName));
    Query->setDatabase(&DatabaseByName(QLatin1String(MainDatabaseName)));
    Query->SQL().setText(QStringLiteral("SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_ID = :PRINT_ID"));
    Query->ParamByName(QStringLiteral("PRINT_ID")).Clear();
    Query->addField(QStringLiteral("PRINT_INDEX"), FieldType::String, 30);
    Query->addField(QStringLiteral("PRINT_ID"), FieldType::String, 16);
    Query->addField(QStringLiteral("PRINT_NAME"), FieldType::String, 30);
    Query->addField(QStringLiteral("PRINT_TYPE"), FieldType::String, 2);
    Up->setObjectName(QStringLiteral("Up"));
    Up->InsertSQL().setText(QStringLiteral(
        "INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_ID, PRINT_NAME, PRINT_TYPE) "
        "VALUES (:PRINT_INDEX, :PRINT_ID, :PRINT_NAME, :PRINT_TYPE)"));
    Up->ModifySQL().setText(QStringLiteral(
        "UPDATE SYS_PRINT_NAME_TABLE SET PRINT_INDEX = :PRINT_INDEX, PRINT_ID = :PRINT_ID, "
        "PRINT_NAME = :PRINT_NAME, PRINT_TYPE = :PRINT_TYPE "
        "WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"));
    Up->DeleteSQL().setText(QStringLiteral(
        "DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"));
    // Up's insert, modify and delete statements are attached to Query. CreateReportNames uses it
    // only to append and post rows.
    Query->setUpdateObject(Up);

    connectHandled(ui->Button_Ok, &QPushButton::clicked, this, &TEnrolForm::Button_OkClick);
    connectHandled(ui->Button_Close, &QPushButton::clicked, this, &TEnrolForm::Button_CloseClick);
    // The edits are listed in tab order, matching the order Button_OkClick checks them.
    m_keys = new TDialogKeys(this, ui->Button_Ok, ui->Button_Close,
                             {ui->VelEdit1, ui->VelEdit4, ui->VelEdit5, ui->VelEdit2, ui->VelEdit3});
    // Called directly from the constructor, so the colours and IME list are set before the first
    // show.
    FormCreate();
}

TEnrolForm::~TEnrolForm()
{
    if (EnrolForm == this)
        EnrolForm = nullptr;
}

void TEnrolForm::FormCreate()
{
    for (TVelEdit *edit : {ui->VelEdit1, ui->VelEdit2, ui->VelEdit3, ui->VelEdit4, ui->VelEdit5})
        edit->setColor(EditColor);
    ui->VelComboBox1->setColor(EditColor);
    ui->VelComboBox1->setRememberedColor(EditColor);
    ui->VelComboBox1->setColorOnFocus(FocusColor);
    QStringList imes;
    for (const InputMethods::Method &m : InputMethods::installed())
        imes << m.name;
    // Two empty entries follow the installed input methods, so an empty choice can be selected.
    imes << QString() << QString();
    ui->VelComboBox1->addItems(imes);
}

void TEnrolForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs only for shows the program requests, not spontaneous ones from the window
    // system.
    if (!event->spontaneous())
        FormShow();
}

void TEnrolForm::FormShow() { ui->VelEdit1->setFocus(Qt::OtherFocusReason); }

void TEnrolForm::Button_OkClick()
{
    const struct
    {
        TVelEdit *edit;
        const char *message;
    } required[] = {
        {ui->VelEdit1, "必须输入单位名称"}, {ui->VelEdit4, "必须输入用户编号"}, {ui->VelEdit5, "必须输入用户姓名"},
        {ui->VelEdit2, "必须输入用户口令"}, {ui->VelEdit3, "必须确认用户口令"},
    };
    // Checks run in the table's order, and the first empty field gets the warning and the focus.
    for (const auto &r : required) {
        if (r.edit->text().trimmed().isEmpty()) {
            ShowWarning(QString::fromUtf8(r.message));
            r.edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    const QString company = ui->VelEdit1->text().trimmed();
    // Upper-cased again in case the text was set without going through textEdited.
    const QString userId = ui->VelEdit4->text().trimmed().toUpper();
    const QString userName = ui->VelEdit5->text().trimmed();
    const QString password = ui->VelEdit2->text().trimmed();
    if (password != ui->VelEdit3->text().trimmed()) {
        ShowWarning(QStringLiteral("口令确认错误"));
        ui->VelEdit2->setFocus(Qt::OtherFocusReason);
        return;
    }

    // SessionDate takes priority; if it is empty, today's date is formatted as yyyy-MM-dd.
    const QString createDate = SessionDate.isEmpty() ? QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                     : SessionDate;
    QString cause;
    // The failing step, and the cause when the register refused it.
    const auto refused = [&cause](const QString &step) {
        ShowWarning(cause.isEmpty() ? step : step + QStringLiteral("\r\n") + cause);
    };
    // Only the hash of the trimmed password is passed on.
    switch (EnrolFirstAdministrator(company, userId, userName, PasswordHash::hash(password), createDate, &cause)) {
    case EnrolFailure::None:
        break;
    case EnrolFailure::Company:
        refused(QStringLiteral("单位名称注册错误"));
        return;
    case EnrolFailure::User:
        refused(QStringLiteral("用户注册错误"));
        return;
    case EnrolFailure::Rights:
        refused(QStringLiteral("用户权限注册错误"));
        return;
    }

    // The session globals are set only after the register has committed.
    CurrentUserIsAdmin = true;
    CurrentUserName = userName;
    CurrentUserID = userId;
    ImeName = ui->VelComboBox1->currentText();
    JustEnrolled = true;
    WriteRegString(QStringLiteral("VelArchivesImes"), ImeName);
    CompanyName = company;

    // The form is hidden before the numbering callback and the messages run, but not yet accepted.
    hide();
    if (const auto &numbering = numberingDialog())
        numbering();

    // The confirmation names the user; the password is never shown back.
    ShowOwnedWarning(nullptr, QStringLiteral("您的用户名称是：") + ui->VelEdit5->text() + QStringLiteral("\n\r")
                                  + QStringLiteral("用户编号是：") + ui->VelEdit4->text());

    // The names, then the bodies of the reports a register starts with.
    if (CreateReportNames()
        && !default_reports::deliverMissing(DatabaseByName(QLatin1String(MainDatabaseName)), DatabaseFolder))
        ShowWarning(QStringLiteral("报表建立过程发生错误"));

    accept();
    // The first-start help belongs to the main window, which opens next: it
    // stays above it and goes with it.
    Help::Show(objectName(), MainForm);
}

// Appends one SYS_PRINT_NAME_TABLE row for each seeded report inside a single transaction,
// advancing the busy window's position as it goes. Returns false after rolling back if anything
// throws.
bool TEnrolForm::CreateReportNames()
{
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    bool ok = true;
    // The busy window is shown (its events served) before the transaction
    // begins: no window's save may land inside it.
    VelThread->SetMax(4);
    VelThread->SetProgressBar1(true);
    VelThread->SetPosition(0);
    VelThread->Start();
    VelThread->SetPosition(1);
    db.begin();
    try {
        // Query's PRINT_ID parameter was cleared in the constructor.
        Query->Open();
        int position = 1;
        for (const default_reports::SeededReport &r : default_reports::seeded()) {
            Query->Append();
            Query->FieldByName(QStringLiteral("PRINT_INDEX")).setAsString(QString::fromUtf8(r.index));
            Query->FieldByName(QStringLiteral("PRINT_ID")).setAsString(QString::fromUtf8(r.id));
            Query->FieldByName(QStringLiteral("PRINT_NAME")).setAsString(QString::fromUtf8(r.name));
            Query->FieldByName(QStringLiteral("PRINT_TYPE")).setAsString(QString::fromUtf8(r.type));
            Query->Post();
            if (position < 5)
                VelThread->SetPosition(++position);
        }
        db.commit();
    } catch (...) {
        ok = false;
        // A pending insert is cancelled before the rollback so nothing is posted afterwards.
        if (Query->State() == DataSetState::Insert || Query->State() == DataSetState::Edit)
            Query->Cancel();
        db.rollback();
        Query->Close();
        VelThread->Finish();
        ShowWarning(QStringLiteral("报表建立过程发生错误"));
    }
    // Runs on both paths. Finish is called only if the failure path has not already finished the
    // busy window.
    Query->Close();
    if (VelThread->Active())
        VelThread->Finish();
    return ok;
}

void TEnrolForm::Button_CloseClick() { reject(); }
