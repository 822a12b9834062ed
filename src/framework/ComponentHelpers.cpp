/*
 * Routines shared by the windows, built on other framework classes. runChooser drives every choice
 * dialog, and the sort-order routines turn a chosen caption into an ORDER BY clause after checking
 * each field term. RunFindQuery reopens a query behind a wait cursor and busy window, then reports
 * the record count. The settings and backup-folder routines read and write through SettingsStore,
 * warning the user when it fails. The input-method routines walk a window's descendants and set
 * ImeName by class name through Qt properties.
 */
#include "framework/ComponentHelpers.h"
#include "framework/FindCondition.h"

#include <QDialog>
#include <QFileInfo>
#include <QMetaProperty>
#include <QWidget>

#include "core/VelFun.h"
#include "framework/VelThread.h"
#include "framework/VelControlBase.h"
#include "framework/FindFormBase.h"
#include "framework/OpenDirDialog.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelRadioGroup.h"
#include "framework/WindowRoutines.h"
#include "platform/DataSet.h"
#include "platform/ScopeGuards.h"
#include "platform/SettingsStore.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

namespace {

// The window a chooser serves: the window that asks, else the one the user
// works in when it opens. It is the chooser's parent, so that the keyboard
// goes back to it afterwards. (Just after another dialog has closed, the
// window manager may not yet have made the asking window active again.)
QWidget *chooserOwner(QWidget *asker) { return asker ? asker->window() : UserPrompts::promptOwner(nullptr); }

// Fills the chooser, shows it in front and answers its choice (0 when closed).
int runChooser(SelectItemDialog *made, const QStringList &items, int preselect, const QString &caption,
               int windowHeight = 0, int groupHeight = 0)
{
    // The chooser the caller made is handed to OwnedDialog, and it is filled, shown and read
    // through that object.
    UserPrompts::OwnedDialog window(made);
    for (const QString &item : items)
        window->RadioGroup->addItem(item);
    // A negative or too large preselect leaves no item chosen. SelectItemOf2 with preselected 0,
    // for example, passes -1.
    if (preselect >= 0 && preselect < items.size())
        window->RadioGroup->setItemIndex(preselect);
    // Only a positive windowHeight resizes anything. The radio group is resized along with it, so
    // callers give both heights or neither.
    if (windowHeight > 0) {
        window->resize(window->width(), windowHeight);
        window->RadioGroup->resize(window->RadioGroup->width(), groupHeight);
    }
    window->setWindowTitle(caption);
    ForceForeground(window.get());
    // Any result other than Accepted, including closing the window, answers 0, the same as no
    // choice.
    if (window.exec() != QDialog::Accepted)
        return 0;
    return window->Choice;
}

} // namespace

// ---- choice dialogs --------------------------------------------------------------------

int SelectItemOf4(int, const QString &item1, const QString &item2, const QString &item3, const QString &item4,
                  const QString &caption, QWidget *asker)
{
    // -1 means nothing is preselected. The leading int is ignored.
    return runChooser(new TSelectItemForm(chooserOwner(asker)), {item1, item2, item3, item4}, -1, caption);
}

int SelectItemOf2(int preselected, const QString &item1, const QString &item2, const QString &caption,
                  QWidget *asker)
{
    // preselected is 1-based, so 2 becomes index 1.
    return runChooser(new TSelectItemForm(chooserOwner(asker)), {item1, item2}, preselected - 1, caption);
}

int SelectItemQueryOf2(const QString &item1, const QString &item2, const QString &caption, QWidget *asker)
{
    return runChooser(new TSelectItemQueryForm(chooserOwner(asker)), {item1, item2}, -1, caption);
}

int SelectItemQueryOf2Default(int index, const QString &item1, const QString &item2, const QString &caption,
                              QWidget *asker)
{
    // Here the index is already 0-based and passes through unchanged.
    return runChooser(new TSelectItemQueryForm(chooserOwner(asker)), {item1, item2}, index, caption);
}

QStringList SortOrderOptions(const QStringList &captions)
{
    QStringList options;
    // mid caps the list at MaxSortOptions. With 15 captions only the first 12 become options, so a
    // choice stays in 1..12.
    for (const QString &c : captions.mid(0, MaxSortOptions))
        options << QStringLiteral("按") + c + QStringLiteral("排序");
    return options;
}

