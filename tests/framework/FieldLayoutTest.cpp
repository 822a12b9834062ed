// The field layout without windows: definition rows in, editor places,
// captions, remembered slot editors and the Tab sequence out; then the
// compaction of free slots and of the note row, and the variants of the
// other record windows.
#include <gtest/gtest.h>

#include <QRect>
#include <QStringList>
#include <map>

#include "framework/FieldLayout.h"

namespace {

using Def = FieldLayout::Definition;
using Variant = FieldLayout::Variant;

// Caption text of a slot that holds no field, and what free captions are reset to.
const QString Undefined = QString::fromUtf8("未定义");

QString u(const char *s) { return QString::fromUtf8(s); }

// Definition fields are {fieldName, displayName, findType, slot}. The slot is a double so that
// fractional, negative and out-of-grid orders can be fed through.
Def row(const char *name, const char *findType, double slot, const char *caption = "字段")
{
    return {QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromLatin1(findType), slot};
}

// The rows a new database starts with.
QList<Def> defaultRows()
{
    // The default master definitions converted to layout rows, as a fresh database holds them.
    return FieldLayout::definitionsOf(FieldDefinitions::defaultDefinitions(FieldRecordKind::Master));
}

QRect geometryOf(const FieldLayout &layout, const QString &name)
{
    // An unknown name gives an empty QRect, so a size check on a missing editor fails with width 0
    // rather than crashing.
    const FieldLayout::Editor *e = layout.editor(name);
    return e ? e->geometry : QRect();
}

int widthOf(const FieldLayout &layout, const char *name)
{
    return geometryOf(layout, QString::fromLatin1(name)).width();
}

// ---- placing one definition ------------------------------------------------------------

struct PlaceCase
{
    Def def;
    const char *editor; // the editor placed; null when nothing is placed
    QRect geometry;
    // Whether slotEditor(slot) records the placed editor; occupant(slot) is set either way.
    bool remembered;
    const char *twin; // the column's other editor, parked
};

TEST(FieldLayoutPlacement, EachRoutinePlacesItsColumnsOnTheGrid)
{
    // Slot arithmetic: row = (slot − 1) / 4 and column = (slot − 1) % 4, so y = 10 + 20 × row and
    // x = 63 + 201 × column. Slot 6 gives (264, 30); slot 20 gives (666, 90).
    const PlaceCase cases[] = {
        {row("TEXT_FIELD3", "DT", 6), "VelDBComboEdit_TEXT_FIELD3", {264, 30, 135, 20}, true, "VelDBEdit_TEXT_FIELD3"},
        {row("TEXT_FIELD3", "T", 6), "VelDBEdit_TEXT_FIELD3", {264, 30, 135, 20}, true, "VelDBComboEdit_TEXT_FIELD3"},
        {row("DATE_FIELD2", "D", 20), "VelDBComboEdit_DATE_FIELD2", {666, 90, 135, 20}, false, nullptr},
        {row("NUMBER_FIELD1", "T", 9), "VelDBEdit_NUMBER_FIELD1", {63, 50, 135, 20}, false, nullptr},
        {row("ARCHIVE_NAME", "DT", 2), "VelDBComboEdit_ARCHIVE_NAME", {264, 10, 135, 20}, true, "VelDBEdit_ARCHIVE_NAME"},
        {row("ARCHIVE_NAME", "T", 3), "VelDBEdit_ARCHIVE_NAME", {465, 10, 135, 20}, true, nullptr},
        {row("TEXT_FIELD12", "T", 13), "VelDBEdit_TEXT_FIELD12", {63, 70, 135, 20}, true, nullptr},
        {row("NUMBER_FIELD6", "T", 19), "VelDBEdit_NUMBER_FIELD6", {465, 90, 135, 20}, false, nullptr},
        {row("TEXT_FIELD10", "DT", 12), "VelDBComboEdit_TEXT_FIELD10", {666, 50, 135, 20}, true, nullptr},
    };
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE((c.def.fieldName + " " + c.def.findType).toStdString());
        // A fresh layout per case, so no placement or parked twin carries over.
        FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
        const int placed = layout.PlaceField(c.def.fieldName, c.def.findType, c.def.slot, c.def.displayName);
        ASSERT_GE(placed, 0);
        const FieldLayout::Editor &e = layout.editorAt(placed);
        const int slot = int(c.def.slot);
        EXPECT_EQ(e.name, QString::fromLatin1(c.editor));
        EXPECT_EQ(e.geometry, c.geometry);
        EXPECT_EQ(e.dataField, c.def.fieldName);
        EXPECT_TRUE(e.bound && e.tabStop && e.inView);
        // The tab order is the slot number itself, which is what makes Tab run in slot order.
        EXPECT_EQ(e.tabOrder, slot);
        EXPECT_EQ(layout.caption(slot).text, u("字段"));
        EXPECT_EQ(layout.slotEditor(slot), c.remembered ? placed : -1);
        EXPECT_EQ(layout.occupant(slot), placed);
        if (c.twin) {
            const FieldLayout::Editor *twin = layout.editor(QString::fromLatin1(c.twin));
            // The other editor of the same column is moved to ParkedTop and taken out of view, so
            // only one editor shows the column.
            EXPECT_EQ(twin->geometry.top(), FieldLayout::ParkedTop);
            EXPECT_FALSE(twin->inView);
        }
    }
}

