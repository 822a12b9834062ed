#pragma once
// TVelAppPopForm: the pop-up list that other windows open modally (the detail
// list, the lending list, the document and picture lists, the obsolete-record
// list). A grid `DBGrid` over the window's own query `Query` (data source
// `DS`, update object `UpdateSQL1`), a strip `Panel3` above it for the
// derived window's condition controls, and in the bottom panel `Panel2` the
// buttons 新增[F5], 编辑[F6], 删除[F7], 保存[F8], 取消[F9], 查找[F10],
// 打印[F11], 确定[F3] and 关闭[F12]; each key clicks its button only while the
// button is enabled and shown.
//
// Not a TVelBaseForm, though both stand on TVelFormDialog (controller,
// creation, close, done(), Escape): it has no menu locking, no form font and
// no window hook (its minimise and restore are not reported to the main
// window), and it gives its edit controls the configured input method.
//
// Use:
//     UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TDetailListForm>(this));
//     list->Rights = Rights;               // optional, and the derived fields
//     if (list.exec() == QDialog::Accepted)
//         ... read the chosen record from list->Query ...
// Closing only hides the window; its creator frees it, which closes the
// query and saves the grid's column layout.
//
// A derived window puts its condition controls into Panel3 with
// setupClientUi(ui) (the strip takes the form's designed height; the form's
// root name and caption become the window's), sets the SQL, table name and
// rule arrays of Query, the statements of UpdateSQL1 and the layout keys of
// DBGrid in its FormCreate, opens Query when it is ready (usually in its
// FormShow), and provides button_findClick and Button_PrintClick. Every
// handler it overrides calls the inherited one.
//
// Rights: creation sets Rights.Add, so add, edit and delete are open unless
// the caller clears it; print stays off unless the caller sets Rights.Print.
// A derived window that sets ComposeName and ProgramName gets the user's own
// rights on its first show instead, whatever the caller put in.
#include <QString>
#include <memory>
#include <utility>

#include "framework/ProgramRights.h"
#include "framework/VelBaseForm.h"

class ListReopen;
class QFrame;
class QPushButton;
class TVelDataSource;
class TVelNDBGrid;
class TVelQuery;
class UpdateSql;
namespace Ui {
class VelAppPopForm;
}

class TVelAppPopForm : public TVelFormDialog
{
    Q_OBJECT

public:
    explicit TVelAppPopForm(QWidget *owner = nullptr);
    ~TVelAppPopForm() override;

    // ---- components --------------------------------------------------------------------
    // VelChild, the controller, comes from TVelFormDialog.
    QFrame *Panel1 = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *Panel3 = nullptr;
    TVelNDBGrid *DBGrid = nullptr;
    QPushButton *button_cancel = nullptr;
    QPushButton *button_save = nullptr;
    QPushButton *button_edit = nullptr;
    QPushButton *button_delete = nullptr;
    QPushButton *button_add = nullptr;
    QPushButton *button_close = nullptr;
    QPushButton *button_find = nullptr;
    QPushButton *Button_Print = nullptr;
    QPushButton *button_Ok = nullptr;
    TVelQuery *Query = nullptr;
    TVelDataSource *DS = nullptr;
    UpdateSql *UpdateSQL1 = nullptr;

    // ---- fields ------------------------------------------------------------------------
    // The program group and program of the rights look-up; both set: the
    // user's rights are read on the first show.
    QString ComposeName;
    QString ProgramName;
    TProgramRights Rights;

    // ---- set-up of the query and the data source ----------------------------------------
    // The working values: YearMonth "YYYYMM", UserName, WorkDate "YYYY-MM-DD",
    // focus colour and dialect (the database comes from the controller).
    void ConfigureQuery(TVelQuery *query);
    // As the form bases do it (state handling hooked, rights of `Rights` with
    // edit and delete following add, system colours), with the add, edit and
    // delete buttons first set to the add right.
    void ConfigureDataSource(TVelDataSource *source);

    // ---- forms -------------------------------------------------------------------------
    // Where a derived window's condition controls go (Panel3).
    virtual QWidget *clientArea() const;
    template <class Ui>
    void setupClientUi(Ui &ui)
    {
        setupUiIn(clientArea(), ui);
    }
    // The same into an empty container of the window; the container takes
    // the form's designed height.
    template <class Ui>
    void setupUiIn(QWidget *client, Ui &ui)
    {
        const QString name = client->objectName();
        client->setObjectName(QString());
        // The container's designed height gives way to the form's.
        client->setMinimumHeight(0);
        client->setMaximumHeight(QWIDGETSIZE_MAX);
        ui.setupUi(client);
        adoptClientForm(client, name);
    }

    // ---- button handlers ----------------------------------------------------------------
    // Add on a closed query, and edit and delete on an empty one, end in a
    // silent abort.
    virtual void button_addClick();
    virtual void button_editClick();
    virtual void button_deleteClick();
    // Moves the focus to Panel2 (the editor being typed in hands over its
    // text), then saves a record being edited or added.
    virtual void button_saveClick();
    virtual void button_cancelClick();
    virtual void button_findClick() {}
    virtual void Button_PrintClick() {}
    // "必须选择一个记录" on an empty list, else closes with Accepted.
    virtual void button_OkClick();
    // Closes with Rejected.
    virtual void button_closeClick();
    // A double click on the grid; nothing in the base.
    virtual void DBGridDblClick() {}

protected:
    void FormCreate() override;
    // First show only: rights, buttons, query and data source set-up, the
    // focus on the grid.
    void FormShow() override;
    // Refuses while Query edits or adds.
    void FormCloseQuery(bool &CanClose) override;
    // Hides the window.
    void FormClose(TCloseAction &Action) override;
    // F3 and F5..F12 click their buttons while enabled and shown.
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Set by a window whose list open another program's lock may refuse
    // (its open is then tried again by itself): every command of the base
    // that acts on the list opens it first.
    ListReopen *m_listReopen = nullptr;
    // Opens the list when a refused open waits for its next try, waiting
    // for the lock as a command may; a refusal goes on to the caller.
    void openPendingList();

private:
    // 保存 pressed: button_saveClick, then the focus on a button it shows on.
    void saveClicked();
    void adoptClientForm(QWidget *client, const QString &clientName);
    void requireOpenQuery();
    void requireRecords();

    std::unique_ptr<Ui::VelAppPopForm> m_ui;
};
