/*
 * Clears input-method names across a window. ApplyImeName walks every descendant of the owning
 * window and empties the name on find dialogs and on the listed grid, edit, combo and list
 * controls.
 */
#include "framework/VelSetForm.h"

#include <QWidget>

#include "framework/FindFormBase.h"
#include "framework/VelComboEdit.h"
#include "framework/VelControlBase.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDBGrid.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelEdit.h"

TVelSetForm::TVelSetForm(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("VelSetForm"));
}

namespace {

// The controls whose input-method name the bases clear.
bool takesEmptyImeName(QObject *o)
{
    return qobject_cast<TVelDBGrid *>(o) || qobject_cast<TVelNDBGrid *>(o) || qobject_cast<TVelEdit *>(o)
           || qobject_cast<TVelComboBox *>(o) || qobject_cast<TVelCustomComboEdit *>(o)
           || qobject_cast<TVelDBEdit *>(o) || qobject_cast<TVelDBComboBox *>(o)
           || qobject_cast<TVelDBLookupListBox *>(o) || qobject_cast<TVelDBLookupComboBox *>(o)
           || qobject_cast<TVelListBox *>(o);
}

void clearImeNames(QObject *parent)
{
    for (QObject *o : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(o);
        // continue also skips the recursion below, so a separate top-level window and all of its
        // children are left untouched.
        if (widget && widget->isWindow())
            continue; // another window
        if (auto *dialog = qobject_cast<TFindDialogBase *>(o)) {
            dialog->ImeName.clear();
        } else if (widget && controlTag(widget) != 100 && takesEmptyImeName(widget)) {
            // The control's look takes the empty name when it has one; otherwise a declared
            // ImeName property is set.
            if (VelControlLook *look = controlLook(widget))
                look->setImeName(QString());
            else if (widget->metaObject()->indexOfProperty("ImeName") >= 0)
                widget->setProperty("ImeName", QString()); // grids that keep a name
        }
        clearImeNames(o);
    }
}

} // namespace

void TVelSetForm::ApplyImeName(const QString &name)
{
    // The argument is ignored; the names are always emptied.
    Q_UNUSED(name);
    if (m_owner)
        clearImeNames(m_owner);
}