TEST(FieldLayoutPlacement, CombinationsOutsideTheTablePlaceNothing)
{
    // Matching is exact: lower-case names, a lower-case or padded find type, TEXT_FIELD13, a
    // detail-prefixed name in the master editor, the number and note columns and an empty name are
    // all refused.
    const Def cases[] = {
        row("DATE_FIELD2", "T", 20),   row("DATE_FIELD2", "DT", 20), row("NUMBER_FIELD1", "DT", 9),
        row("NUMBER_FIELD1", "D", 9),  row("TEXT_FIELD1", "D", 6),   row("TEXT_FIELD13", "T", 6),
        row("text_field1", "T", 6),    row("TEXT_FIELD1", "t", 6),   row("TEXT_FIELD1", " T", 6),
        row("ARCHIVE_ID", "T", 6),     row("TEXT_NOTE", "T", 6),     row("DETAIL_TEXT_FIELD1", "T", 6),
        row("ARCHIVE_NAME", "D", 6),   row("", "T", 6),
    };
    for (const Def &d : cases) {
        SCOPED_TRACE((d.fieldName + " " + d.findType).toStdString());
        FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
        EXPECT_EQ(layout.PlaceField(d.fieldName, d.findType, d.slot, d.displayName), -1);
        const int slot = int(d.slot);
        EXPECT_EQ(layout.caption(slot).text, Undefined);
        EXPECT_FALSE(layout.slotUsed(slot));
        // Apart from the record number editor, nothing enters the view when a placement is
        // refused.
        for (const FieldLayout::Editor &e : layout.editors()) {
            if (e.kind != FieldLayout::EditorKind::RecordNumber) {
                EXPECT_FALSE(e.inView) << e.name.toStdString();
            }
        }
    }
}

TEST(FieldLayoutPlacement, ASlotOutsideTheGridBindsTheEditorButLeavesItOutOfView)
{
    // Slots 1 and 21, zero, a fraction, 25 and a negative all fall outside the placeable grid.
    for (double slot : {0.0, 1.0, 21.0, 2.5, 25.0, -3.0}) {
        SCOPED_TRACE(slot);
        FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
        const int placed = layout.PlaceField("TEXT_FIELD4", "DT", slot, u("字段"));
        ASSERT_GE(placed, 0);
        const FieldLayout::Editor &e = layout.editorAt(placed);
        EXPECT_TRUE(e.bound);
        EXPECT_FALSE(e.inView);
        EXPECT_EQ(e.geometry.top(), FieldLayout::ParkedTop);
        // Tab never reaches an editor the user cannot see.
        EXPECT_FALSE(layout.tabSequence().contains(placed));
        // No caption or slot editor is set for any slot, so the field leaves no trace on the grid.
        for (int n = 1; n <= FieldLayout::NoteSlot; ++n) {
            EXPECT_EQ(layout.caption(n).text, Undefined);
            EXPECT_EQ(layout.slotEditor(n), -1);
        }
    }
}

TEST(FieldLayoutPlacement, CaptionsEndJustLeftOfTheirEditors)
{
    // The form's 36-pixel labels; rows 4 and 5 sit a pixel further left in
    // columns 1, 3 and 4.
    const int upper[4] = {25, 226, 427, 628};
    const int lower[4] = {24, 226, 426, 627};
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
    for (int slot = 1; slot <= 20; ++slot) {
        const QRect a = layout.caption(slot).anchor;
        const int row = (slot - 1) / 4;
        EXPECT_EQ(a, QRect((row < 3 ? upper : lower)[(slot - 1) % 4], 14 + 20 * row, 36, 12)) << slot;
        EXPECT_EQ(layout.caption(slot).name, QString("Label%1").arg(slot));
    }
    // The note caption sits at y = 114, 4 below the note editor's default top of 110.
    EXPECT_EQ(layout.caption(21).anchor, QRect(25, 114, 36, 12));
}

// ---- laying out a table of definitions --------------------------------------------------

