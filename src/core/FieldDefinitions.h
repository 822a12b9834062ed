#pragma once
// The field definitions of archive records and of detail records: which of
// the fixed columns of a record an office uses, under which caption, with
// which input style and in which slot of the record editor. Each kind of
// record has a table of the same shape (SYS_ARCHIVE_FIELD_TABLE for the
// archive and staged records, SYS_ARCHIVE_DETAIL_FIELD_TABLE for the detail
// records), one row per used column; a column without a row is not used.
//
// This unit holds the column catalogue the rows may name, the default rows a
// new database starts with, and the routines that read the rows and turn them
// into what the windows work with: the TFieldsData entries of grids, queries
// and find dialogs, the sort choices, the repetition checks and the program-
// wide field captions. The slot dialogs write the rows; nothing here does,
// except the seeding of an empty table.
//
// Rows come from a file the program does not control alone, so a row is
// checked before it is used: a FIELD_NAME outside the catalogue of its table
// is left out (column names go into SQL text), numbers that do not read as
// numbers count as 0.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "core/VelRecords.h"
#include "platform/DatabaseSchema.h"

class DataSet;
class Database;

// Which record's fields a definitions table describes.
enum class FieldRecordKind { Master, Detail };

namespace FieldDefinitions {

// What a column of the catalogue holds.
enum class ColumnKind { Number, Name, Date, Text, Note, Numeric };

// One column that a definition row may name, with the values the slot dialog
// writes into the row for it.
struct CatalogueColumn
{
    QString kindCaption;   // the text under which the slot dialog offers it: "编号字段", "1日期字段", ...
    QString fieldName;     // ARCHIVE_ID, ..., or DETAIL_ARCHIVE_ID, ... for detail records
    ColumnKind kind = ColumnKind::Text;
    QString fieldType;     // "String", "Date" or "Float"
    int fieldWidth = 0;    // nominal storage width recorded with the row
    int displayWidth = 0;  // grid width in characters
    QStringList findTypes; // the input styles allowed, the first being the default: "T", "D", or "T" and "DT"
    QString codeTable;     // the table of remembered values of a column that allows "DT"
    int fixedSlot = 0;     // 1 for the number column, 21 for the note column, 0 for the others
};

// An input style: plain text, date with picker, text chosen from remembered values.
inline constexpr const char *PlainInput = "T";
inline constexpr const char *DateInput = "D";
inline constexpr const char *PickListInput = "DT";

// The first and last slot of the record editor: 1 to 20 on a grid of four
// columns and five rows, 21 the full-width note row below it.
inline constexpr int FirstSlot = 1;
inline constexpr int GridSlots = 20;
inline constexpr int NoteSlot = 21;

// "SYS_ARCHIVE_FIELD_TABLE" or "SYS_ARCHIVE_DETAIL_FIELD_TABLE".
QString tableName(FieldRecordKind kind);
// "" or "DETAIL_": what the column names of the record kind begin with.
QString columnPrefix(FieldRecordKind kind);
// The statement by which windows read a table: every row in slot order.
QString selectAllSql(FieldRecordKind kind);

// The 25 columns of a record kind, in the order: number, name, 4 dates,
// 12 texts, note, 6 numbers.
const QList<CatalogueColumn> &catalogue(FieldRecordKind kind);
// The catalogue column of that name (any letter case, blanks around ignored); null when none.
const CatalogueColumn *findColumn(FieldRecordKind kind, QStringView fieldName);

// One row of a definitions table.
struct FieldDefinition
{
    QString fieldName;    // FIELD_NAME, a catalogue column
    QString displayName;  // FIELD_DISPLAY_NAME, the caption
    QString fieldType;    // FIELD_TYPE: "String", "Date", "Float"
    int fieldWidth = 0;   // FIELD_WIDTH
    int displayWidth = 0; // FIELD_DISPLAY_WIDTH
    QString findType;     // FIELD_FIND_TYPE: "T", "D", "DT"
    QString orderType;    // FIELD_ORDER_TYPE: "是" offers the field for sorting
    int order = 0;        // FIELD_ORDER: the slot, 1 to 21
    int iteration = 0;    // FIELD_ITERATION: 1 warns of a repeated value (empty counts as 0)

