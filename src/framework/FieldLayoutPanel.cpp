/*
 * Builds the real controls for a FieldLayout model and keeps them in step with it. The constructor
 * makes or reuses one widget per model editor and one caption widget per slot, stored in model
 * order, so index i in m_editors is the same editor as index i in the model. LayoutFields and
 * PlaceField first change the model and then call apply(). apply() copies geometry, visibility,
 * data bindings, focus, stacking, Tab order and caption text onto the widgets. In the designers'
 * preview, bindings, focus policies and Tab order are left alone.
 */
#include "framework/FieldLayoutPanel.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "platform/DataSet.h"
#include "platform/DataSource.h"

namespace {

using Kind = FieldLayout::EditorKind;

bool isPreview(const FieldLayout &layout)
{
    return layout.variant().style == FieldLayout::Style::DesignerPreview;
}

// Only dates and numbers get their own edit type; plain text, pick lists, the note and the record
// number all use etString.
VelEditTypes::TEditTypes editTypeOf(Kind kind)
{
    switch (kind) {
    case Kind::Date:
        return VelEditTypes::etDate;
    case Kind::Number:
        return VelEditTypes::etFloat;
    default:
        return VelEditTypes::etString;
    }
}

} // namespace

FieldLayoutPanel::FieldLayoutPanel(QWidget *container, const FieldLayout::Variant &variant, DataSource *source)
    : m_container(container)
    , m_source(source)
    , m_layout(variant)
{
    // Filled in model order; apply() and editorAt() depend on this index match.
    for (const FieldLayout::Editor &e : m_layout.editors())
        m_editors.emplace_back(makeEditor(e));

    // Caption widgets are stored at slot - 1. A slot with no form control of that name gets a
    // right-aligned QLabel that starts with the model's caption text.
    for (int slot = 1; slot <= FieldLayout::NoteSlot; ++slot) {
        const FieldLayout::Caption &c = m_layout.caption(slot);
        QWidget *w = m_container->findChild<QWidget *>(c.name);
        if (!w) {
            auto *label = new QLabel(c.text, m_container);
            label->setObjectName(c.name);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            w = label;
        }
        m_captions.emplace_back(w);
    }
    // Without this, new controls would keep their creation geometry and stay visible until the
    // first layout.
    apply();
}

// The form's editor of that name, or a new one with the form's settings.
// Either way it carries its record column; the layout decides the rest.
QWidget *FieldLayoutPanel::makeEditor(const FieldLayout::Editor &e)
{
    QWidget *w = m_container->findChild<QWidget *>(e.name);
    if (!w) {
        // The record viewer makes pick-list and date editors plain TVelDBEdits, so buttonEditor()
        // casts to null there.
        const bool button = (e.kind == Kind::PickList || e.kind == Kind::Date)
            && m_layout.variant().style != FieldLayout::Style::RecordViewer;
        if (button) {
            auto *edit = new TVelDBComboEdit(m_container);
            edit->setEditType(editTypeOf(e.kind));
            edit->setGlyphKind(TVelCustomComboEdit::gkEllipsis); // the button opens a picker
            w = edit;
        } else {
            auto *edit = new TVelDBEdit(m_container);
            edit->setEditType(editTypeOf(e.kind));
            if (e.kind == Kind::Number)
                edit->setMaxLength(12);
            w = edit;
        }
        w->setObjectName(e.name);
        w->setGeometry(e.geometry);
    }
    // A DataField the form already set is kept; only an empty one receives the model's column,
    // prefix included.
    if (!isPreview(m_layout)) {
        w->setFocusPolicy(Qt::ClickFocus); // no tab stop until the layout makes it one
        if (VelDataAware *aware = dataAware(w); aware && aware->DataField().isEmpty())
            aware->setDataField(e.dataField);
    }
    return w;
}

QWidget *FieldLayoutPanel::editor(const QString &name) const
{
    return editorAt(m_layout.indexOf(name));
}

QWidget *FieldLayoutPanel::editorAt(int index) const
{
    // Any index outside the list, negative ones included, gives null. Callers such as PlaceField
    // pass model results straight through.
    if (index < 0 || std::size_t(index) >= m_editors.size())
        return nullptr;
    return m_editors[std::size_t(index)];
}

TVelDBEdit *FieldLayoutPanel::plainEditor(const QString &column) const
{
    // qobject_cast also gives null when the widget found is not of this class.
    return qobject_cast<TVelDBEdit *>(editorAt(m_layout.plainEditorOf(column)));
}

TVelDBComboEdit *FieldLayoutPanel::buttonEditor(const QString &column) const
{
    return qobject_cast<TVelDBComboEdit *>(editorAt(m_layout.buttonEditorOf(column)));
}

QWidget *FieldLayoutPanel::caption(int slot) const
{
    if (slot < 1 || slot > FieldLayout::NoteSlot)
        return nullptr;
    return m_captions[std::size_t(slot - 1)];
}