TEST(FieldLayoutDriver, TheDefaultRowsGiveTheStartingLayout)
{
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
    // The default rows take slots 1, 2, 5, 6, 7 and 21, which fixes the expectations below.
    layout.LayoutFields(defaultRows());

    EXPECT_EQ(layout.tabSequenceNames(),
              QStringList({"VelDBEdit41", "VelDBEdit_ARCHIVE_NAME", "VelDBComboEdit_DATE_FIELD1",
                           "VelDBComboEdit_TEXT_FIELD1", "VelDBComboEdit_TEXT_FIELD2", "VelDBEdit_TEXT_NOTE"}));
    EXPECT_EQ(layout.caption(1).text, u("档案编号"));
    EXPECT_EQ(layout.caption(21).text, u("档案备注"));
    for (int slot = 1; slot <= 21; ++slot) {
        const bool used = QList<int>{1, 2, 5, 6, 7, 21}.contains(slot);
        EXPECT_EQ(layout.caption(slot).visible, used) << slot;
    }
    // Name over the free slots 3 and 4; slot 7 over slot 8; the date and the
    // pick list before a used slot stay as they are.
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_ARCHIVE_NAME"), QRect(264, 10, 537, 20));
    // 336 = 135 + 201: slot 7 spans slot 8. Slot 6 cannot widen because slot 7 is used, dates
    // never widen, and the number editor stays because slot 2 is taken.
    EXPECT_EQ(widthOf(layout, "VelDBComboEdit_TEXT_FIELD2"), 336);
    EXPECT_EQ(widthOf(layout, "VelDBComboEdit_TEXT_FIELD1"), 135);
    EXPECT_EQ(widthOf(layout, "VelDBComboEdit_DATE_FIELD1"), 135);
    EXPECT_EQ(widthOf(layout, "VelDBEdit41"), 135);
    // Row 3 is empty: the note row comes up under row 2.
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_NOTE"), QRect(63, 50, 738, 20));
    // The caption follows the note editor: 50 + 4 = 54.
    EXPECT_EQ(layout.caption(21).anchor.top(), 54);
}

TEST(FieldLayoutDriver, WithoutDefinitionsTheFallbackShowsNumberNameAndNote)
{
    for (auto kind : {FieldRecordKind::Master, FieldRecordKind::Detail}) {
        FieldLayout layout(Variant::recordEditor(kind));
        // An empty definition list triggers the fallback. The detail kind prefixes the column
        // editor names with DETAIL_ but keeps the number editor's fixed name.
        layout.LayoutFields({});
        const QString p = kind == FieldRecordKind::Detail ? "DETAIL_" : "";
        EXPECT_EQ(layout.caption(1).text, u("资料编号"));
        EXPECT_EQ(layout.caption(2).text, u("资料名称"));
        EXPECT_EQ(layout.caption(21).text, u("备注"));
        EXPECT_EQ(layout.tabSequenceNames(),
                  QStringList({"VelDBEdit41", "VelDBEdit_" + p + "ARCHIVE_NAME", "VelDBEdit_" + p + "TEXT_NOTE"}));
        // The name is not remembered, so it is not widened; slot 2 is used,
        // so neither is the number.
        EXPECT_EQ(geometryOf(layout, "VelDBEdit_" + p + "ARCHIVE_NAME"), QRect(264, 10, 135, 20));
        EXPECT_EQ(layout.slotEditor(2), -1);
        EXPECT_EQ(widthOf(layout, "VelDBEdit41"), 135);
        EXPECT_EQ(geometryOf(layout, "VelDBEdit_" + p + "TEXT_NOTE"), QRect(63, 30, 738, 20));
        EXPECT_EQ(layout.caption(21).anchor.top(), 34);
        // The fallback note gets tab order 21 for both kinds.
        EXPECT_EQ(layout.editor("VelDBEdit_" + p + "TEXT_NOTE")->tabOrder, 21);
        for (int slot = 3; slot <= 20; ++slot)
            EXPECT_FALSE(layout.caption(slot).visible);
    }
}

TEST(FieldLayoutDriver, NumberAndNoteRowsGoToTheirPlacesWhateverTheirOrder)
{
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
    // The number row is placed in slot 1 whatever its order, and the note row in slot 21. Their
    // given slots 7 and 3 keep the undefined caption.
    layout.LayoutFields({row("ARCHIVE_ID", "T", 7, "编号"), row("TEXT_FIELD1", "T", 10, "甲"),
                         row("TEXT_FIELD2", "T", 14, "乙"), row("NUMBER_FIELD1", "T", 18, "丙"),
                         row("TEXT_NOTE", "T", 3, "说明")});
    EXPECT_EQ(layout.caption(1).text, u("编号"));
    EXPECT_EQ(layout.caption(7).text, Undefined);
    EXPECT_FALSE(layout.caption(7).visible);
    EXPECT_EQ(layout.caption(3).text, Undefined);
    EXPECT_EQ(layout.caption(21).text, u("说明"));
    EXPECT_EQ(layout.editor("VelDBEdit41")->tabOrder, 1);
    EXPECT_EQ(layout.tabSequenceNames(), QStringList({"VelDBEdit41", "VelDBEdit_TEXT_FIELD1", "VelDBEdit_TEXT_FIELD2",
                                                      "VelDBEdit_NUMBER_FIELD1", "VelDBEdit_TEXT_NOTE"}));
    // Rows 3, 4 and 5 are used, row 2 is empty but row 3 is not: nothing moves.
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_NOTE"), QRect(63, 110, 738, 20));
}

