/*
 * Turns a find dialog's inputs into one SQL condition piece, and keeps the pieces of the
 * multi-condition dialog. kindSetup maps a field's FindType to the value box and relation rule the
 * window shows. build checks the chosen field and relation text and rejects fields whose names are
 * not plain; it then hands the field to Builder, whose run dispatches on the same FindType to a
 * per-kind method. Each method either writes Outcome.condition and shownValue or calls fail, which
 * records a message and focus and makes run clear the condition. TFindConditionList joins accepted
 * pieces with and/or and keeps one shown line for each.
 */
#include "framework/FindCondition.h"

#include <QDate>
#include <QRegularExpression>

#include "platform/DataEngine.h"

namespace FindCondition {

TFindConnectNamearray defaultConnections()
{
    // Order matters to the window: FieldChange expects LikeCaption at index 0, and SelectEqual
    // finds EqualCaption by text, with index 1 as its fallback.
    return {
        {QStringLiteral("Like"), LikeCaption},
        {QStringLiteral("="), EqualCaption},
        {QStringLiteral("<>"), QStringLiteral("不等于")},
        {QStringLiteral("<="), QStringLiteral("小于等于")},
        {QStringLiteral(">="), QStringLiteral("大于等于")},
    };
}

KindSetup kindSetup(const TFieldsData &field)
{
    // The kind alone chooses the box. The field type only decides whether a text box is
    // numeric-only; FieldChange also uses it to drop Like for N fields.
    const QString kind = field.FindType;
    const bool number = field.FieldType.toUpper() == QLatin1String("N");
    KindSetup s;
    s.currentFindType = kind;
    // Every pop-up kind uses the Date box with its button routed to the window's PopupWindow. Only
    // the relation rule, text colour and read-only flag differ between these kinds.
    auto popupBox = [&s](RelationRule rule, ValueColour colour, bool readOnly) {
        s.box = ValueBox::Date;
        s.popup = true;
        s.relations = rule;
        s.colour = colour;
        s.readOnly = readOnly;
    };
    if (kind == QLatin1String("T") || kind == QLatin1String("LS") || kind == QLatin1String("LT")) {
        s.box = ValueBox::Text;
        s.relations = RelationRule::NoLikeForNumbers;
        s.numericText = number;
        // LT is built like T but reported as T, so the window's value-box logic treats both alike.
        if (kind == QLatin1String("LT"))
            s.currentFindType = QStringLiteral("T");
    } else if (kind == QLatin1String("DT") || kind == QLatin1String("LDT")) {
        popupBox(RelationRule::NoLikeForNumbers, ValueColour::WindowText, false);
    } else if (kind == QLatin1String("Y")) {
        s.box = ValueBox::YearMonth;
        s.relations = RelationRule::NoLike;
    } else if (kind == QLatin1String("D") || kind == QLatin1String("DLS")) {
        s.box = ValueBox::Date;
        s.datePicker = true;
        s.relations = RelationRule::NoLike;
    } else if (kind == QLatin1String("DS") || kind == QLatin1String("DSF")) {
        popupBox(RelationRule::All, ValueColour::WindowText, false);
    } else if (kind == QLatin1String("ES") || kind == QLatin1String("ELS")) {
        popupBox(RelationRule::NoLike, ValueColour::Red, false);
    } else if (kind == QLatin1String("ESB")) {
        popupBox(RelationRule::NoLike, ValueColour::Blue, true);
    } else if (kind == QLatin1String("BS") || kind == QLatin1String("LBS")) {
        popupBox(RelationRule::FixedEqual, ValueColour::Blue, true);
    } else if (kind == QLatin1String("BF")) {
        popupBox(RelationRule::EqualPreselected, ValueColour::Blue, true);
    } else if (kind == QLatin1String("BT")) {
        popupBox(RelationRule::FixedEqual, ValueColour::WindowText, false);
    } else if (kind == QLatin1String("B") || kind == QLatin1String("BLS")) {
        s.box = ValueBox::List;
        s.listFromValueList = true;
        s.relations = RelationRule::NoLike;
    } else if (kind == QLatin1String("S")) {
        s.box = ValueBox::List;
        s.listBySelectSql = true;
    }
    // An unknown kind keeps the defaults: box None, every relation, nothing special. The window
    // shows the text box for it, and build refuses it with NoValue.
    return s;
}

bool isOffered(const TFieldsData &field)
{
    // A blank or all-space FindType hides the field even when it has a caption.
    return !field.DisplayLabel.isEmpty() && !field.FindType.trimmed().isEmpty();
}

QString listedName(const TFieldsData &field)
{
    // Kind Y is listed under its ValueList, not its caption. findField must therefore accept
    // either text.
    return field.FindType == QLatin1String("Y") ? field.ValueList : field.DisplayLabel;
}

const TFieldsData *findField(const std::vector<TFieldsData> &fields, const QString &fieldText)
{
    // The first offered field whose caption, or Y-kind ValueList, equals the text wins. The
    // returned pointer points into the vector, so it is only valid while that vector is unchanged.
    for (const TFieldsData &f : fields)
        if (isOffered(f) && (f.DisplayLabel == fieldText
                             || (f.FindType == QLatin1String("Y") && f.ValueList == fieldText)))
            return &f;
    return nullptr;
}

bool isPlainNumber(const QString &text)
{
    // Accepts "5", "5.", ".5" and "-3.25". It rejects an empty string, "1e3", "1,000" and a bare
    // "." or "-".
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return number.match(text.trimmed()).hasMatch();
}

namespace {

// Builds the piece of one field; every refusal ends the build through fail().
class Builder
{
public:
    // like is found by a case-insensitive compare of the operator with "Like", so a custom
    // relation list may spell it in any case. In the Multi style op gets a trailing blank, so "="
    // becomes "= " and pieces read like "a.F =  5".
    Builder(const TFieldsData &field, const Inputs &in, TSqlType sqlType, Style style,
            const QString &sqlOperator)
        : f(field), in(in), sqlType(sqlType), style(style),
          type(field.FieldType.toUpper()),
          like(sqlOperator.compare(QLatin1String("Like"), Qt::CaseInsensitive) == 0),
          op(style == Style::Multi ? sqlOperator + ' ' : sqlOperator)
    {
    }

