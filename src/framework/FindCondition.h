#pragma once
// The condition layer of the two find dialogs, usable without windows.
//
// A find dialog offers the fields of its window's TFieldsDataArray; each field's
// FindType chooses the value box the user types or picks the value in, the
// relations offered, and the SQL piece built from field, relation and value.
// `FindCondition::kindSetup` describes the value box of a kind,
// `FindCondition::build` turns the dialog's inputs into one SQL piece (or the
// message that refuses them), and `TFindConditionList` keeps the pieces and the
// lines of the multi-condition dialog with their connectives.
//
// Every text value goes into the SQL quoted with its quotes doubled
// (quoteSql); a value that goes in unquoted must be a plain decimal number.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/VelRecords.h"

namespace FindCondition {

// The texts the dialogs show.
namespace Msg {
inline const QString NoField = QStringLiteral("必须有一个查找字段");
inline const QString NoRelation = QStringLiteral("必须有一个查找关系");
inline const QString NoValue = QStringLiteral("必须有一个查找的值");
inline const QString NoPopupChoice = QStringLiteral("必须从弹出的窗口里选择一个值");
inline const QString PopupValueChanged = QStringLiteral("选择出来的值不能改变");
inline const QString NoDate = QStringLiteral("必须有一个查找的日期");
inline const QString BadDate = QStringLiteral("错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”");
inline const QString NoYear = QStringLiteral("必须有一个查找的年份");
inline const QString BadYear = QStringLiteral("错误的年份,正确的年份如2000年是:“2000”");
inline const QString NoMonth = QStringLiteral("必须有一个查找的月份");
inline const QString BadMonth = QStringLiteral("错误的月份,正确的月份如8月是:“08”");
inline const QString BadNumber = QStringLiteral("错误的数值,正确的数值如:“100.5”");
inline const QString NoConnective = QStringLiteral("必须有一个查找逻辑");
inline const QString NoConditions = QStringLiteral("没有查找表达式");
} // namespace Msg

// Texts of the relation list, the lines and the caller's caption.
inline const QString LikeCaption = QStringLiteral("相似");
inline const QString EqualCaption = QStringLiteral("等于");
inline const QString AndLine = QStringLiteral(" 并且 ");
inline const QString OrLine = QStringLiteral(" 或着 ");
inline const QString CaptionPrefix = QStringLiteral("查找条件：");

// The five relations of a new dialog: Like, =, <>, <=, >=.
TFindConnectNamearray defaultConnections();

// The dialog a condition is built for: the multi-condition dialog writes the
// operator with a trailing blank and wraps numeric fields in ISNULL under
// urSql_Server; the single-condition dialog does neither.
enum class Style { Multi, Single };

// The value box of a kind.
enum class ValueBox {
    None,      // an unknown kind: no box
    Text,      // TextEdit
    Date,      // DateEdit, a button edit (date picker or pop-up)
    List,      // ComboBox3
    YearMonth, // YearEdit with MonthEdit
};

// What a kind does with the relation list.
enum class RelationRule {
    All,              // every relation
    NoLikeForNumbers, // "相似" removed for an N field
    NoLike,           // "相似" removed
    FixedEqual,       // "等于" shown, the list disabled
    EqualPreselected, // "等于" shown, the list enabled
};

enum class ValueColour { WindowText, Red, Blue };

struct KindSetup
{
    ValueBox box = ValueBox::None;
    RelationRule relations = RelationRule::All;
    bool readOnly = false;    // DateEdit takes no typing
    bool datePicker = false;  // DateEdit's button opens the date picker
    bool popup = false;       // DateEdit's button asks the window (PopupWindow)
    bool listFromValueList = false; // ComboBox3 holds the parts of ValueList
    bool listBySelectSql = false;   // ComboBox3 is filled by SelectSQL
    bool numericText = false;       // TextEdit accepts a number only (N field)
    ValueColour colour = ValueColour::WindowText;
    QString currentFindType; // the kind as the value-box logic sees it (T for LT)
};

KindSetup kindSetup(const TFieldsData &field);

// A field is offered when it has a caption and a find kind.
bool isOffered(const TFieldsData &field);
// The text the field list shows for a field: ValueList for kind Y, else DisplayLabel.
QString listedName(const TFieldsData &field);
// The offered field the field list's text names, or nullptr.
const TFieldsData *findField(const std::vector<TFieldsData> &fields, const QString &fieldText);

// A plain column or alias name: a letter or "_", then letters, digits and "_".
bool isPlainName(const QString &name);
// True when the field may go into a condition: its name, table alias and
// sub-select names are plain names (or empty), so a stored name cannot change
// the statement's shape. Kinds that open a sub-select (LS, LBS, ELS, DLS, BLS,
// ...) keep the fragment their window writes as name.
bool isQueryableField(const TFieldsData &field);

// A plain decimal number ("5", "-3.25", ".5"), blanks around allowed.
bool isPlainNumber(const QString &text);

// The dialog's inputs when the user asks for a condition.
struct Inputs
{
    QString fieldText;    // ComboBox1
    QString relationText; // ComboBox2
    QString text;         // TextEdit
    QString dateText;     // DateEdit
    QString listText;     // ComboBox3
    QString year;         // YearEdit
    QString month;        // MonthEdit
    QString popupId;      // PopupId: what the last pop-up chose
    QString popupValue;   // PopupValue: the value it showed
};

// The control a refusal sends the focus to.
enum class Focus { None, Field, Relation, Value, Year, Month };

// What kind BF does to the relation list once its value is accepted.
enum class RelationChange { None, LockEqual, Unlock };

struct Outcome
{
    QString condition;  // the SQL piece (without connective)
    QString shownValue; // the value as the line shows it
    QString message;    // the refusal; empty when the condition was built
    Focus focus = Focus::None;
    RelationChange relation = RelationChange::None;
    bool ok() const { return message.isEmpty(); }
};

Outcome build(const std::vector<TFieldsData> &fields, const TFindConnectNamearray &relations,
              const Inputs &in, TSqlType sqlType, Style style);

} // namespace FindCondition

enum class TFindConnective { None, And, Or };

// The conditions of the multi-condition dialog: one SQL piece and one shown
// line per condition, always as many of one as of the other.
class TFindConditionList
{
public:
    const QStringList &Pieces() const { return m_pieces; }
    const QStringList &Lines() const { return m_lines; }
    int Count() const { return int(m_pieces.size()); }

    // Appends a condition built by FindCondition::build. The first needs no
    // connective; a further one without it is refused with the message
    // returned ("必须有一个查找逻辑"). `relationDisabled`: the relation list
    // is disabled, so the line reads "等于".
    QString Add(const FindCondition::Outcome &built, const QString &fieldText,
                const QString &relationText, bool relationDisabled, TFindConnective connective);
    // Removes a condition; the line that becomes first loses its connective.
    void RemoveAt(int index);
    // OK: refuses an empty list with the message returned; otherwise strips the
    // connective that the first piece may still carry after a removal.
    QString Finish();
    void Clear();
    // The lines joined without separator, as the caller shows them.
    QString Text() const { return m_lines.join(QString()); }

private:
    QStringList m_pieces;
    QStringList m_lines;
};
