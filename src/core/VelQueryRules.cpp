// The rule machinery of TVelQuery: insert rules (automatic values and
// counters), validation, check rules, the key condition read from the modify
// statement, and the own statements that save and delete one row.
#include "core/VelQueryRules.h"
#include "core/VelQuery.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <limits>
#include <utility>

#include "core/OtherFunUnit.h"
#include "core/QueryRoutines.h"
#include "platform/Checks.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"

using QueryRoutines::AskYesNo;
using QueryRoutines::ShowError;
using QueryRoutines::ShowWarning;

namespace VelQueryRules {

bool isPlainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

namespace {

// 'MM/DD/YYYY' of a date text; "" when the text is no date.
QString usDate(const QString &text)
{
    QDate date;
    QTime time;
    return fieldformat::parseDateParts(text, date, time) ? date.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

// The length of a text as the engine's substring positions count it: characters.
int sqlLength(const QString &text) { return int(text.toUcs4().size()); }

// The name of a check statement's n-th parameter ("vel_check0", ...), made
// once for the usual counts: check statements are built for every saved row.
QString checkParameterName(qsizetype n)
{
    static const QStringList made = [] {
        QStringList names;
        for (int i = 0; i < 16; ++i)
            names << QStringLiteral("vel_check%1").arg(i);
        return names;
    }();
    return n < made.size() ? made[n] : QStringLiteral("vel_check%1").arg(n);
}

} // namespace

QString conditionValue(const QString &typeLetter, const QString &value)
{
    if (typeLetter == QLatin1String("N")) {
        const QString t = value.trimmed();
        return isPlainNumber(t) ? t : quoteSql(value);
    }
    if (typeLetter == QLatin1String("D")) {
        const QString d = usDate(value);
        return quoteSql(d.isEmpty() ? value : d);
    }
    return quoteSql(value);
}

QString counterStatement(TSqlType dialect, const QString &rule, const QString &field, const QString &table,
                         const QString &prefix, int width, const QString &datePart, const QString &whereText)
{
    auto sub = [dialect](const QString &x, const QString &from, const QString &length) {
        switch (dialect) {
        case urSql_Server:
            return QStringLiteral("SubString(%1,%2,%3)").arg(x, from, length);
        case urAccess:
            return QStringLiteral("MID(%1,%2,%3)").arg(x, from, length);
        case urStandard:
            break;
        }
        return QStringLiteral("SubString(%1 FROM %2 FOR %3)").arg(x, from, length);
    };
    auto num = [](int v) { return QString::number(v); };
    // Every row the statement reads shares the characters before the
    // counter, and cutting texts at one length keeps their order, so the
    // greatest counter is the counter of the greatest value. On a text column
    // of the register the engine finds that value at the end of the column's
    // index range instead of reading every row.
    const bool maxOfColumn = dialect == urStandard && DatabaseSchema::isTextColumn(field);
    auto maxOf = [&](const QString &from, const QString &length) {
        return maxOfColumn ? sub(QStringLiteral("MAX(") + field + u')', from, length)
                           : QStringLiteral("MAX(") + sub(field, from, length) + u')';
    };
    const int n = sqlLength(prefix);
    const int k = sqlLength(datePart);
    const QString w = num(width);
    QString sql;
    bool hasWhere = false;
    if (rule == QLatin1String("C")) {
        if (width <= 0) {
            sql = QStringLiteral("SELECT MAX(") + field + QStringLiteral(") From ") + table;
        } else if (n == 0) {
            sql = QStringLiteral("SELECT ") + maxOf(num(1), w) + QStringLiteral(" From ") + table;
        } else {
            sql = QStringLiteral("SELECT ") + maxOf(num(n + 1), w) + QStringLiteral(" From ") + table
                  + QStringLiteral(" WHERE ") + sub(field, QStringLiteral("1"), num(n)) + QStringLiteral(" = ")
                  + quoteSql(prefix);
            hasWhere = true;
        }
    } else if (n == 0) {
        const QString kText = rule == QLatin1String("M") ? QStringLiteral("6 ") : num(k);
        sql = QStringLiteral("SELECT ") + maxOf(num(k + 1), w) + QStringLiteral(" From ") + table
              + QStringLiteral(" WHERE ") + sub(field, num(1), kText) + QStringLiteral("= ") + quoteSql(datePart);
        hasWhere = true;
    } else {
        sql = QStringLiteral("SELECT ") + maxOf(num(n + k + 1), w) + QStringLiteral(" From ") + table
              + QStringLiteral(" WHERE ") + sub(field, num(n + 1), num(k)) + QStringLiteral("= ") + quoteSql(datePart)
              + QStringLiteral(" AND  ") + sub(field, QStringLiteral("1"), num(n)) + QStringLiteral(" = ")
              + quoteSql(prefix);
        hasWhere = true;
    }
    if (!whereText.isEmpty())
        sql += (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + whereText;
    return sql;
}

QString nextCounter(const QString &maximum, int digits, bool &exhausted)
{
    exhausted = false;
    // At least nine zeros, and as many as the width needs, so that every
    // counter keeps its width.
    const QString zeros(std::max(9, digits), QLatin1Char('0'));
    const QString lastText = (maximum + zeros).left(digits);
    // Plain digits that a double holds exactly are counted as integers; any
    // other text is read as an amount, as the counter always was.
    qint64 last = 0;
    bool plain = digits <= 15;
    for (qsizetype i = 0; plain && i < lastText.size(); ++i) {
        const char16_t c = lastText.at(i).unicode();
        plain = c >= u'0' && c <= u'9';
        last = last * 10 + (c - u'0');
    }
    const QString next = QString::number(plain ? last + 1 : qint64(std::llround(MoneyStrToFloat(lastText) + 1)));
    if (next.size() > digits) {
        exhausted = true;
        return QString();
    }
    return (zeros + next).right(digits);
}

QString uniqueTimeStamp(const QDateTime &now)
{
    // Stamps climb by the wall clock's seconds, counted as if in UTC: no
    // time-zone lookup per stamp, and no stamp repeats when the clock is set
    // back (the end of summer time).
    static qint64 last = std::numeric_limits<qint64>::min();
    const QTime t0 = now.time();
    qint64 wall = QDateTime(now.date(), QTime(t0.hour(), t0.minute(), t0.second()), Qt::UTC).toSecsSinceEpoch();
    if (wall <= last)
        wall = last + 1;
    last = wall;
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(wall, Qt::UTC);
    int year = 0, month = 0, day = 0;
    stamp.date().getDate(&year, &month, &day);
    const QTime t = stamp.time();
    if (year < 0)
        return stamp.toString(QStringLiteral("yyMMddhhmmss"));
    // Written out by hand: the date formatter is slow for a stamp per row.
    const int parts[6] = {year % 100, month, day, t.hour(), t.minute(), t.second()};
    QString text(12, Qt::Uninitialized);
    QChar *out = text.data();
    for (int p : parts) {
        *out++ = QChar(u'0' + p / 10);
        *out++ = QChar(u'0' + p % 10);
    }
    return text;
}

QDateTime localNow()
{
    // The clock is read in UTC and shifted by the zone's offset, which is
    // looked up once a minute: a local-time read per record costs a read of
    // the time-zone file each time (glibc with TZ unset).
    static qint64 offsetUntil = std::numeric_limits<qint64>::min();
    static int offset = 0;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const qint64 secs = utc.toSecsSinceEpoch();
    if (secs >= offsetUntil || secs < offsetUntil - 60) {
        offset = QDateTime::currentDateTime().offsetFromUtc();
        offsetUntil = secs + 60;
    }
    return utc.toOffsetFromUtc(offset);
}

QString hugeResultCountSql(const QString &selectSql, const QString &countField)
{
    // Positions of the first FROM and ORDER words at the statement's own level.
    qsizetype from = -1, order = -1;
    int depth = 0;
    QChar quote;
    auto wordAt = [&](qsizetype i, QLatin1String word) {
        const qsizetype end = i + word.size();
        return (i == 0 || selectSql[i - 1].isSpace()) && end < selectSql.size() && selectSql[end].isSpace()
               && QStringView(selectSql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype i = 0; i < selectSql.size(); ++i) {
        const QChar c = selectSql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0) {
            if (from < 0 && wordAt(i, QLatin1String("FROM")))
                from = i;
            else if (from >= 0 && wordAt(i, QLatin1String("ORDER"))) {
                order = i;
                break;
            }
        }
    }
    const QString body = from < 0 ? QString() : selectSql.mid(from, order < 0 ? -1 : order - from).trimmed();
    return QStringLiteral("SELECT COUNT(") + countField + QStringLiteral(") ") + body;
}

} // namespace VelQueryRules

using namespace VelQueryRules;

namespace {

// A field's text as a literal of the key condition.
QString keyLiteral(const Field &field, const QString &text)
{
    switch (field.DataType()) {
    case FieldType::Boolean: {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("true"))
            return QStringLiteral("1");
        if (t == QLatin1String("false"))
            return QStringLiteral("0");
        break;
    }
    case FieldType::Date: {
        const QDateTime dt = fieldformat::parseDateTime(text);
        if (dt.isValid())
            return quoteSql(dt.date().toString(QStringLiteral("MM/dd/yyyy")));
        break;
    }
    default:
        if (field.IsNumeric() && isPlainNumber(text.trimmed()))
            return text.trimmed();
        break;
    }
    return quoteSql(text);
}

const QString kDatabaseError = QStringLiteral("数据库操作过程发生错误");

} // namespace

// ---- insert rules --------------------------------------------------------------------------

bool TVelQuery::ApplyInsertRules()
{
    if (!m_inserts)
        return true;
    for (int i = 0; i < int(m_inserts->size()); ++i)
        if (!ApplyInsertRule(i, false)) {
            ShowError(QStringLiteral("数据插入错误"));
            return false;
        }
    return true;
}

bool TVelQuery::failEmptyValue(const TInsertData &rule)
{
    ShowWarning(rule.DisplayLabel + QStringLiteral("字段需插入的值是空的"));
    CancelRecord();
    return false;
}

bool TVelQuery::ApplyInsertRule(int index, bool renumber)
{
    if (!m_inserts || index < 0 || index >= int(m_inserts->size()))
        return false;
    // The rules stay alive while one is applied, whatever a field's handler
    // sets meanwhile; read in place rather than copied for every saved row.
    const TInsertDataArray inserts = m_inserts;
    const TInsertData &rule = (*inserts)[std::size_t(index)];
    const QString letter = rule.Rule.trimmed().toUpper();
    if (letter == QLatin1String("A")) {
        if (renumber)
            return false;
        if (rule.Value.isEmpty())
            return failEmptyValue(rule);
        FieldByName(rule.FieldName).setAsString(rule.Value);
        return true;
    }
    if (letter == QLatin1String("T")) {
        FieldByName(rule.FieldName).setAsString(rule.Prefix + timeStampFor(rule));
        return true;
    }
    if (letter == QLatin1String("L")) {
        if (renumber)
            return false;
        if (rule.Value.isEmpty())
            return failEmptyValue(rule);
        FieldByName(rule.FieldName).setAsBoolean(rule.Value == QStringLiteral("是"));
        return true;
    }
    if (letter == QLatin1String("B")) {
        if (renumber || !rule.SourceDataSet)
            return false;
        FieldByName(rule.FieldName).setAsString(rule.SourceDataSet->FieldByName(rule.Value).AsString());
        return true;
    }
    if (letter == QLatin1String("C") || letter == QLatin1String("Y") || letter == QLatin1String("M")
        || letter == QLatin1String("D"))
        return applyCounterRule(rule, letter, renumber);
    return false;
}

bool TVelQuery::applyCounterRule(const TInsertData &rule, const QString &letter, bool renumber)
{
    if (!FieldExists(rule.FieldName))
        return true;
    if (m_tableName.trimmed().isEmpty()) {
        ShowWarning(objectName() + QStringLiteral("必须有一个表名"));
        return false;
    }
    if (letter == QLatin1String("D") && DayText.trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("没有Day值"));
        return false;
    }
    QString datePart;
    int k = 0;
    if (letter == QLatin1String("Y"))
        datePart = YearMonth.left(4), k = 4;
    else if (letter == QLatin1String("M"))
        datePart = YearMonth, k = 6;
    else if (letter == QLatin1String("D"))
        datePart = DayText, k = 8;

