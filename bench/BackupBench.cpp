// Backup archives: `backup` and `restore` make and read archives from the
// command line; `backup-compare` times a backup and a restore of a generated
// database folder against tar piped to gzip -1 and to pigz -1 (every core), and
// gunzip and unpigz, on the same bytes.
#include "BenchRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <random>
#include <sqlite3.h>

#include "core/VelBackupFile.h"
#include "platform/UserPrompts.h"

namespace {

// Matching ignores case. The digits follow the table's order, so "0" means fastest and "1" means
// none. When nothing matches, `level` keeps the value it had and the result is false.
bool parseLevel(const QString &text, TCompressionLevel &level)
{
    static const std::pair<const char *, TCompressionLevel> names[] = {
        {"fastest", clFastest}, {"none", clNone}, {"default", clDefault}, {"max", clMax},
        {"0", clFastest}, {"1", clNone}, {"2", clDefault}, {"3", clMax}};
    for (const auto &[name, value] : names) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            level = value;
            return true;
        }
    }
    return false;
}

// Counts only the regular files directly inside `folder`, hidden ones included. Subfolders are
// left out, and a missing folder gives 0.
qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        total += fi.size();
    return total;
}

// Messages go to the terminal: no one is at a screen.
void reportErrors(TVelBackupFile &f)
{
    // Every prompt is printed and answered with Ok at once, so no dialog ever waits for a click.
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        return QMessageBox::Ok;
    });
    f.OnError = [](TVelBackupFile *, int code, const QString &text) {
        std::fprintf(stderr, "error %d: %s\n", code, text.toUtf8().constData());
    };
    // Each volume request is printed and answered with `cont = true`, so a split archive goes
    // straight on to its next volume.
    f.OnNeedDisk = [](TVelBackupFile *, quint16 disk, bool &cont) {
        std::fprintf(stderr, "volume %u\n", unsigned(disk));
        cont = true;
    };
}

// Arguments: FOLDER, ARCHIVE, an optional level and an optional volume size. Leaving them out
// means fastest and a MaxSize of 0.
int backupScenario(const QStringList &args)
{
    TCompressionLevel level = clFastest;
    bool sizeOk = true;
    const int maxSize = args.size() > 3 ? args[3].toInt(&sizeOk) : 0;
    // Any of these conditions prints the usage and returns 2: fewer than two or more than four
    // arguments, an unknown level name, or a volume size that is not a number (toInt clears
    // sizeOk).
    if (args.size() < 2 || args.size() > 4 || (args.size() > 2 && !parseLevel(args[2], level)) || !sizeOk) {
        std::fprintf(stderr, "usage: backup FOLDER ARCHIVE [fastest|none|default|max [VOLUME-BYTES]]\n"
                             "  an ARCHIVE beginning with A: or B: is split into volumes\n");
        return 2;
    }
    TVelBackupFile f;
    reportErrors(f);
    f.CompressionLevel = level;
    f.MaxSize = maxSize;
    QElapsedTimer t;
    t.start();
    const bool ok = f.Backup(args[0], args[1], true);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The time is reported even when the backup fails. The size comes from folderBytes, so it
    // counts top-level files only, in decimal MB.
    bench::report(QStringLiteral("backup %1 files, %2 MB").arg(f.FilesHandled()).arg(double(folderBytes(args[0])) / 1e6, 0, 'f', 1),
                  ms, QStringLiteral("ms"));
    if (!ok)
        std::fprintf(stderr, "backup failed\n");
    return ok ? 0 : 1;
}

int restoreScenario(const QStringList &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: restore ARCHIVE FOLDER\n");
        return 2;
    }
    TVelBackupFile f;
    reportErrors(f);
    QElapsedTimer t;
    t.start();
    const bool ok = f.Restore(args[0], args[1]);
    bench::report(QStringLiteral("restore %1 files").arg(f.FilesHandled()), double(t.nsecsElapsed()) / 1e6,
                  QStringLiteral("ms"));
    if (!ok)
        std::fprintf(stderr, "restore failed\n");
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// A database folder as the program keeps it: one SQLite file of archive records
// (Chinese titles, descriptions and dates) and attachment-like files named by
// record id: pictures and office documents (already compressed), text scans.