TEST(FieldLayoutDriver, WithoutNumberOrNoteRowsTheirEditorsStayAsTheFormHasThem)
{
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
    // With no ARCHIVE_ID or TEXT_NOTE rows, only the defined slots 2 and 5 are placed.
    layout.LayoutFields({row("ARCHIVE_NAME", "T", 2, "名称"), row("TEXT_FIELD1", "T", 5, "甲")});
    EXPECT_EQ(layout.caption(1).text, Undefined);
    EXPECT_TRUE(layout.caption(1).visible); // the number's caption is never hidden
    const FieldLayout::Editor *number = layout.editor("VelDBEdit41");
    EXPECT_TRUE(number->bound && number->inView);
    // Bound and visible, but not a Tab stop, since no definition placed it.
    EXPECT_FALSE(number->tabStop);
    const FieldLayout::Editor *note = layout.editor("VelDBEdit_TEXT_NOTE");
    EXPECT_FALSE(note->inView);
    // With no note row, the note editor is parked and its caption is hidden.
    EXPECT_EQ(note->geometry.top(), FieldLayout::ParkedTop);
    EXPECT_FALSE(layout.caption(21).visible);
    EXPECT_EQ(layout.tabSequenceNames(), QStringList({"VelDBEdit_ARCHIVE_NAME", "VelDBEdit_TEXT_FIELD1"}));
}

TEST(FieldLayoutDriver, TabRunsInSlotOrderWhateverTheOrderOfTheRows)
{
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
    // Definitions are given out of slot order; Tab still follows slots 1, 2, 3, 11, 16 and 21.
    layout.LayoutFields({row("TEXT_NOTE", "T", 21), row("TEXT_FIELD5", "DT", 16), row("ARCHIVE_ID", "T", 1),
                         row("DATE_FIELD3", "D", 3), row("NUMBER_FIELD2", "T", 11), row("ARCHIVE_NAME", "DT", 2)});
    EXPECT_EQ(layout.tabSequenceNames(),
              QStringList({"VelDBEdit41", "VelDBComboEdit_ARCHIVE_NAME", "VelDBComboEdit_DATE_FIELD3",
                           "VelDBEdit_NUMBER_FIELD2", "VelDBComboEdit_TEXT_FIELD5", "VelDBEdit_TEXT_NOTE"}));
}

TEST(FieldLayoutDriver, TwoRowsInOneSlotLeaveTheLaterOneInView)
{
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
    // Slot 6 and slot 9 each get two definitions; the later row in the list wins the caption, the
    // slot editor and the view.
    layout.LayoutFields({row("TEXT_FIELD1", "T", 6, "先"), row("TEXT_FIELD2", "DT", 6, "后"),
                         row("NUMBER_FIELD1", "T", 9, "数"), row("DATE_FIELD1", "D", 9, "日")});
    EXPECT_EQ(layout.caption(6).text, u("后"));
    EXPECT_EQ(layout.slotEditor(6), layout.indexOf("VelDBComboEdit_TEXT_FIELD2"));
    EXPECT_EQ(layout.caption(9).text, u("日"));
    // The covered editors are hidden and skipped by Tab.
    EXPECT_FALSE(layout.editor("VelDBEdit_TEXT_FIELD1")->inView);
    EXPECT_FALSE(layout.editor("VelDBEdit_NUMBER_FIELD1")->inView);
    EXPECT_EQ(layout.tabSequenceNames(), QStringList({"VelDBComboEdit_TEXT_FIELD2", "VelDBComboEdit_DATE_FIELD1"}));
}

TEST(FieldLayoutDriver, TheDetailEditorLaysOutItsPrefixedColumnsTheSameWay)
{
    FieldLayout master(Variant::recordEditor(FieldRecordKind::Master));
    FieldLayout detail(Variant::recordEditor(FieldRecordKind::Detail));
    QList<Def> masterRows;
    QList<Def> detailRows;
    const char *names[] = {"ARCHIVE_ID", "ARCHIVE_NAME", "TEXT_FIELD1", "DATE_FIELD1", "NUMBER_FIELD1",
                           "TEXT_FIELD2", "TEXT_NOTE"};
    const char *types[] = {"T", "DT", "T", "D", "T", "DT", "T"};
    // Each index pairs a name and find type with its slot, so both layouts receive the same set
    // with only the prefix differing.
    const double taken[] = {1, 2, 5, 8, 9, 17, 21};
    for (int i = 0; i < 7; ++i) {
        masterRows << row(names[i], types[i], taken[i]);
        // row takes const char*, so the prefixed name is built in a QByteArray and passed through
        // constData for the length of the call.
        detailRows << row(QByteArray("DETAIL_").append(names[i]).constData(), types[i], taken[i]);
    }
    master.LayoutFields(masterRows);
    detail.LayoutFields(detailRows);
    const QStringList m = master.tabSequenceNames();
    const QStringList d = detail.tabSequenceNames();
    ASSERT_EQ(m.size(), 7);
    ASSERT_EQ(d.size(), 7);
    EXPECT_EQ(d.first(), "VelDBEdit41");
    for (int i = 1; i < 7; ++i) {
        // QString(d[i]) copies first because replace changes the string in place.
        EXPECT_EQ(QString(d[i]).replace("DETAIL_", ""), m[i]);
        EXPECT_EQ(geometryOf(detail, d[i]), geometryOf(master, m[i])) << m[i].toStdString();
        EXPECT_EQ(detail.editor(d[i])->dataField, "DETAIL_" + master.editor(m[i])->dataField);
    }
    EXPECT_EQ(master.editor("VelDBEdit_TEXT_NOTE")->tabOrder, 21);
    // The detail note's tab order is 22, one higher than the master's 21.
    EXPECT_EQ(detail.editor("VelDBEdit_DETAIL_TEXT_NOTE")->tabOrder, 22);
    // Master column names mean nothing to the detail editor.
    FieldLayout other(Variant::recordEditor(FieldRecordKind::Detail));
    // A detail layout refuses unprefixed master column names.
    EXPECT_EQ(other.PlaceField("TEXT_FIELD1", "T", 5, u("甲")), -1);
}

