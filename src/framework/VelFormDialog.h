#pragma once
// TVelFormDialog: what the form bases (TVelBaseForm) and the pop-up list
// (TVelAppPopForm) share as dialogs: the window's controller (`VelChild`)
// wired to the handlers, a creation handler that runs once, a close that asks
// FormClose what to do, a modal result that goes through that close, and
// Escape that closes nothing.
//
// Handlers: FormCreate runs once, from Create<>() or on the first show;
// FormShow, FormCloseQuery, FormDestroy and FormKeyDown are called by the
// controller; FormClose chooses what an accepted close does. The defaults do
// nothing.
#include <QDialog>
#include <utility>

#include "platform/ScopeGuards.h"

class QCloseEvent;
class QKeyEvent;
class TVelChild;

// What closing a window does, as its FormClose decides.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TVelFormDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TVelFormDialog(QWidget *owner = nullptr);
    ~TVelFormDialog() override;

    // Constructs a window and runs its creation handler; a failing creation
    // frees the window and passes the error on.
    template <class Form, class... Args>
    static Form *Create(Args &&...args)
    {
        auto *form = new Form(std::forward<Args>(args)...);
        {
            const auto freed = onFailure([&] { delete form; });
            form->CreateForm();
        }
        return form;
    }
    // Runs FormCreate once (a window shown without it runs it then).
    void CreateForm();
    bool FormCreated() const { return m_created; }

    // The window's controller, made by createController().
    TVelChild *VelChild = nullptr;

    // Closes the window with a modal result: a window run modally returns it,
    // unless the close is refused. accept(), reject() and done() go the same
    // way, through FormCloseQuery and FormClose.
    void closeWithResult(int result);
    void done(int result) override;

protected:
    // Makes the controller and hands it the window's handlers.
    void createController();
    // After a form was set up in `client`: the form's root name and caption
    // become the window's, and the container takes back its own name.
    void adoptFormName(QWidget *client, const QString &clientName);

    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormCloseQuery(bool &CanClose);
    virtual void FormClose(TCloseAction &Action);
    virtual void FormDestroy() {}
    // Every key pressed in the window (before the focused control); set Key
    // to 0 to keep it from the control.
    virtual void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift);

    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_created = false;
};