    Outcome run();

private:
    const TFieldsData &f;
    const Inputs &in;
    TSqlType sqlType;
    Style style;
    QString type;
    bool like;
    QString op; // O: the operator, in the multi dialog followed by a blank
    Outcome out;

    // Returns false so that a check can end its method as `return fail(...)`. Focus defaults to
    // the value control.
    bool fail(const QString &message, Focus focus = Focus::Value)
    {
        out.message = message;
        out.focus = focus;
        return false;
    }

    // F: the field with its table alias.
    QString fieldRef() const
    {
        return f.TableAlias.isEmpty() ? f.FieldName : f.TableAlias + '.' + f.FieldName;
    }
    // K: the key column (ValueList) with the table alias.
    QString keyRef() const
    {
        return f.TableAlias.isEmpty() ? f.ValueList : f.TableAlias + '.' + f.ValueList;
    }

    // A value that goes in unquoted must be a plain number.
    bool number(const QString &value, QString &sql)
    {
        // The trimmed text is what goes into the SQL. " 12 " becomes "12".
        if (!isPlainNumber(value))
            return fail(Msg::BadNumber);
        sql = value.trimmed();
        return true;
    }

    // The text comparison: Like with the value between '% and %', a C field
    // with the value quoted, any other field with the number as it stands
    // (under urSql_Server in the multi dialog ISNULL(field,0) for the kinds
    // that allow it).
    bool compare(const QString &x, const QString &value, bool allowIsNull, QString &sql)
    {
        // Like wraps the value in % on both sides. For example "abc" gives "F Like '%abc%'", and
        // the quoting is done by quoteSql.
        if (like) {
            sql = x + ' ' + op + ' ' + quoteSql('%' + value + '%');
        } else if (type == QLatin1String("C")) {
            sql = x + ' ' + op + ' ' + quoteSql(value);
        } else {
            QString n;
            if (!number(value, n))
                return false;
            // ISNULL is added only when all three conditions hold: the kind allows it, the style
            // is Multi and the database type is urSql_Server. It then produces "ISNULL(F,0) = 5";
            // every other case compares the bare column.
            const bool isNull = allowIsNull && style == Style::Multi && sqlType == urSql_Server;
            sql = (isNull ? QStringLiteral("ISNULL(") + x + QStringLiteral(",0)") : x) + ' ' + op + ' ' + n;
        }
        return true;
    }

    bool requireValue(const QString &value, const QString &message = Msg::NoValue)
    {
        if (value.trimmed().isEmpty())
            return fail(message);
        return true;
    }

