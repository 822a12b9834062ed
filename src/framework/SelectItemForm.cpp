/*
 * Implements the shared choice-window base and its OK-only form. A subclass sets up its form, then
 * hands the radio group and OK button to setControls, which wires OK to Button_okClick.
 * placeButtons runs after that and again on every resize. A non-spontaneous show centres the
 * window, sizes and focuses the group, and OK stores the 1-based choice before accepting.
 */
#include "framework/SelectItemForm.h"

#include "ui_SelectItemForm.h"

#include <QKeyEvent>
#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/VelRadioGroup.h"

namespace {
constexpr int kButtonBottomGap = 14;
} // namespace

SelectItemDialog::SelectItemDialog(QWidget *parent)
    : QDialog(parent)
{
}

void SelectItemDialog::setControls(VelRadioGroup *group, QPushButton *ok)
{
    RadioGroup = group;
    Button_ok = ok;
    connectHandled(Button_ok, &QPushButton::clicked, this, &SelectItemDialog::Button_okClick);
}

void SelectItemDialog::FormShow()
{
    DialogSupport::centreOnScreen(this);
    // Heights are fixed only for 2 to 4 items; other counts keep the group's designed height.
    switch (RadioGroup->count()) {
    case 2: RadioGroup->resize(RadioGroup->width(), 89); break;
    case 3: RadioGroup->resize(RadioGroup->width(), 113); break;
    case 4: RadioGroup->resize(RadioGroup->width(), 129); break;
    default: break;
    }
    if (RadioGroup->ItemIndex() < 0 && RadioGroup->count() > 0)
        RadioGroup->setItemIndex(0);
    RadioGroup->setFocus();
}

void SelectItemDialog::Button_okClick()
{
    const int index = RadioGroup->ItemIndex();
    if (index < 0) {
        ShowWarning(QStringLiteral("必须选择一个选项"));
        return;
    }
    // With the second radio item chosen, ItemIndex is 1 and Choice becomes 2.
    Choice = index + 1;
    accept();
}

void SelectItemDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void SelectItemDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

void SelectItemDialog::placeButtons()
{
    // Until setControls has run there is no button to place.
    if (!Button_ok)
        return;
    // Centred horizontally, kButtonBottomGap pixels above the window's bottom edge.
    Button_ok->move((width() - Button_ok->width()) / 2,
                    height() - Button_ok->height() - kButtonBottomGap);
}

// ---- TSelectItemForm ----

TSelectItemForm::TSelectItemForm(QWidget *parent)
    : SelectItemDialog(parent), ui(std::make_unique<Ui::SelectItemForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SelectItemForm"));
    setControls(ui->RadioGroup, ui->Button_ok);
    placeButtons();
}

TSelectItemForm::~TSelectItemForm() = default;

void TSelectItemForm::keyPressEvent(QKeyEvent *event)
{
    // "确定" is also the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button_ok->click();
        return;
    }
    SelectItemDialog::keyPressEvent(event);
}