    bool offeredForSort() const;
    // Text rows marked 1 warn when another record holds the same value.
    bool checksRepetition() const;
    bool operator==(const FieldDefinition &) const = default;
};

// The rows a new database starts with: six archive rows, three detail rows.
QList<FieldDefinition> defaultDefinitions(FieldRecordKind kind);

// ---- reading and seeding the tables ---------------------------------------------------

// Writes the default rows, in one transaction, when the table holds no row;
// true when it did. A table with one row or more is never topped up.
bool seedDefaults(Database &db, FieldRecordKind kind);
// Every row naming a catalogue column, in slot order.
QList<FieldDefinition> readDefinitions(Database &db, FieldRecordKind kind);
// What a window does when it opens its definitions: seeds an empty table,
// then reads it.
QList<FieldDefinition> openDefinitions(Database &db, FieldRecordKind kind);
// The row of one column; none for a column outside the catalogue or without a row.
std::optional<FieldDefinition> definitionOfField(Database &db, FieldRecordKind kind, const QString &fieldName);
// The row in one slot (the first in column order when a damaged table holds two).
std::optional<FieldDefinition> definitionAtSlot(Database &db, FieldRecordKind kind, int slot);
// The text rows marked for the repetition warning, in slot order.
QList<FieldDefinition> repetitionDefinitions(Database &db, FieldRecordKind kind);

// The row at the current record of an open data set over a definitions table
// (a window's own definitions query); none when it names no catalogue column.
std::optional<FieldDefinition> definitionAtRecord(const DataSet &dataSet, FieldRecordKind kind);
// Every such row of the data set, from its first record; the data set is left
// after its last record.
QList<FieldDefinition> definitionsOfDataSet(DataSet &dataSet, FieldRecordKind kind);

// ---- what the windows derive from the rows ------------------------------------------------

// The type letter of a FIELD_TYPE: "String" C, "Integer" and "Float" N,
// "Date" D, anything else C.
QString FieldTypeLetter(const QString &fieldType);

// The grid, query and find entry of a row: field name, caption, display
// width, type letter, find kind, visible, not required; the number column
// counts the rows in its footer, number (N) fields sum theirs.
TFieldsData fieldsDataOf(const FieldDefinition &definition, FieldRecordKind kind);
// Appends the entries of the rows to the array, in the rows' order.
void appendFieldsData(const TFieldsDataArray &array, const QList<FieldDefinition> &definitions,
                      FieldRecordKind kind);

// The sort choice list: caption and column of every row offered for sorting.
struct SortChoices
{
    QStringList captions;
    QStringList fields;
};
SortChoices sortChoices(const QList<FieldDefinition> &definitions);

// The warn-only duplicate check of a row marked for the repetition warning:
// the column compared as text, `baseSql` as the head of the statement; asked
// as the caption followed by "重复,是否保存".
TCheckData repetitionCheck(const FieldDefinition &definition, const QString &baseSql);

// The check rules of an archive record for an archive-number scope (0 to 3):
// the archive number (not with scope 3; asked as `numberCaption` + "重复",
// checked on every save with `autoNumber`), one warn-only rule per text
// column marked for the repetition warning, and the record id ("纪录编号重复",
// always checked), all looked for in VEL_ARCHIVE_MASTER_TABLE.
TCheckDataArray archiveCheckRules(Database &db, int scope, const QString &numberCaption, bool autoNumber);
// A field whose repeated values are checked on every save gets an index of
// its own (IX_REPEAT_<column>), so that the check is one search instead of a
// scan of the register; none for the number, which has its index in the schema.
QList<IndexSpec> repetitionIndexes(const QList<FieldDefinition> &definitions);
// Each sortable field of archive or detail records gets an index under the
// GBK collation that ORDER BY uses (IX_SORT_<column>), so a list sorted by it
// opens on its first page without sorting the register; none for a field whose
// order the schema indexes.
QList<IndexSpec> sortIndexes(FieldRecordKind kind, const QStringList &fields);
// Every index the field definitions of the register ask for: the sort and
// repetition indexes of its archive and detail rows, or of the default rows
// where a table holds none yet (the windows write them on first use).
QList<IndexSpec> definedIndexes(Database &db);
// Builds those of the indexes a window needs that the register lacks (a field
// defined since the program started): see DatabaseSchema::buildIndexes.
void ensureRepetitionIndex(Database &db, const FieldDefinition &definition);
void ensureSortIndexes(Database &db, FieldRecordKind kind, const QStringList &fields);

// Sets the program-wide caption of a column (ArchiveIdCaption, ...,
// DetailTextNoteCaption); false, and nothing set, for another name.
bool SetFieldCaption(FieldRecordKind kind, const QString &fieldName, const QString &caption);
// Sets the captions of all the rows.
void setFieldCaptions(FieldRecordKind kind, const QList<FieldDefinition> &definitions);

// Row and column (both from 0) of a slot on the four-column grid: slot n in
// row (n-1) div 4, column (n-1) mod 4; the note slot is row 5, column 0.
// False for a slot outside 1 to 21: such a row has no place on the editor
// (its caption, grid column and find entry still appear).
bool slotPosition(int slot, int &row, int &column);

} // namespace FieldDefinitions
