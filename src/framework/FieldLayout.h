#pragma once
// The field layout of the record windows, without windows: from the field
// definition rows of a record kind to the place, size, caption, binding and
// tab order of every field editor, and the compaction that tidies the grid.
//
// A record window has no fixed arrangement of fields. Its panel carries a
// fixed set of editors, one or two per column of the record table (a plain
// editor, and for text columns a pick-list twin; dates have only a picker
// editor, numbers only a plain one), all out of view but the record number.
// The layout reads the definitions and arranges those editors on a grid of
// five rows by four columns (slots 1 to 20, left to right, then top to
// bottom) plus a full-width note row (slot 21):
//
//     slot n (2..20): row (n-1)/4, column (n-1)%4
//     editor: Left 63 + 201 * column, Top 10 + 20 * row, 135 x 20
//     caption: right-aligned label "LabelN" ending 2 pixels left of the editor
//     note row: editor (63, 110), 738 wide, caption Label21
//
// The same engine serves every window that lays out record fields; a Variant
// says what differs (column prefix of detail records, the note's tab order,
// whether a name column may be a pick list, the compaction of the read-only
// viewer, and the designers' preview that only shows where editors go).
//
// The engine works on a model of the panel: the editors (name, column, kind,
// geometry, bound, tab stop, tab order, slot) and the 21 captions. A panel
// (framework/FieldLayoutPanel.h) applies the model to real controls. Use:
//
//     FieldLayout layout(FieldLayout::Variant::recordEditor(FieldRecordKind::Master));
//     layout.LayoutFields(FieldLayout::definitionsOf(
//         FieldDefinitions::definitionsOfDataSet(fieldQuery, FieldRecordKind::Master)));
//     layout.editor("VelDBComboEdit_TEXT_FIELD3")->geometry;  // (264, 30, 135, 20)
//     layout.tabSequence();                                    // editors in Tab order
//
// Slots are decided by which editor stands in them, not by caption text: a
// field whose caption happens to read "未定义" still holds its slot, so no
// widened editor or moved note row is ever laid over it. Editors that stand
// out of view (never placed, parked, or covered by a later placement in the
// same slot) are hidden and never reached by Tab.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "core/FieldDefinitions.h"

class DataSet;

class FieldLayout
{
public:
    // The caption of every slot until a definition fills it; a slot still
    // captioned so after the layout is an unused slot.
    static const QString UndefinedCaption; // "未定义"

    static constexpr int GridSlots = 20;
    static constexpr int NoteSlot = 21;
    // Top of a parked editor: below the visible part of every record panel.
    static constexpr int ParkedTop = 1000;
    static constexpr int EditorHeight = 20;
    static constexpr int EditorWidth = 135;
    // Widths of an editor spanning one, two or three further columns.
    static constexpr int Span2Width = 336;
    static constexpr int Span3Width = 537;
    static constexpr int Span4Width = 738;

    // How a window carries the engine.
    enum class Style {
        RecordEditor,    // master and detail record editors
        StagedEditor,    // the staged record editor of the import
        RecordViewer,    // the read-only record viewer
        DesignerPreview, // the field designers' preview of the editors
    };

    // Which of the editors of a column; the kind also gives its EditType.
    enum class EditorKind {
        RecordNumber, // the number column, slot 1
        PlainText,    // a text column typed directly ("T")
        PickList,     // a text column with a pick-list button ("DT")
        Date,         // a date column with a date-picker button ("D")
        Number,       // a number column
        Note,         // the note column, the full-width row
    };

    // What the engine reads of one field definition row. Names and input
    // styles are compared exactly; the slot counts only as a whole number.
    struct Definition
    {
        QString fieldName;   // FIELD_NAME, the record column
        QString displayName; // FIELD_DISPLAY_NAME, the caption
        QString findType;    // FIELD_FIND_TYPE: "T", "D" or "DT"
        double slot = 0;     // FIELD_ORDER

        static Definition of(const FieldDefinitions::FieldDefinition &row);
    };
    // The rows as the definitions reader gives them (rows naming no column of
    // the catalogue are already left out).
    static QList<Definition> definitionsOf(const QList<FieldDefinitions::FieldDefinition> &rows);
    // The rows of an open definitions data set as they are stored, which is
    // how the record windows lay out: FIELD_NAME exactly as written (a row
    // whose name is not, letter for letter, a column of the record kind's
    // catalogue is left out) and FIELD_ORDER as the number it holds, so a
    // slot such as 6.5 is no slot. The slot dialogs and the default rows
    // write catalogue names and whole slots. The data set is left after its
    // last record.
    static QList<Definition> storedDefinitions(DataSet &fieldQuery, FieldRecordKind kind);

    struct Variant
    {
        Style style = Style::RecordEditor;
        FieldRecordKind kind = FieldRecordKind::Master;
        QString columnPrefix;        // "" or "DETAIL_"
        QString recordNumberEditor;  // "VelDBEdit41" (preview: "VelDBEdit_ARCHIVE_ID")
        int noteTabOrder = 21;       // tab order the note row gets from its definition
        int fallbackNoteTabOrder = 21;
        bool nameTakesPickList = true; // the name column may be placed with "DT"
        std::array<int, 4> editorLefts{63, 264, 465, 666};

