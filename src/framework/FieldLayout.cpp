/*
 * Models the editors and captions of a record form as a grid of slots in rows of four plus a note
 * slot, without touching widgets. The constructor makes every editor in the form's order and parks
 * it out of view. `LayoutFields` then sends each definition row through the date, pick-list, text
 * and number routines, and the first routine that accepts the row places it. `CompactLayout` then
 * hides the captions of unused slots, widens remembered editors over free slots to their right and
 * moves the note up; the viewer also pulls lower rows up. Which editor shows in a slot follows a
 * placement counter that `updateInView` reads, and `tabSequence` orders by tab order, then by
 * latest placement.
 */
#include "framework/FieldLayout.h"

#include <algorithm>
#include <cmath>

#include "core/VelFun.h"
#include "platform/DataSet.h"
#include "platform/Field.h"
#include "platform/ScopeGuards.h"


const QString FieldLayout::UndefinedCaption = QStringLiteral("未定义");

namespace {

// `numbered("TEXT_FIELD", 3)` gives `TEXT_FIELD1`, `TEXT_FIELD2` and `TEXT_FIELD3`; a count of 0
// gives an empty list.
QStringList numbered(const char *stem, int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(i);
    return list;
}

const QString ArchiveId = QStringLiteral("ARCHIVE_ID");
const QString ArchiveName = QStringLiteral("ARCHIVE_NAME");
const QString TextNote = QStringLiteral("TEXT_NOTE");

} // namespace

// One placing routine: the input style it answers, the columns it knows, the
// editor it places and whether that editor has a twin to park and is
// remembered for its slot.
struct FieldLayout::Kind
{
    QString findType;
    QStringList columns;
    EditorKind editorKind;
    bool button;     // the column's button editor (else its plain one)
    bool parksTwin;  // the column's other editor goes out of view
    bool remembered; // kept in the slot's entry of the remembered text editors
};

FieldLayout::Definition FieldLayout::Definition::of(const FieldDefinitions::FieldDefinition &row)
{
    return {row.fieldName, row.displayName, row.findType, double(row.order)};
}

QList<FieldLayout::Definition> FieldLayout::definitionsOf(const QList<FieldDefinitions::FieldDefinition> &rows)
{
    QList<Definition> out;
    out.reserve(rows.size());
    for (const FieldDefinitions::FieldDefinition &row : rows)
        out << Definition::of(row);
    return out;
}

QList<FieldLayout::Definition> FieldLayout::storedDefinitions(DataSet &fieldQuery, FieldRecordKind kind)
{
    auto text = [&fieldQuery](const char *name) {
        const Field *f = fieldQuery.FindField(QLatin1String(name));
        // A missing field or a null value reads as an empty string.
        return f && !f->IsNull() ? f->AsString() : QString();
    };
    QList<Definition> out;
    {
        const ControlsOffWhile off(fieldQuery);
        // The walk leaves the query at its end.
        for (fieldQuery.First(); !fieldQuery.Eof(); fieldQuery.Next()) {
            const QString name = text("FIELD_NAME");
            const FieldDefinitions::CatalogueColumn *column = FieldDefinitions::findColumn(kind, name);
            // A row is kept only when `findColumn` returns a column whose `fieldName` equals the
            // stored name exactly.
            if (!column || column->fieldName != name)
                continue;
            // The slot comes from the `FIELD_ORDER` text as a double; `wholeSlot` later turns
            // fractions and out-of-range values into no slot.
            out << Definition{name, text("FIELD_DISPLAY_NAME"), text("FIELD_FIND_TYPE"),
                              MoneyToFloat(text("FIELD_ORDER"))};
        }
    }
    return out;
}

// ---- variants -------------------------------------------------------------------------

FieldLayout::Variant FieldLayout::Variant::recordEditor(FieldRecordKind kind)
{
    Variant v;
    v.style = Style::RecordEditor;
    v.kind = kind;
    v.columnPrefix = FieldDefinitions::columnPrefix(kind);
    v.recordNumberEditor = QStringLiteral("VelDBEdit41");
    // Only the detail editor sets a note tab order here; the master keeps the `Variant`'s own
    // value.
    if (kind == FieldRecordKind::Detail)
        v.noteTabOrder = 22;
    return v;
}

