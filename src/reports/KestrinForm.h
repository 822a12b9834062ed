#pragma once
// TKestrinForm: the base of the two page set-up windows, which exist only
// with an owner (the designer, or the window that edits a template file).
#include <QDialog>
#include <stdexcept>

class TKestrinForm : public QDialog
{
    Q_OBJECT
public:
    // Creates the window owned by `owner`. Without an owner the creation is
    // refused with std::logic_error("不允许调用该方法").
    explicit TKestrinForm(QWidget *owner);

    // The same through the form's class: `TKestrinForm::CreateOwned<TMarginForm>(owner, ...)`.
    template <class Form, class... Args>
    static Form *CreateOwned(QWidget *owner, Args &&...args)
    {
        return new Form(owner, std::forward<Args>(args)...);
    }

private:
    static QWidget *requireOwner(QWidget *owner);
};
