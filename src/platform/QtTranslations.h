#pragma once
// The program speaks Chinese whatever the machine's locale: Qt's own texts
// (the buttons of message boxes, the file, print and font dialogs) come from
// Qt's Chinese translations.
class QCoreApplication;

namespace QtTranslations {

// Loads Qt's simplified-Chinese translations into the application; false when
// they are not installed (the texts then stay English).
bool install(QCoreApplication &app);

// Makes Chinese (China) the program's default locale, so that the numbers,
// dates and sizes Qt formats itself read in Chinese whatever the machine's
// locale.
void useChineseLocale();

} // namespace QtTranslations
