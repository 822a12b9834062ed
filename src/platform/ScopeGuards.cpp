#include "platform/ScopeGuards.h"

#include <QApplication>
#include <QWidget>

#include "platform/DataEngine.h"
#include "platform/DataSet.h"

ButtonOffWhile::ButtonOffWhile(QWidget *b)
    : button(b)
{
    // The window's focus widget, not the application's: a window that is not
    // the active one (behind a message) still knows its focused control.
    m_hadFocus = button->window()->focusWidget() == button;
    button->setEnabled(false);
    if (m_hadFocus)
        m_astray = button->window()->focusWidget();
}

ButtonOffWhile::~ButtonOffWhile()
{
    if (!button)
        return;
    button->setEnabled(true);
    if (!m_hadFocus)
        return;
    // Given now while the window may still be inactive behind the closing
    // list, the focus lands on the button as the window becomes active again.
    QWidget *now = button->window()->focusWidget();
    if (!now || now == m_astray || now == button)
        button->setFocus(Qt::OtherFocusReason);
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

ControlsOffWhile::ControlsOffWhile(DataSet &dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }

ControlsOffWhile::~ControlsOffWhile() noexcept(false)
{
    scope_guards::runCleanup(m_exceptions, false, [this] { m_dataSet.EnableControls(); });
}

RollbackOnFailure::RollbackOnFailure(Database &db) : m_db(db), m_depth(db.transactionDepth()) {}

RollbackOnFailure::~RollbackOnFailure()
{
    if (m_db.transactionDepth() >= m_depth)
        scope_guards::runCleanup(m_exceptions, true, [this] { m_db.rollback(); });
}
