#pragma once
// The enrolment window ("注册窗口"), shown at start-up while no administrator
// exists: it prepares an empty database for its first use. The company row,
// the first administrator (password stored as a salted hash) and that
// administrator's nine rights rows are written in one transaction, so a failure
// leaves nothing half done and is reported; then the numbering settings dialog,
// a confirmation naming the user, and the five default reports: their names,
// then their template bodies in the database folder.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class SqlQuery;
class TDialogKeys;
class TVelThread;
class UpdateSql;

namespace Ui {
class EnrolForm;
}

// Which step of enrolment failed (nothing was written).
enum class EnrolFailure { None, Company, User, Rights };

// Writes, in one transaction: the company name (updating the company row when
// there is one, else adding row "000001"), the administrator (replacing a user
// of the same number) with the given password hash and creation date, and the
// administrator's rights in every program, replacing all rights rows. On a
// failure that the file caused (another program using the register, a full
// disk), `cause`, when given, says so in the user's words.
EnrolFailure EnrolFirstAdministrator(const QString &company, const QString &userId, const QString &userName,
                                     const QString &passwordHash, const QString &createDate, QString *cause = nullptr);

class TEnrolForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEnrolForm(QWidget *parent = nullptr);
    ~TEnrolForm() override;

    std::unique_ptr<Ui::EnrolForm> ui;
    TVelThread *VelThread;
    SqlQuery *Query;
    UpdateSql *Up;

    void FormCreate();
    void FormShow();
    void Button_OkClick();
    void Button_CloseClick();

    // The default report names (SYS_PRINT_NAME_TABLE) through Query, with the
    // busy window; all five or none. False after the failure was reported.
    bool CreateReportNames();

    // Shows the numbering settings dialog modally (no owner); enrolment calls
    // it once the administrator is in. Set by the dialog's own unit; without
    // it that step is left out.
    static void SetNumberingSettingsDialog(std::function<void()> show);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDialogKeys *m_keys = nullptr;
};

extern TEnrolForm *EnrolForm;