    // The id is what the pop-up chose; without one nothing was chosen.
    bool requirePopupId()
    {
        // Only the id is tested, not the value the pop-up showed; popupKey checks that separately.
        if (in.popupId.isEmpty())
            return fail(Msg::NoPopupChoice);
        return true;
    }

    // The closing bracket for L kinds, whose field name carries an opening sub-select. In the
    // Multi style it carries a blank, like op.
    QString lSuffix() const { return style == Style::Multi ? QStringLiteral(") ") : QStringLiteral(")"); }

    bool textKinds(const QString &kind);
    bool subSelect();
    bool popupKey(const QString &kind);
    bool lendState();
    bool date(const QString &kind);
    bool yearMonth();
};

Outcome Builder::run()
{
    // Each kind listed here must also be handled by kindSetup. Otherwise the window shows a box
    // whose value this dispatch cannot use, or the other way round.
    const QString kind = f.FindType;
    bool built = false;
    if (kind == QLatin1String("T") || kind == QLatin1String("LT") || kind == QLatin1String("LS")
        || kind == QLatin1String("B") || kind == QLatin1String("BLS") || kind == QLatin1String("S")
        || kind == QLatin1String("DT") || kind == QLatin1String("LDT") || kind == QLatin1String("DSF"))
        built = textKinds(kind);
    else if (kind == QLatin1String("DS"))
        built = subSelect();
    else if (kind == QLatin1String("ES") || kind == QLatin1String("ESB") || kind == QLatin1String("ELS"))
        built = popupKey(kind);
    else if (kind == QLatin1String("BS") || kind == QLatin1String("LBS")) {
        // BS and LBS show the pop-up's text but build the condition from the id alone. BS uses the
        // id as the whole piece, and LBS appends it to the field name, for example "Name" + "(1,2"
        // + ")" with an id "(1,2".
        out.shownValue = in.dateText;
        built = requireValue(in.dateText) && requirePopupId();
        if (built)
            out.condition = kind == QLatin1String("BS") ? in.popupId : f.FieldName + in.popupId + ')';
    } else if (kind == QLatin1String("BT")) {
        out.shownValue = in.dateText;
        built = requireValue(in.dateText);
        if (built)
            out.condition = fieldRef() + QStringLiteral(" LIKE ") + quoteSql('%' + in.dateText.trimmed() + '%');
    } else if (kind == QLatin1String("BF"))
        built = lendState();
    else if (kind == QLatin1String("D") || kind == QLatin1String("DLS"))
        built = date(kind);
    else if (kind == QLatin1String("Y"))
        built = yearMonth();
    else
        // A kind without a value box can give no value.
        built = fail(Msg::NoValue);
    // A refusal never leaves a half-built condition behind, although shownValue may already be
    // set.
    if (!built)
        out.condition.clear();
    return out;
}

bool Builder::textKinds(const QString &kind)
{
    QString value;
    bool allowIsNull = true;
    QString suffix;
    // The kind picks which input box supplies the value: TextEdit for T/LT/LS, ComboBox3 for
    // B/BLS/S, DateEdit for DT/LDT/DSF.
    if (kind == QLatin1String("T") || kind == QLatin1String("LT") || kind == QLatin1String("LS")) {
        value = in.text;
        if (kind == QLatin1String("LS"))
            suffix = lSuffix();
    } else if (kind == QLatin1String("B") || kind == QLatin1String("BLS") || kind == QLatin1String("S")) {
        value = in.listText;
        if (kind == QLatin1String("BLS"))
            suffix = lSuffix();
    } else {
        value = in.dateText;
        // The date-text kinds never get ISNULL, even for numeric fields in the Multi style.
        allowIsNull = false;
        if (kind == QLatin1String("LDT"))
            suffix = QStringLiteral(")");
    }
    out.shownValue = value;
    // A missing value fails before the comparison is tried. A numeric field with a non-number
    // fails inside compare with BadNumber.
    if (!requireValue(value) || !compare(fieldRef(), value, allowIsNull, out.condition))
        return false;
    // The suffix is added only after a successful comparison, so LS gives "F = 'x')" in the Single
    // style and "F = 'x') " in the Multi style.
    out.condition += suffix;
    return true;
}

bool Builder::subSelect()
{
    const QString v = in.dateText;
    out.shownValue = v;
    if (!requireValue(v))
        return false;
    QString tail;
    // Example for an N field with value 7 and the Single style: "K IN (SELECT SubField FROM
    // SubTable WHERE SubKeyField = 7) ". The tail always ends in ") ", whatever the style.
    if (like)
        tail = quoteSql('%' + v + '%') + QStringLiteral(") ");
    else if (type == QLatin1String("N")) {
        QString n;
        if (!number(v, n))
            return false;
        tail = n + QStringLiteral(") ");
    } else
        tail = quoteSql(v) + QStringLiteral(") ");
    // The sub-select names come straight from the field definition. build only gets here after
    // isQueryableField has accepted them as plain names.
    out.condition = keyRef() + QStringLiteral(" IN (SELECT ") + f.SubField + QStringLiteral(" FROM ")
                    + f.SubTable + QStringLiteral(" WHERE ") + f.SubKeyField + ' ' + op + ' ' + tail;
    return true;
}

bool Builder::popupKey(const QString &kind)
{
    const QString v = in.dateText;
    out.shownValue = v;
    if (!requireValue(v) || !requirePopupId())
        return false;
    // The box must still hold exactly the text the pop-up put there, so that the typed text and
    // the chosen id cannot disagree.
    if (v != in.popupValue)
        return fail(Msg::PopupValueChanged);
    const QString id = in.popupId;
    QString value;
    // Like on a key is a prefix match on the id, so id "12" gives "K Like '12%'". A non-C field
    // needs an id that is a plain number.
    if (like)
        value = quoteSql(id + '%');
    else if (type == QLatin1String("C"))
        value = quoteSql(id);
    else if (!number(id, value))
        return false;
    out.condition = keyRef() + ' ' + op + ' ' + value;
    // ELS closes the sub-select that its field name opens.
    if (kind == QLatin1String("ELS"))
        out.condition += ')';
    return true;
}

bool Builder::lendState()
{
    const QString v = in.dateText;
    out.shownValue = v;
    if (!requireValue(v))
        return false;
    QString id = in.popupId;
    // An '@' in the id marks that the relation must be locked at equal. For example "X@" gives id
    // "X" and LockEqual, while an id without '@' gives Unlock. The window applies this through
    // ApplyRelationChange.
    const int at = id.indexOf('@');
    if (at >= 0) {
        id.truncate(at);
        out.relation = RelationChange::LockEqual;
    } else {
        out.relation = RelationChange::Unlock;
    }
    // An id made only of the marker, such as "@", counts as no choice.
    if (id.isEmpty())
        return fail(Msg::NoPopupChoice);
    const int star = id.indexOf('*');
    // Without a '*', the id itself is the whole condition and the typed value is unused.
    if (star < 0) {
        out.condition = id;
        return true;
    }
    // The id holds the place of the comparison: "head * tail". The whole tail
    // is kept, however long the condition grows.
    QString comparison;
    if (!compare(fieldRef(), v, false, comparison))
        return false;
    // For id "EXISTS(*)" with a C field and value "v", this gives "EXISTS(F = 'v')". Only the
    // first '*' is replaced.
    out.condition = (id.left(star) + comparison + id.mid(star + 1)).trimmed();
    return true;
}

bool Builder::date(const QString &kind)
{
    const QString v = in.dateText;
    out.shownValue = v;
    if (!requireValue(v, Msg::NoDate))
        return false;
    const QString trimmed = v.trimmed();
    const QDate d = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    // The size check rejects forms that fromString would still parse loosely, such as "2000-8-8".
    // A date has to be written like "2000-08-08".
    if (trimmed.size() != 10 || !d.isValid())
        return fail(Msg::BadDate);
    // For 2000-08-08 this gives n = 10000*2000 + 100*8 + 8 = 20000808.
    const QString n = QString::number(10000 * d.year() + 100 * d.month() + d.day());
    const QString F = fieldRef();

    // The day number 10000 * year + 100 * month + day of a date column.
    auto dayNumber = [this](const QString &x) {
        if (sqlType == urAccess)
            return QStringLiteral("(10000 * YEAR(") + x + ')' + QStringLiteral(" +100 * MONTH(") + x + QStringLiteral("))")
                   + QStringLiteral(" + DAY(") + x + ')';
        return QStringLiteral("(10000 * EXTRACT(YEAR FROM ") + x + ')' + QStringLiteral(" +100 * EXTRACT(Month FROM ") + x
               + QStringLiteral("))") + QStringLiteral(" + EXTRACT(DAY FROM ") + x + ')';
    };

    if (kind == QLatin1String("DLS")) {
        // DLS closes the sub-select its field name opens. Under urSql_Server it compares with the
        // quoted date text; elsewhere it compares with the day number of the ValueList column,
        // written after the field name.
        if (sqlType == urSql_Server)
            out.condition = F + ' ' + op + ' ' + quoteSql(trimmed) + ')';
        else
            out.condition = F + ' ' + dayNumber(f.ValueList) + ' ' + op + ' ' + n + ')';
        return true;
    }
    // A C column compares with the date text, so it must store dates as yyyy-MM-dd to match. A
    // date column under urSql_Server compares with the quoted text. Any other database compares
    // with the day number built from YEAR/MONTH/DAY or EXTRACT.
    if (type == QLatin1String("C"))
        out.condition = F + ' ' + op + ' ' + quoteSql(trimmed);
    else if (type == QLatin1String("N"))
        // A numeric column holding dates as yyyymmdd compares with the day number.
        out.condition = F + ' ' + op + ' ' + n;
    else if (sqlType == urSql_Server)
        out.condition = F + ' ' + op + ' ' + quoteSql(trimmed);
    else
        out.condition = dayNumber(F) + ' ' + op + ' ' + n;
    return true;
}

bool Builder::yearMonth()
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString year = in.year;
    const QString month = in.month;
    // Each check sends the focus to the box that failed. The length and digit checks use the
    // untrimmed text, so " 200" and "8" are refused, and only "2000" and "08" pass.
    if (year.trimmed().isEmpty())
        return fail(Msg::NoYear, Focus::Year);
    if (year.size() != 4 || !digits.match(year).hasMatch())
        return fail(Msg::BadYear, Focus::Year);
    if (month.trimmed().isEmpty())
        return fail(Msg::NoMonth, Focus::Month);
    if (month.size() != 2 || !digits.match(month).hasMatch())
        return fail(Msg::BadMonth, Focus::Month);
    // For 2000 and 08 the shown value and the C-field text are "2000年08月".
    const QString yearMonthText = year + QStringLiteral("年") + month + QStringLiteral("月");
    out.shownValue = yearMonthText;
    const QString F = fieldRef();
    if (type == QLatin1String("C")) {
        // Under urStandard the Multi style drops the table alias for C fields; every other
        // combination uses the aliased column.
        const QString x = style == Style::Multi && sqlType == urStandard ? f.FieldName : F;
        out.condition = x + ' ' + op + ' ' + quoteSql(yearMonthText);
        return true;
    }
    // For 2000 and 08 this gives m = 100*2000 + 8 = 200008, which is compared against 100 * year +
    // month of the column.
    const QString m = QString::number(100 * year.toInt() + month.toInt());
    QString expr;
    switch (sqlType) {
    case urStandard:
        expr = QStringLiteral("100 *  Extract(YEAR FROM ") + F + QStringLiteral(") +  EXTRACT(MONTH FROM ") + F + ')';
        break;
    case urSql_Server:
        expr = QStringLiteral("100 * Datepart(yy,") + F + QStringLiteral(") +  Datepart(mm,") + F + ')';
        break;
    case urAccess:
        expr = QStringLiteral("100 * YEAR(") + F + QStringLiteral(") +  MONTH(") + F + ')';
        break;
    }
    out.condition = expr + ' ' + op + ' ' + m;
    return true;
}

} // namespace

