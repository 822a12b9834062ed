/*
 * Builds the input-method choice window. The constructor copies the form's controls into public
 * members and colours the combo box. It lists each installed input method's name, then three empty
 * items, with no item current. OK accepts, Close rejects, and showing centres the window.
 */
#include "framework/SelectImesForm.h"

#include "ui_SelectImesForm.h"

#include <QKeyEvent>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "framework/DialogSupport.h"
#include "framework/VelEdit.h"
#include "platform/InputMethods.h"

TSelectImesForm::TSelectImesForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SelectImesForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SelectImesForm"));
    VelComboBox1 = ui->VelComboBox1;
    Label1 = ui->Label1;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;
    VelComboBox1->setColor(EditColor);
    VelComboBox1->setColorOnFocus(FocusColor);

    const QList<InputMethods::Method> methods = InputMethods::installed();
    for (const InputMethods::Method &m : methods)
        VelComboBox1->addItem(m.name);
    // The empty items come after the installed methods, so picking one leaves the combo box text
    // empty.
    for (int i = 0; i < 3; ++i)
        VelComboBox1->addItem(QString());
    // Nothing is chosen until the user chooses.
    VelComboBox1->setCurrentIndex(-1);

    connectHandled(Button_ok, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TSelectImesForm::~TSelectImesForm() = default;

void TSelectImesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        DialogSupport::centreOnScreen(this);
}

void TSelectImesForm::keyPressEvent(QKeyEvent *event)
{
    // "确定" is also the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button_ok->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