const char *const Words[] = {
    "档案", "管理", "合同", "会议纪要", "财务", "凭证", "人事", "任免", "通知", "报告", "请示", "批复",
    "工程", "竣工", "验收", "图纸", "设计", "变更", "采购", "招标", "文件", "年度", "总结", "计划",
    "审计", "意见", "科研", "项目", "鉴定", "证书", "土地", "房产", "登记", "协议", "备忘录", "函件",
    "公司", "办公室", "技术部", "销售部", "第一", "第二", "季度", "关于", "的", "和", "及", "有限责任",
    "北京", "上海", "广州", "深圳", "南京", "杭州", "武汉", "成都", "张三", "李四", "王五", "赵六"};

// Joins `words` words, each picked uniformly from Words, with no separator between them. A count
// of 0 gives an empty string.
QString phrase(std::mt19937 &rng, int words)
{
    std::uniform_int_distribution<int> pick(0, int(std::size(Words)) - 1);
    QString s;
    for (int i = 0; i < words; ++i)
        s += QString::fromUtf8(Words[pick(rng)]);
    return s;
}

// The table, the index and BEGIN go in one sqlite3_exec call, so every row is inserted inside a
// single transaction. The result is true only if COMMIT succeeds.
bool makeDatabase(const QString &path, int rows, std::mt19937 &rng)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db,
                 "CREATE TABLE VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID VARCHAR(13) PRIMARY KEY,"
                 " ARCHIVE_CODE VARCHAR(30), ARCHIVE_NAME VARCHAR(120), ARCHIVE_TYPE VARCHAR(20),"
                 " ARCHIVE_DATE DATE, KEEP_YEARS INTEGER, PAGES INTEGER, AMOUNT REAL,"
                 " DEPARTMENT VARCHAR(40), KEEPER VARCHAR(20), MEMO TEXT);"
                 "CREATE INDEX IX_CODE ON VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_CODE);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO VEL_ARCHIVE_MASTER_TABLE VALUES (?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    std::uniform_int_distribution<int> year(1995, 2024), month(1, 12), day(1, 28), small(1, 400);
    std::uniform_int_distribution<int> memoWords(20, 120);
    for (int i = 0; i < rows; ++i) {
        // The id is "A" followed by 240000000000 + i padded to 12 digits. For example, i = 5 gives
        // A240000000005, which is 13 characters and fits the VARCHAR(13) key.
        const QByteArray id = QStringLiteral("A%1").arg(240000000000LL + i, 12, 10, QLatin1Char('0')).toUtf8();
        // For example, a drawn year of 2003 and i = 42 give WS-2003-000042. The code carries the
        // row index, so codes are unique even though years repeat.
        const QByteArray code = QStringLiteral("WS-%1-%2").arg(year(rng)).arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = phrase(rng, 6).toUtf8();
        const QByteArray type = phrase(rng, 2).toUtf8();
        // Days stop at 28, so the date is valid in every month.
        const QByteArray date = QStringLiteral("%1-%2-%3").arg(year(rng)).arg(month(rng), 2, 10, QLatin1Char('0'))
                                    .arg(day(rng), 2, 10, QLatin1Char('0')).toUtf8();
        const QByteArray dept = phrase(rng, 2).toUtf8();
        const QByteArray keeper = phrase(rng, 1).toUtf8();
        const QByteArray memo = phrase(rng, memoWords(rng)).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy each text. The QByteArrays are destroyed at the end
        // of the iteration, before the next step.
        sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, type.constData(), int(type.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        // small(rng) % 30 + 1 keeps KEEP_YEARS between 1 and 30.
        sqlite3_bind_int(st, 6, small(rng) % 30 + 1);
        sqlite3_bind_int(st, 7, small(rng));
        // AMOUNT is a multiple of 137.25, from 137.25 up to 400 × 137.25 = 54900.
        sqlite3_bind_double(st, 8, small(rng) * 137.25);
        sqlite3_bind_text(st, 9, dept.constData(), int(dept.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 10, keeper.constData(), int(keeper.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 11, memo.constData(), int(memo.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        // The reset lets the one prepared statement run again for the next row. The next pass
        // binds new values over the old ones.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const bool ok = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Writes files until `bytes` is used up. Each file is the smaller of the remaining amount and a
// random size from 40,000 to 1,500,000 bytes, so the last file takes the remainder and the total
// comes out exactly at `bytes`. A value of zero or less writes nothing. The first file that cannot
// be opened or fully written ends the call with false.
bool makeAttachments(const QString &folder, qint64 bytes, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> kind(0, 9), size(40'000, 1'500'000);
    std::uniform_int_distribution<int> byte(0, 255);
    int n = 0;
    while (bytes > 0) {
        const int len = int(std::min<qint64>(bytes, size(rng)));
        QByteArray data;
        data.reserve(len);
        const int k = kind(rng);
        // k runs from 0 to 9, so six files in ten are random bytes after a short header and cannot
        // be compressed, and four in ten are text lines.
        if (k < 6) { // picture or office document: already compressed
            data.append(k < 3 ? "\xFF\xD8\xFF\xE0\x00\x10JFIF" : "PK\x03\x04");
            while (data.size() < len)
                data.append(char(byte(rng)));
        } else { // scanned text and forms: compressible
            while (data.size() < len)
                data.append(phrase(rng, 12).toUtf8()).append("\r\n");
        }
        // The text loop appends whole lines and can overshoot `len`, so the data is cut back to
        // exactly `len` bytes.
        data.truncate(len);
        // Files from k of 0 to 2 are named with B, all others with A. Each name ends in a number
        // that grows by one per file, so no two names clash.
        QFile f(QDir(folder).filePath(QStringLiteral("%1%2").arg(QLatin1Char(k < 3 ? 'B' : 'A')).arg(240316000000LL + n++)));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
        bytes -= len;
    }
    return true;
}

// Runs `command` through /bin/sh -c and returns the wall time in ms, which includes starting the
// shell. Any non-zero result from QProcess::execute gives -1, whether a failed start, a crash or a
// failing exit status.
double timeShell(const QString &command)
{
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return rc == 0 ? ms : -1;
}

// Single quotes keep a path with spaces as one word in the shell commands below.
QString quoted(const QString &path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

// backup-compare [MB]: 20 MB by default; 200 MB gives the figure that matters
// (100,000 records in the database).
int compareScenario(const QStringList &args)
{
    // With no argument the size is 20 MB. A non-numeric or non-positive value gives the usage and
    // 2.
    const int mb = args.isEmpty() ? 20 : args[0].toInt();
    if (mb <= 0) {
        std::fprintf(stderr, "usage: backup-compare [MB]\n");
        return 2;
    }
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    // The fixed seed makes the same MB value produce the same folder on every run, so figures from
    // different runs compare.
    std::mt19937 rng(20240316);
    // Rows scale at 500 per MB: 20 MB gives 10000 records and 200 MB gives 100000.
    const int rows = int(100000LL * mb / 200);
    const QString database = QDir(data).filePath(QStringLiteral("VelArchivesDataBase.sqlite"));
    if (!makeDatabase(database, rows, rng))
        return 1;
    const qint64 databaseBytes = QFileInfo(database).size();
    // The attachments fill what the database leaves of the MB target. If the database alone is
    // larger, makeAttachments gets a negative amount and writes no files.
    if (!makeAttachments(data, qint64(mb) * 1000 * 1000 - folderBytes(data), rng))
        return 1;
    const qint64 bytes = folderBytes(data);
    // The minus one leaves the database file out of the attachment count.
    std::printf("folder: %.1f MB: database of %d records %.1f MB, %lld attachment files\n", double(bytes) / 1e6,
                rows, double(databaseBytes) / 1e6, qlonglong(QDir(data).entryList(QDir::Files).size() - 1));

    // Warm the page cache so that every contender reads from memory.
    timeShell(QStringLiteral("cat %1/* > /dev/null").arg(quoted(data)));

    TVelBackupFile f;
    reportErrors(f);
    const QString archive = tmp.filePath(QStringLiteral("backup"));
    QElapsedTimer t;
    t.start();
    // Backup and restore are timed in this process. The restore goes into "restored", a folder
    // that does not exist yet.
    if (!f.Backup(data, archive, true))
        return 1;
    const double backupMs = double(t.nsecsElapsed()) / 1e6;
    const QString out = tmp.filePath(QStringLiteral("restored"));
    t.restart();
    if (!f.Restore(archive, out))
        return 1;
    const double restoreMs = double(t.nsecsElapsed()) / 1e6;

    const QString tgz = tmp.filePath(QStringLiteral("backup.tar.gz"));
    // The gzip and pigz figures include the tar that feeds them.
    const double gzipMs = timeShell(QStringLiteral("tar -cf - -C %1 . | gzip -1 > %2").arg(quoted(data), quoted(tgz)));
    const QString untar = tmp.filePath(QStringLiteral("untar"));
    QDir().mkpath(untar);
    // The first gunzip only decompresses. The second also runs tar to unpack the files into
    // `untar`, so the two figures separate decompression from writing.
    const double gunzipMs = timeShell(QStringLiteral("gunzip -c %1 > /dev/null").arg(quoted(tgz)));
    const double gunzipTarMs = timeShell(QStringLiteral("gunzip -c %1 | tar -xf - -C %2").arg(quoted(tgz), quoted(untar)));
    // pigz on every core, the same cores the backup uses.
    const QString tpz = tmp.filePath(QStringLiteral("backup-pigz.tar.gz"));
    const double pigzMs = timeShell(QStringLiteral("tar -cf - -C %1 . | pigz -1 > %2").arg(quoted(data), quoted(tpz)));
    const double unpigzMs = timeShell(QStringLiteral("unpigz -c %1 > /dev/null").arg(quoted(tpz)));
    // If any outside command fails or is missing, the scenario returns 1 before printing any
    // figure, its own backup and restore times included.
    if (gzipMs < 0 || gunzipMs < 0 || gunzipTarMs < 0 || pigzMs < 0 || unpigzMs < 0)
        return 1;

    bench::report(QStringLiteral("backup (fastest)"), backupMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("tar | gzip -1"), gzipMs, QStringLiteral("ms"));
    // A ratio below 1 means the backup took less time than the tool it is compared with.
    bench::report(QStringLiteral("backup / gzip -1"), backupMs / gzipMs, QStringLiteral("x"));
    bench::report(QStringLiteral("tar | pigz -1"), pigzMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("backup / pigz -1"), backupMs / pigzMs, QStringLiteral("x"));
    bench::report(QStringLiteral("restore"), restoreMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("gunzip"), gunzipMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("gunzip | tar -x"), gunzipTarMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("restore / gunzip"), restoreMs / gunzipMs, QStringLiteral("x"));
    bench::report(QStringLiteral("unpigz"), unpigzMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("restore / unpigz"), restoreMs / unpigzMs, QStringLiteral("x"));
    bench::report(QStringLiteral("archive size"), double(QFileInfo(archive).size()) / 1e6, QStringLiteral("MB"));
    bench::report(QStringLiteral("tar.gz size"), double(QFileInfo(tgz).size()) / 1e6, QStringLiteral("MB"));
    bench::report(QStringLiteral("peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));

    // The restored folder must hold the same bytes (under the archive's
    // lower-case names, as the folder was empty).
    for (const QFileInfo &fi : QDir(data).entryInfoList(QDir::Files)) {
        // Both files are read whole into memory. The first file that cannot be opened, or whose
        // bytes differ, ends the scenario with 1.
        QFile a(fi.filePath()), b(QDir(out).filePath(fi.fileName().toLower()));
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll()) {
            std::fprintf(stderr, "restored file differs: %s\n", fi.fileName().toUtf8().constData());
            return 1;
        }
    }
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("backup", "FOLDER ARCHIVE [fastest|none|default|max [VOLUME-BYTES]]", false, backupScenario);
VEL_BENCH_SCENARIO("restore", "ARCHIVE FOLDER", false, restoreScenario);
// Only backup-compare is standard, so `all` runs it with no arguments, that is at 20 MB.
VEL_BENCH_SCENARIO("backup-compare", "[MB]  (20 by default; 200 for the full figure)", true, compareScenario);
