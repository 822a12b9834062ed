#include "core/ExceptionHandler.h"
#include "core/VelFun.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "platform/Checks.h"
#include "platform/ConvertError.h"
#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/DataSetErrors.h"
#include "platform/SilentAbort.h"
#include "platform/UserPrompts.h"

namespace {

// Set when a specific message has been shown, so that the general error box is
// not shown as well. Cleared at the start of every call of the handler.
bool g_handled = false;

// Dates are written yyyy-mm-dd throughout the program.
const QString kDateSeparator = QStringLiteral("-");

struct KnownEngineError
{
    int errorCode;
    int category;
    int subCode;
    const char *text;
};

// Engine conditions with a fixed message; each requires the native code 0.
constexpr KnownEngineError kKnownEngineErrors[] = {
    {9734, 38, 6, "其它的数据库表中存在对该纪录的引用,纪录不能删除"},
    {10770, 42, 18, "数据库打开过程发生错误"},
    {9729, 38, 1, "数据库主键重复"},
    {10763, 42, 11, "数据已被其它用户修改,请重新查找刷新该记录,查看其它用户修改后的数据"},
    {10029, 39, 45, "数据太大,不能保存数据"},
    {10243, 40, 3, "有未关闭的数据表"},
};

// The fixed message of a condition, or null when it has none.
const char *knownText(const EngineErrorCondition &c)
{
    if (c.nativeCode == 0)
        for (const auto &k : kKnownEngineErrors)
            if (c.errorCode == k.errorCode && c.category == k.category && c.subCode == k.subCode)
                return k.text;
    return nullptr;
}

// Shows the message of one condition; true when it was a known one.
bool translateCondition(const EngineErrorCondition &c)
{
    if (const char *text = knownText(c)) {
        ShowWarning(QString::fromUtf8(text));
        return true;
    }
    ShowWarning(QStringLiteral("数据库操作错误"));
    return false;
}

void handleEngineError(const EngineError &e)
{
    const auto *lost = dynamic_cast<const TransactionLostError *>(&e);
    // The file refused the work (another program's lock, a full disk, a
    // read or write error): nothing of it was kept and why, in words the
    // user can act on; not the engine's text or codes, and not that tables
    // were left open.
    if (e.fileRefused()) {
        ShowWarning(lost ? lost->lossText() : TransactionLostError(e).lossText());
        g_handled = true;
        return;
    }
    // A lost unit of work whose cause has a fixed message: that message,
    // and that nothing was kept.
    if (lost && !e.conditions().isEmpty()) {
        if (const char *text = knownText(e.conditions().last())) {
            ShowWarning(QString::fromUtf8(text) + QLatin1Char('\n') + lost->lossText());
            g_handled = true;
            return;
        }
    }
    // Any other lost unit: that nothing was kept, without the engine's codes.
    if (lost) {
        ShowWarning(lost->lossText());
        g_handled = true;
        return;
    }
    QString messages;
    QString codes = QStringLiteral("ErrorCode:");
    for (const auto &c : e.conditions()) {
        messages += c.message + QLatin1Char('\n');
        codes += QStringLiteral(" (%1,%2,%3,%4)")
                     .arg(c.errorCode)
                     .arg(c.category)
                     .arg(c.subCode)
                     .arg(c.nativeCode);
        // With several conditions the last one decides whether the box follows.
        g_handled = translateCondition(c);
    }
    if (!g_handled)
        ShowError(exceptionClassName(e) + QLatin1Char(':') + codes + QLatin1Char('\t') + messages);
}

void handleConvertError(const ConvertError &e)
{
    const QString text = e.message();
    if (text.contains(QLatin1String("is not a valid date")))
        ShowWarning(QStringLiteral("请按格式YYYY%1MM%1DD 输入日期").arg(kDateSeparator));
    else if (text.contains(QLatin1String("Format '%d' invalid or incompatible with argument")))
        ShowWarning(QStringLiteral("指定的格式与参数类型不匹配!"));
    else
        ShowWarning(text);
    g_handled = true;
}

// The record a command was given is no longer in the file as the list
// showed it: another program (or another window) deleted it, or changed it
// so that it no longer belongs to the list. The data set has taken it out of
// the list already; the command did nothing.
bool isRecordGone(const DataSetError &e)
{
    return e.message().endsWith(QLatin1String("Record not found"));
}

const char *const RecordGoneText = "该记录已被其它程序删除或修改，不在列表中了，本次操作没有进行";

// Another program changed or dropped a table or column the list reads: the
// rows cannot be read as the list opened them until its window opens again.
bool isListChangedUnder(const DataSetError &e)
{
    return e.message().contains(QLatin1String("The result columns changed"));
}

const char *const ListChangedText =
    "列表中的记录不能读取：列表所用的表或列已被其它程序改变或删除。请关闭该窗口后重新打开";

// A check of the program failed where the clerk works: the operation was
// abandoned (logged where it failed). The list the check concerns is closed,
// since its state cannot be trusted; the rest of the program goes on.
void handleCheckFailed(const CheckFailedError &e)
{
    bool listClosed = false;
    if (auto *list = qobject_cast<DataSet *>(e.list())) {
        try {
            list->Close();
            listClosed = true;
        } catch (...) {
            // Closing failed as well: the list stays as it is, and the clerk
            // is told to close its window.
        }
    }
    QString text = QStringLiteral("程序内部错误：程序的自检发现一处错误，本次操作已中止。\n"
                                  "出错的条件：%1\n出错的位置：源文件 %2 第 %3 行\n")
                       .arg(e.condition(), e.file())
                       .arg(e.line());
    if (e.list())
        text += listClosed ? QStringLiteral("出错的列表已关闭，请关闭该窗口后重新打开。\n")
                           : QStringLiteral("出错的列表已不可信，请关闭该窗口后重新打开。\n");
    text += QStringLiteral("其它窗口可以照常使用。请把以上内容告知系统维护人员。");
    ShowError(text);
}

} // namespace

QString exceptionClassName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

void HandleAppException(QObject *sender, std::exception_ptr error) noexcept
{
    Q_UNUSED(sender);
    g_handled = false;
    try {
        try {
            std::rethrow_exception(error);
        } catch (const CheckFailedError &e) {
            handleCheckFailed(e);
        } catch (const EngineError &e) {
            handleEngineError(e);
        } catch (const ConvertError &e) {
            handleConvertError(e);
        } catch (const SilentAbort &) {
            // Already told or nothing to tell.
        } catch (const DataSetError &e) {
            if (isRecordGone(e))
                ShowWarning(QString::fromUtf8(RecordGoneText));
            else if (isListChangedUnder(e))
                ShowWarning(QString::fromUtf8(ListChangedText));
            else
                ShowError(exceptionClassName(e) + QLatin1Char(':') + e.message());
        } catch (const std::exception &e) {
            ShowError(exceptionClassName(e) + QLatin1Char(':') + QString::fromUtf8(e.what()));
        } catch (...) {
            ShowError(QStringLiteral("Exception:未知的异常"));
        }
    } catch (...) {
        // Showing the message failed; the handler itself never raises.
    }
}
