/*
 * Wires the archive-detail query window to the main window's N1 item. It passes SetFunctionWindow
 * a factory that creates the form with VelChild->NotTopShow set, a callback that shows it through
 * VelChild in ChildShowMode, and an empty third part.
 */
#include "app/DetailQueryWindows.h"

#include "ui_MainForm.h"
#include "app/MainForm.h"
#include "core/GlobalVarUnit.h"
#include "framework/VelChild.h"
#include "queries/QueryArchiveDetailForm.h"

void WireQueryArchiveDetailForm(TMainForm *main)
{
    main->SetFunctionWindow(main->ui->N1,
                            {[](TMainForm *owner) -> QWidget * {
                                 auto *w = TVelBaseForm::Create<TQueryArchiveDetailForm>(owner);
                                 w->VelChild->NotTopShow = true;
                                 return w;
                             },
                             [](QWidget *w) -> quintptr {
                                 return static_cast<TQueryArchiveDetailForm *>(w)->VelChild->ShowForm(ChildShowMode);
                             },
                             {}});
}