QWidget *FieldLayoutPanel::slotEditor(int slot) const
{
    return editorAt(m_layout.slotEditor(slot));
}

QList<QWidget *> FieldLayoutPanel::tabSequence() const
{
    QList<QWidget *> list;
    for (int i : m_layout.tabSequence())
        list << editorAt(i);
    return list;
}

void FieldLayoutPanel::LayoutFields(DataSet &fieldQuery)
{
    LayoutFields(FieldLayout::storedDefinitions(fieldQuery, m_layout.variant().kind));
}

void FieldLayoutPanel::LayoutFields(const QList<FieldLayout::Definition> &rows)
{
    m_layout.LayoutFields(rows);
    apply();
}

QWidget *FieldLayoutPanel::PlaceField(const QString &fieldName, const QString &findType, double slot,
                                      const QString &displayName)
{
    // When no placement matched, the model returns -1, so the caller gets null, but apply() still
    // runs.
    const int index = m_layout.PlaceField(fieldName, findType, slot, displayName);
    apply();
    return editorAt(index);
}

void FieldLayoutPanel::apply()
{
    const bool preview = isPreview(m_layout);
    const auto &editors = m_layout.editors();

    for (std::size_t i = 0; i < editors.size(); ++i) {
        const FieldLayout::Editor &e = editors[i];
        QWidget *w = m_editors[i];
        // A QPointer turns null if its widget was deleted elsewhere; such an editor is skipped.
        if (!w)
            continue;
        w->setGeometry(e.geometry);
        w->setVisible(e.inView);
        if (preview)
            continue;
        // The source is set only when it differs, so repeated apply() calls do not re-attach
        // editors that are already bound.
        if (e.bound && m_source)
            if (VelDataAware *aware = dataAware(w); aware && aware->dataSource() != m_source)
                aware->setDataSource(m_source.data());
        // A widget takes Tab focus only while it is both a tab stop and in view; otherwise it can
        // be focused only by clicking.
        w->setFocusPolicy(e.tabStop && e.inView ? Qt::StrongFocus : Qt::ClickFocus);
        // A parked editor is left alone (Tag 100) by the data source, which
        // would otherwise colour every one of them on each change of state.
        w->setProperty("Tag", e.inView ? 0 : 100);
        // An editor is named by the caption of the slot it stands in.
        if (e.inView && e.slot > 0)
            w->setAccessibleName(m_layout.caption(e.slot).text);
    }

    // Later placements lie on top of earlier ones.
    std::vector<int> byPlacement;
    // Each raise() puts a widget on top, so raising in ascending placement order leaves the latest
    // placement above the ones it covers in the same slot.
    for (std::size_t i = 0; i < editors.size(); ++i)
        if (editors[i].placement > 0)
            byPlacement.push_back(int(i));
    std::sort(byPlacement.begin(), byPlacement.end(),
              [&](int a, int b) { return editors[std::size_t(a)].placement < editors[std::size_t(b)].placement; });
    for (int i : byPlacement)
        if (QWidget *w = m_editors[std::size_t(i)])
            w->raise();

    if (!preview) {
        const QList<QWidget *> sequence = tabSequence();
        // Chains each pair in sequence, so Tab runs through the model's tabSequence() in its
        // order.
        for (qsizetype i = 1; i < sequence.size(); ++i)
            QWidget::setTabOrder(sequence[i - 1], sequence[i]);
    }

    for (int slot = 1; slot <= FieldLayout::NoteSlot; ++slot)
        applyCaption(slot);

    // An editor in view is named by the caption of its slot.
    for (std::size_t i = 0; i < editors.size(); ++i)
        if (QWidget *w = m_editors[i]; w && editors[i].inView && editors[i].slot > 0)
            w->setAccessibleName(m_layout.caption(editors[i].slot).text);
}

void FieldLayoutPanel::applyCaption(int slot)
{
    QWidget *w = caption(slot);
    if (!w)
        return;
    const FieldLayout::Caption &c = m_layout.caption(slot);
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(c.text);
        // As wide as the text, ending where the form's label ends, centred
        // on the form's label so that it lines up with its editor.
        const QFontMetrics fm = label->fontMetrics();
        const int width = fm.horizontalAdvance(c.text);
        // The height is never smaller than the font's line height. Example: an anchor at (23, 10,
        // 36, 20) with 14-pixel text gives height 20 and top 10.
        const int height = std::max(c.anchor.height(), fm.height());
        const int top = c.anchor.top() + (c.anchor.height() - height) / 2;
        // The anchor's right() is left + width - 1. With left 23 and a text advance of 24, right()
        // is 58 and the label spans x 35 to 58.
        label->setGeometry(c.anchor.right() + 1 - width, top, width, height);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(c.text);
    }
    // Visibility is applied last, after text and geometry, for both labels and buttons.
    w->setVisible(c.visible);
}
