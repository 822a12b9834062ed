/*
 * Picks the first installed CJK family from a fixed order of preference and makes each listed
 * Chinese or Western font name substitute to it. It then adds that family after the application
 * font's own, so that Chinese glyphs fall back to it.
 */
#include "platform/ChineseFonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace ChineseFonts {

QString cjkFamily()
{
    static const QStringList preferred = {
        "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans SC",
        "AR PL UMing CN", "Droid Sans Fallback"};
    const QStringList families = QFontDatabase::families();
    for (const QString &f : preferred)
        if (families.contains(f))
            return f;
    // Empty when none of the preferred families is installed; install then changes nothing.
    return QString();
}

void install()
{
    const QString cjk = cjkFamily();
    if (cjk.isEmpty())
        return;
    static const QStringList names = {
        QString::fromUtf8("宋体"), QString::fromUtf8("新宋体"), QString::fromUtf8("黑体"),
        QString::fromUtf8("楷体"), QString::fromUtf8("楷体_GB2312"), QString::fromUtf8("仿宋"),
        QString::fromUtf8("仿宋_GB2312"), QString::fromUtf8("隶书"), QString::fromUtf8("幼圆"),
        QString::fromUtf8("微软雅黑"), QString::fromUtf8("新細明體"), "PMingLiU", "SimSun", "NSimSun", "SimHei", "KaiTi", "FangSong",
        "MS Sans Serif", "Microsoft YaHei"};
    for (const QString &n : names)
        QFont::insertSubstitution(n, cjk);
    QFont appFont = QApplication::font();
    // The current family stays first, so Latin text keeps its look.
    appFont.setFamilies({appFont.family(), cjk});
    QApplication::setFont(appFont);
}

} // namespace ChineseFonts
