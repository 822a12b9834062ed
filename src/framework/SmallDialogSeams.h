#pragma once
// How the look-up and choice routines reach the small modal windows they open
// (the row chooser, the lending-state chooser, the item choosers and the
// folder chooser). Each window is made by a factory that the program
// registers where the window class is defined; a routine creates the window,
// fills it, runs it through UserPrompts::execDialog and reads it back. With no
// factory registered a routine behaves as if the user had closed the window.
#include <QColor>
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class SqlQuery;

namespace SmallDialogs {

// The row chooser (TSelectForm): a grid over its own query Query_Select, which
// the caller gives an SQL text and opens. After OK the chosen row is current.
class SelectRowWindow
{
public:
    virtual ~SelectRowWindow() = default;
    virtual QDialog *Window() = 0;
    virtual SqlQuery &Query_Select() = 0;
    virtual void SetGridColor(const QColor &colour) = 0;
};

// The lending-state chooser (TFindStatusForm): after OK, the chosen text
// ("已归还" or "未归还").
class StatusWindow
{
public:
    virtual ~StatusWindow() = default;
    virtual QDialog *Window() = 0;
    virtual QString ChosenText() const = 0;
};

// The item choosers (TSelectItemForm with OK only, TSelectItemQueryForm with
// OK and Close): a radio group the caller fills; after OK, Choice is the
// chosen item number, 1-based.
class ItemWindow
{
public:
    virtual ~ItemWindow() = default;
    virtual QDialog *Window() = 0;
    virtual void AddItem(const QString &text) = 0;
    // Preselects the item at a 0-based index.
    virtual void SetItemIndex(int index) = 0;
    virtual int ItemCount() const = 0;
    virtual void SetGroupHeight(int height) = 0;
    virtual int Choice() const = 0;
};

// The folder chooser (TOpenDirDialog): Execute runs it modally; GetDirectory
// is the chosen folder ending in "/".
class FolderDialog
{
public:
    virtual ~FolderDialog() = default;
    virtual bool Execute() = 0;
    virtual QString GetDirectory() const = 0;
};

template <typename T>
using Factory = std::function<std::unique_ptr<T>()>;

void setSelectFormFactory(Factory<SelectRowWindow> factory);
void setFindStatusFormFactory(Factory<StatusWindow> factory);
void setSelectItemFormFactory(Factory<ItemWindow> factory);
void setSelectItemQueryFormFactory(Factory<ItemWindow> factory);
void setOpenDirDialogFactory(Factory<FolderDialog> factory);

// A new window of each kind; null when no factory is registered.
std::unique_ptr<SelectRowWindow> createSelectForm();
std::unique_ptr<StatusWindow> createFindStatusForm();
std::unique_ptr<ItemWindow> createSelectItemForm();
std::unique_ptr<ItemWindow> createSelectItemQueryForm();
// Without a registered factory, the platform's folder dialog (through
// UserPrompts::chooseFile) stands in for the folder chooser.
std::unique_ptr<FolderDialog> createOpenDirDialog();

} // namespace SmallDialogs
