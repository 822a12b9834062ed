/*
 * Keeps one replaceable factory per small dialog kind in function-local statics. The set functions
 * install a factory, and the create functions call it or return null when none is set. Only the
 * folder dialog falls back to a built-in one that asks the platform's directory picker.
 */
#include "framework/SmallDialogSeams.h"

#include "platform/UserPrompts.h"

namespace SmallDialogs {

namespace {

template <typename T>
Factory<T> &factoryOf()
{
    static Factory<T> f;
    return f;
}

// Both item windows share the type ItemWindow, so the query variant needs its own static apart
// from factoryOf<ItemWindow>.
Factory<ItemWindow> &itemQueryFactory()
{
    static Factory<ItemWindow> f;
    return f;
}

template <typename T>
std::unique_ptr<T> make(const Factory<T> &f)
{
    // An empty std::function yields nullptr instead of throwing std::bad_function_call.
    return f ? f() : nullptr;
}

// The platform's folder dialog in place of the program's own.
class PlatformFolderDialog : public FolderDialog
{
public:
    bool Execute() override
    {
        UserPrompts::FileRequest r;
        r.mode = UserPrompts::FileRequest::Directory;
        r.title = QStringLiteral("选择要保存的目录");
        m_folder = UserPrompts::chooseFile(r).trimmed();
        // A cancelled or blank choice leaves an empty path and returns false.
        return !m_folder.isEmpty();
    }
    QString GetDirectory() const override
    {
        // The folder always ends in a slash, so data becomes data/.
        return m_folder.endsWith(QLatin1Char('/')) ? m_folder : m_folder + QLatin1Char('/');
    }

private:
    QString m_folder;
};

} // namespace

void setSelectFormFactory(Factory<SelectRowWindow> factory) { factoryOf<SelectRowWindow>() = std::move(factory); }
void setFindStatusFormFactory(Factory<StatusWindow> factory) { factoryOf<StatusWindow>() = std::move(factory); }
void setSelectItemFormFactory(Factory<ItemWindow> factory) { factoryOf<ItemWindow>() = std::move(factory); }
void setSelectItemQueryFormFactory(Factory<ItemWindow> factory) { itemQueryFactory() = std::move(factory); }
void setOpenDirDialogFactory(Factory<FolderDialog> factory) { factoryOf<FolderDialog>() = std::move(factory); }

std::unique_ptr<SelectRowWindow> createSelectForm() { return make(factoryOf<SelectRowWindow>()); }
std::unique_ptr<StatusWindow> createFindStatusForm() { return make(factoryOf<StatusWindow>()); }
std::unique_ptr<ItemWindow> createSelectItemForm() { return make(factoryOf<ItemWindow>()); }
std::unique_ptr<ItemWindow> createSelectItemQueryForm() { return make(itemQueryFactory()); }

std::unique_ptr<FolderDialog> createOpenDirDialog()
{
    if (auto d = make(factoryOf<FolderDialog>()))
        return d;
    return std::make_unique<PlatformFolderDialog>();
}

} // namespace SmallDialogs