bool isPlainName(const QString &name)
{
    // Letters, digits and '_' only, so a name with a dot, a blank, brackets or a quote is refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

bool isQueryableField(const TFieldsData &field)
{
    auto plainOrEmpty = [](const QString &name) { return name.isEmpty() || isPlainName(name); };
    // The kinds whose name opens a sub-select (LS, LBS, ELS, ...) carry a
    // fragment that the window's own code writes; every other name is a column.
    const QString &kind = field.FindType;
    // The fragment kinds are every kind starting with L (LS, LT, LBS, LDT), plus ELS, DLS and BLS.
    // Only their FieldName is exempt; alias and sub-select names must still be plain or empty.
    const bool fragment = kind.startsWith(QLatin1Char('L')) || kind == QLatin1String("ELS")
                          || kind == QLatin1String("DLS") || kind == QLatin1String("BLS");
    return (fragment || plainOrEmpty(field.FieldName)) && plainOrEmpty(field.TableAlias)
           && plainOrEmpty(field.SubTable) && plainOrEmpty(field.SubField) && plainOrEmpty(field.SubKeyField);
}

Outcome build(const std::vector<TFieldsData> &fields, const TFindConnectNamearray &relations,
              const Inputs &in, TSqlType sqlType, Style style)
{
    Outcome out;
    // The checks run in on-screen order: field, then relation, then value. The first failure
    // decides the message and the focus.
    if (in.fieldText.trimmed().isEmpty()) {
        out.message = Msg::NoField;
        out.focus = Focus::Field;
        return out;
    }
    if (in.relationText.trimmed().isEmpty()) {
        out.message = Msg::NoRelation;
        out.focus = Focus::Relation;
        return out;
    }
    const TFieldsData *field = findField(fields, in.fieldText);
    // Field names come from definition rows a restored backup may carry: only
    // a plain column name, under a plain alias, goes into the statement.
    if (field && !isQueryableField(*field))
        field = nullptr;
    if (!field) {
        out.message = Msg::NoField;
        out.focus = Focus::Field;
        return out;
    }
    const TFindConnectTypeName *relation = nullptr;
    // The relation is matched by its caption, the text the relation list shows, and the SQL
    // operator comes from that same entry. Duplicate captions resolve to the first one.
    for (const TFindConnectTypeName &r : relations)
        if (r.Caption == in.relationText) {
            relation = &r;
            break;
        }
    if (!relation) {
        out.message = Msg::NoRelation;
        out.focus = Focus::Relation;
        return out;
    }
    return Builder(*field, in, sqlType, style, relation->SqlOperator).run();
}

} // namespace FindCondition