// ---- compaction -------------------------------------------------------------------------------

// A layout from the slots that hold a field: text fields (plain), then
// numbers and dates where the text fields run out, with the number row and
// the note row as asked.
FieldLayout laidOut(const QList<int> &taken, bool note = true, Variant variant = Variant::recordEditor(FieldRecordKind::Master))
{
    // The number row is always present. Taken slots get text fields first (up to 12), then numbers
    // (up to 6), then dates, so small sets consist only of plain text editors that can widen.
    QList<Def> rows{row("ARCHIVE_ID", "T", 1)};
    int text = 0;
    int number = 0;
    int date = 0;
    for (int s : taken) {
        if (text < 12)
            rows << row(QString("TEXT_FIELD%1").arg(++text).toLatin1().constData(), "T", s);
        else if (number < 6)
            rows << row(QString("NUMBER_FIELD%1").arg(++number).toLatin1().constData(), "T", s);
        else
            rows << row(QString("DATE_FIELD%1").arg(++date).toLatin1().constData(), "D", s);
    }
    if (note)
        rows << row("TEXT_NOTE", "T", 21, "备注");
    FieldLayout layout(variant);
    layout.LayoutFields(rows);
    return layout;
}

// Slots 4r − 3 to 4r for each row r, skipping slot 1, which the number row holds. For example {1,
// 2} gives 2 to 8.
QList<int> fullRows(std::initializer_list<int> rowNumbers)
{
    QList<int> taken;
    for (int r : rowNumbers)
        for (int s = 4 * r - 3; s <= 4 * r; ++s)
            if (s > 1)
                taken << s;
    return taken;
}

struct NoteCase
{
    const char *what;
    QList<int> taken;
    // Always 4 below editorTop, as with the caption anchors.
    int captionTop;
    int editorTop;
};

TEST(FieldLayoutCompaction, TheNoteRowComesUpByTheFirstRuleThatFits)
{
    // The rules are tried in order and the first that fits wins, so the result cannot be read from
    // the free rows alone. Rows 1, 4 and 5 used puts the note at 30 (row 2), while rows 1 and 4
    // used puts it at 90 (row 5).
    const NoteCase cases[] = {
        {"all rows used", fullRows({1, 2, 3, 4, 5}), 114, 110},
        {"rows 1 and 2 used", fullRows({1, 2}), 54, 50},
        {"rows 2 to 5 empty", fullRows({1}), 34, 30},
        {"rows 2 and 3 empty, 4 and 5 used", fullRows({1, 4, 5}), 34, 30},
        {"rows 2 and 3 empty, row 4 used, row 5 empty", fullRows({1, 4}), 94, 90},
        {"row 4 empty, rows 2, 3 and 5 used", fullRows({1, 2, 3, 5}), 74, 70},
        {"row 5 empty, 4 used, 3 empty, 2 used", fullRows({1, 2, 4}), 94, 90},
        {"row 2 empty, rows 3 to 5 used", fullRows({1, 3, 4, 5}), 114, 110},
        {"one field each in rows 2 and 3", {8, 12}, 74, 70},
    };
    for (const NoteCase &c : cases) {
        SCOPED_TRACE(c.what);
        FieldLayout layout = laidOut(c.taken);
        EXPECT_EQ(layout.caption(21).anchor.top(), c.captionTop);
        EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_NOTE"), QRect(63, c.editorTop, 738, 20));
        EXPECT_TRUE(layout.caption(21).visible);
        // The note never lands on a used row.
        for (int slot = 2; slot <= 20; ++slot) {
            if (layout.slotUsed(slot)) {
                EXPECT_NE(layout.editorAt(layout.occupant(slot)).geometry.top(), c.editorTop) << slot;
            }
        }
    }
}

TEST(FieldLayoutCompaction, WithoutANoteRowNothingMovesAndItsCaptionIsHidden)
{
    // Without a note row the note editor is parked and its caption hidden, but the caption anchor
    // keeps its default top of 114.
    for (const QList<int> &taken : {fullRows({1}), fullRows({1, 2}), fullRows({1, 4})}) {
        FieldLayout layout = laidOut(taken, false);
        EXPECT_FALSE(layout.caption(21).visible);
        EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_NOTE").top(), FieldLayout::ParkedTop);
        EXPECT_EQ(layout.caption(21).anchor.top(), 114);
    }
}

struct WidthCase
{
    const char *what;
    QList<Def> rows;
    std::map<QString, int> widths;
};

