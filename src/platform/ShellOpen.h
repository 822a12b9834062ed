#pragma once
// Opens a file with the desktop's handler for its kind (the help file, a
// document copied out of the attachment store). One replaceable handler, so
// that tests see what would have been opened without starting anything.
#include <QString>
#include <functional>

namespace ShellOpen {

// True when the desktop accepted the file.
using Handler = std::function<bool(const QString &path)>;

bool open(const QString &path);

// Replaces the handler; an empty function restores the real one.
void setHandler(Handler handler);

} // namespace ShellOpen