// ---- the condition list of the multi-condition dialog ----------------------

QString TFindConditionList::Add(const FindCondition::Outcome &built, const QString &fieldText,
                                const QString &relationText, bool relationDisabled,
                                TFindConnective connective)
{
    using namespace FindCondition;
    // When the relation list is disabled, the line always says EqualCaption's text instead of the
    // shown relation. For example: "Name 等于 Smith".
    const QString rest = relationDisabled
                             ? fieldText + QStringLiteral(" 等于 ") + built.shownValue
                             : fieldText + ' ' + relationText + ' ' + built.shownValue;
    // The first condition gets no connective, and its line starts with one blank. A connective
    // passed with it is ignored.
    if (m_pieces.isEmpty()) {
        m_pieces << built.condition;
        m_lines << ' ' + rest;
        return QString();
    }
    // The refusal leaves both lists unchanged.
    if (connective == TFindConnective::None)
        return Msg::NoConnective;
    const bool isAnd = connective == TFindConnective::And;
    m_pieces << (isAnd ? QStringLiteral(" and ") : QStringLiteral(" or ")) + built.condition;
    // With the relation fixed the line carries one blank more after the connective.
    m_lines << (isAnd ? AndLine : OrLine) + (relationDisabled ? QStringLiteral(" ") : QString()) + rest;
    return QString();
}

