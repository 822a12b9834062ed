/*
 * Finds controls in the window that owns a query and acts on them: it focuses the editor of a
 * refused value or a named control, reads a control's text, colours a named control and enables
 * the query's grids to match its browse state. Controls are looked up among the owner's descendant
 * widgets, either by object name or, for field editors, by the field and data set that their data
 * link names.
 */
#include "framework/QueryWindowSide.h"

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QWidget>

#include "core/VelQuery.h"
#include "framework/VelControlBase.h"
#include "framework/VelFieldLink.h"

namespace {

// The first of the owner and its widgets named `name`; null when none is.
QWidget *namedWidget(const TVelQuery &query, const QString &name)
{
    QObject *owner = query.Owner();
    if (!owner || name.isEmpty())
        return nullptr;
    // The owner is checked before its descendants, so a name that belongs to the owner gets the
    // owner.
    if (owner->isWidgetType() && owner->objectName() == name)
        return static_cast<QWidget *>(owner);
    return owner->findChild<QWidget *>(name);
}

} // namespace

QWidget *QueryWindowSide::fieldEditor(const TVelQuery &query, const QString &field)
{
    QObject *owner = query.Owner();
    if (!owner || field.isEmpty())
        return nullptr;
    // Controls are tested in findChildren order and the first match wins. Matching both the field
    // and the data set keeps an editor of the same field on another query from being chosen.
    for (QWidget *w : owner->findChildren<QWidget *>()) {
        const int tag = controlTag(w);
        if (tag != 0 && tag != 2 && tag != 500 && tag != 502)
            continue;
        VelDataAware *editor = dataAware(w);
        if (!editor || editor->DataField() != field)
            continue;
        // A control not shown yet is bound to the data source its form names.
        if (!editor->dataSource())
            editor->bindDataSource();
        if (editor->dataSource() && editor->dataSource()->dataSet() == &query)
            return w;
    }
    return nullptr;
}

void QueryWindowSide::focusRefused(const TVelQuery &query, const TRefusedValue &refused)
{
    // The control recorded with the refused value comes first. The field's editor is the fallback
    // when no control was recorded or the recorded one is not a widget.
    QWidget *editor = qobject_cast<QWidget *>(refused.Control.data());
    if (!editor)
        editor = fieldEditor(query, refused.FieldName);
    if (editor)
        editor->setFocus();
}

QString QueryWindowSide::controlText(const QObject *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    return control ? control->property("text").toString() : QString();
}

void QueryWindowSide::focusNamed(const TVelQuery &query, const QString &name)
{
    // A control whose Tag is 5 never takes the focus this way.
    if (QWidget *w = namedWidget(query, name); w && controlTag(w) != 5)
        w->setFocus();
}

void QueryWindowSide::colourNamed(const TVelQuery &query, const QString &name, const QColor &colour)
{
    if (!query.Owner() || name.isEmpty())
        return;
    // Only the first widget of that name that has a Color property, or is a line edit, combo box
    // or list view, is coloured. Unlike focusNamed, the owner itself is not searched.
    for (QWidget *w : query.Owner()->findChildren<QWidget *>(name)) {
        const bool hasColour = w->metaObject()->indexOfProperty("Color") >= 0;
        if (!hasColour && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w)
            && !qobject_cast<QListView *>(w))
            continue;
        if (hasColour) {
            w->setProperty("Color", colour);
        } else {
            QPalette p = w->palette();
            p.setColor(QPalette::Base, colour);
            w->setPalette(p);
        }
        return;
    }
}

void QueryWindowSide::enableGrids(const TVelQuery &query, bool browsing)
{
    // A grid whose Tag is 1 keeps its enabled state; the other grid of the pair is still set.
    for (QWidget *grid : {query.DBGride() ? query.DBGride()->gridWidget() : nullptr,
                          query.DBNGride() ? query.DBNGride()->gridWidget() : nullptr})
        if (grid && controlTag(grid) != 1)
            grid->setEnabled(browsing);
}
