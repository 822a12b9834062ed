#pragma once
// The plain records through which a data window describes its fields, checks and
// automatic values to its query, grid, find dialogs and report dialog. A window
// owns its arrays and hands the same array (a shared reference, never a copy) to
// each component, so a width the query writes is the width the grid reads.
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class DataSet;
class SqlQuery;

// SQL dialect of a query, the window controller and the find dialogs.
enum TSqlType { urStandard = 0, urSql_Server = 1, urAccess = 2 };

// Language of the folder dialog and the find dialogs.
enum TLanguage { GB = 0, BIG5 = 1 };

// A growable array shared by reference between its holders.
template <typename T>
using TSharedArray = std::shared_ptr<std::vector<T>>;

template <typename T>
TSharedArray<T> makeSharedArray(std::size_t size = 0)
{
    return std::make_shared<std::vector<T>>(size);
}

// One field of a data window: grid column, find-dialog entry and save check.
struct TFieldsData
{
    QString FieldName;
    QString DisplayLabel;
    int DisplayWidth = 0;      // >0 characters; 0 no width of its own; -1 width 0 hidden; -2 hidden, width kept
    bool MoneyStyle = false;   // drawn as ledger digit boxes
    int MoneyDigits = 0;       // minimum number of ledger boxes
    QString FooterField;       // field summed by "@Sum"; empty: the column's own
    QString FooterKind;        // "@Sum", "@Count", other text static, empty none
    QString FooterFormat;      // display format of "@Count"
    QString Decimals;          // decimals of an N footer, as text
    QString RoundMode;         // rounding-mode name of that footer
    QString FieldType;         // "C" text, "N" number, "D" date
    QString ValueList;         // pick values separated by ";"
    QString TableAlias;        // alias written before the field in find conditions
    QString FindType;          // find-dialog editor and operator code; empty: not offered
    QString SubTable;          // sub-select table of a find condition
    QString SubField;          // column returned by that sub-select
    QString SubKeyField;       // column compared with the entered value there
    bool Required = false;
    QPointer<QObject> Control; // the editor focused when validation fails (a window's control)
    bool Visible = true;
    QString Reserved;
};
using TFieldsDataArray = TSharedArray<TFieldsData>;

// A field of a data window: `name` shown as `caption`, of `type` ("C", "N",
// "D"), offered to the find window as `findType` (empty: not offered), with
// its display width, visibility and whether a save requires it.
inline TFieldsData FieldEntry(const QString &name, const QString &caption, const QString &type,
                              const QString &findType = {}, int width = 0, bool visible = true, bool required = false)
{
    TFieldsData f;
    f.FieldName = name;
    f.DisplayLabel = caption;
    f.FieldType = type;
    f.FindType = findType;
    f.DisplayWidth = width;
    f.Visible = visible;
    f.Required = required;
    return f;
}

// One condition of a check rule.
struct TCheckFieldsData
{
    QString FieldName;  // data-set field whose value is tested
    QString ColumnName; // SQL column compared with it
    QString OldValue;   // the field's value when editing started
    QString FixedValue; // constant compared instead of the field's value
    QString FieldType;  // "N" unquoted, "C" quoted, "D" quoted as a date
};

// One duplicate or existence check run before saving.
struct TCheckData
{
    std::array<TCheckFieldsData, 11> Conditions;
    QString Message;
    QString CopyFields;
    QString KeyField;
    QString SqlSuffix;
    bool AlwaysCheck = false;
    QPointer<QObject> FocusControl; // a window's control; none: the editor of KeyField
    QString BaseSql;
    bool FailIfFound = true;
    bool SkipIfEmpty = false;
    bool WarnOnly = false;
    bool NoRenumber = false;
};
using TCheckDataArray = TSharedArray<TCheckData>;

// A value a save refused, as the query answers it: the field, the control the
// window named for it (TFieldsData::Control, TCheckData::FocusControl; none:
// the editor bound to the field) and what the user was told ("" for a rule
// without a message). The window finds the editor and gives it the keyboard.
struct TRefusedValue
{
    QString FieldName;
    QPointer<QObject> Control;
    QString Message;
};

// One automatic value filled when a record is added.
struct TInsertData
{
    QString FieldName;
    QString DisplayLabel;
    QString WhereText;
    int Width = 0;
    QString Value;
    DataSet *SourceDataSet = nullptr;
    QString Rule; // A, T, L, B, C, Y, M, D
    QString Prefix;
};
using TInsertDataArray = TSharedArray<TInsertData>;

// One value assigned whenever editing of a record starts.
struct TEditData
{
    QString FieldName;
    QString Reserved;
    QString Value;
};
using TEditDataArray = TSharedArray<TEditData>;

// An insert rule: `field` (shown as `caption`) filled by `rule` when a record
// is added, with its width, value and prefix.
inline TInsertData InsertRule(const char *field, const char *caption, const char *rule, int width,
                              const QString &value = {}, const QString &prefix = {})
{
    TInsertData r;
    r.FieldName = QLatin1String(field);
    r.DisplayLabel = QString::fromUtf8(caption);
    r.Rule = QLatin1String(rule);
    r.Width = width;
    r.Value = value;
    r.Prefix = prefix;
    return r;
}

// An edit rule: `field` takes `value` whenever editing starts.
inline TEditData EditRule(const char *field, const QString &value)
{
    TEditData r;
    r.FieldName = QLatin1String(field);
    r.Value = value;
    return r;
}

// One link of a child query.
struct TFieldName
{
    QString FieldName; // field of the master query
    QString ParamName; // column of the child query compared with it
    QString FieldType; // "N", "C" or "D"
};

// The child data set a query reopens after every move.
struct TQueryChildOpen
{
    std::array<TFieldName, 11> Links;
    QString Sql;
    SqlQuery *ChildDataSet = nullptr; // closed, given Sql + conditions and opened again
    bool Enabled = false;
};

// One data field offered to report templates.
struct TPrintFields
{
    QString FieldName;
    QString DisplayName;
    QString DataSetAlias; // "M" master, "D" detail
    bool IsMaster = false;
    bool IsDetail = false;
};
using TPrintFieldsArray = TSharedArray<TPrintFields>;

// One column, title cell or footer cell of an Excel export.
struct TExcelFieldName
{
    QString Name;
    QString Reserved;
    QString Caption;
};
using TExcelFieldArray = TSharedArray<TExcelFieldName>;

// One relation offered by the find dialogs.
struct TFindConnectTypeName
{
    QString SqlOperator;
    QString Caption;
};
using TFindConnectNamearray = std::vector<TFindConnectTypeName>;