TEST(FieldLayoutCompaction, RememberedTextEditorsWidenOverFreeSlotsToTheirRight)
{
    // Widths are 135 + 201 × k for k free slots to the right, stopping at the first used slot or
    // the row's end. Column 1 can span 4 slots (738), column 2 three (537), column 3 two (336),
    // column 4 one. The number editor reaches 336 at most.
    const WidthCase cases[] = {
        {"slot 5 alone in its row", {row("TEXT_FIELD1", "T", 5)}, {{"VelDBEdit_TEXT_FIELD1", 738}}},
        {"slot 7 used",
         {row("TEXT_FIELD1", "DT", 5), row("TEXT_FIELD2", "T", 7)},
         {{"VelDBComboEdit_TEXT_FIELD1", 336}, {"VelDBEdit_TEXT_FIELD2", 336}}},
        {"slot 6 used", {row("TEXT_FIELD1", "T", 5), row("TEXT_FIELD2", "T", 6)}, {{"VelDBEdit_TEXT_FIELD1", 135}}},
        {"slot 8 used", {row("TEXT_FIELD1", "T", 5), row("DATE_FIELD1", "D", 8)}, {{"VelDBEdit_TEXT_FIELD1", 537}}},
        {"a date is never widened", {row("DATE_FIELD1", "D", 5)}, {{"VelDBComboEdit_DATE_FIELD1", 135}}},
        {"a number is never widened", {row("NUMBER_FIELD1", "T", 5)}, {{"VelDBEdit_NUMBER_FIELD1", 135}}},
        {"a pick list in slot 2",
         {row("ARCHIVE_NAME", "DT", 2)},
         {{"VelDBComboEdit_ARCHIVE_NAME", 537}, {"VelDBEdit41", 135}}},
        {"slot 2 free", {row("TEXT_FIELD1", "T", 3)}, {{"VelDBEdit41", 336}, {"VelDBEdit_TEXT_FIELD1", 336}}},
        {"slot 2 free, 3 and 4 too", {row("TEXT_FIELD1", "T", 5)}, {{"VelDBEdit41", 336}}},
        {"column 2 spans two at most", {row("TEXT_FIELD1", "T", 10)}, {{"VelDBEdit_TEXT_FIELD1", 537}}},
        {"column 3 spans one at most", {row("TEXT_FIELD1", "T", 15)}, {{"VelDBEdit_TEXT_FIELD1", 336}}},
        {"column 4 is never widened",
         {row("TEXT_FIELD1", "T", 4), row("TEXT_FIELD2", "T", 8), row("TEXT_FIELD3", "T", 12),
          row("TEXT_FIELD4", "T", 16), row("TEXT_FIELD5", "T", 20)},
         {{"VelDBEdit_TEXT_FIELD1", 135}, {"VelDBEdit_TEXT_FIELD2", 135}, {"VelDBEdit_TEXT_FIELD3", 135},
          {"VelDBEdit_TEXT_FIELD4", 135}, {"VelDBEdit_TEXT_FIELD5", 135}}},
    };
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(c.what);
        FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
        // The number row is prepended so that slot 1 is taken, as in every real layout.
        layout.LayoutFields(QList<Def>{row("ARCHIVE_ID", "T", 1)} + c.rows);
        for (const auto &[name, width] : c.widths)
            EXPECT_EQ(geometryOf(layout, name).width(), width) << name.toStdString();
    }
}

TEST(FieldLayoutCompaction, FreeCaptionsAreHiddenAndUsedOnesStay)
{
    // Captions show for the used slots and for 1 and 21, because laidOut also adds the number and
    // note rows.
    FieldLayout layout = laidOut({2, 7, 13, 20});
    for (int slot = 1; slot <= 21; ++slot) {
        const bool shown = QList<int>{1, 2, 7, 13, 20, 21}.contains(slot);
        EXPECT_EQ(layout.caption(slot).visible, shown) << slot;
    }
    // An empty caption still names a used slot.
    FieldLayout empty(Variant::recordEditor(FieldRecordKind::Master));
    // Slot 5 has an empty caption but still counts as used. TEXT_FIELD1 keeps 135 because slot 6
    // is used.
    empty.LayoutFields({row("ARCHIVE_ID", "T", 1), row("TEXT_FIELD1", "T", 5, ""), row("TEXT_FIELD2", "T", 6, "乙")});
    EXPECT_TRUE(empty.caption(5).visible);
    EXPECT_EQ(widthOf(empty, "VelDBEdit_TEXT_FIELD1"), 135);
}

TEST(FieldLayoutCompaction, AFieldCaptionedAsUndefinedStillHoldsItsSlot)
{
    // Slot 6 holds a field whose caption reads "未定义": no editor is widened
    // over it and the note row does not move onto its row.
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Master));
    // Use is decided by the definition, not by the caption text. Rows 2 and 3 are used and rows 4
    // and 5 are empty, so the note comes up to 70 (row 4), not further.
    layout.LayoutFields({row("ARCHIVE_ID", "T", 1), row("TEXT_FIELD1", "T", 5, "甲"),
                         row("TEXT_FIELD2", "T", 6, "未定义"), row("TEXT_FIELD3", "T", 10, "未定义"),
                         row("TEXT_NOTE", "T", 21, "备注")});
    EXPECT_EQ(widthOf(layout, "VelDBEdit_TEXT_FIELD1"), 135);
    EXPECT_TRUE(layout.caption(6).visible);
    EXPECT_EQ(layout.caption(6).text, Undefined);
    EXPECT_TRUE(layout.editor("VelDBEdit_TEXT_FIELD2")->inView);
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_NOTE").top(), 70);
}