    const QString sql = counterStatement(m_sqlType, letter, rule.FieldName, m_tableName, rule.Prefix, rule.Width,
                                         datePart, rule.WhereText);
    const QString maximum = QueryRoutines::GetSqlText(usedDatabase(), sql);

    QString counter;
    if (letter == QLatin1String("C") && rule.Width <= 0) {
        counter = QString::number(qint64(std::llround(MoneyStrToFloat(maximum) + 1)));
    } else {
        const int digits = letter == QLatin1String("C") ? rule.Width : rule.Width - k;
        if (digits <= 0)
            return failEmptyValue(rule);
        bool exhausted = false;
        counter = nextCounter(maximum, digits, exhausted);
        if (exhausted) {
            // Wrapping round would hand out a value already in use.
            ShowWarning(rule.DisplayLabel + QStringLiteral("字段的编号已达到最大值，不能再增加新的编号"));
            if (!renumber)
                CancelRecord();
            return false;
        }
    }
    FieldByName(rule.FieldName).setAsString(rule.Prefix + datePart + counter);
    return true;
}

QString TVelQuery::timeStampFor(const TInsertData &rule)
{
    QDateTime now = localNow();
    if (m_sqlType == urSql_Server) {
        const QString server = QueryRoutines::GetSqlText(usedDatabase(), QStringLiteral("SELECT getdate() As GDATE "));
        now = fieldformat::parseDateTime(server);
        if (!now.isValid())
            throw DataSetError(QStringLiteral("'%1' is not a valid date and time").arg(server));
    }
    QString stamp = uniqueTimeStamp(now);
    // A stamp handed out by an earlier run of the program (one that added
    // faster than one record a second) is skipped as well.
    while (stampTaken(rule.FieldName, rule.Prefix + stamp))
        stamp = uniqueTimeStamp(now);
    return stamp;
}