FieldLayout::Variant FieldLayout::Variant::stagedEditor()
{
    Variant v = recordEditor(FieldRecordKind::Master);
    v.style = Style::StagedEditor;
    // With this off, a name row of find type `DT` matches no routine: pick-list drops the name
    // column, and the text and number routines ask for `T`. The name editor then stays parked.
    v.nameTakesPickList = false;
    return v;
}

FieldLayout::Variant FieldLayout::Variant::recordViewer()
{
    Variant v = recordEditor(FieldRecordKind::Master);
    v.style = Style::RecordViewer;
    // A name column defined as a pick list is shown like a pick-list text
    // column: its second editor, a plain read-only one in the viewer.
    v.noteTabOrder = 22;
    return v;
}

FieldLayout::Variant FieldLayout::Variant::designerPreview(FieldRecordKind kind)
{
    Variant v;
    v.style = Style::DesignerPreview;
    v.kind = kind;
    v.columnPrefix = FieldDefinitions::columnPrefix(kind);
    v.recordNumberEditor = QStringLiteral("VelDBEdit_") + v.columnPrefix + ArchiveId;
    v.noteTabOrder = 22;
    v.fallbackNoteTabOrder = 22;
    // The left edges of the four editor columns in the designer's preview.
    v.editorLefts = {63, 264, 466, 668};
    return v;
}

// ---- the model --------------------------------------------------------------------------

FieldLayout::FieldLayout(const Variant &variant)
    : m_variant(variant)
{
    // -1 means no remembered editor and no occupant; both arrays are indexed by slot number, so
    // index 0 goes unused.
    m_slotEditors.fill(-1);
    m_occupants.fill(-1);
    const bool preview = m_variant.style == Style::DesignerPreview;
    const QString plain = QStringLiteral("VelDBEdit_") + m_variant.columnPrefix;
    const QString button = QStringLiteral("VelDBComboEdit_") + m_variant.columnPrefix;
    // Every editor starts at `ParkedTop` with slot 0, so it is out of view until placed.
    const QRect parked(m_variant.editorLefts[0], ParkedTop, EditorWidth, EditorHeight);

    // The editors in the order the form makes them.
    const int number = addEditor(m_variant.recordNumberEditor, ArchiveId, EditorKind::RecordNumber,
                                 QRect(m_variant.editorLefts[0], 10, preview ? 134 : EditorWidth, EditorHeight));
    // The record number editor stands in slot 1 from the start, with placement 0.
    m_editors[std::size_t(number)].slot = 1;
    const int name = addEditor(plain + ArchiveName, ArchiveName, EditorKind::PlainText, parked);
    addEditor(button + ArchiveName, ArchiveName, EditorKind::PickList, parked);
    for (const QString &c : numbered("TEXT_FIELD", 12)) {
        addEditor(plain + c, c, EditorKind::PlainText, parked);
        addEditor(button + c, c, EditorKind::PickList, parked);
    }
    for (const QString &c : numbered("DATE_FIELD", 4))
        addEditor(button + c, c, EditorKind::Date, parked);
    for (const QString &c : numbered("NUMBER_FIELD", 6))
        addEditor(plain + c, c, EditorKind::Number, parked);
    // The note is as wide as four columns (740 in the preview) and starts parked like the rest.
    const int note = addEditor(plain + TextNote, TextNote, EditorKind::Note,
                               QRect(63, ParkedTop, preview ? 740 : Span4Width, EditorHeight));

    // The form binds the number, name and note editors to its data source.
    if (!preview)
        for (int i : {number, name, note})
            m_editors[std::size_t(i)].bound = true;

    // One caption per slot from 1 to `NoteSlot`, stored at index slot − 1, every one first
    // captioned `UndefinedCaption`.
    for (int slot = 1; slot <= NoteSlot; ++slot) {
        Caption c;
        c.text = UndefinedCaption;
        const int row = rowOf(slot);
        const int column = columnOf(slot);
        if (preview) {
            static const int lefts[4] = {0, 196, 398, 600};
            c.name = QStringLiteral("SpeedButton%1").arg(slot);
            // Example: a slot in row 2, column 2 gets `QRect(196, 30, 70, 20)`; a column 1 slot is
            // 65 wide.
            c.anchor = slot == NoteSlot ? QRect(0, 110, 65, 20)
                                        : QRect(lefts[column - 1], 10 + 20 * (row - 1), column == 1 ? 65 : 70, 20);
        } else {
            // Labels 36 wide ending just left of their editors; rows 4 and 5
            // of the form sit one pixel further left in three columns.
            static const int upper[4] = {25, 226, 427, 628};
            static const int lower[4] = {24, 226, 426, 627};
            c.name = QStringLiteral("Label%1").arg(slot);
            c.anchor = slot == NoteSlot ? QRect(25, 114, 36, 12)
                                        : QRect((row <= 3 ? upper : lower)[column - 1], 14 + 20 * (row - 1), 36, 12);
        }
        m_captions.push_back(c);
    }
    // Makes the record number editor count as in view in slot 1 right away.
    updateInView();
}