TEST(FieldLayoutCompaction, ASecondRunChangesNothing)
{
    for (const QList<int> &taken : {fullRows({1, 2}), fullRows({1, 4}), fullRows({1}), QList<int>{5, 10, 15}}) {
        FieldLayout layout = laidOut(taken);
        // A copy taken before the second run. Editors are compared by index, which relies on
        // CompactLayout keeping the editor list in the same order.
        const FieldLayout before = layout;
        layout.CompactLayout();
        for (std::size_t i = 0; i < layout.editors().size(); ++i)
            EXPECT_EQ(layout.editors()[i].geometry, before.editors()[i].geometry);
        for (int slot = 1; slot <= 21; ++slot) {
            EXPECT_EQ(layout.caption(slot).anchor, before.caption(slot).anchor);
            EXPECT_EQ(layout.caption(slot).visible, before.caption(slot).visible);
        }
    }
}

TEST(FieldLayoutCompaction, TheDetailEditorCompactsTheSameWay)
{
    FieldLayout layout(Variant::recordEditor(FieldRecordKind::Detail));
    // DETAIL_TEXT_FIELD1 in slot 5 widens over 6 and 7 to 537 and stops at the date in slot 8. The
    // number widens to 336 over the free slot 2. Row 2 is used and rows 3 to 5 are empty, so the
    // note goes to row 3 at y = 50.
    layout.LayoutFields({row("DETAIL_ARCHIVE_ID", "T", 1), row("DETAIL_TEXT_FIELD1", "DT", 5),
                         row("DETAIL_DATE_FIELD1", "D", 8), row("DETAIL_TEXT_NOTE", "T", 21)});
    EXPECT_EQ(widthOf(layout, "VelDBComboEdit_DETAIL_TEXT_FIELD1"), 537);
    EXPECT_EQ(widthOf(layout, "VelDBEdit41"), 336);
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_DETAIL_TEXT_NOTE"), QRect(63, 50, 738, 20));
}

// ---- the other windows -------------------------------------------------------------------------

TEST(FieldLayoutVariants, TheStagedEditorPlacesNoPickListNameButTheViewerShowsIt)
{
    const QList<FieldLayout::Definition> rows{row("ARCHIVE_ID", "T", 1), row("ARCHIVE_NAME", "DT", 2, "名称"),
                                              row("TEXT_FIELD1", "DT", 3, "甲")};
    // The staged editor does not place the DT name in slot 2 and hides that caption, but a T name
    // can still be placed there by hand.
    FieldLayout staged(Variant::stagedEditor());
    staged.LayoutFields(rows);
    EXPECT_FALSE(staged.slotUsed(2));
    EXPECT_FALSE(staged.caption(2).visible);
    EXPECT_EQ(staged.caption(3).text, u("甲"));
    EXPECT_TRUE(staged.editor("VelDBComboEdit_TEXT_FIELD1")->inView);
    EXPECT_GE(staged.PlaceField("ARCHIVE_NAME", "T", 2, u("名称")), 0);

    // The viewer shows the name in its list-style editor, bound, in slot 2.
    FieldLayout viewer(Variant::recordViewer());
    viewer.LayoutFields(rows);
    // Unlike the staged editor, the viewer puts the pick-list name in slot 2 and parks its plain
    // twin.
    EXPECT_EQ(viewer.occupant(2), viewer.indexOf("VelDBComboEdit_ARCHIVE_NAME"));
    EXPECT_TRUE(viewer.editor("VelDBComboEdit_ARCHIVE_NAME")->bound);
    EXPECT_FALSE(viewer.editor("VelDBEdit_ARCHIVE_NAME")->inView);
    EXPECT_EQ(viewer.caption(2).text, u("名称"));
    EXPECT_TRUE(viewer.caption(2).visible);
}

