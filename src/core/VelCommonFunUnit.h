#pragma once
// Archive-domain routines shared by the data windows: the working date, the
// code-table columns, the SQL conditions that select an archive type with all its descendants, the
// program settings kept as rows of SYS_ID_TABLE, the lending-state picker, the
// path of names of an archive type, the picture viewer call and the names of
// the program entries in SYS_PROGRAM_TABLE.
//
// Archive-type ids: a top-level type (PRIOR_ID "G001") has a three-digit id;
// every other type's id is its parent's id followed by three digits. So an id
// of 3 x n characters names a type at level n, and a type's descendants all
// begin with its id.
//
// Every value goes into the SQL as a quoted literal or a bound parameter.
#include <QString>
#include <QStringList>
#include <stdexcept>

// Raised when the PRIOR_ID links of the archive types run in a circle.
class ArchiveTypeCycleError : public std::runtime_error
{
public:
    explicit ArchiveTypeCycleError(const QString &typeId);
    QString typeId() const { return m_typeId; }

private:
    QString m_typeId;
};

// ---- working date ---------------------------------------------------------------------

// SessionDate := the working date "YYYY-MM-DD": the machine's date, or the
// server's under the urSql_Server dialect (the machine's when it gives none).
void RefreshSessionDate();

// ---- archive types --------------------------------------------------------------------

// The condition selecting the type `id` of `level` and its descendants:
// " SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '001002'" for ("001002", 2,
// "A"); without an alias the column stands alone; "" for level 0.
QString BuildTypeCondition(const QString &id, int level, const QString &alias);
// BuildTypeCondition with the level taken from the id's length (length / 3,
// rounded); "" for an empty id.
QString BuildTypeIdCondition(const QString &id, const QString &alias);
// The names of the type's ancestors and of the type, outermost first, joined
// by one blank; "" when the id has no row. A circle in the PRIOR_ID links
// raises ArchiveTypeCycleError.
QString GetArchiveTypePath(const QString &id);
// The id of the type's top-level ancestor: its first three characters.
QString GetTopTypeId(const QString &id);

// ---- settings in SYS_ID_TABLE --------------------------------------------------------

// True exactly when the setting's value is "是" (a missing row reads as off).
bool ReadSettingFlag(const QString &name);
// The setting's value, "" when there is no row.
QString ReadSettingText(const QString &name);
// Stores the value: updates the row, or inserts it when there is none. A
// failure shows "参数保存过程发生错误" and leaves the old value.
void WriteSetting(const QString &name, const QString &value);
// ArchiveIdScope := the number in the setting "分类编号" (0 when empty).
void LoadArchiveIdScope();

// ---- program entries ------------------------------------------------------------------

// PROGRAM_NAME of the program entry (group, program), cut before the first
// occurrence of `cut`. Ids that are not whole numbers give "".
QString GetProgramName(const QString &group, const QString &program, const QString &cut);
// Renames an existing program entry with a name to name + suffix; true when
// the update ran. Ids that are not whole numbers give false.
bool UpdateProgramName(const QString &name, const QString &group, const QString &program, const QString &suffix);

// ---- code tables ---------------------------------------------------------------------------

// The columns that have a code table (VEL_<column>_TABLE) of remembered
// values: ARCHIVE_NAME, TEXT_FIELD1..12, DETAIL_ARCHIVE_NAME,
// DETAIL_TEXT_FIELD1..12.
const QStringList &CodeTableColumns();
bool IsCodeTableColumn(const QString &column);