bool TVelQuery::stampTaken(const QString &field, const QString &value)
{
    if (field != m_stampField || m_tableName != m_stampTable) {
        m_stampTable = m_tableName;
        m_stampField = field;
        m_stampProbe = stampProbe(field);
    }
    if (m_stampProbe.isEmpty())
        return false;
    auto probe = usedDatabase().prepare(m_stampProbe);
    probe->bindAt(1, value);
    return probe->step();
}

QString TVelQuery::stampProbe(const QString &field)
{
    const QString table = m_tableName.trimmed();
    if (table.isEmpty() || field.isEmpty())
        return QString();
    // The probe's statement, made once a table and field; none where the
    // table has no such column.
    const QString key = table + QLatin1Char('|') + field;
    auto known = m_stampColumns.constFind(key);
    if (known == m_stampColumns.constEnd())
        known = m_stampColumns.insert(key, usedDatabase().columns(table).contains(field, Qt::CaseInsensitive)
                                               ? QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ")
                                                     + field + QStringLiteral(" = ?")
                                               : QString());
    return known.value();
}

bool TVelQuery::RenumberField(const QString &fieldName)
{
    bool result = false;
    if (!m_inserts)
        return false;
    for (int i = 0; i < int(m_inserts->size()); ++i) {
        if ((*m_inserts)[std::size_t(i)].FieldName != fieldName)
            continue;
        result = ApplyInsertRule(i, true);
        if (result)
            break;
    }
    return result;
}

