/*
 * Registers the archive window for the main window's menu entry N13 with two steps. The first
 * creates the window, owned by the main window, and hands it the main toolbar and menu. The second
 * shows it through its controller. It also points the main window's preset condition hook at the
 * archive window's static PresetCondition.
 */
#include "app/WireArchiveForm.h"

#include "app/MainForm.h"
#include "core/GlobalVarUnit.h"
#include "framework/VelChild.h"
#include "records/ArchiveForm.h"
#include "ui_MainForm.h"

void WireArchiveForm(TMainForm *main)
{
    main->SetFunctionWindow(main->ui->N13,
                            {[](TMainForm *owner) -> QWidget * {
                                 auto *w = TVelBaseForm::Create<TArchiveForm>(owner);
                                 w->VelChild->NotTopShow = true;
                                 // The main window's groups stay locked while it is open.
                                 w->MainToolBar = owner->ui->ToolBar1;
                                 w->MainMenu = owner->ui->MainMenu;
                                 return w;
                             },
                             [](QWidget *w) -> quintptr {
                                 return static_cast<TArchiveForm *>(w)->VelChild->ShowForm(ChildShowMode);
                             },
                             {}});
    // The main window calls the archive window's preset only through this pointer.
    main->PresetArchiveCondition = &TArchiveForm::PresetCondition;
}
