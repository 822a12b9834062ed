#pragma once
// Maps the Chinese font names the program uses ("宋体", "黑体", ...) onto an
// installed CJK font, so that Chinese text never renders as boxes.
#include <QString>

namespace ChineseFonts {

// Installs the font substitutions and sets the application font. Call once after
// the QApplication exists.
void install();
// The installed CJK family the program's font names map to.
QString cjkFamily();

} // namespace ChineseFonts