int FieldLayout::addEditor(const QString &name, const QString &column, EditorKind kind, QRect geometry)
{
    Editor e;
    e.name = name;
    e.column = column;
    e.dataField = prefixed(column);
    e.kind = kind;
    e.geometry = geometry;
    m_editors.push_back(e);
    // The new editor's index; editors are only appended, so earlier indexes stay valid.
    return int(m_editors.size()) - 1;
}

const FieldLayout::Editor *FieldLayout::editor(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_editors[std::size_t(i)];
}

int FieldLayout::indexOf(const QString &name) const
{
    // The first editor with that name, or -1 when none has it.
    for (std::size_t i = 0; i < m_editors.size(); ++i)
        if (m_editors[i].name == name)
            return int(i);
    return -1;
}

int FieldLayout::plainEditorOf(const QString &column) const
{
    for (std::size_t i = 0; i < m_editors.size(); ++i) {
        const Editor &e = m_editors[i];
        // "Plain" means any kind but `PickList` and `Date`, so the record number, plain text,
        // number and note editors all count.
        if (e.column == column && e.kind != EditorKind::PickList && e.kind != EditorKind::Date)
            return int(i);
    }
    return -1;
}

int FieldLayout::buttonEditorOf(const QString &column) const
{
    for (std::size_t i = 0; i < m_editors.size(); ++i) {
        const Editor &e = m_editors[i];
        if (e.column == column && (e.kind == EditorKind::PickList || e.kind == EditorKind::Date))
            return int(i);
    }
    return -1;
}

void FieldLayout::setCaptionText(int slot, const QString &text)
{
    // `at()` throws `std::out_of_range` for a slot outside 1 to `NoteSlot`.
    m_captions.at(std::size_t(slot - 1)).text = text;
}

int FieldLayout::slotEditor(int slot) const
{
    // Slot 1 never has a remembered editor, so it reads as -1, like any slot outside the grid.
    return slot >= 2 && slot <= GridSlots ? m_slotEditors[std::size_t(slot)] : -1;
}

int FieldLayout::occupant(int slot) const
{
    return slot >= 1 && slot <= NoteSlot ? m_occupants[std::size_t(slot)] : -1;
}

bool FieldLayout::rowEmpty(int row) const
{
    // Row r covers slots 4r − 3 to 4r; row 3, for example, covers 9 to 12.
    for (int slot = 4 * row - 3; slot <= 4 * row; ++slot)
        if (slotUsed(slot))
            return false;
    return true;
}

QList<int> FieldLayout::tabSequence() const
{
    QList<int> stops;
    for (std::size_t i = 0; i < m_editors.size(); ++i)
        if (m_editors[i].tabStop && m_editors[i].inView)
            stops << int(i);
    // Each placement takes the tab position of its slot and pushes whatever
    // stood there one place on, so of two editors asked for the same
    // position the later placement comes first.
    std::stable_sort(stops.begin(), stops.end(), [this](int a, int b) {
        const Editor &x = m_editors[std::size_t(a)];
        const Editor &y = m_editors[std::size_t(b)];
        if (x.tabOrder != y.tabOrder)
            return x.tabOrder < y.tabOrder;
        return x.placement > y.placement;
    });
    return stops;
}

QStringList FieldLayout::tabSequenceNames() const
{
    QStringList names;
    for (int i : tabSequence())
        names << m_editors[std::size_t(i)].name;
    return names;
}

