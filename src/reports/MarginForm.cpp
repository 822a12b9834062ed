#include "reports/MarginForm.h"

#include <QIODevice>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "core/ExceptionHandler.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "ui_MarginForm.h"

TMarginForm::TMarginForm(QWidget *owner) : TKestrinForm(owner), ui(std::make_unique<Ui::MarginForm>())
{
    setUpForm(*ui, QStringLiteral("MarginForm"));
    connectHandled(BitBtn1, &QPushButton::clicked, this, &TMarginForm::BitBtn1Click);
    connectHandled(BitBtn2, &QPushButton::clicked, this, &TMarginForm::BitBtn2Click);
    connectHandled(SpeedButton2, &QToolButton::clicked, this, &TMarginForm::SpeedButton2Click);
}

TMarginForm::~TMarginForm() = default;

TMarginForm *TMarginForm::CreateForFile(QWidget *owner, const QString &fileName)
{
    std::unique_ptr<TMarginForm> form(CreateOwned<TMarginForm>(owner));
    form->FileMode = true;
    form->FileName = fileName;
    if (!form->LoadTemplate())
        return nullptr;
    return form.release();
}

TMarginForm *TMarginForm::CreateForStream(QWidget *owner, QIODevice *stream)
{
    std::unique_ptr<TMarginForm> form(CreateOwned<TMarginForm>(owner));
    form->FileMode = false;
    form->Stream = stream;
    if (!form->LoadTemplate())
        return nullptr;
    return form.release();
}

bool TMarginForm::EditFile(QWidget *owner, const QString &fileName)
{
    UserPrompts::OwnedDialog form(CreateForFile(owner, fileName));
    if (!form.get())
        return false;
    form.exec();
    return form->Confirmed == 1;
}

bool TMarginForm::LoadTemplate()
{
    Confirmed = 0;
    const bool loaded = FileMode ? ReportControl1.LoadFromFile(FileName)
                                 : (Stream && ReportControl1.LoadFromStream(*Stream, 0));
    if (!loaded)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    ReportControl1.GetMargins(left, top, right, bottom);
    showMargins(left, top, right, bottom);
    page_setup::pushPaperToPrinter(ReportControl1);
    return true;
}

void TMarginForm::BitBtn1Click()
{
    ReportControl1.SetSavedPageSize(0, ReportControl1.SavedPageHeight());
    ReportControl1.RefreshPageSize();
    ReportControl1.SetMargins(LeftMargin->value(), TopMargin->value(), RightMargin->value(), BottomMargin->value());
    // The template keeps the paper its page now has (the one it brought, or
    // the one chosen with Setup), so that printing hands the printer the
    // paper the page was laid out for.
    page_setup::takePaperFromPrinter(ReportControl1);
    const bool saved = FileMode ? ReportControl1.SaveToFile(FileName)
                                : (Stream && ReportControl1.SaveToStream(*Stream, 0));
    // A template that could not be written is not confirmed: the window stays
    // open (the writer has told the user why) so that the user can try again
    // or give up.
    if (!saved) {
        Confirmed = 0;
        return;
    }
    ReportControl1.ClearLines();
    Confirmed = 1;
    accept();
}

void TMarginForm::SpeedButton2Click() { Confirmed = page_setup::runPrinterSetup(this) ? 1 : 0; }

void TMarginForm::BitBtn2Click()
{
    Confirmed = 0;
    reject();
}
