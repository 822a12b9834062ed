/*
 * Loads Qt's simplified-Chinese translations from Qt's own translations folder into the
 * application, and makes Chinese (China) the default locale.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslations {

bool install(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is never installed, so it is deleted here rather than
        // left with the application.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void useChineseLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

} // namespace QtTranslations
