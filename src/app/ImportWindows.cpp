/*
 * Registers the workbook import's staging window with the main window's item EXCEL1. The first
 * callback creates the window with the main window as owner, keeps it off the top and remembers
 * it. The second shows it through its child controller and returns the id the main window
 * registers.
 */
#include "app/ImportWindows.h"

#include <QPointer>

#include "ui_MainForm.h"
#include "app/MainForm.h"
#include "core/GlobalVarUnit.h"
#include "framework/VelChild.h"
#include "import/IntoArchiveForm.h"

namespace {
// The open staging window, as the main window keeps it.
QPointer<TIntoArchiveForm> IntoArchiveForm;
} // namespace

void WireImportWindows(TMainForm *main)
{
    main->SetFunctionWindow(main->ui->EXCEL1,
                            {[](TMainForm *owner) -> QWidget * {
                                 // The QPointer clears itself when the window is destroyed, so the
                                 // remembered window never dangles.
                                 IntoArchiveForm = TVelBaseForm::Create<TIntoArchiveForm>(owner);
                                 IntoArchiveForm->VelChild->NotTopShow = true;
                                 return IntoArchiveForm;
                             },
                             [](QWidget *w) -> quintptr {
                                 return static_cast<TIntoArchiveForm *>(w)->VelChild->ShowForm(ChildShowMode);
                             },
                             {}});
}
