/*
 * Holds the backup format's helpers. They map compression settings to zlib levels, lower-case
 * ASCII letters in names, and convert between seconds since the epoch and the 32-bit DOS date and
 * time stored with each file, in local time.
 */
#include "core/BackupArchiveFormat.h"

#include <ctime>
#include <zlib.h>

namespace vel_backup {

int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case clFastest: return 1;
    case clNone: return 0;
    case clDefault: return Z_DEFAULT_COMPRESSION;
    case clMax: return 9;
    }
    // This is reached only for a value outside the enum, and level 1 is used.
    return 1;
}

QString asciiFold(const QString &s)
{
    QString out = s;
    // Only A–Z change (adding 32 gives a–z); every other character stays.
    for (QChar &c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

} // namespace vel_backup

qint32 TVelBackupFile::DosDateTime(qint64 secsSinceEpoch)
{
    const time_t t = time_t(secsSinceEpoch);
    struct tm tm {};
    // Times before 1980, or times localtime cannot convert, become 1980-01-01 00:00:00.
    if (!localtime_r(&t, &tm) || tm.tm_year + 1900 < 1980)
        return qint32((1u << 21) | (1u << 16)); // 1980-01-01 00:00:00
    // Times after 2107 become the latest DOS time: year field 127, 31 December, 23:59:58.
    if (tm.tm_year + 1900 > 2107)
        return qint32((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u);
    // From the top bit down the fields are 7 bits of years since 1980, 4 of month, 5 of day, 5 of
    // hour, 6 of minute and 5 of halved seconds. For example, 14:30:15 gives hour 14, minute 30
    // and seconds field 7.
    const quint32 v = (quint32(tm.tm_year + 1900 - 1980) << 25) | (quint32(tm.tm_mon + 1) << 21)
        | (quint32(tm.tm_mday) << 16) | (quint32(tm.tm_hour) << 11) | (quint32(tm.tm_min) << 5)
        | quint32(tm.tm_sec / 2);
    return qint32(v);
}

bool TVelBackupFile::DosDateTimeToSecs(qint32 dosDateTime, qint64 &secsSinceEpoch)
{
    const quint32 v = quint32(dosDateTime);
    const int sec = int(v & 31) * 2;
    const int min = int((v >> 5) & 63);
    const int hour = int((v >> 11) & 31);
    const int day = int((v >> 16) & 31);
    const int month = int((v >> 21) & 15);
    const int year = int(v >> 25) + 1980;
    // Only ranges are checked here; a day past the month's length is caught after mktime.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || min > 59 || sec > 59)
        return false;
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    // -1 lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    // mktime normalizes an impossible date (30 February rolls into March), so a changed day or
    // month shows the date did not exist.
    if (t == time_t(-1) || tm.tm_mday != day || tm.tm_mon != month - 1)
        return false; // no such day (30 February)
    secsSinceEpoch = qint64(t);
    return true;
}