QRect FieldLayout::slotRect(int slot) const
{
    if (slot == NoteSlot)
        return m_variant.style == Style::DesignerPreview ? QRect(63, 109, 740, EditorHeight)
                                                         : QRect(63, 110, Span4Width, EditorHeight);
    // Example: in the preview, a slot in row 3, column 2 gives `QRect(264, 50, EditorWidth,
    // EditorHeight)`.
    return QRect(m_variant.editorLefts[std::size_t(columnOf(slot) - 1)], 10 + 20 * (rowOf(slot) - 1), EditorWidth,
                 EditorHeight);
}

int FieldLayout::wholeSlot(double slot, int lo, int hi)
{
    // 0 stands for no slot, since real slots start at 1. `wholeSlot(7.0, 2, GridSlots)` gives 7,
    // while 3.5, NaN, infinity or `wholeSlot(1, 2, …)` give 0.
    if (!std::isfinite(slot) || slot != std::floor(slot) || slot < lo || slot > hi)
        return 0;
    return int(slot);
}

QString FieldLayout::unprefixed(const QString &fieldName) const
{
    const QString &prefix = m_variant.columnPrefix;
    // A name without this variant's prefix gives an empty column, which `place` refuses.
    if (!fieldName.startsWith(prefix))
        return QString();
    return fieldName.mid(prefix.size());
}

void FieldLayout::moveTo(int index, int slot, QRect geometry)
{
    Editor &e = m_editors[std::size_t(index)];
    e.slot = slot;
    e.geometry = geometry;
    // A fresh, ever-growing number: the latest move wins its slot and comes first among equal tab
    // orders.
    e.placement = ++m_placements;
    updateInView();
}

void FieldLayout::park(int index)
{
    Editor &e = m_editors[std::size_t(index)];
    e.slot = 0;
    // Slot 0 takes it out of view; the placement number stays as it was.
    e.geometry.moveTop(ParkedTop);
    updateInView();
}

void FieldLayout::setTabOrder(int index, int order)
{
    m_editors[std::size_t(index)].tabOrder = order;
}

// An editor is in view when it stands in a slot and no editor was placed in
// that slot after it (a later placement covers it).
void FieldLayout::updateInView()
{
    // Rebuilt from scratch on each call.
    m_occupants.fill(-1);
    for (std::size_t i = 0; i < m_editors.size(); ++i) {
        const Editor &e = m_editors[i];
        if (e.slot < 1 || e.slot > NoteSlot)
            continue;
        int &o = m_occupants[std::size_t(e.slot)];
        // The highest placement wins; on equal placements the editor with the lower index keeps
        // the slot.
        if (o < 0 || m_editors[std::size_t(o)].placement < e.placement)
            o = int(i);
    }
    for (std::size_t i = 0; i < m_editors.size(); ++i) {
        Editor &e = m_editors[i];
        e.inView = e.slot >= 1 && e.slot <= NoteSlot && m_occupants[std::size_t(e.slot)] == int(i);
    }
}

// ---- the engine -----------------------------------------------------------------------------

void FieldLayout::LayoutFields(const QList<Definition> &rows)
{
    // No compaction follows in the preview.
    if (m_variant.style == Style::DesignerPreview) {
        // The designer captions its number, name and note buttons by column,
        // whatever their slot; every row is then placed.
        for (const Definition &row : rows) {
            const QString column = unprefixed(row.fieldName);
            if (column == ArchiveId)
                setCaptionText(1, row.displayName);
            else if (column == ArchiveName)
                setCaptionText(2, row.displayName);
            else if (column == TextNote)
                setCaptionText(NoteSlot, row.displayName);
            PlaceField(row.fieldName, row.findType, row.slot, row.displayName);
        }
        return;
    }

    // With no definitions at all, only the number, name and note are laid out.
    if (rows.isEmpty()) {
        layoutFallback();
    } else {
        const int number = indexOf(m_variant.recordNumberEditor);
        const int note = plainEditorOf(TextNote);
        for (const Definition &row : rows) {
            // The number editor stays in slot 1 and becomes tab stop 1.
            if (row.fieldName == prefixed(ArchiveId)) {
                setCaptionText(1, row.displayName);
                Editor &e = m_editors[std::size_t(number)];
                e.bound = true;
                e.tabStop = true;
                setTabOrder(number, 1);
            }
            if (row.fieldName == prefixed(TextNote)) {
                setCaptionText(NoteSlot, row.displayName);
                Editor &e = m_editors[std::size_t(note)];
                e.bound = true;
                e.tabStop = true;
                setTabOrder(note, m_variant.noteTabOrder);
                QRect r = e.geometry;
                r.moveTopLeft(QPoint(63, 110));
                // The note keeps its width and goes to (63, 110) in the note slot.
                moveTo(note, NoteSlot, r);
            }
            // The number and note rows are no column of any placing routine.
            PlaceField(row.fieldName, row.findType, row.slot, row.displayName);
        }
    }
    CompactLayout();
}

