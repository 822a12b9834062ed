/*
 * Shows and saves the program-wide numbering, overdue-reminder and backup switches in a modal
 * dialog. Each show the program itself makes centres the dialog and reads every flag and the
 * numbering scope into the controls. 确定 writes them all back, sets ArchiveIdScope and accepts; any
 * other close writes nothing. ShowSetAutoIDForm turns away non-administrators before the dialog is
 * even created.
 */
#include "app/SetAutoIDForm.h"

#include "ui_SetAutoIDForm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/VelRadioGroup.h"
#include "platform/DataEngine.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

namespace {

const QString Yes = QStringLiteral("是");
const QString No = QStringLiteral("否");

// Every flag is stored as the text "是" or "否", never as a number.
QString flagText(bool on) { return on ? Yes : No; }

} // namespace

TSetAutoIDForm::TSetAutoIDForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::SetAutoIDForm>())
{
    ui->setupUi(this);
    CheckBox1 = ui->CheckBox1;
    CheckBox2 = ui->CheckBox2;
    CheckBox3 = ui->CheckBox3;
    CheckBox4 = ui->CheckBox4;
    CheckBox5 = ui->CheckBox5;
    RadioGroup1 = ui->RadioGroup1;
    Button_ok = ui->Button_ok;
    RadioGroup1->setColumns(2);
    // An item's index is the scope number stored under "分类编号", so these four must stay in this
    // order.
    RadioGroup1->setItems({QStringLiteral("统一档案编号"), QStringLiteral("按一级档案类别编号"),
                           QStringLiteral("按档案类别编号"), QStringLiteral("不检查重复编号")});
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSetAutoIDForm::Button_okClick);
}

TSetAutoIDForm::~TSetAutoIDForm() = default;

void TSetAutoIDForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows the window system sends on its own, such as a restore from minimised, are passed over,
    // so unsaved ticks survive them.
    if (!event->spontaneous()) {
        DialogSupport::centreOnScreen(this);
        FormShow();
    }
}

void TSetAutoIDForm::FormShow()
{
    CheckBox1->setChecked(ReadSettingFlag(QStringLiteral("档案编号")));
    CheckBox2->setChecked(ReadSettingFlag(QStringLiteral("档案明细编号")));
    CheckBox3->setChecked(ReadSettingFlag(QStringLiteral("档案借阅编号")));
    CheckBox5->setChecked(ReadSettingFlag(QStringLiteral("过期未还提醒")));
    // This box is the inverse of its setting: a stored "是" (no automatic backup) leaves it
    // unchecked.
    CheckBox4->setChecked(!ReadSettingFlag(QStringLiteral("不自动数据备份")));
    CheckBox2->setText(QStringLiteral("系统自动填写") + DetailTitle + QStringLiteral("编号"));
    LoadArchiveIdScope();
    // A stored number outside the four choices reads as the first, so that
    // OK never stores a scope the program does not know.
    RadioGroup1->setItemIndex(ArchiveIdScope >= 0 && ArchiveIdScope < RadioGroup1->count() ? ArchiveIdScope : 0);
}

void TSetAutoIDForm::Button_okClick()
{
    // With no item chosen, ItemIndex gives -1, which is stored as 0.
    const int scope = qMax(0, RadioGroup1->ItemIndex());
    WriteSetting(QStringLiteral("档案编号"), flagText(CheckBox1->isChecked()));
    WriteSetting(QStringLiteral("档案明细编号"), flagText(CheckBox2->isChecked()));
    WriteSetting(QStringLiteral("档案借阅编号"), flagText(CheckBox3->isChecked()));
    WriteSetting(QStringLiteral("过期未还提醒"), flagText(CheckBox5->isChecked()));
    // Inverted again on the way out: a checked box stores "否".
    WriteSetting(QStringLiteral("不自动数据备份"), flagText(!CheckBox4->isChecked()));
    WriteSetting(QStringLiteral("分类编号"), QString::number(scope));
    ArchiveIdScope = scope;
    accept();
}

bool ShowSetAutoIDForm(QWidget *owner)
{
    // The check comes before the dialog is created, so a refused user never sees it.
    if (!CurrentUserIsAdmin) {
        ShowWarning(QStringLiteral("只有系统管理员才能有设置修改编号方式的权限"));
        return false;
    }
    UserPrompts::OwnedDialog form(new TSetAutoIDForm(owner));
    return form.exec() == QDialog::Accepted;
}
