/*
 * Sets the detail title dialog's callback to retitle menu item N1 and ToolButton5's tooltip. A
 * QPointer guards it, so nothing happens once the main window is gone.
 */
#include "app/WireFieldDesigners.h"

#include <QPointer>

#include "ui_MainForm.h"
#include "app/MainForm.h"
#include "definitions/SetTitleNameForm.h"

void WireFieldDesigners(TMainForm *main)
{
    QPointer<TMainForm> window(main);
    TSetTitleNameForm::DetailTitleChanged = [window](const QString &detailQueryTitle) {
        if (!window)
            return;
        window->ui->N1->setText(detailQueryTitle);
        window->ui->ToolButton5->setToolTip(detailQueryTitle);
    };
}