        // Master: SYS_ARCHIVE_FIELD_TABLE; detail: SYS_ARCHIVE_DETAIL_FIELD_TABLE,
        // whose columns are prefixed "DETAIL_" and whose note row is tab 22.
        static Variant recordEditor(FieldRecordKind kind);
        // As the master editor, but a name column with "DT" is placed by nothing.
        static Variant stagedEditor();
        // As the master editor but the note row is tab 22 and the compaction also
        // pulls fields up into empty rows.
        static Variant recordViewer();
        // No bindings, no tab stops, no compaction; columns 3 and 4 at 466 and 668,
        // every placement 135 wide and in front, the note at (63, 109).
        static Variant designerPreview(FieldRecordKind kind);
    };

    struct Editor
    {
        QString name;      // objectName: VelDBEdit_TEXT_FIELD3, VelDBComboEdit_DATE_FIELD1, ...
        QString column;    // catalogue column without prefix: TEXT_FIELD3
        QString dataField; // the record column it shows: TEXT_FIELD3 or DETAIL_TEXT_FIELD3
        EditorKind kind = EditorKind::PlainText;
        QRect geometry;
        bool bound = false;   // attached to the window's data source
        bool tabStop = false;
        int tabOrder = 0;     // position asked for by the layout (0: the form's own)
        int slot = 0;         // slot it stands in (1..21), 0 while parked
        int placement = 0;    // sequence number of its last placement (0: never placed)
        bool inView = false;  // shown: it stands in a slot and nothing was placed over it
    };

    struct Caption
    {
        QString name;    // Label1 .. Label21 (preview: SpeedButton1 .. SpeedButton21)
        QString text;
        QRect anchor;    // the form's rectangle: a label's text ends at its right edge
        bool visible = true;
    };

    explicit FieldLayout(const Variant &variant);

    const Variant &variant() const { return m_variant; }

    // ---- the engine ---------------------------------------------------------------
    // Lays out the rows (in FIELD_ORDER order), or the fallback of number, name
    // and note when there are none, then compacts (not in the preview).
    void LayoutFields(const QList<Definition> &rows);
    // Tries the date, pick-list, plain-text and number placements in this order;
    // the index of the editor that the first matching one bound, -1 when none.
    int PlaceField(const QString &fieldName, const QString &findType, double slot, const QString &displayName);
    int PlaceDateField(const QString &fieldName, const QString &findType, double slot, const QString &displayName);
    int PlacePickListField(const QString &fieldName, const QString &findType, double slot,
                           const QString &displayName);
    int PlaceTextField(const QString &fieldName, const QString &findType, double slot, const QString &displayName);
    int PlaceNumberField(const QString &fieldName, const QString &findType, double slot,
                         const QString &displayName);
    // Hides the captions of unused slots, widens remembered text editors over
    // free slots to their right, and pulls the note row up into an empty row.
    // Running it again changes nothing.
    void CompactLayout();

    // ---- the model ------------------------------------------------------------------
    const std::vector<Editor> &editors() const { return m_editors; }
    const Editor &editorAt(int index) const { return m_editors.at(std::size_t(index)); }
    // By objectName; null when the variant has no such editor.
    const Editor *editor(const QString &name) const;
    int indexOf(const QString &name) const;
    // The editors of a column (without prefix): the plain one, or the button one.
    int plainEditorOf(const QString &column) const;
    int buttonEditorOf(const QString &column) const;

    // Slot 1 to 21.
    const Caption &caption(int slot) const { return m_captions.at(std::size_t(slot - 1)); }
    // Writes a caption as a window's own code does (the designer's fixed captions).
    void setCaptionText(int slot, const QString &text);
    // The text editor remembered for slot 2..20 (plain or pick-list), -1 when none.
    int slotEditor(int slot) const;
    // The editor that stands in slot 1..21, -1 when the slot is free.
    int occupant(int slot) const;
    bool slotUsed(int slot) const { return occupant(slot) >= 0; }
    // Row 1..5 (slots 4r-3 .. 4r) holds no field.
    bool rowEmpty(int row) const;
    // The tab stops in view, in the order Tab visits them.
    QList<int> tabSequence() const;
    QStringList tabSequenceNames() const;

    // ---- geometry of the grid --------------------------------------------------------
    // Editor rectangle of slot 1..20 (135 wide); of 21, the note row.
    QRect slotRect(int slot) const;
    static int rowOf(int slot) { return (slot - 1) / 4 + 1; }
    static int columnOf(int slot) { return (slot - 1) % 4 + 1; }
    // n when the value is one of the whole numbers lo..hi, else 0.
    static int wholeSlot(double slot, int lo, int hi);

private:
    struct Kind;
    int place(const Kind &kind, const QString &fieldName, const QString &findType, double slot,
              const QString &displayName);
    int addEditor(const QString &name, const QString &column, EditorKind kind, QRect geometry);
    void moveTo(int index, int slot, QRect geometry);
    void park(int index);
    void setTabOrder(int index, int order);
    void layoutFallback();
    void compactEditor();
    void compactViewer();
    void widenRemembered();
    void pullUp(int from, int to);
    void updateInView();
    QString prefixed(const QString &column) const { return m_variant.columnPrefix + column; }
    QString unprefixed(const QString &fieldName) const;

    Variant m_variant;
    std::vector<Editor> m_editors;
    std::vector<Caption> m_captions;
    std::array<int, GridSlots + 2> m_slotEditors{}; // index by slot; -1 none
    std::array<int, GridSlots + 2> m_occupants{};   // index by slot; -1 none
    int m_placements = 0;
};