// Without definitions: the number, the name in slot 2 and the note.
void FieldLayout::layoutFallback()
{
    const int number = indexOf(m_variant.recordNumberEditor);
    const int name = plainEditorOf(ArchiveName);
    const int note = plainEditorOf(TextNote);

    // The fallback gives the number, name and note tab orders 1, 2 and `fallbackNoteTabOrder`, and
    // the name goes to slot 2.
    setCaptionText(1, QStringLiteral("资料编号"));
    m_editors[std::size_t(number)].bound = true;
    m_editors[std::size_t(number)].tabStop = true;
    setTabOrder(number, 1);

    setCaptionText(2, QStringLiteral("资料名称"));
    m_editors[std::size_t(name)].bound = true;
    m_editors[std::size_t(name)].tabStop = true;
    setTabOrder(name, 2);
    QRect r = m_editors[std::size_t(name)].geometry;
    r.moveTopLeft(slotRect(2).topLeft());
    moveTo(name, 2, r);

    setCaptionText(NoteSlot, QStringLiteral("备注"));
    m_editors[std::size_t(note)].bound = true;
    m_editors[std::size_t(note)].tabStop = true;
    setTabOrder(note, m_variant.fallbackNoteTabOrder);
    r = m_editors[std::size_t(note)].geometry;
    r.moveTopLeft(QPoint(63, 110));
    moveTo(note, NoteSlot, r);
}

int FieldLayout::PlaceField(const QString &fieldName, const QString &findType, double slot, const QString &displayName)
{
    // The order decides which routine claims a row. A text column with `DT` goes to pick-list and
    // with `T` to text; a number column with `T` falls past the text routine to the number one.
    // The result is -1 when none accepts.
    int e = PlaceDateField(fieldName, findType, slot, displayName);
    if (e < 0)
        e = PlacePickListField(fieldName, findType, slot, displayName);
    if (e < 0)
        e = PlaceTextField(fieldName, findType, slot, displayName);
    if (e < 0)
        e = PlaceNumberField(fieldName, findType, slot, displayName);
    return e;
}

int FieldLayout::PlaceDateField(const QString &fieldName, const QString &findType, double slot,
                                const QString &displayName)
{
    // Date columns have only a button editor, so no twin is parked, and date editors are not
    // remembered for widening.
    static const Kind kind{QStringLiteral("D"), numbered("DATE_FIELD", 4), EditorKind::Date, true, false, false};
    return place(kind, fieldName, findType, slot, displayName);
}

int FieldLayout::PlacePickListField(const QString &fieldName, const QString &findType, double slot,
                                    const QString &displayName)
{
    static const Kind withName{QStringLiteral("DT"), QStringList{ArchiveName} + numbered("TEXT_FIELD", 12),
                               EditorKind::PickList, true, true, true};
    static const Kind withoutName{QStringLiteral("DT"), numbered("TEXT_FIELD", 12), EditorKind::PickList, true, true,
                                  true};
    // Both lists are built once, on the first call.
    return place(m_variant.nameTakesPickList ? withName : withoutName, fieldName, findType, slot, displayName);
}

int FieldLayout::PlaceTextField(const QString &fieldName, const QString &findType, double slot,
                                const QString &displayName)
{
    static const Kind editor{QStringLiteral("T"), numbered("TEXT_FIELD", 12) << ArchiveName, EditorKind::PlainText,
                             false, true, true};
    // The designer's preview also shows the note through this routine.
    static const Kind preview{QStringLiteral("T"), numbered("TEXT_FIELD", 12) << ArchiveName << TextNote,
                              EditorKind::PlainText, false, true, true};
    return place(m_variant.style == Style::DesignerPreview ? preview : editor, fieldName, findType, slot,
                 displayName);
}

int FieldLayout::PlaceNumberField(const QString &fieldName, const QString &findType, double slot,
                                  const QString &displayName)
{
    static const Kind kind{QStringLiteral("T"), numbered("NUMBER_FIELD", 6), EditorKind::Number, false, false, false};
    return place(kind, fieldName, findType, slot, displayName);
}

