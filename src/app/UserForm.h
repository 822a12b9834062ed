#pragma once
// TUserForm (用户管理): the administrator's window over the users of the system
// (SYS_USER_TABLE) and the rights of each user in each program
// (SYS_RIGHT_TABLE). A data window on TVelDForm with two pages:
//  - 用户列表: the editors of the current user and the list grid. A new user
//    starts with the new-user password (stored as a salted hash, never as
//    typed), state 有效 and no administrator flag; administrators come from
//    the first-run enrolment only and can be neither stopped nor deleted
//    here. A user's id never changes once stored; deleting a user deletes
//    his rights rows in the same transaction.
//  - 用户权限: the user list, the program group and its programs, and one
//    check box per right the chosen program offers. A box writes its right
//    at once (TVelChild::SetRight); there is no save step for rights.
// Every change the window makes (users, rights, passwords) needs an
// administrator: the main window opens the window for administrators only,
// and the window checks again before each write.
//
// When the window closes, the rights rows and the per-user grid layouts of
// users that no longer exist are removed.
//
// 打印 previews the user list (RepUser, 38 users a page) in the list-report
// preview window, which can also export the list to Excel.
#include <QString>
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelDForm.h"

class DataSet;
class QCheckBox;
class QFrame;
class QPushButton;
class SqlQuery;
class TFindSimpleFormDialog;
class TListReport;
class TListReportPrinter;
class TVelComboBox;
class TVelDBComboBox;
class TVelDBEdit;
class TVelListBox;
class TVelNDBGrid;
class TVelPageControl;
class DataSource;
struct TGridCellCanvas;
namespace Ui {
class UserForm;
}
namespace user_form_detail {
class RecordList;
}

class TUserForm : public TVelDForm
{
    Q_OBJECT

public:
    explicit TUserForm(QWidget *owner = nullptr);
    ~TUserForm() override;

    // ---- components -----------------------------------------------------------------
    TVelPageControl *PageControl1 = nullptr;
    QWidget *SheetUser = nullptr;
    QWidget *SheetUserRight = nullptr;
    TVelDBEdit *VelDBEdit1 = nullptr; // USE_ID
    TVelDBEdit *VelDBEdit2 = nullptr; // USE_NAME
    TVelDBComboBox *VelDBComboBox1 = nullptr; // STOP_RIGHT
    TVelDBEdit *VelDBEdit3 = nullptr; // NOTE
    TVelNDBGrid *DBGrid1 = nullptr;
    TVelListBox *VelDBListBoxUser = nullptr;
    TVelComboBox *VelDBComboBoxCompose = nullptr;
    TVelListBox *VelDBListBoxProgram = nullptr;
    QFrame *Panel6 = nullptr;
    QPushButton *SpeedButton3 = nullptr; // 全选
    QPushButton *SpeedButton4 = nullptr; // 反选
    QCheckBox *CB1 = nullptr; // 编辑: ADD_RIGHT
    QCheckBox *CB2 = nullptr; // 浏览: BROWSE_RIGHT
    QCheckBox *CB3 = nullptr; // 打印: PRINT_RIGHT
    QCheckBox *CB4 = nullptr; // 审核: VERIFY_RIGHT (not shown)
    QCheckBox *CB5 = nullptr; // 资料: CURRENCY_RIGHT
    TVelQuery *SYS_COMPOSE_TABLEQuery = nullptr;
    SqlQuery *SYS_PROGRAM_TABLEQuery = nullptr;
    DataSource *ComposeSource = nullptr;
    DataSource *ProgramSource = nullptr;
    TFindSimpleFormDialog *FindSimpleFormDialog1 = nullptr;
    // The user list report over Query.
    TListReport *RepUser = nullptr;

    // ---- the rights page's state ------------------------------------------------------
    // The user, group and program whose rights the boxes show (empty at first).
    QString SelectedUserId;
    QString SelectedComposeId;
    QString SelectedProgramId;
    // The boxes show the rights of that triple.
    bool RightsShown = false;
    // The boxes are being set by the program; their handlers do nothing.
    bool Updating = false;
    // The user list and the program list have each been clicked once.
    bool UserPicked = false;
    bool ProgramPicked = false;

    // ---- handlers ---------------------------------------------------------------------
    void button_addClick() override;
    void button_editClick() override;
    void button_saveClick() override;
    void button_cancelClick() override;
    void button_deleteClick() override;
    void button_findClick() override;
    void button_printClick() override;
    // The report's preview event: a preview window of its own for the pages.
    void RepUserPreview(const std::shared_ptr<TListReportPrinter> &printer);
    void PageControl1Change();
    void VelDBListBoxUserClick();
    void VelDBListBoxProgramClick();
    void VelDBComboBoxComposeClick();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void CheckSelect();
    void checked_cancel();
    void checked_enabled();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction &Action) override;

private:
    void setUpFields();
    void setUpStatements();
    // The insert of a new user, who starts with `passwordHash` (none for "").
    void setInsertStatement(const QString &passwordHash);
    void setUpReport();
    void QueryBeforePost();
    void DSStateChange();
    void DBGrid1ApplyCellAttr(TGridCellCanvas &canvas);
    // Trims the id (upper case for a new row) and the name before the checks
    // see them.
    void normaliseKeyTexts();
    // Shows the refusal and aborts when the logged-on user is not an administrator.
    void requireAdministrator() const;
    bool currentIsAdministrator() const;
    QString currentText(DataSet *data, const QString &field) const;
    // A box's click: its right written for the current user and the selected program.
    void boxClicked(QCheckBox *box);
    void writeRight(int index, bool granted);
    void purgeRemovedUsers();

    std::unique_ptr<Ui::UserForm> m_ui;
    std::unique_ptr<user_form_detail::RecordList> m_userList, m_programList, m_composeList;
    bool m_addedByButton = false;
};

extern TUserForm *UserForm;