TEST(FieldLayoutVariants, TheViewerPullsFirstColumnFieldsUpIntoEmptyRows)
{
    // Fields in slots 1, 2, 13 and the note: slot 13 comes up into row 2
    // under slot 5's caption, widened first; the note follows into row 3.
    FieldLayout layout(Variant::recordViewer());
    // Slot 13 (row 4, column 1) moves into row 2 under slot 5's caption and widens to 738; its own
    // caption 13 is reset and hidden. The note then takes row 3, y = 50, with tab order 22.
    layout.LayoutFields({row("ARCHIVE_ID", "T", 1), row("ARCHIVE_NAME", "T", 2, "名称"),
                         row("TEXT_FIELD1", "T", 13, "甲"), row("TEXT_NOTE", "T", 21, "备注")});
    EXPECT_EQ(layout.caption(5).text, u("甲"));
    EXPECT_TRUE(layout.caption(5).visible);
    EXPECT_EQ(layout.caption(13).text, Undefined);
    EXPECT_FALSE(layout.caption(13).visible);
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_FIELD1"), QRect(63, 30, 738, 20));
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_NOTE").top(), 50);
    EXPECT_EQ(layout.caption(21).anchor.top(), 54);
    EXPECT_EQ(layout.editor("VelDBEdit_TEXT_NOTE")->tabOrder, 22);

    // A date moves with its editor; fields only in row 1 bring the note to row 2.
    FieldLayout dates(Variant::recordViewer());
    dates.LayoutFields({row("ARCHIVE_ID", "T", 1), row("DATE_FIELD1", "D", 17, "日期"), row("TEXT_NOTE", "T", 21)});
    // A date is moved like a text field but keeps 135, since dates never widen.
    EXPECT_EQ(geometryOf(dates, "VelDBComboEdit_DATE_FIELD1"), QRect(63, 30, 135, 20));
    EXPECT_EQ(dates.caption(5).text, u("日期"));
    FieldLayout top(Variant::recordViewer());
    top.LayoutFields({row("ARCHIVE_ID", "T", 1), row("TEXT_FIELD1", "T", 3), row("TEXT_NOTE", "T", 21)});
    // With only row 1 used, the note comes up to row 2 at y = 30.
    EXPECT_EQ(geometryOf(top, "VelDBEdit_TEXT_NOTE").top(), 30);
}

TEST(FieldLayoutVariants, TheDesignerPreviewShowsEditorsWithoutBindingOrCompaction)
{
    FieldLayout layout(Variant::designerPreview(FieldRecordKind::Master));
    // The note row is given slot 5 yet still lands at the bottom, and rows 4 and 5 stay empty
    // without the note moving up, since the preview does no compaction.
    layout.LayoutFields({row("ARCHIVE_ID", "T", 1, "编号"), row("ARCHIVE_NAME", "T", 2, "名称"),
                         row("TEXT_FIELD1", "T", 6, "甲"), row("DATE_FIELD1", "D", 3, "日"),
                         row("NUMBER_FIELD1", "T", 12, "数"), row("TEXT_NOTE", "T", 5, "注")});
    EXPECT_EQ(layout.caption(1).name, "SpeedButton1");
    EXPECT_EQ(layout.caption(1).text, u("编号"));
    // The preview grid differs from the record editor's: the number is 134 wide, columns 3 and 4
    // start at 466 and 668, and the note is (63, 109, 740, 20).
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_ARCHIVE_ID"), QRect(63, 10, 134, 20));
    EXPECT_EQ(geometryOf(layout, "VelDBComboEdit_DATE_FIELD1"), QRect(466, 10, 135, 20));
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_NUMBER_FIELD1"), QRect(668, 50, 135, 20));
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_NOTE"), QRect(63, 109, 740, 20));
    EXPECT_EQ(layout.editor("VelDBEdit_TEXT_NOTE")->tabOrder, 22);
    EXPECT_EQ(layout.caption(21).text, u("注"));
    EXPECT_EQ(layout.caption(4).text, Undefined);
    // Free preview captions stay visible with the undefined text.
    EXPECT_TRUE(layout.caption(4).visible);
    EXPECT_EQ(widthOf(layout, "VelDBEdit_ARCHIVE_NAME"), 135);
    // Nothing in the preview is bound to data or reachable by Tab.
    for (const FieldLayout::Editor &e : layout.editors())
        EXPECT_FALSE(e.bound || e.tabStop) << e.name.toStdString();

    // Only the name may stand in slot 2; a later field in a slot lies in front;
    // switching a column to a pick list parks its plain editor.
    EXPECT_GE(layout.PlaceField("TEXT_FIELD2", "T", 2, u("乙")), 0);
    // A non-name field in slot 2 gets an editor index but is not shown.
    EXPECT_FALSE(layout.editor("VelDBEdit_TEXT_FIELD2")->inView);
    layout.PlaceField("TEXT_FIELD4", "T", 6, u("丁"));
    EXPECT_TRUE(layout.editor("VelDBEdit_TEXT_FIELD4")->inView);
    // The covered editor is hidden but keeps its grid place at (264, 30), unlike a switched twin,
    // which is parked.
    EXPECT_FALSE(layout.editor("VelDBEdit_TEXT_FIELD1")->inView);
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_FIELD1"), QRect(264, 30, 135, 20));
    layout.PlaceField("TEXT_FIELD4", "DT", 6, u("丁"));
    // Switching TEXT_FIELD4 to DT parks its plain editor at ParkedTop and brings the pick list
    // into view.
    EXPECT_EQ(geometryOf(layout, "VelDBEdit_TEXT_FIELD4").top(), FieldLayout::ParkedTop);
    EXPECT_TRUE(layout.editor("VelDBComboEdit_TEXT_FIELD4")->inView);
    layout.PlaceField("ARCHIVE_NAME", "DT", 2, u("名称"));
    EXPECT_FALSE(layout.editor("VelDBEdit_ARCHIVE_NAME")->inView);
    // The number column is placed by no routine.
    EXPECT_EQ(layout.PlaceField("ARCHIVE_ID", "T", 3, u("编号")), -1);
}

} // namespace
