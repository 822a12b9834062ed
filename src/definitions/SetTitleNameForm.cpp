/*
 * Builds the title dialog and saves a new word for detail records. On a requested show the edit
 * takes the current DetailTitle and the focus. 保存 trims the text, refuses an empty one, and asks
 * UpdateProgramName to store the title plus 查询管理 with codes 1 and 3. Only when that succeeds are
 * DetailTitle and DetailQueryTitle updated and the DetailTitleChanged hook called; either outcome
 * closes the dialog as accepted.
 */
#include "definitions/SetTitleNameForm.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "definitions/DesignerDialogs.h"
#include "framework/DialogSupport.h"
#include "framework/VelEdit.h"

// The static hook starts empty, and Button_okClick calls it only when it is set.
std::function<void(const QString &)> TSetTitleNameForm::DetailTitleChanged;

namespace {
const QString QuerySuffix = QStringLiteral("查询管理");
}

TSetTitleNameForm::TSetTitleNameForm(QWidget *owner)
    : QDialog(owner)
{
    setUpDesignerDialog(this, QStringLiteral("SetTitleNameForm"), QStringLiteral("标题编辑修改窗口"), 301, 153);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(8, 8, 285, 92);
    auto *label = new QLabel(QStringLiteral("标题"), panel);
    label->setGeometry(30, 36, 40, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VelEdit1 = new TVelEdit(panel);
    VelEdit1->setObjectName(QStringLiteral("VelEdit1"));
    VelEdit1->setGeometry(78, 36, 145, 20);
    VelEdit1->setMaxLength(18);
    VelEdit1->setAccessibleName(label->text());
    VelEdit1->setColor(EditColor);
    // The focus colour is EditColor too, so the edit looks the same whether or not it has focus.
    VelEdit1->setColorOnFocus(EditColor);
    label->setBuddy(VelEdit1);

    Button_ok = new QPushButton(QStringLiteral("保存"), this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_ok->setGeometry(66, 116, 75, 25);
    Button_ok->setAutoDefault(false);
    Button_Close = new QPushButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setGeometry(160, 116, 75, 25);
    Button_Close->setAutoDefault(false);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSetTitleNameForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TSetTitleNameForm::~TSetTitleNameForm() = default;

void TSetTitleNameForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        DialogSupport::centreOnScreen(this);
        FormShow();
    }
}

void TSetTitleNameForm::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves every title as it was, as "关闭" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Clicking 关闭 sends Esc through the same reject slot.
        Button_Close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSetTitleNameForm::FormShow()
{
    VelEdit1->setText(DetailTitle);
    // Focus goes to the edit at each requested show, so typing can begin at once.
    VelEdit1->setFocus();
}

void TSetTitleNameForm::Button_okClick()
{
    const QString title = VelEdit1->text().trimmed();
    // The text is trimmed, so a title made only of spaces counts as empty.
    if (title.isEmpty()) {
        ShowWarning(QStringLiteral("必须输入标题"));
        VelEdit1->setFocus();
        return;
    }
    if (!UpdateProgramName(title, QStringLiteral("1"), QStringLiteral("3"), QuerySuffix)) {
        // Nothing was renamed: every title keeps its text.
        ShowWarning(QStringLiteral("标题保存过程发生错误,标题没有修改"));
        // The dialog still closes as accepted, and the titles in memory are untouched.
        accept();
        return;
    }
    DetailTitle = title;
    // For example, title T gives DetailQueryTitle T + 查询管理, the same text handed to
    // UpdateProgramName.
    DetailQueryTitle = title + QuerySuffix;
    if (DetailTitleChanged)
        DetailTitleChanged(DetailQueryTitle);
    accept();
}