QString SortOrderClause(const QStringList &fields, const QString &alias, int choice)
{
    // Choice 0 (a closed chooser), any number above 12, or a number beyond the fields list gives
    // an empty clause.
    if (choice < 1 || choice > MaxSortOptions || choice > fields.size())
        return QString();
    const QString field = fields.at(choice - 1);
    // The sort field comes from definition rows: only plain column names,
    // each with an optional direction, go into the clause.
    for (const QString &term : field.split(QLatin1Char(','))) {
        // simplified collapses runs of blanks, so "ORDER_ID   desc" splits into exactly two words.
        const QStringList words = term.simplified().split(QLatin1Char(' '));
        const bool direction = words.size() == 2
                               && (words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0
                                   || words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0);
        // Each comma-separated term must be a plain name, alone or followed by ASC or DESC in any
        // case. "ORDER_ID DESC,NAME" passes, while "NAME X" or a three-word term fails. One
        // failing term rejects the whole clause.
        if (words.size() > 2 || (words.size() == 2 && !direction) || !FindCondition::isPlainName(words.value(0)))
            return QString();
    }
    // With alias "a" and field "ORDER_ID DESC" the result is " ORDER BY a.ORDER_ID DESC".
    return alias.isEmpty() ? QStringLiteral(" ORDER BY ") + field
                           : QStringLiteral(" ORDER BY ") + alias + QLatin1Char('.') + field;
}

QString SelectSortOrder(const QStringList &captions, const QStringList &fields, const QString &alias,
                        const QString &caption, QWidget *asker)
{
    if (captions.isEmpty())
        return QString();
    // More than eight options get a taller window (252) and radio group (166). Otherwise the form
    // keeps its own size.
    const bool tall = captions.size() > 8;
    const int choice = runChooser(new TSelectItemForm(chooserOwner(asker)), SortOrderOptions(captions), -1, caption,
                                  tall ? 252 : 0, tall ? 166 : 0);
    return SortOrderClause(fields, alias, choice);
}

// ---- find results -------------------------------------------------------------------------

void RunFindQuery(DataSet &query, const std::function<void()> &reopen)
{
    // The wait cursor and the busy window go on every path.
    const WaitCursor cursor;
    {
        // The inner block ends the BusyWhile guard, and with it the busy window, before the result
        // message appears. The wait cursor lasts until the function returns.
        TVelThread busy;
        busy.Caption = QStringLiteral("正在读取数据，请稍候.....");
        busy.Kind = crFind;
        const BusyWhile shown(busy);
        reopen();
    }
    if (!query.IsEmpty()) {
        query.Next();
        query.Prior();
        ShowOwnedWarning(nullptr, QStringLiteral("共找到 ") + QString::number(query.RecordCount())
                         + QStringLiteral(" 个符合条件的纪录"));
    } else {
        ShowOwnedWarning(nullptr, QStringLiteral("没有找到符合条件的纪录"));
    }
}

// ---- machine settings --------------------------------------------------------------------

QString ReadRegString(const QString &name)
{
    QString value;
    // A failed read warns and answers "", the same text an empty stored value would give.
    if (!SettingsStore::readString(name, value)) {
        ShowOwnedWarning(nullptr, QStringLiteral("注册表打开错误"));
        return QString();
    }
    return value;
}

QString ReadRegNumber(const QString &name)
{
    const QString value = ReadRegString(name);
    bool ok = false;
    // toInt only tests the text. The value is returned as stored, so "007" stays "007", while
    // "12a" gives "".
    value.toInt(&ok);
    return ok ? value : QString();
}

void WriteRegString(const QString &name, const QString &value)
{
    if (!SettingsStore::writeString(name, value))
        ShowOwnedWarning(nullptr, QStringLiteral("注册表打开错误"));
}

// Numbers are stored as text, the same way strings are.
void WriteRegNumber(const QString &name, const QString &value) { WriteRegString(name, value); }

// ---- input methods ------------------------------------------------------------------------

namespace {

bool isOneOf(const QObject *o, std::initializer_list<const char *> classes)
{
    // inherits compares class names through the meta-object system, so subclasses of a listed
    // class match too.
    for (const char *c : classes)
        if (o->inherits(c))
            return true;
    return false;
}

// Whether a control's EditType is the text kind (a control without one is).
bool editsText(const QObject *o)
{
    const QMetaObject *mo = o->metaObject();
    const int i = mo->indexOfProperty("EditType");
    // A control with no EditType property counts as a text edit.
    if (i < 0)
        return true;
    const QMetaProperty p = mo->property(i);
    const QVariant v = p.read(o);
    if (p.isEnumType())
        return qstrcmp(p.enumerator().valueToKey(v.toInt()), "etString") == 0;
    return v.toInt() == 0;
}

} // namespace

