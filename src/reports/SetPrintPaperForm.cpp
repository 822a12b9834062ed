/*
 * Runs the custom paper size dialog. Its two edits hold width and height. OK checks that each is
 * present and greater than zero, then ends with ResultOk. Close, Esc and the title bar end with
 * ResultClose, and Enter moves focus from edit to edit.
 */
#include "reports/SetPrintPaperForm.h"

#include <QKeyEvent>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelEdit.h"
#include "ui_SetPrintPaperForm.h"

TSetPrintPaperForm::TSetPrintPaperForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::SetPrintPaperForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SetPrintPaperForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    // The size is fixed in both the window hint and the geometry, so the dialog cannot be resized.
    setFixedSize(301, 153);
    VelEdit1 = ui->VelEdit1;
    VelEdit2 = ui->VelEdit2;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;

    // Both edits keep the plain window colour, also while focused.
    for (TVelEdit *edit : {VelEdit1, VelEdit2}) {
        // Both colours use the palette's Base, so focus does not change how the edits look.
        const QColor plain = palette().color(QPalette::Base);
        edit->setColor(plain);
        edit->setColorOnFocus(plain);
        edit->installEventFilter(this);
    }
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSetPrintPaperForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &TSetPrintPaperForm::Button_CloseClick);
}

TSetPrintPaperForm::~TSetPrintPaperForm() = default;

void TSetPrintPaperForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSetPrintPaperForm::FormShow() { VelEdit1->setFocus(); }

bool TSetPrintPaperForm::eventFilter(QObject *watched, QEvent *event)
{
    if (KeyboardFocus::isEnterPress(event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSetPrintPaperForm::Button_okClick()
{
    // One row per edit, in focus order: width is checked before height, and only the first problem
    // is reported.
    const struct {
        TVelEdit *edit;
        const char *missing;
        const char *notPositive;
    } checks[] = {
        {VelEdit1, "必须输入纸张宽度", "纸张宽度必须大于零"},
        {VelEdit2, "必须输入纸张高度", "纸张高度必须大于零"},
    };
    for (const auto &c : checks) {
        const QString text = c.edit->text().trimmed();
        // A paper without a width or a height has no page to lay out.
        const char *problem = text.isEmpty() ? c.missing : (MoneyToFloat(text) <= 0 ? c.notPositive : nullptr);
        if (problem) {
            ShowWarning(QString::fromUtf8(problem));
            c.edit->setFocus();
            return;
        }
    }
    // ResultOk is 1, not QDialog::Accepted, so the opener compares against this enum.
    done(ResultOk);
}

void TSetPrintPaperForm::Button_CloseClick() { done(ResultClose); }

// Overriding reject makes Esc and the title-bar close return ResultClose (2) instead of
// QDialog::Rejected (0), the same as the Close button.
void TSetPrintPaperForm::reject() { done(ResultClose); }
