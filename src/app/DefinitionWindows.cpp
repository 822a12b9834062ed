/*
 * Wires the archive-type editor to the main window's MenuArchiveType item. It passes
 * SetFunctionWindow a factory that creates the form with VelChild->NotTopShow set, a callback that
 * shows it through VelChild in ChildShowMode, and an empty third part.
 */
#include "app/DefinitionWindows.h"

#include "ui_MainForm.h"
#include "app/MainForm.h"
#include "core/GlobalVarUnit.h"
#include "definitions/ArchiveTypeForm.h"
#include "framework/VelChild.h"

void WireArchiveTypeForm(TMainForm *main)
{
    main->SetFunctionWindow(main->ui->MenuArchiveType,
                            {[](TMainForm *owner) -> QWidget * {
                                 auto *w = TVelBaseForm::Create<TArchiveTypeForm>(owner);
                                 w->VelChild->NotTopShow = true;
                                 return w;
                             },
                             [](QWidget *w) -> quintptr {
                                 return static_cast<TArchiveTypeForm *>(w)->VelChild->ShowForm(ChildShowMode);
                             },
                             {}});
}