// ---- validation -------------------------------------------------------------------------------

QString TVelQuery::buildCheckSql(int index, bool &changed, SqlParams *values)
{
    VEL_ASSERT(m_checks && index >= 0 && index < int(m_checks->size()));
    TCheckData &rule = (*m_checks)[std::size_t(index)];
    // Written into one buffer: check statements are built for every saved row.
    QString sql;
    sql.reserve(rule.BaseSql.size() + rule.SqlSuffix.size() + 160);
    sql += rule.BaseSql;
    int added = 0;
    if (FieldExists(rule.KeyField)) {
        for (const TCheckFieldsData &c : rule.Conditions) {
            if (c.FieldName.isEmpty() || c.ColumnName.isEmpty())
                continue;
            const QString text = FieldByName(c.FieldName).AsString();
            if (text != c.OldValue || State() == DataSetState::Insert)
                changed = true;
            QString value = c.FixedValue;
            if (value.isEmpty()) {
                if (text.isEmpty() && rule.SkipIfEmpty)
                    return QString();
                value = text;
            }
            // "N", "C" or "D" in either case; any other type is no condition.
            const char16_t type = c.FieldType.size() == 1 ? c.FieldType.front().toUpper().unicode() : u'\0';
            if (type != u'N' && type != u'C' && type != u'D')
                continue;
            const QLatin1String letter(type == u'N' ? "N" : type == u'C' ? "C" : "D");
            if (added++ > 0)
                sql += QLatin1String(" and ");
            sql += c.ColumnName;
            if (values && letter != QLatin1String("N")) {
                // The literal the value would be, given as a parameter instead.
                if (letter == QLatin1String("D")) {
                    const QString d = usDate(value);
                    if (!d.isEmpty())
                        value = d;
                }
                if (value.contains(QChar(0)))
                    quoteSql(value); // refused as the literal would be
                QString name = checkParameterName(values->size());
                sql += QLatin1String("=:");
                sql += name;
                values->append({std::move(name), std::move(value)});
            } else {
                sql += QLatin1Char('=');
                sql += conditionValue(QString(letter), value);
            }
        }
    }
    sql += rule.SqlSuffix;
    return sql;
}

