#include "framework/VelFormDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include "framework/VelChild.h"

namespace {

// Carries out a window's close action on its close event.
void ApplyCloseAction(QDialog *window, TCloseAction action, QCloseEvent *event)
{
    switch (action) {
    case caNone:
        event->ignore();
        break;
    case caHide:
        event->accept();
        break;
    case caFree:
        window->setAttribute(Qt::WA_DeleteOnClose);
        event->accept();
        break;
    case caMinimize:
        event->ignore();
        window->showMinimized();
        break;
    }
}

// Ends a dialog with a modal result through its close handling, so that a
// refused close also refuses the result; the result signals follow only a close
// that was accepted.
void DoneThroughClose(QDialog *window, int result)
{
    window->setResult(result);
    QPointer<QDialog> alive(window);
    if (!window->close() || !alive)
        return;
    if (result == QDialog::Accepted)
        emit window->accepted();
    else if (result == QDialog::Rejected)
        emit window->rejected();
    emit window->finished(result);
}

} // namespace

TVelFormDialog::TVelFormDialog(QWidget *owner) : QDialog(owner) {}

TVelFormDialog::~TVelFormDialog() = default;

void TVelFormDialog::createController()
{
    VelChild = new TVelChild(this);
    VelChild->OnShow = [this] { FormShow(); };
    VelChild->OnCloseQuery = [this](bool &canClose) { FormCloseQuery(canClose); };
    VelChild->OnDestroy = [this] { FormDestroy(); };
    VelChild->OnKeyDown = [this](int &key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };
}

void TVelFormDialog::adoptFormName(QWidget *client, const QString &clientName)
{
    const QString formName = client->objectName();
    client->setObjectName(clientName);
    if (!formName.isEmpty())
        setObjectName(formName);
    const QString title = client->windowTitle();
    if (!title.isEmpty()) {
        setWindowTitle(title);
        client->setWindowTitle(QString());
    }
}

void TVelFormDialog::CreateForm()
{
    if (m_created)
        return;
    m_created = true;
    FormCreate();
}

void TVelFormDialog::setVisible(bool visible)
{
    if (visible && !m_created)
        CreateForm();
    QDialog::setVisible(visible);
}

void TVelFormDialog::FormCloseQuery(bool &CanClose)
{
    Q_UNUSED(CanClose);
}

void TVelFormDialog::FormClose(TCloseAction &Action)
{
    Q_UNUSED(Action);
}

void TVelFormDialog::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Key);
    Q_UNUSED(Shift);
}

void TVelFormDialog::closeEvent(QCloseEvent *event)
{
    // The controller has already asked FormCloseQuery (and refused the close
    // while a data set edits).
    TCloseAction action = caHide;
    FormClose(action);
    ApplyCloseAction(this, action, event);
}

void TVelFormDialog::done(int result)
{
    DoneThroughClose(this, result);
}

void TVelFormDialog::closeWithResult(int result)
{
    done(result);
}

void TVelFormDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the system's windows.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
