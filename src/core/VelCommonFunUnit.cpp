/*
 * Gives the data windows shared archive helpers. They read the working date, build prefix
 * conditions on archive-type ids, climb PRIOR_ID links to a type's path of names, read and write
 * settings in SYS_ID_TABLE, and read and rename program entries. Every query goes to the database
 * named by MainDatabaseName. Program ids go into the SQL unquoted, but only after wholeNumber has
 * parsed them.
 */
#include "core/VelCommonFunUnit.h"

#include <QDate>
#include <QSet>
#include <cmath>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/ScopeGuards.h"
#include "platform/SqlQuery.h"
#include "platform/UserPrompts.h"

namespace {

const QString Db = QLatin1String(MainDatabaseName);
// This is the PRIOR_ID of a top-level archive type; the climb in GetArchiveTypePath stops there.
const QString RootTypeId = QStringLiteral("G001");

// A program id as it goes into a statement: a whole number, or nothing.
bool wholeNumber(const QString &text, QString &out)
{
    // The text is trimmed and parsed as a 64-bit integer, then printed again. " 012 " becomes
    // "12", while "1.5" or "" fails and leaves out untouched.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok)
        out = QString::number(v);
    return ok;
}

QString programNameOf(const QString &group, const QString &program)
{
    // group and program are pasted in unquoted, so they must be wholeNumber's output.
    return GetSqlText(Db, QStringLiteral("SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = ")
                                       + group + QStringLiteral(" And PROGRAM_ID = ") + program);
}

} // namespace

ArchiveTypeCycleError::ArchiveTypeCycleError(const QString &typeId)
    : std::runtime_error(QStringLiteral("档案类别的上级类别关系出现循环: %1").arg(typeId).toStdString()),
      m_typeId(typeId)
{
}

// ---- working date ---------------------------------------------------------------------

void RefreshSessionDate()
{
    if (DatabaseSqlType != urSql_Server) {
        SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        return;
    }
    // The server's date, read with "/" as the date separator.
    DateSeparator = QLatin1Char('/');
    // These globals are set so that StrToDate reads the "yyyy/mm/dd" text of convert style 111.
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    TwoDigitYearCenturyWindow = 70;
    // The guard puts back '-' when the function leaves, even when the query throws.
    const auto restore = onScopeExit([] {
        DateSeparator = QLatin1Char('-');
        ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        TwoDigitYearCenturyWindow = 70;
    });
    const QString text = GetSqlText(Db, QStringLiteral("SELECT convert(char(10),getdate(),111) As GDATE "));
    const QDate server = text.isEmpty() ? QDate() : StrToDate(text);
    // An empty answer or an unparsable date falls back to the machine's date.
    SessionDate = (server.isValid() ? server : QDate::currentDate()).toString(QStringLiteral("yyyy-MM-dd"));
}

// ---- archive types --------------------------------------------------------------------

QString BuildTypeCondition(const QString &id, int level, const QString &alias)
{
    if (level == 0)
        return QString();
    const QString column = alias.isEmpty() ? QStringLiteral("ARCHIVE_TYPE_ID")
                                           : alias + QLatin1Char('.') + QStringLiteral("ARCHIVE_TYPE_ID");
    // The first 3*level characters are compared. Level 2 compares the first 6, so "001002" and all
    // its descendants match.
    return QStringLiteral(" SUBSTRING(") + column + QStringLiteral("  FROM 1  FOR  ") + QString::number(3 * level)
           + QStringLiteral(") = ") + quoteSql(id);
}

QString BuildTypeIdCondition(const QString &id, const QString &alias)
{
    // lround(size/3.0) gives the level: 6 characters give 2, 5 give 2, 4 give 1, and an empty id
    // gives 0, which returns "".
    return BuildTypeCondition(id, int(std::lround(id.size() / 3.0)), alias);
}