QString TVelQuery::BuildCheckSql(int index, bool &changed) { return buildCheckSql(index, changed, nullptr); }

QString TVelQuery::BuildCheckSql(int index, bool &changed, SqlParams &values)
{
    values.clear();
    return buildCheckSql(index, changed, &values);
}

void TVelQuery::reportCheckFailure(const TCheckData &rule)
{
    if (rule.Message.isEmpty())
        return;
    if (!CollectMessages) {
        ShowWarning(rule.Message);
        return;
    }
    if (CollectedMessages.contains(rule.Message))
        return;
    if (!CollectedMessages.isEmpty())
        CollectedMessages += QStringLiteral("\n\r");
    CollectedMessages += rule.Message;
}

void TVelQuery::copyFromRow(const TCheckData &rule, Statement &row)
{
    // The i-th name of the list gets the i-th column of the row found.
    QString rest = rule.CopyFields;
    for (int column = 0;; ++column) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        const QString name = comma < 0 ? rest : rest.left(comma).trimmed();
        if (column < row.columnCount()) {
            const QVariant v = row.value(column);
            FieldByName(name).setAsString(v.isNull() ? QString() : v.toString());
        }
        if (comma < 0)
            break;
        rest = rest.mid(comma + 1, 100);
    }
}

bool TVelQuery::ValidateRecord()
{
    if (m_fields) {
        for (const TFieldsData &entry : *m_fields) {
            if (!FieldExists(entry.FieldName))
                continue;
            Field &f = FieldByName(entry.FieldName);
            const QString text = f.AsString();
            // The control named for the field counts when it shows text.
            const bool controlHasText = entry.Control && s_windowSide
                                        && !s_windowSide->controlText(entry.Control).isEmpty();
            QString refusal;
            if (entry.Required && text.isEmpty() && !controlHasText) {
                refusal = entry.DisplayLabel + QStringLiteral("必须有一个值");
            } else if (entry.FieldType == QLatin1String("N") && !text.trimmed().isEmpty()) {
                if (!isPlainNumber(text.trimmed()))
                    refusal = entry.DisplayLabel + QStringLiteral("是错误的数据");
            } else if (entry.FieldType == QLatin1String("D") && !text.trimmed().isEmpty()) {
                const QDateTime dt = fieldformat::parseDateTime(text.trimmed());
                if (dt.isValid())
                    f.setAsString(dt.date().toString(QStringLiteral("yyyy-MM-dd")));
                else
                    refusal = entry.DisplayLabel + QStringLiteral("是错误的数据");
            }
            if (!refusal.isEmpty()) {
                ShowWarning(refusal);
                refuseValue({entry.FieldName, entry.Control, refusal});
                return false;
            }
        }
    }

    if (!m_checks || m_checks->empty())
        return true;
    Database &db = usedDatabase();
    std::unique_ptr<Statement> st;
    SqlParams values;
    auto run = [&](const QString &sql, bool &found) {
        try {
            st = db.prepare(sql);
            st->bindAll(values);
            found = st->step();
            return true;
        } catch (const TransactionLostError &) {
            // The caller's whole unit is gone, not this check alone.
            throw;
        } catch (const std::exception &) {
            st.reset();
            return false;
        }
    };
    for (int i = 0; i < int(m_checks->size()); ++i) {
        const TCheckData &rule = (*m_checks)[std::size_t(i)];
        if (rule.BaseSql.trimmed().isEmpty())
            continue;
        bool changed = false;
        QString sql = BuildCheckSql(i, changed, values);
        if (sql.isEmpty() || (rule.FailIfFound && !changed))
            continue;
        bool found = false;
        if (!run(sql, found)) {
            ShowWarning(kDatabaseError);
            return false;
        }
        bool fails = rule.FailIfFound ? found : !found;
        if (fails && rule.FailIfFound && !rule.NoRenumber && RenumberField(rule.KeyField)) {
            bool again = false;
            sql = BuildCheckSql(i, again, values);
            if (sql.isEmpty()) {
                fails = false;
            } else {
                if (!run(sql, found)) {
                    ShowWarning(kDatabaseError);
                    return false;
                }
                fails = found;
            }
        }
        if (fails && !rule.WarnOnly) {
            reportCheckFailure(rule);
            refuseValue({rule.KeyField, rule.FocusControl, rule.Message});
            return false;
        }
        if (fails) {
            // The warning once accepted is known by its statement with the values in it.
            bool unused = false;
            sql = BuildCheckSql(i, unused);
            if (m_acceptedWarning != sql && !AskYesNo(rule.Message)) {
                m_acceptedWarning.clear();
                refuseValue({rule.KeyField, rule.FocusControl, rule.Message});
                return false;
            }
            m_acceptedWarning = sql;
            continue;
        }
        if (!rule.FailIfFound && !rule.CopyFields.isEmpty() && st)
            copyFromRow(rule, *st);
    }
    return true;
}