int FieldLayout::place(const Kind &kind, const QString &fieldName, const QString &findType, double slot,
                       const QString &displayName)
{
    // The find type must match exactly, case included.
    if (findType != kind.findType)
        return -1;
    const QString column = unprefixed(fieldName);
    if (column.isEmpty() || !kind.columns.contains(column))
        return -1;

    // A button routine takes the column's pick-list or date editor; the others take its plain one.
    const int index = kind.button ? buttonEditorOf(column) : plainEditorOf(column);
    if (kind.parksTwin) {
        // Parks the column's other editor, so the two never stand together; `TEXT_FIELD3` placed
        // as `DT` parks the plain `TEXT_FIELD3` editor.
        const int twin = kind.button ? plainEditorOf(column) : buttonEditorOf(column);
        if (twin >= 0 && twin != index)
            park(twin);
    }

    // The preview changes neither the bound nor the tab-stop flags.
    if (m_variant.style == Style::DesignerPreview) {
        if (column == TextNote) {
            setTabOrder(index, m_variant.noteTabOrder);
            QRect r = m_editors[std::size_t(index)].geometry;
            r.moveTopLeft(slotRect(NoteSlot).topLeft());
            moveTo(index, NoteSlot, r);
            setCaptionText(NoteSlot, displayName);
            return index;
        }
        // The name column may stand in slot 2; every other column in 3 to 20.
        if (const int n = wholeSlot(slot, column == ArchiveName ? 2 : 3, GridSlots)) {
            setTabOrder(index, n);
            moveTo(index, n, slotRect(n));
            setCaptionText(n, displayName);
            if (kind.remembered)
                m_slotEditors[std::size_t(n)] = index;
        }
        return index;
    }

    // A row whose slot is not a whole number in range still binds the editor and makes it a tab
    // stop, but leaves it parked.
    Editor &e = m_editors[std::size_t(index)];
    e.bound = true;
    e.tabStop = true;
    // Slot 1 is refused here because the record number editor holds it.
    if (const int n = wholeSlot(slot, 2, GridSlots)) {
        setTabOrder(index, n);
        QRect r = e.geometry; // the width stays the form's
        r.moveTopLeft(slotRect(n).topLeft());
        moveTo(index, n, r);
        setCaptionText(n, displayName);
        if (kind.remembered)
            m_slotEditors[std::size_t(n)] = index;
    }
    return index;
}

// ---- compaction ---------------------------------------------------------------------------

void FieldLayout::CompactLayout()
{
    switch (m_variant.style) {
    case Style::RecordEditor:
    case Style::StagedEditor:
        compactEditor();
        break;
    case Style::RecordViewer:
        compactViewer();
        break;
    case Style::DesignerPreview:
        break;
    }
}

void FieldLayout::widenRemembered()
{
    auto widen = [this](int index, int width) {
        QRect &g = m_editors[std::size_t(index)].geometry;
        g.setWidth(std::max(g.width(), width));
    };
    // With slot 2 unused, the record number editor is widened over it.
    if (!slotUsed(2))
        widen(indexOf(m_variant.recordNumberEditor), Span2Width);

    for (int column = 1; column <= 3; ++column) {
        // Walks one column downwards; for column 2 that is slots 2, 6, 10, 14 and 18. Column 4 has
        // nothing to its right.
        for (int slot = column; slot <= GridSlots; slot += 4) {
            if (slot < 2)
                continue;
            const int index = slotEditor(slot);
            // Only a remembered editor that still stands in its slot.
            if (index < 0 || occupant(slot) != index)
                continue;
            // Widths only grow, from two spans up to four: slot 5 with slots 6, 7 and 8 free ends
            // at `Span4Width`, and with only slot 6 free at `Span2Width`.
            if (!slotUsed(slot + 1))
                widen(index, Span2Width);
            if (column <= 2 && !slotUsed(slot + 1) && !slotUsed(slot + 2))
                widen(index, Span3Width);
            if (column == 1 && !slotUsed(slot + 1) && !slotUsed(slot + 2) && !slotUsed(slot + 3))
                widen(index, Span4Width);
        }
    }
}

