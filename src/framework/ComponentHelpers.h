#pragma once
// Free routines the windows share: the small choice dialogs (two or four
// options, a sort order), the program's machine settings under
// "SOFTWARE\DUDIVOVOROZ" (the settings store), the input-method name of a
// window's edit controls, and the choice and check of the backup folder.
#include <QString>
#include <QStringList>
#include <functional>

class DataSet;
class QObject;
class QWidget;

// ---- choice dialogs --------------------------------------------------------------------
// Each returns the chosen item number (1-based), 0 when the window is closed
// without OK. The chooser serves `asker`'s window (the window the user works
// in when none is named), which has the keyboard again once it closes.

// Four items in a chooser with OK only (the first argument is not used).
int SelectItemOf4(int unused, const QString &item1, const QString &item2, const QString &item3,
                  const QString &item4, const QString &caption, QWidget *asker = nullptr);
// Two items in a chooser with OK only; `preselected` (1-based) is chosen at first.
int SelectItemOf2(int preselected, const QString &item1, const QString &item2, const QString &caption,
                  QWidget *asker = nullptr);
// Two items in a chooser with OK and Close.
int SelectItemQueryOf2(const QString &item1, const QString &item2, const QString &caption, QWidget *asker = nullptr);
// As SelectItemQueryOf2 with the item at the 0-based `index` chosen at first
// (an index out of range chooses nothing).
int SelectItemQueryOf2Default(int index, const QString &item1, const QString &item2, const QString &caption,
                              QWidget *asker = nullptr);

// The most sort orders offered at once.
inline constexpr int MaxSortOptions = 12;
// The options offered for column captions: "按" + caption + "排序" for the first 12.
QStringList SortOrderOptions(const QStringList &captions);
// The ORDER BY clause of option `choice` (1-based): " ORDER BY " + alias + "." +
// field, or " ORDER BY " + field without an alias; "" for no such option.
QString SortOrderClause(const QStringList &fields, const QString &alias, int choice);
// Lets the user choose a sort order among the captions; "" when there are none
// or the chooser is closed.
QString SelectSortOrder(const QStringList &captions, const QStringList &fields, const QString &alias,
                        const QString &caption, QWidget *asker = nullptr);

// ---- find results -------------------------------------------------------------------------

// Runs a find behind the busy window "正在读取数据，请稍候....." and tells the
// user how many records were found ("共找到 n 个符合条件的纪录" or
// "没有找到符合条件的纪录"). `reopen` closes the query, gives it the SQL and
// opens it. Errors reach the caller after the busy window has gone and the
// cursor is restored.
void RunFindQuery(DataSet &query, const std::function<void()> &reopen);

// OpenFindQuery(query, sql) for the program's queries: the query component's
// own close and open (CloseQuery, OpenQuery) where it has them, else the data
// set's.
template <typename Query>
void OpenFindQuery(Query &query, const QString &sql)
{
    RunFindQuery(query, [&] {
        if constexpr (requires { query.CloseQuery(); })
            query.CloseQuery();
        else
            query.Close();
        query.SQL().setText(sql);
        if constexpr (requires { query.OpenQuery(); })
            query.OpenQuery();
        else
            query.Open();
    });
}

// ---- machine settings --------------------------------------------------------------------
// When the settings cannot be opened the warning "注册表打开错误" is shown and
// nothing is read or written.

QString ReadRegString(const QString &name);
// The value when it is a whole number, else "".
QString ReadRegNumber(const QString &name);
void WriteRegString(const QString &name, const QString &value);
void WriteRegNumber(const QString &name, const QString &value);

// ---- input methods ------------------------------------------------------------------------

// Gives the input-method name to the program's edit controls on the window:
// text edits get it (edits of other kinds and grids get an empty name), lists
// and the find dialogs get it; controls with Tag 100 are left alone.
void SetFormImeName(QObject *window, const QString &imeName);
// Gives the name to every edit, list and grid control of a find window,
// whatever its kind.
void SetFindFormImeName(QObject *window, const QString &imeName);

// ---- backup folder -------------------------------------------------------------------------
// Folder texts end in "/".

// The backup folder stored under `valueName`. With `confirm` the user is asked
// whether to keep it and may choose another; without, a folder is asked for
// only when none is stored. A chosen folder is stored. "" when none is chosen.
QString GetBackupFolder(const QString &valueName, bool confirm);
// The folder of `path` (the path up to its last "/") with one trailing "/"
// when it exists. When it does not, with `allowChoice` the user may choose
// another folder, which is stored under `valueName`; "" when there is none.
QString CheckBackupFolder(const QString &valueName, const QString &path, bool allowChoice);