QString GetArchiveTypePath(const QString &id)
{
    // Climbs from the type to its top-level ancestor; the names are gathered
    // innermost first. A parent id without a row ends the climb with an empty
    // name, as an unknown id gives an empty path.
    QStringList names;
    QSet<QString> seen;
    QString current = id;
    // The statement is prepared once, then reset and rebound at each step of the climb.
    auto st = DatabaseByName(Db).prepare(
        QStringLiteral("SELECT PRIOR_ID,ARCHIVE_TYPE_NAME FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = :ID"));
    for (;;) {
        // An id met twice means the links loop, and the id where the loop closes is the one
        // reported.
        if (seen.contains(current))
            throw ArchiveTypeCycleError(current);
        seen.insert(current);
        st->reset();
        st->bind(QStringLiteral("ID"), current);
        // A missing row ends the climb with an empty name. When this happens above the first
        // level, the joined path starts with a blank, e.g. " name".
        if (!st->step()) {
            names.prepend(QString());
            break;
        }
        // A null PRIOR_ID becomes "", and "" is the next id looked up.
        const QString prior = st->isNull(0) ? QString() : st->value(0).toString();
        const QString name = st->isNull(1) ? QString() : st->value(1).toString();
        names.prepend(name);
        if (prior == RootTypeId)
            break;
        current = prior;
    }
    // An unknown id (the first look-up found nothing) gives "".
    if (names.size() == 1 && names.first().isEmpty())
        return QString();
    return names.join(QLatin1Char(' '));
}

// An id shorter than three characters comes back whole.
QString GetTopTypeId(const QString &id) { return id.left(3); }

// ---- settings in SYS_ID_TABLE --------------------------------------------------------

bool ReadSettingFlag(const QString &name) { return ReadSettingText(name) == QStringLiteral("是"); }

QString ReadSettingText(const QString &name)
{
    return GetSqlText(Db, QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = ") + quoteSql(name));
}

void LoadArchiveIdScope()
{
    const QString text = ReadSettingText(QStringLiteral("分类编号"));
    // The text is converted by MoneyToFloat and rounded to the nearest integer.
    ArchiveIdScope = text.isEmpty() ? 0 : int(std::lround(MoneyToFloat(text)));
}

void WriteSetting(const QString &name, const QString &value)
{
    // The count decides whether the value is updated or inserted.
    const double count =
        GetSqlNumber(Db, QStringLiteral("SELECT COUNT(NAME_ID) FROM SYS_ID_TABLE WHERE NAME_ID = ") + quoteSql(name));
    const QString sql =
        count > 0
            ? QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = ") + quoteSql(value)
                  + QStringLiteral("  WHERE NAME_ID = ") + quoteSql(name)
            : QStringLiteral("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES(") + quoteSql(name)
                  + QLatin1Char(',') + quoteSql(value) + QLatin1Char(')');
    // The caller is not told of a failure; only the warning box shows it.
    if (!ExecSql(Db, sql))
        ShowWarning(QStringLiteral("参数保存过程发生错误"));
}

// ---- program entries ------------------------------------------------------------------

QString GetProgramName(const QString &group, const QString &program, const QString &cut)
{
    QString g, p;
    if (!wholeNumber(group, g) || !wholeNumber(program, p))
        return QString();
    QString name = programNameOf(g, p);
    // An empty cut keeps the whole name. A cut found at position 0 empties the name.
    if (!name.isEmpty() && !cut.isEmpty()) {
        const qsizetype at = name.indexOf(cut);
        if (at >= 0)
            name.truncate(at);
    }
    return name;
}

bool UpdateProgramName(const QString &name, const QString &group, const QString &program, const QString &suffix)
{
    QString g, p;
    if (!wholeNumber(group, g) || !wholeNumber(program, p))
        return false;
    // An entry that is missing, or has an empty name, is not updated.
    if (programNameOf(g, p).isEmpty())
        return false;
    return ExecSql(Db, QStringLiteral("UPDATE SYS_PROGRAM_TABLE SET PROGRAM_NAME = ") + quoteSql(name + suffix)
                                    + QStringLiteral(" WHERE COMPOSE_ID = ") + g + QStringLiteral(" And PROGRAM_ID = ")
                                    + p);
}

// ---- pickers ---------------------------------------------------------------------------

const QStringList &CodeTableColumns()
{
    // Built once, on the first call: ARCHIVE_NAME, twelve text fields, DETAIL_ARCHIVE_NAME and
    // twelve detail text fields, 26 columns in all.
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("ARCHIVE_NAME")};
        for (int i = 1; i <= 12; ++i)
            c << QStringLiteral("TEXT_FIELD%1").arg(i);
        c << QStringLiteral("DETAIL_ARCHIVE_NAME");
        for (int i = 1; i <= 12; ++i)
            c << QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i);
        return c;
    }();
    return columns;
}

// The match is exact and case-sensitive.
bool IsCodeTableColumn(const QString &column) { return CodeTableColumns().contains(column); }
