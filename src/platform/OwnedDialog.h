#pragma once
// One way to own a modal child window: made, run, read back and freed in one
// call, with no delete on any path of the caller.
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/UserPrompts.h"

namespace UserPrompts {

// Owns a modal child window made by the caller (`new TSomeForm(this)`):
// `prepare` (when given) readies it, execDialog runs it, `readBack` (when
// given) reads its answer, and the window is freed on every path, also when
// one of them throws. Returns the dialog's result.
template <class Dialog>
int runOwned(Dialog *dialog, const std::type_identity_t<std::function<void(Dialog &)>> &prepare = {},
             const std::type_identity_t<std::function<void(Dialog &)>> &readBack = {})
{
    const std::unique_ptr<Dialog> owned(dialog);
    if (prepare)
        prepare(*owned);
    const int result = execDialog(owned.get());
    if (readBack)
        readBack(*owned);
    return result;
}

} // namespace UserPrompts
