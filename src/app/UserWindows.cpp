#include "app/UserWindows.h"

#include "app/CompanyForm.h"
#include "core/GlobalVarUnit.h"
#include "app/MainForm.h"
#include "app/PasswordChangeForm.h"
#include "app/UserForm.h"
#include "framework/VelChild.h"
#include "ui_MainForm.h"

namespace {

// A function window as the main window opens it: created with the main window
// as owner into its global variable, placed and shown through its controller.
template <class Form>
TFunctionWindow functionWindow(Form *&global)
{
    return {[&global](TMainForm *owner) -> QWidget * {
                global = TVelBaseForm::Create<Form>(owner);
                global->VelChild->NotTopShow = true;
                return global;
            },
            [](QWidget *window) -> quintptr {
                return static_cast<TVelBaseForm *>(window)->VelChild->ShowForm(ChildShowMode);
            },
            {}};
}

} // namespace

void WireUserWindows(TMainForm *main)
{
    main->SetFunctionWindow(main->ui->USERMENU, functionWindow(UserForm));
    main->SetFunctionWindow(main->ui->CHANGEPASSWORDMENU, functionWindow(PasswordChangeForm));
    main->SetFunctionWindow(main->ui->N16, functionWindow(CompanyForm));
}
