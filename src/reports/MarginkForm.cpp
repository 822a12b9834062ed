/*
 * Runs the designer's page set-up over an editor control: its margins, and a paper that is either
 * a size in millimetres or one chosen in the printer set-up dialog. The constructor notes the
 * editor's paper settings and saved page size, pushes that paper to the printer and reads back the
 * printer's paper. A paper change is applied to the editor at once. Cancelling restores all of it
 * once, through reject. RunForDesigner writes the margins only after an accepted run. The choice
 * between the two kinds of paper goes through SelectItemQueryOf2 when it is set, else the built-in
 * chooser.
 */
#include "reports/MarginkForm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/VelEdit.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/PageSetupTarget.h"
#include "reports/SetPrintPaperForm.h"
#include "ui_MarginkForm.h"

// Empty until something assigns it, so SpeedButton2Click falls back to DefaultChooseOfTwo.
TMarginkForm::ChooseOfTwo TMarginkForm::SelectItemQueryOf2;

int TMarginkForm::DefaultChooseOfTwo(const QString &item1, const QString &item2, const QString &caption)
{
    UserPrompts::OwnedDialog dialog(new QDialog(QApplication::activeWindow()));
    dialog->setObjectName(QStringLiteral("SelectItemQueryForm"));
    dialog->setWindowTitle(caption);
    auto *list = new QListWidget(dialog.get());
    list->setObjectName(QStringLiteral("ListBox1"));
    list->addItems({item1, item2});
    list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(dialog.get());
    QPushButton *ok = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button_ok"));
    buttons->addButton(QString::fromUtf8("关闭"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("Button_Close"));
    connectHandled(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    connectHandled(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    connectHandled(list, &QListWidget::itemDoubleClicked, dialog.get(), &QDialog::accept);
    auto *layout = new QVBoxLayout(dialog.get());
    layout->addWidget(list);
    layout->addWidget(buttons);
    // The 关闭 button, Esc and the window's close button all reject, giving 0.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const int row = list->currentRow();
    // Row 0 is current from the start, so 确定 without a click gives 1; rows 0 and 1 map to 1 and 2,
    // and no current row (-1) gives 0.
    return row == 0 || row == 1 ? row + 1 : 0;
}

int TMarginkForm::RunForDesigner(QWidget *designer, TPageSetupTarget &control, std::function<void()> fitZoom)
{
    UserPrompts::OwnedDialog form(CreateOwned<TMarginkForm>(designer, control, std::move(fitZoom)));
    // A cancelled window has already put the page back in reject; the margins are left as they
    // were.
    if (form.exec() != QDialog::Accepted)
        return ResultCancelled;
    // The spin boxes hold millimetres; they reach the editor only here, after an accepted run.
    control.SetMargins(form->LeftMargin->value(), form->TopMargin->value(), form->RightMargin->value(),
                       form->BottomMargin->value());
    return ResultConfirmed;
}

TMarginkForm::TMarginkForm(QWidget *designer, TPageSetupTarget &control, std::function<void()> fitZoom)
    : TKestrinForm(designer), ui(std::make_unique<Ui::MarginkForm>()), m_control(control),
      m_fitZoom(std::move(fitZoom))
{
    setUpForm(*ui, QStringLiteral("MarginkForm"));
    // 确定 only accepts; the margins are read by RunForDesigner once exec returns.
    connectHandled(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(BitBtn2, &QPushButton::clicked, this, &TMarginkForm::BitBtn2Click);
    connectHandled(SpeedButton2, &QToolButton::clicked, this, &TMarginkForm::SpeedButton2Click);

    int left = 0, top = 0, right = 0, bottom = 0;
    m_control.GetMargins(left, top, right, bottom);
    showMargins(left, top, right, bottom);

    // The editor's page as it is now, kept so that restore can put it back after 取消.
    const ReportPageSettings &s = m_control.PageSettings();
    m_paperSize = s.PaperSize;
    m_orientation = s.Orientation;
    m_paperLength = s.PaperLength;
    m_paperWidth = s.PaperWidth;
    m_savedWidth = m_control.SavedPageWidth();
    m_savedHeight = m_control.SavedPageHeight();

    page_setup::pushPaperToPrinter(s);
    // What the printer has now, for a template that carries no paper of its own.
    m_printerPaper = printer_devmode::readDevMode(printer_devmode::currentPrinter());
}

TMarginkForm::~TMarginkForm() = default;

void TMarginkForm::fitZoom()
{
    // The zoom callback is optional; RunForDesigner's default is empty.
    if (m_fitZoom)
        m_fitZoom();
}

void TMarginkForm::SpeedButton2Click()
{
    const ChooseOfTwo &choose = SelectItemQueryOf2;
    const QString item1 = QString::fromUtf8("设置自定义纸张大小");
    const QString item2 = QString::fromUtf8("设置标准纸张大小");
    const QString caption = QString::fromUtf8("设置选择窗口");
    // 1 lays out a custom paper and 2 a standard one; 0, a closed chooser, changes nothing.
    const int choice = choose ? choose(item1, item2, caption) : DefaultChooseOfTwo(item1, item2, caption);
    if (choice == 1)
        customPaper();
    else if (choice == 2)
        standardPaper();
}

void TMarginkForm::customPaper()
{
    UserPrompts::OwnedDialog paper(new TSetPrintPaperForm(this));
    // The fields start from the editor's saved page size, turned from pixels into millimetres.
    paper->VelEdit1->setText(QString::number(page_units::pixelsToMmX(m_control.SavedPageWidth())));
    paper->VelEdit2->setText(QString::number(page_units::pixelsToMmY(m_control.SavedPageHeight())));
    if (paper.exec() != TSetPrintPaperForm::ResultOk)
        return;
    const double width = MoneyToFloat(paper->VelEdit1->text());
    const double height = MoneyToFloat(paper->VelEdit2->text());
    m_control.SetPageSize(page_units::mmToPixelsX(width), page_units::mmToPixelsY(height));
    fitZoom();
    ReportPageSettings &s = m_control.PageSettings();
    // A custom paper is portrait, because width and height are taken exactly as entered.
    s.PaperSize = printer_devmode::PaperCustom;
    s.Orientation = printer_devmode::OrientationPortrait;
    // The paper is the size entered, so that the template's paper and its
    // page agree wherever the paper is handed to a printer.
    s.PaperWidth = page_units::roundHalfEven(width * 10.0);
    // The paper is kept in tenths of a millimetre, rounded half to even: 210.25 mm gives 2102.5,
    // then 2102; 210.75 mm gives 2107.5, then 2108.
    s.PaperLength = page_units::roundHalfEven(height * 10.0);
}

void TMarginkForm::standardPaper()
{
    // A cancelled printer set-up leaves the paper as it was.
    if (!page_setup::runPrinterSetup(this))
        return;
    page_setup::takePaperFromPrinter(m_control.PageSettings());
    // A saved width of 0 makes RefreshPageSize lay the page out again from the paper the printer
    // now has.
    m_control.SetSavedPageSize(0, m_control.SavedPageHeight());
    m_control.RefreshPageSize();
    fitZoom();
}

void TMarginkForm::restore()
{
    ReportPageSettings &s = m_control.PageSettings();
    s.PaperSize = m_paperSize;
    s.Orientation = m_orientation;
    s.PaperLength = m_paperLength;
    s.PaperWidth = m_paperWidth;
    // A PaperLength of 0 marks a template that brought no paper of its own.
    if (m_paperLength != 0) {
        page_setup::pushPaperToPrinter(s);
    } else {
        // A template without paper of its own: the printer gets back the
        // paper it had when the window opened.
        printer_devmode::applyDevMode(printer_devmode::currentPrinter(), m_printerPaper);
    }
    // The page size and the saved size go back to the values noted when the window opened.
    m_control.SetPageSize(m_savedWidth, m_savedHeight);
    fitZoom();
}

void TMarginkForm::BitBtn2Click() { reject(); }

void TMarginkForm::reject()
{
    // 取消, Esc and the close button all put the page back.
    if (!m_restoring) {
        m_restoring = true;
        restore();
    }
    QDialog::reject();
}