void TFindConditionList::RemoveAt(int index)
{
    // An index outside the list is ignored. Pieces and lines are removed together, so they stay
    // the same length.
    if (index < 0 || index >= m_pieces.size())
        return;
    m_pieces.removeAt(index);
    m_lines.removeAt(index);
    if (m_lines.isEmpty())
        return;
    QString &first = m_lines.first();
    if (first.startsWith(FindCondition::AndLine) || first.startsWith(FindCondition::OrLine)) {
        // AndLine and OrLine have the same length, so AndLine.size() strips either one.
        first.remove(0, FindCondition::AndLine.size());
        // A first line begins with one blank.
        if (!first.startsWith(' '))
            first.prepend(' ');
    }
}

QString TFindConditionList::Finish()
{
    if (m_pieces.isEmpty())
        return FindCondition::Msg::NoConditions;
    QString &first = m_pieces.first();
    // Strips the first four characters when the first piece still starts with a connective, which
    // happens when the original first condition was removed.
    if (first.startsWith(QLatin1String(" or ")) || first.startsWith(QLatin1String(" and ")))
        first.remove(0, 4);
    return QString();
}

void TFindConditionList::Clear()
{
    // Both lists are cleared together, so the next Add counts as a first condition again.
    m_pieces.clear();
    m_lines.clear();
}
