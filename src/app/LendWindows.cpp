/*
 * Registers the lending query window with item N24: one callback creates it with the main window
 * as owner and keeps it off the top, another shows it through its child controller. It also gives
 * the main window a way to preset that window's condition.
 */
#include "app/LendWindows.h"

#include "app/MainForm.h"
#include "core/GlobalVarUnit.h"
#include "framework/VelChild.h"
#include "queries/QueryArchiveLendForm.h"
#include "ui_MainForm.h"

void WireLendWindows(TMainForm *main)
{
    main->SetFunctionWindow(main->ui->N24,
                            {[](TMainForm *owner) -> QWidget * {
                                 auto *w = TVelBaseForm::Create<TQueryArchiveLendForm>(owner);
                                 w->VelChild->NotTopShow = true;
                                 return w;
                             },
                             [](QWidget *w) -> quintptr {
                                 return static_cast<TQueryArchiveLendForm *>(w)->VelChild->ShowForm(ChildShowMode);
                             },
                             {}});
    // qobject_cast gives null for any other window, so a condition handed to a window that is not
    // the lending query window is dropped.
    main->PresetLendCondition = [](QWidget *window, const QString &condition) {
        if (auto *w = qobject_cast<TQueryArchiveLendForm *>(window))
            w->PresetCondition = condition;
    };
}
