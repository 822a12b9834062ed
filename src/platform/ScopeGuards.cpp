#include "platform/ScopeGuards.h"

#include <QApplication>
#include <QWidget>

#include "platform/DataEngine.h"
#include "platform/DataSet.h"

ButtonOffWhile::ButtonOffWhile(QWidget *b)
    : button(b)
{
    button->setEnabled(false);
}

ButtonOffWhile::~ButtonOffWhile() { button->setEnabled(true); }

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
