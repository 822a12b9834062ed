/*
 * Builds the choice window with OK and Close. The base class wires OK and the choice, Close
 * rejects, and this placeButtons override keeps both buttons centred as one row.
 */
#include "framework/SelectItemQueryForm.h"

#include "core/ExceptionHandler.h"
#include "ui_SelectItemQueryForm.h"

#include <QPushButton>

namespace {
constexpr int kButtonBottomGap = 14;
constexpr int kButtonGap = 24;
} // namespace

TSelectItemQueryForm::TSelectItemQueryForm(QWidget *parent)
    : SelectItemDialog(parent), ui(std::make_unique<Ui::SelectItemQueryForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SelectItemQueryForm"));
    Button_Close = ui->Button_Close;
    setControls(ui->RadioGroup, ui->Button_ok);
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
    placeButtons();
}

TSelectItemQueryForm::~TSelectItemQueryForm() = default;

void TSelectItemQueryForm::placeButtons()
{
    if (!Button_ok || !Button_Close)
        return;
    // Two 75-pixel buttons give total 174, so in a 400-wide window left is 113 and Close starts at
    // 212.
    const int total = Button_ok->width() + kButtonGap + Button_Close->width();
    const int left = (width() - total) / 2;
    const int top = height() - Button_ok->height() - kButtonBottomGap;
    Button_ok->move(left, top);
    Button_Close->move(left + Button_ok->width() + kButtonGap, top);
}
