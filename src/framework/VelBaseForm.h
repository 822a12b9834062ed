#pragma once
// TVelBaseForm: the base of the function windows the main window opens and of
// the record editors. On the dialog wiring of TVelFormDialog (the controller
// `VelChild`, creation, close, done(), Escape) it adds the controller's
// companion `VelSetForm`, sets the process's date conventions, gives the
// window's query and data source the working values, colours and the user's
// rights, and locks the main window's menu group while the window is open.
//
// Creating a window: construct it, then run its creation handler once, which
// Create<>() does in one step:
//     auto *w = TVelBaseForm::Create<TArchiveForm>(mainWindow);
// A window shown without that step runs it when it is first shown, so fields
// set between construction and showing may then be overwritten.
//
// Handlers: a derived window overrides FormCreate, FormShow, FormCloseQuery,
// FormClose, FormDestroy and FormKeyDown and calls the inherited handler from
// its own (first, unless it means to change what the base does). FormShow
// runs on the first show only. FormClose chooses what closing does (free the
// window, hide it, refuse); FormDestroy runs when a closed window is freed.
//
// Forms: each base is built from its own form (src/forms/VelBaseForm.ui, ...)
// and offers the container below its own parts as clientArea(). A derived
// window puts its form there with setupClientUi(ui); the form's root name and
// caption become the window's.
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <memory>
#include <utility>

#include "framework/ProgramRights.h"
#include "framework/VelFormDialog.h"

class TVelDataSource;
class TVelQuery;
class TVelSetForm;
namespace Ui {
class VelBaseForm;
}

class TVelBaseForm : public TVelFormDialog
{
    Q_OBJECT

public:
    explicit TVelBaseForm(QWidget *owner = nullptr);
    ~TVelBaseForm() override;

    // ---- components --------------------------------------------------------------------
    // VelChild, the controller, comes from TVelFormDialog.
    TVelSetForm *VelSetForm = nullptr;

    // ---- fields a derived window or its opener sets ------------------------------------
    // The program group and program of the rights look-up ("档案管理", ...).
    QString ComposeName;
    QString ProgramName;
    TProgramRights Rights;
    // The main window's tool bar and menu, handed to the archive window only:
    // their group is locked while the window is open.
    QPointer<QToolBar> MainToolBar;
    QPointer<QMenuBar> MainMenu;
    // A second locking pair (groups 10 and 20).
    QPointer<QToolBar> SubToolBar;
    QPointer<QMenuBar> SubMenu;
    // false: the window locks the groups 100 and 300; true: the group 200.
    bool MenuGroupKind = false;

    // ---- set-up of the window's query and data source -----------------------------------
    // The working values of the session: YearMonth "YYYYMM", DayText
    // "YYYYMMDD", UserName, WorkDate "YYYY-MM-DD"; focus colour, dialect and
    // database name.
    void ConfigureQuery(TVelQuery *query);
    // Hooks the data source's state handling, gives it the rights of `Rights`
    // (add, edit and delete all follow the add right) and applies them, then
    // the system colours.
    void ConfigureDataSource(TVelDataSource *source);

    // "YYYYMM" and "YYYYMMDD" of a working date "YYYY-MM-DD".
    static QString YearMonthOf(const QString &sessionDate);
    static QString DayTextOf(const QString &sessionDate);

    // ---- forms -------------------------------------------------------------------------
    // Where a derived window's form goes.
    virtual QWidget *clientArea() const;
    template <class Ui>
    void setupClientUi(Ui &ui)
    {
        setupUiIn(clientArea(), ui);
    }
    // The same into a given container (a base's constructor names its own
    // base's container, since clientArea() is not yet its own there).
    template <class Ui>
    void setupUiIn(QWidget *client, Ui &ui)
    {
        const QString name = client->objectName();
        client->setObjectName(QString());
        ui.setupUi(client);
        adoptClientForm(client, name);
    }

    // True once the window's close has been accepted.
    bool Closing() const { return m_closing; }

protected:
    void FormCreate() override;
    void FormShow() override;
    // Frees the window.
    void FormClose(TCloseAction &Action) override;
    void FormDestroy() override;

private:
    void adoptClientForm(QWidget *client, const QString &clientName);
    void lockMenus(bool enable);

    std::unique_ptr<Ui::VelBaseForm> m_ui;
    bool m_fontSet = false;
    bool m_closing = false;
    bool m_menusLocked = false;
    bool m_lockedKind = false;
    bool m_mainLocked = false;
    bool m_subLocked = false;
};