void SetFormImeName(QObject *window, const QString &imeName)
{
    if (!window)
        return;
    // findChildren is recursive, so controls nested in panels are reached as well.
    const auto components = window->findChildren<QObject *>();
    for (QObject *c : components) {
        if (c->isWidgetType() && controlTag(c) == 100)
            continue;
        // The first matching group wins. Grids always get an empty name, edits get the name only
        // when they edit text, and lists get it always. Find dialogs get it through their ImeName
        // member rather than a property.
        if (isOneOf(c, {"TVelDBGrid", "TVelNDBGrid"}))
            c->setProperty("ImeName", QString());
        else if (isOneOf(c, {"TVelEdit", "TVelComboBox", "TVelComboEdit", "TVelDBComboEdit", "TVelDBEdit",
                             "TVelDBComboBox"}))
            c->setProperty("ImeName", editsText(c) ? imeName : QString());
        else if (isOneOf(c, {"TVelListBox", "TVelDBLookupListBox", "TVelDBLookupComboBox"}))
            c->setProperty("ImeName", imeName);
        else if (auto *find = qobject_cast<TFindDialogBase *>(c))
            find->ImeName = imeName;
    }
}

void SetFindFormImeName(QObject *window, const QString &imeName)
{
    if (!window)
        return;
    const auto components = window->findChildren<QObject *>();
    for (QObject *c : components) {
        // Unlike SetFormImeName, there is no Tag or EditType test here, and grids get the name
        // too.
        if (isOneOf(c, {"TVelDBGrid", "TVelEdit", "TVelListBox", "TVelComboBox", "TVelDBComboEdit", "TVelComboEdit",
                        "TVelDBEdit", "TVelDBComboBox", "TVelDBLookupListBox", "TVelDBLookupComboBox"}))
            c->setProperty("ImeName", imeName);
    }
}

// ---- backup folder -------------------------------------------------------------------------

namespace {

const QString BackupReadError = QStringLiteral("数据备份保存位置读取错误");

bool folderExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The folder with exactly one trailing "/" (the root stays "/").
QString withOneSlash(QString folder)
{
    // Every trailing slash is stripped before one is added. "/a/b//" becomes "/a/b" and then
    // "/a/b/", while "///" stays "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
}

// Asks for a folder; "" when cancelled.
QString chooseFolder()
{
    TOpenDirDialog dialog;
    return dialog.Execute() ? dialog.GetDirectory() : QString();
}

} // namespace

QString GetBackupFolder(const QString &valueName, bool confirm)
{
    QString value;
    // When the read fails the user is warned and "" is returned at once, without asking for a
    // folder.
    if (!SettingsStore::readString(valueName, value)) {
        ShowOwnedWarning(nullptr, BackupReadError);
        return QString();
    }
    bool choose = false;
    if (confirm) {
        // With confirm, an empty stored value goes straight to the folder dialog. So does a No
        // answer to keeping the folder shown.
        choose = value.isEmpty()
                 || !AskYesNo(QStringLiteral("是否备份文件保存到:") + QLatin1Char('\n') + value);
    } else if (value.isEmpty()) {
        ShowOwnedWarning(nullptr, QStringLiteral("必须选择数据备份保存位置"));
        choose = true;
    }
    if (choose) {
        value = chooseFolder();
        // A cancelled choice stores nothing and returns "". If the write fails, the user is warned
        // but the chosen folder is still returned.
        if (!value.isEmpty() && !SettingsStore::writeString(valueName, value))
            ShowOwnedWarning(nullptr, BackupReadError);
    }
    return value;
}

QString CheckBackupFolder(const QString &valueName, const QString &path, bool allowChoice)
{
    // "/data/bak/x.db" gives "/data/bak" and "/x.db" gives "/". A path with no slash is taken
    // whole as the folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString folder = slash < 0 ? path : path.left(slash);
    if (slash == 0)
        folder = QStringLiteral("/");
    if (folderExists(folder))
        return withOneSlash(folder);

    const QString shown = QStringLiteral("指定保存数据备份文件的路径是:") + folder + QLatin1Char('\n');
    // Without allowChoice the user only gets a warning, and "" is returned.
    if (!allowChoice) {
        ShowWarning(shown + QStringLiteral("此路径不存在,不能保存数据备份文件"));
        return QString();
    }
    const QString noFolder = QStringLiteral("没有指定新的保存数据备份文件的路径") + QLatin1Char('\n')
                             + QStringLiteral("不能备份数据");
    if (!AskYesNo(shown + QStringLiteral("此路径不存在,是否选择新的保存数据备份文件的路径"))) {
        ShowWarning(noFolder);
        return QString();
    }
    const QString chosen = chooseFolder();
    if (chosen.isEmpty()) {
        ShowWarning(noFolder);
        return QString();
    }
    // The chosen folder is stored before it is checked. A failed write returns "" even when the
    // folder exists.
    if (!SettingsStore::writeString(valueName, chosen)) {
        ShowOwnedWarning(nullptr, BackupReadError);
        return QString();
    }
    // The chosen folder is checked again, and one that is missing is reported and refused.
    if (folderExists(chosen))
        return withOneSlash(chosen);
    ShowWarning(QStringLiteral("选择的保存数据备份文件的路径是:") + chosen + QLatin1Char('\n')
                         + QStringLiteral("此路径不存在,不能保存数据备份文件"));
    return QString();
}