void FieldLayout::compactEditor()
{
    // Captions of unused slots from 2 on are hidden; slot 1 keeps its caption.
    for (int slot = 2; slot <= NoteSlot; ++slot)
        if (!slotUsed(slot))
            m_captions[std::size_t(slot - 1)].visible = false;

    widenRemembered();

    // The first rule whose rows fit decides; it moves the note only upwards.
    struct Rule
    {
        bool applies;
        int captionTop;
        int editorTop;
        bool onlyUpwards;
    };
    // Example: row 5 empty with row 4 in use puts the note caption at 94 and the note editor at
    // 90.
    const Rule rules[] = {
        {rowEmpty(5) && !rowEmpty(4), 94, 90, true},
        {rowEmpty(4) && !rowEmpty(3), 74, 70, true},
        {rowEmpty(3) && !rowEmpty(2), 54, 50, true},
        {rowEmpty(2) && rowEmpty(3), 34, 30, false},
    };
    const int note = occupant(NoteSlot);
    Caption &label = m_captions[std::size_t(NoteSlot - 1)];
    for (const Rule &rule : rules) {
        if (!rule.applies)
            continue;
        // The last rule, with rows 2 and 3 empty, moves the note to 34/30 wherever it stood.
        if (note >= 0 && (!rule.onlyUpwards || label.anchor.top() > rule.captionTop)) {
            label.anchor.moveTop(rule.captionTop);
            m_editors[std::size_t(note)].geometry.moveTop(rule.editorTop);
        }
        // The first rule that applies ends the search, even when it moved nothing.
        break;
    }
}

void FieldLayout::pullUp(int from, int to)
{
    Caption &target = m_captions[std::size_t(to - 1)];
    Caption &source = m_captions[std::size_t(from - 1)];
    // The caption travels with the field, and the vacated slot's caption is reset and hidden.
    target.text = source.text;
    target.visible = true;
    source.text = UndefinedCaption;
    source.visible = false;
    // The field moves with its editor, whatever its kind; it keeps its
    // column, width and tab order.
    const int index = occupant(from);
    // `pullFirst` calls this only for a slot that `slotUsed` reports in use.
    Editor &e = m_editors[std::size_t(index)];
    e.slot = to;
    // Only the top changes: every caller pulls the first slot of a lower row into the first slot
    // of an empty row.
    e.geometry.moveTop(slotRect(to).top());
    // A remembered entry moves with its editor, so later widening still finds it.
    if (m_slotEditors[std::size_t(from)] == index) {
        m_slotEditors[std::size_t(to)] = index;
        m_slotEditors[std::size_t(from)] = -1;
    }
    // The placement stays the same; only the occupants are recomputed.
    updateInView();
}

void FieldLayout::compactViewer()
{
    for (int slot = 2; slot <= NoteSlot; ++slot)
        if (!slotUsed(slot))
            m_captions[std::size_t(slot - 1)].visible = false;

    widenRemembered();

    auto pullFirst = [this](int to, std::initializer_list<int> from) {
        for (int slot : from)
            if (slotUsed(slot)) {
                pullUp(slot, to);
                return;
            }
    };
    // Example: row 2 empty, slot 9 unused and slot 13 used moves the field in 13 up to slot 5.
    if (rowEmpty(2))
        pullFirst(5, {9, 13, 17});
    // Checked after row 2, so a field just pulled into row 2 no longer leaves row 3 empty by its
    // absence.
    if (rowEmpty(3))
        pullFirst(9, {13, 17});
    if (rowEmpty(4))
        pullFirst(13, {17});

    const int note = occupant(NoteSlot);
    // Without a note in view, nothing more moves.
    if (note < 0)
        return;
    Caption &label = m_captions[std::size_t(NoteSlot - 1)];
    auto moveNote = [&](int captionTop, int editorTop) {
        label.anchor.moveTop(captionTop);
        m_editors[std::size_t(note)].geometry.moveTop(editorTop);
    };
    // The topmost place that applies; never downwards.
    if (rowEmpty(2) && rowEmpty(3))
        moveNote(34, 30);
    else if (rowEmpty(3) && label.anchor.top() > 54)
        moveNote(54, 50);
    else if (rowEmpty(4) && label.anchor.top() > 74)
        moveNote(74, 70);
    else if (rowEmpty(5) && label.anchor.top() > 94)
        moveNote(94, 90);
}