// ---- key condition and own statements -----------------------------------------------------------

QString TVelQuery::BuildKeyCondition()
{
    if (!syncUpdateStatements())
        return QString();
    const bool useSnapshot = State() == DataSetState::Edit && !m_snapshot.isEmpty();
    QStringList conditions;
    for (const auto &[head, name] : std::as_const(m_keyParts)) {
        const Field *f = head.isEmpty() ? nullptr : FindField(name);
        // A condition that names no field cannot be given its value; without
        // it the row would not be found by its whole key, so there is none.
        if (!f)
            return QString();
        const int at = f->Index();
        const QString value = useSnapshot && at < m_snapshot.size() ? m_snapshot[at] : f->AsString();
        conditions << head + keyLiteral(*f, value);
    }
    return conditions.join(QStringLiteral(" AND "));
}

bool TVelQuery::syncUpdateStatements()
{
    UpdateSql *u = UpdateObject();
    if (!u)
        return false;
    auto copy = [&](SqlLines &to, const SqlLines &from, const QString &marker, const QString &head) {
        QStringList lines = from.lines();
        if (m_upDateTable && !lines.isEmpty() && lines.first().contains(marker))
            lines.first() = head + m_tableName + QLatin1Char(' ');
        // Unchanged lines are left alone, and with them their joined text.
        if (to.lines() != lines)
            to.setLines(lines);
    };
    copy(m_innerUpdate->InsertSQL(), u->InsertSQL(), QStringLiteral("insert into"), QStringLiteral("insert into "));
    copy(m_innerUpdate->ModifySQL(), u->ModifySQL(), QStringLiteral("update"), QStringLiteral("update "));
    if (m_innerUpdate->DeleteSQL().lines() != u->DeleteSQL().lines())
        m_innerUpdate->DeleteSQL().assign(u->DeleteSQL());

    const QStringList &lines = m_innerUpdate->ModifySQL().lines();
    if (!m_keyParsed || m_keyLines != lines) {
        m_keyParsed = false;
        m_keyParts.clear();
        QString text;
        for (const QString &line : lines)
            text += QLatin1Char(' ') + line;
        text = text.toUpper();
        const qsizetype set = text.indexOf(QLatin1String(" SET "));
        const qsizetype where = text.indexOf(QLatin1String(" WHERE "), set < 0 ? 0 : set + 5);
        m_keyReadable = where >= 0;
        if (m_keyReadable) {
            static const QRegularExpression joiner(QStringLiteral(" AND | OR "));
            for (const QString &part : text.mid(where + 7).split(joiner)) {
                const qsizetype eq = part.indexOf(QLatin1Char('='));
                m_keyParts.append({eq < 0 ? QString() : part.left(eq + 1), eq < 0 ? QString() : part.left(eq).trimmed()});
            }
        }
        m_keyLines = lines;
        m_keyParsed = true;
    }
    return m_keyReadable;
}

// ---- the record as the file holds it ------------------------------------------------------

namespace {

const QString kDeletedElsewhere = QStringLiteral("该记录已被其它用户删除或在其它窗口被删除");

// Whether two cells as SQLite gives them hold the same value (a null is not
// an empty text).
bool sameCell(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

// Gives the field of the record being edited the value its column holds in
// the file (as SQLite gives it): part of the record the edit starts from, not
// a change of the user, so no handler of the field runs and a read-only field
// takes it too. True when the field showed another value.
bool takeFileValue(Field &field, const QVariant &raw)
{
    const QString before = field.AsString();
    const auto onValidate = std::exchange(field.OnValidate, nullptr);
    const auto onChange = std::exchange(field.OnChange, nullptr);
    const bool readOnly = field.ReadOnly();
    const auto restore = onScopeExit([&] {
        field.OnValidate = onValidate;
        field.OnChange = onChange;
        field.setReadOnly(readOnly);
    });
    field.setReadOnly(false);
    field.setValue(raw);
    return field.AsString() != before;
}

} // namespace

QString TVelQuery::ownSaveKey()
{
    if (!CachedUpdates() || CacheOnly || m_tableName.trimmed().isEmpty())
        return QString();
    if (m_sqlType != urStandard && !OwnStatements)
        return QString();
    return BuildKeyCondition();
}

bool TVelQuery::readTableRow(const QString &keyCondition, QHash<QString, QVariant> &columns)
{
    columns.clear();
    Statement st(&usedDatabase(), QStringLiteral("SELECT * FROM ") + m_tableName + QStringLiteral(" WHERE ") + keyCondition);
    if (!st.step())
        return false;
    for (int i = 0; i < st.columnCount(); ++i)
        columns.insert(st.columnName(i), st.value(i));
    return true;
}

void TVelQuery::startEditFromFile(const QString &keyCondition)
{
    // Inside a cleanup of its own: a refusal leaves the record as listed.
    const auto undo = onFailure([&] { Cancel(); });
    QHash<QString, QVariant> columns;
    if (!readTableRow(keyCondition, columns)) {
        ShowWarning(kDeletedElsewhere);
        SilentAbort::raise();
    }
    bool changed = false;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        if (Field *f = FindField(it.key()); f && f->Kind() == FieldKind::Data)
            changed = takeFileValue(*f, it.value()) || changed;
    if (changed) {
        // What the status rules and the check rules saw when the edit began
        // was the listed record; they see the record itself.
        if (!QuietMode)
            checkOwnStatus(StatusCheck::Edit);
        keepCheckOldValues();
    }
    m_editBaseKey = keyCondition;
    m_editBase = std::move(columns);
}

bool TVelQuery::changedInEdit(const Field &field) const
{
    const int at = field.Index();
    return at >= m_editStart.size() || field.AsString() != m_editStart[at];
}

bool TVelQuery::mergeChangesElsewhere(const QString &keyCondition, std::vector<bool> &written)
{
    const std::vector<Field *> &fields = fieldList();
    written.assign(fields.size(), true);
    if (m_editBaseKey.isEmpty() || m_editBaseKey != keyCondition)
        return true; // the edit did not start from the file: every field, as before
    QHash<QString, QVariant> now;
    if (!readTableRow(keyCondition, now))
        return true; // deleted meanwhile: the caller tells it
    // Decided before any field takes another user's value. The stamps of
    // the edit rules (who edited, when) are written even when they hold the
    // value they had: this edit is the last one.
    QSet<QString> stamps;
    if (m_edits)
        for (const TEditData &e : *m_edits)
            stamps.insert(e.FieldName);
    std::vector<bool> mine(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field *f = fields[i];
        written[i] = i >= std::size_t(m_snapshot.size()) || f->AsString() != m_snapshot[qsizetype(i)]
                     || stamps.contains(f->FieldName());
        mine[i] = changedInEdit(*f);
    }
    QStringList clashes;
    QString firstClash;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Field *f = fields[i];
        const auto base = m_editBase.constFind(f->FieldName());
        if (f->Kind() != FieldKind::Data || base == m_editBase.cend())
            continue;
        const QVariant theirs = now.value(f->FieldName());
        if (sameCell(theirs, *base))
            continue;
        if (mine[i]) {
            clashes << QStringLiteral("“") + f->DisplayLabel() + QStringLiteral("”");
            if (firstClash.isEmpty())
                firstClash = f->FieldName();
        } else if (!written[i]) {
            // Another user's change of a field this edit leaves alone is kept,
            // and the list shows it.
            takeFileValue(*f, theirs);
        }
    }
    if (clashes.isEmpty())
        return true;
    const QString text = QStringLiteral("该记录已被其它用户修改或在其它窗口被修改：") + clashes.join(QStringLiteral("、"))
                         + QStringLiteral("在您编辑期间已被改动，本次修改没有保存。\n"
                                          "请取消编辑，再重新编辑该记录，查看其它用户修改后的数据");
    ShowWarning(text);
    refuseValue({firstClash, nullptr, text});
    return false;
}

bool TVelQuery::OwnSave(const QString &keyCondition, bool editing)
{
    // One row of the table, found by its key, written inside the save's transaction.
    VEL_ASSERT(!m_tableName.trimmed().isEmpty() && !keyCondition.trimmed().isEmpty());
    VEL_ASSERT(usedDatabase().transactionDepth() > 0);
    if (m_keptBeforePost)
        m_keptBeforePost(*this);
    m_ownStatementRan = true;

    SqlQuery &in = *m_inner;
    const QString select = QStringLiteral("SELECT * FROM ") + m_tableName + QStringLiteral("  WHERE ") + keyCondition;
    try {
        in.Close();
        in.setDatabase(database());
        in.SQL().setText(select);
        in.Open();
        if (!in.IsEmpty()) {
            if (!editing) {
                // An insert never overwrites a row that holds its key.
                in.Close();
                ShowWarning(QStringLiteral("该记录已经存在，不能重复增加"));
                return false;
            }
            in.Edit();
        } else if (editing) {
            in.Close();
            if (QuietMode)
                Cancel();
            ShowWarning(kDeletedElsewhere);
            return false;
        } else {
            in.Append();
        }
        // An edit writes only what changed since it started; the rest of the
        // row stays as the file holds it, another user's changes included.
        std::vector<bool> written(fieldList().size(), true);
        if (editing && !mergeChangesElsewhere(keyCondition, written)) {
            in.Cancel();
            in.Close();
            return false;
        }
        for (std::size_t i = 0; i < fieldList().size(); ++i) {
            const Field *f = fieldList()[i];
            if (!written[i])
                continue;
            if (Field *target = in.FindField(f->FieldName()); target && target->Kind() == FieldKind::Data)
                target->setValue(f->Value());
        }
        in.Post();
        in.ApplyUpdates();
        in.Close();
        if (!editing) {
            in.Open();
            const bool found = !in.IsEmpty();
            in.Close();
            if (!found) {
                ShowWarning(QStringLiteral("数据保存过程发生错误,可能数据库索引已损坏，请先修复损坏的数据库索引"));
                return false;
            }
        }
        return true;
    } catch (const std::exception &e) {
        const bool midEdit = in.State() == DataSetState::Edit || in.State() == DataSetState::Insert;
        if (midEdit)
            in.Cancel();
        in.Close();
        if (dynamic_cast<const SilentAbort *>(&e) || dynamic_cast<const TransactionLostError *>(&e))
            throw;
        if (!editingState()) {
            const bool quiet = QuietMode;
            EditRecord();
            QuietMode = quiet;
        }
        ShowWarning(QStringLiteral("数据保存过程发生错误"));
        if (midEdit)
            SilentAbort::raise();
        return false;
    }
}

bool TVelQuery::OwnDelete(const QString &keyCondition)
{
    // One row of the table, found by its key, deleted inside the delete's transaction.
    VEL_ASSERT(!m_tableName.trimmed().isEmpty() && !keyCondition.trimmed().isEmpty());
    VEL_ASSERT(usedDatabase().transactionDepth() > 0);
    try {
        usedDatabase().exec(QStringLiteral("DELETE FROM ") + m_tableName + QStringLiteral("  WHERE ") + keyCondition);
    } catch (const TransactionLostError &) {
        throw; // the caller's whole unit is gone, not this delete alone
    } catch (const std::exception &) {
        ShowWarning(QStringLiteral("数据删除过程发生错误"));
        SilentAbort::raise();
    }
    m_ownStatementRan = true;
    return true;
}
