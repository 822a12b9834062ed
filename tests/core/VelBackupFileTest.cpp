/*
 * Exercises TVelBackupFile end to end: writing archives, restoring them, splitting them into
 * volumes, refusing damaged archives, and its small date and volume-name routines. The helpers
 * build and take apart the archive's bytes by hand: a header of title length, title, total and
 * file count; then per file a name length, GBK name, DOS date, the "EC2\0" run marker, blocks with
 * a signed length and a zero terminator; then a zero name length as the end mark. The fixture
 * tests each work in a temporary folder from TempFolderTest and collect error codes through
 * OnError instead of message boxes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include "core/VelBackupFile.h"
#include "platform/GbkText.h"
#include "support/TestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers: files, times, and archives built or taken apart by hand.

QString U(const char *utf8) { return QString::fromUtf8(utf8); }

// Parent folders are made first so tests can name nested paths such as "Root/a/deeper/z.txt"; an
// ASSERT here only returns from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// A missing file reads as "<missing>", so it compares unequal to any real content, the empty file
// included, and restore tests can expect absence by value.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Turns a local calendar time into epoch seconds through mktime; months arrive 1-based and tm
// wants them 0-based, and tm_isdst = -1 lets mktime decide daylight saving, so the seconds match
// what the component sees through local time.
qint64 localSecs(int y, int mo, int d, int h, int mi, int s)
{
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return qint64(mktime(&tm));
}

// Sets access and modification time to the same whole second; AT_SYMLINK_NOFOLLOW would change a
// link itself rather than its target.
void setMtime(const QString &path, qint64 secs)
{
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Returns -1 when stat fails, so comparing a restored file that is missing with its source fails
// rather than matching a zero time.
qint64 mtime(const QString &path)
{
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) : -1;
}

// A seeded generator gives the same bytes on every run, so archives compare byte for byte across
// runs and thread counts; bounded(256) yields 0 to 255 per byte.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}

// Little-endian, lowest byte first: 12 becomes 0C 00 00 00 and -16384 (0xFFFFC000) becomes 00 C0
// FF FF.
QByteArray le32(qint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// Reads four bytes at pos, lowest first, and advances pos by four so successive calls walk the
// fields in order; 00 C0 FF FF gives back -16384.
qint32 readLe32(const QByteArray &b, qsizetype &pos)
{
    qint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = qint32(quint32(v) | (quint32(uchar(b.at(pos + i))) << (8 * i)));
    pos += 4;
    return v;
}

// One zlib stream made the way the format prescribes: deflateInit at the level,
// one deflate with Z_FINISH into 16384 bytes, deflateEnd. Empty when it does not fit.
QByteArray referenceStream(const QByteArray &block, int level)
{
    // A single deflate call with Z_FINISH returns Z_STREAM_END only when the whole stream fit into
    // the 16384-byte buffer; comparing a block with this output shows the component starts a fresh
    // stream for each block.
    z_stream zs {};
    EXPECT_EQ(deflateInit(&zs, level), Z_OK);
    QByteArray out(16384, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
    zs.avail_in = uInt(block.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = 16384;
    const int rc = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    // An empty result never equals a stored block, so a block that could not fit is not matched by
    // accident.
    if (rc != Z_STREAM_END)
        return QByteArray();
    // The stream length is what deflate used: 16384 minus the room left in avail_out.
    out.truncate(16384 - int(zs.avail_out));
    return out;
}

// A positive length is a zlib stream of that many bytes; a negative one is raw data of -length
// bytes, as the writing tests expect for incompressible blocks.
struct Block
{
    qint32 length;
    QByteArray bytes;
};
// The name stays as the raw stored bytes and the date as the stored DOS value, so tests compare
// them without conversion.
struct Entry
{
    QByteArray name;
    qint32 date = 0;
    std::vector<Block> blocks;
};
// count counts files only: with SaveFileID three entries carry a count of 2. endMark is true only
// when the zero name length is the archive's last four bytes.
struct Parsed
{
    QByteArray title;
    qint32 total = 0;
    qint32 count = 0;
    std::vector<Entry> entries;
    bool endMark = false;
};

// Takes a single-volume archive apart.
Parsed parse(const QByteArray &a)
{
    // Meant for single-volume archives only; a volume marker would be read as an entry name.
    Parsed p;
    qsizetype pos = 0;
    const qint32 titleLength = readLe32(a, pos);
    p.title = a.mid(pos, titleLength);
    pos += titleLength;
    p.total = readLe32(a, pos);
    p.count = readLe32(a, pos);
    // The loop stops at a zero name length; an archive that ends without one leaves endMark false.
    while (pos + 4 <= a.size()) {
        const qint32 n = readLe32(a, pos);
        if (n == 0) {
            // Bytes after the end mark make this false, so a test can tell a clean ending from
            // trailing data.
            p.endMark = pos == a.size();
            break;
        }
        Entry e;
        e.name = a.mid(pos, n);
        pos += n;
        e.date = readLe32(a, pos);
        // EXPECT rather than ASSERT, so a wrong marker is reported and parsing still goes on to
        // the blocks.
        EXPECT_EQ(a.mid(pos, 4), QByteArray("EC2\0", 4));
        pos += 4;
        // Blocks are read until a zero length; std::abs gives the byte count of raw blocks, whose
        // length is negative.
        for (qint32 l = readLe32(a, pos); l != 0; l = readLe32(a, pos)) {
            e.blocks.push_back({l, a.mid(pos, std::abs(l))});
            pos += std::abs(l);
        }
        p.entries.push_back(e);
    }
    return p;
}

// Building hostile and foreign archives.
QByteArray header(qint32 total, qint32 count = 1, const QByteArray &title = {})
{
    // header(5) is 00 00 00 00, 05 00 00 00, 01 00 00 00: no title, a total of 5, one file.
    return le32(qint32(title.size())) + title + le32(total) + le32(count);
}
// A raw block is its negated length followed by the bytes themselves.
QByteArray rawBlock(const QByteArray &b) { return le32(-qint32(b.size())) + b; }
QByteArray zBlock(const QByteArray &stream) { return le32(qint32(stream.size())) + stream; }
// A run is the marker, its blocks and a zero length that ends the file's data.
QByteArray run(const QByteArray &blocks) { return QByteArray("EC2\0", 4) + blocks + le32(0); }
// The default date is the one the foreign-archive test expects back as 2024-03-16 09:49:44 local
// time.
QByteArray entry(const QByteArray &name, const QByteArray &runBytes, qint32 date = 0x58704E36)
{
    return le32(qint32(name.size())) + name + le32(date) + runBytes;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are listed so dotted staging folders and lock files show up;
    // sorting makes comparisons independent of directory order.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

class BackupFileTest : public testing_support::TempFolderTest
{
protected:
    // A component that records its errors instead of showing them.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Each error is recorded by code, and its text is checked against ErrorText for the same
        // code; tests that clear OnError see the built-in box instead.
        bf.OnError = [this](TVelBackupFile *, int code, const QString &text) {
            errors.push_back(code);
            EXPECT_EQ(text, TVelBackupFile::ErrorText(code));
        };
    }
    QString path(const QString &rel) const { return filePath(rel); }

    TVelBackupFile bf;
    std::vector<int> errors;
};

// ---------------------------------------------------------------------------
// Writing

TEST_F(BackupFileTest, EmptyFileArchiveIsExactlyItsFields)
{
    // Upper-case ASCII is folded, GBK characters are not, even when their
    // trail byte looks like an upper-case letter ("丄" is 81 41).
    const QString file = path(U("Src/丄Empty.DB"));
    // An empty file gives an entry with no blocks: the run marker followed at once by the zero
    // terminator.
    writeFile(file, {});
    // An even second is used because DOS times hold seconds in two-second steps, so 44 seconds is
    // stored as 22.
    const qint64 when = localSecs(2024, 3, 16, 10, 30, 44);
    setMtime(file, when);
    const QString archive = path("out.vel");
    ASSERT_TRUE(bf.Backup(path("Src"), archive, true));

    // Names are stored as the lower-cased absolute path in GBK; lower-casing the QString leaves 丄
    // alone, and the byte check shows its trail 41 is not folded to 61 afterwards.
    const QByteArray name = Gbk::encode(QDir(dbFolder()).absolutePath().toLower() + U("/src/丄empty.db"));
    ASSERT_TRUE(name.contains(QByteArray("\x81\x41" "empty.db")));
    // Worked value: year 2024 - 1980 = 44 at bit 25, month 3 at bit 21, day 16 at bit 16, hour 10
    // at bit 11, minute 30 at bit 5, and 44 / 2 = 22 seconds.
    const qint32 dos = (44 << 25) | (3 << 21) | (16 << 16) | (10 << 11) | (30 << 5) | 22;
    // Title length 0, total 0, count 1, name length, name, date, marker, block terminator, end
    // mark: seven four-byte fields plus the marker make the 32 bytes besides the name.
    const QByteArray expected = le32(0) + le32(0) + le32(1) + le32(qint32(name.size())) + name + le32(dos)
        + QByteArray("EC2\0", 4) + le32(0) + le32(0);
    // Only the folder part of the path differs from the 8-character case: 32 + name.
    EXPECT_EQ(readFile(archive), expected);
    EXPECT_EQ(readFile(archive).size(), 32 + name.size());
    EXPECT_TRUE(errors.empty());

    // A title is the header's first field, as GBK bytes.
    bf.BackupTitle = U("档案");
    // "档案" is two GBK characters, four bytes, so the first eight bytes are its length 4 and the
    // title itself.
    ASSERT_TRUE(bf.Backup(path("Src"), archive, true));
    EXPECT_EQ(readFile(archive).left(8), le32(4) + Gbk::encode(U("档案")));
}

TEST_F(BackupFileTest, BlocksAreSingleZlibStreamsOrStoredRaw)
{
    // Three blocks: incompressible, highly repetitive, and a short random tail
    // whose stream is longer than the raw bytes but still fits.
    const QByteArray random = randomBytes(16384, 1);
    // 16384 is one block, so the file splits into a random block, a repeated block and a 100-byte
    // tail.
    const QByteArray repeated(16384, 'a');
    const QByteArray tail = randomBytes(100, 2);
    writeFile(path("Src/data.bin"), random + repeated + tail);

    const struct
    {
        TCompressionLevel level;
        int zlevel;
        bool repeatedCompressed;
    } cases[] = {{clFastest, 1, true}, {clNone, 0, false}, {clDefault, Z_DEFAULT_COMPRESSION, true}, {clMax, 9, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zlevel);
        bf.CompressionLevel = c.level;
        ASSERT_TRUE(bf.Backup(path("Src"), path("out.vel"), true));
        const Parsed p = parse(readFile(path("out.vel")));
        ASSERT_TRUE(p.endMark);
        EXPECT_EQ(p.total, 16384 * 2 + 100);
        ASSERT_EQ(p.entries.size(), 1u);
        const auto &b = p.entries[0].blocks;
        ASSERT_EQ(b.size(), 3u);

        // Deflate output for random data is larger than 16384 bytes, so it cannot fit and the
        // block is stored raw.
        EXPECT_EQ(b[0].length, -16384);
        EXPECT_EQ(b[0].bytes, random);
        if (c.repeatedCompressed) {
            EXPECT_GT(b[1].length, 0);
            // Equality with a fresh stream at the same level shows each block is a complete,
            // separate zlib stream made with default settings.
            EXPECT_EQ(b[1].bytes, referenceStream(repeated, c.zlevel)); // same bytes as a fresh stream
        } else {
            // At zlib level 0, 16384 bytes plus the stream's framing exceed the 16384-byte buffer,
            // so this block also falls back to raw.
            EXPECT_EQ(b[1].length, -16384);
        }
        // The tail stays compressed although its stream is longer than its 100 bytes: a stream is
        // kept whenever it fits, whether or not it saves space.
        EXPECT_GT(b[2].length, 100);
        EXPECT_EQ(b[2].bytes, referenceStream(tail, c.zlevel));
    }
}

TEST_F(BackupFileTest, RoundTripKeepsBytesTimesAndChineseNames)
{
    const struct
    {
        const char *name;
        const char *restoredAs;
        QByteArray data;
    } files[] = {
        {"档案目录.TXT", "档案目录.txt", QByteArray("第一卷\r\n").repeated(3000)},
        {"Exact16384.bin", "exact16384.bin", randomBytes(16384, 3)},
        {"Plus1.bin", "plus1.bin", randomBytes(16385, 4)},
        {"空文件", "空文件", QByteArray()},
        {"乗表.db", "乗表.db", QByteArray("x").repeated(40000) + randomBytes(5000, 5)}, // GBK trail byte 5C
    };
    // Times start on an even second and step back 40 days, one hour and two seconds per file, so
    // every file gets its own date and seconds stay even, which lets the DOS time round-trip
    // exactly.
    qint64 when = localSecs(2023, 12, 31, 23, 59, 58);
    for (const auto &f : files) {
        writeFile(path(U("Src/") + U(f.name)), f.data);
        setMtime(path(U("Src/") + U(f.name)), when);
        when -= 86400 * 40 + 3600 + 2;
    }
    // The archive is written into the folder it backs up, and holds everything else.
    const QString archive = path("Src/backup.vel");
    std::vector<int> percents;
    // Progress runs from 0 to 100 and never goes back.
    bf.OnProgress = [&](TVelBackupFile *, const QString &, int percent, bool &) { percents.push_back(percent); };
    ASSERT_TRUE(bf.Backup(path("Src"), archive, true));
    EXPECT_EQ(bf.FilesHandled(), 5);
    const Parsed p = parse(readFile(archive));
    EXPECT_EQ(p.count, 5);
    for (const Entry &e : p.entries)
        EXPECT_FALSE(e.name.endsWith("backup.vel"));
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);

    percents.clear();
    // The Out folder does not exist beforehand; the restore creates it.
    ASSERT_TRUE(bf.Restore(archive, path("Out")));
    EXPECT_EQ(bf.FilesHandled(), 5);
    EXPECT_EQ(percents.back(), 100);
    QStringList expectedNames;
    for (const auto &f : files) {
        SCOPED_TRACE(f.restoredAs);
        const QString out = path(U("Out/") + U(f.restoredAs));
        EXPECT_EQ(readFile(out), f.data);
        // Restored times equal the source times to the second, which holds because each source
        // time was even.
        EXPECT_EQ(mtime(out), mtime(path(U("Src/") + U(f.name))));
        expectedNames << U(f.restoredAs);
    }
    expectedNames.sort();
    EXPECT_EQ(entriesOf(path("Out")), expectedNames);
    // Only Src and Out remain in the temporary folder, so the restore left no staging folder
    // behind.
    EXPECT_TRUE(entriesOf(dbFolder()).size() == 2) << entriesOf(dbFolder()).join(' ').toStdString(); // no staging left
    EXPECT_TRUE(errors.empty());
}

TEST_F(BackupFileTest, IdentityListIsStoredFirstAndNeverRestored)
{
    writeFile(path("Src/a.txt"), "alpha");
    writeFile(path("Src/b.txt"), "bravo!");
    setMtime(path("Src/a.txt"), localSecs(2024, 1, 2, 3, 4, 6));
    // SaveFileID stores an identity list named FILE:LIST as the first entry; the file count leaves
    // it out.
    bf.SaveFileID = true;
    ASSERT_TRUE(bf.Backup(path("Src"), path("out.vel"), true));
    const Parsed p = parse(readFile(path("out.vel")));
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].name, QByteArray("FILE:LIST"));
    EXPECT_EQ(p.count, 2);
    const QByteArray base = Gbk::encode(QDir(dbFolder()).absolutePath().toLower());
    // Each line is the lower-cased absolute path, a tab, the DOS date in decimal, "=", the size in
    // bytes (5 for "alpha", 6 for "bravo!") and CRLF.
    const QByteArray list = base + "/src/a.txt\t" + QByteArray::number(TVelBackupFile::DosDateTime(mtime(path("Src/a.txt"))))
        + "=5\r\n" + base + "/src/b.txt\t" + QByteArray::number(TVelBackupFile::DosDateTime(mtime(path("Src/b.txt"))))
        + "=6\r\n";
    ASSERT_EQ(p.entries[0].blocks.size(), 1u);
    QByteArray inflated(16384, Qt::Uninitialized);
    uLongf len = 16384;
    // uncompress succeeds only on a complete zlib stream, so the list is one compressed block that
    // inflates within 16384 bytes.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &len,
                         reinterpret_cast<const Bytef *>(p.entries[0].blocks[0].bytes.constData()),
                         uLong(p.entries[0].blocks[0].bytes.size())),
              Z_OK);
    EXPECT_EQ(inflated.left(int(len)), list);
    // The total counts the files' 5 + 6 = 11 bytes and the list's own bytes as well.
    EXPECT_EQ(p.total, 11 + list.size());

    QStringList asked;
    // OnRestoreFile is asked only for the two real files; the identity list is skipped without an
    // event and never written.
    bf.OnRestoreFile = [&](TVelBackupFile *, QString &name, qint32, bool &) { asked << QFileInfo(name).fileName(); };
    ASSERT_TRUE(bf.Restore(path("out.vel"), path("Out")));
    EXPECT_EQ(asked, QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(entriesOf(path("Out")), QStringList({"a.txt", "b.txt"}));
}

TEST_F(BackupFileTest, WildcardsAndSubFolders)
{
    for (const char *f : {"Root/one.TXT", "Root/two.txt", "Root/skip.doc", "Root/b/x.txt", "Root/a/y.TXT",
                          "Root/a/deeper/z.txt", "Root/sub/w.txt", "Root/sub/inner/v.txt"})
        writeFile(path(f), f);
    // Stored names are lower-cased, so the prefix to strip uses "root", not "Root".
    const QString root = QDir(dbFolder()).absolutePath() + "/root/";
    auto names = [&](const QString &archive) {
        QStringList out;
        for (const Entry &e : parse(readFile(archive)).entries)
            out << Gbk::decode(e.name).mid(root.size());
        return out;
    };
    // " /s": the sub-folders first, depth first in name order, then the folder's own files.
    ASSERT_TRUE(bf.Backup(path("Root") + "/*.txt /S", path("all.vel"), false));
    EXPECT_EQ(names(path("all.vel")),
              QStringList({"a/deeper/z.txt", "a/y.txt", "b/x.txt", "sub/inner/v.txt", "sub/w.txt", "one.txt", "two.txt"}));
    // "/s" inside a path ("/sub") is a folder, not the switch.
    ASSERT_TRUE(bf.Backup(path("Root/sub/*.*"), path("sub.vel"), false));
    // Without the switch only the named folder's files are taken, not inner/v.txt.
    EXPECT_EQ(names(path("sub.vel")), QStringList({"sub/w.txt"}));
    // A plain file name.
    ASSERT_TRUE(bf.Backup(path("Root/skip.doc"), path("one.vel"), false));
    EXPECT_EQ(names(path("one.vel")), QStringList({"skip.doc"}));
}

TEST_F(BackupFileTest, IncrementalTakesFilesChangedSinceTheirLastBackup)
{
    writeFile(path("Src/a.db"), "a");
    writeFile(path("Src/b.db"), "b");
    // Clearing a's flag marks it as backed up; false means the file system has no extended
    // attributes, and the test cannot run.
    if (!TVelBackupFile::ClearArchiveFlag(path("Src/a.db")))
        GTEST_SKIP() << "no extended attributes on this file system";
    bf.setBackupMode(bmIncremental);
    // Incremental mode turns SetArchiveFlag on, so each backup marks what it took and a second run
    // finds nothing.
    EXPECT_TRUE(bf.SetArchiveFlag);
    auto count = [&] {
        EXPECT_TRUE(bf.Backup(path("Src"), path("inc.vel"), true));
        return parse(readFile(path("inc.vel"))).entries.size();
    };
    EXPECT_EQ(count(), 1u); // b only: a was marked as backed up
    EXPECT_EQ(count(), 0u);
    writeFile(path("Src/a.db"), "changed");
    setMtime(path("Src/a.db"), localSecs(2024, 5, 1, 8, 0, 0));
    // After a is rewritten with a new time it is taken again.
    EXPECT_EQ(count(), 1u);
    bf.setBackupMode(bmAll);
    // bmAll takes both files whatever their flags.
    EXPECT_EQ(count(), 2u);
}

TEST_F(BackupFileTest, WriteFailuresAndStopsLeaveNoPartialArchive)
{
    writeFile(path("Src/a.db"), randomBytes(40000, 6));
    // The target's folder does not exist: false and error code 4.
    EXPECT_FALSE(bf.Backup(path("Src"), path("missing-folder/x.vel"), true));
    EXPECT_EQ(errors, std::vector<int>({4}));

    // A stop is silent; the partial archive is removed and an older archive
    // of the same name stays whole.
    errors.clear();
    writeFile(path("Old/o.db"), randomBytes(3000, 7));
    ASSERT_TRUE(bf.Backup(path("Old"), path("stopped.vel"), true));
    const QByteArray older = readFile(path("stopped.vel"));
    // The handler lets progress go on while below 30 percent; stopping makes Backup return false
    // without an error.
    bf.OnProgress = [](TVelBackupFile *, const QString &, int percent, bool &cont) { cont = percent < 30; };
    EXPECT_FALSE(bf.Backup(path("Src"), path("stopped.vel"), true));
    EXPECT_TRUE(errors.empty());
    // The earlier archive of the same name is byte for byte what it was.
    EXPECT_EQ(readFile(path("stopped.vel")), older);
    EXPECT_TRUE(parse(older).endMark);
    EXPECT_FALSE(bf.Backup(path("Src"), path("new.vel"), true)); // no older one: nothing at all
    EXPECT_FALSE(QFileInfo::exists(path("new.vel")));
    // Nothing but the folders and the older archive is left.
    EXPECT_EQ(entriesOf(dbFolder()), QStringList({"Old", "Src", "stopped.vel"}));

    // The built-in error box.
    testing_support::PromptRecorder prompts;
    // With no OnError the component shows its own error box, captured here by the PromptRecorder.
    bf.OnError = nullptr;
    bf.OnProgress = nullptr;
    EXPECT_FALSE(bf.Backup(path("Src"), path("missing-folder/x.vel"), true));
    EXPECT_EQ(prompts.texts(), QStringList({U("不能写备份的文件")}));
    EXPECT_EQ(prompts.messages().at(0).kind, UserPrompts::Kind::Error);
}

TEST_F(BackupFileTest, AFailedWriteKeepsTheOlderArchiveAndTheLockFileIsNeverArchived)
{
    writeFile(path("Src/a.db"), randomBytes(40000, 8));
    // A file with the program's lock-file name sits beside the data; the count of 1 shows it is
    // left out.
    writeFile(path("Src/.VelArchivesDataBase.lock"), QByteArray());
    ASSERT_TRUE(QDir().mkpath(path("Out")));
    ASSERT_TRUE(bf.Backup(path("Src"), path("Out/x.vel"), true));
    const QByteArray older = readFile(path("Out/x.vel"));
    // The data file, not the running program's lock file.
    const Parsed archived = parse(older);
    ASSERT_EQ(archived.count, 1);
    for (const auto &e : archived.entries)
        EXPECT_FALSE(e.name.contains("lock")) << e.name.toStdString();

    // The disk takes no more than 10,000 bytes of a file (as a full disk
    // would refuse them): the write fails part-way, the partial archive goes
    // and the older one stays.
    writeFile(path("Src/b.db"), randomBytes(40000, 9));
    struct rlimit was {};
    // RLIMIT_FSIZE caps the size of files this process writes at 10,000 bytes; writing past it
    // would raise SIGXFSZ and end the process, so the signal is ignored and the write fails with
    // an error instead.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = bf.Backup(path("Src"), path("Out/x.vel"), true);
    // Limit and handler are restored before any assertion that could return early, so later tests
    // write normally.
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(errors, std::vector<int>({4}));
    EXPECT_EQ(readFile(path("Out/x.vel")), older);
    // Out holds only x.vel, so the partial archive left no file under any other name.
    EXPECT_EQ(entriesOf(path("Out")), QStringList{"x.vel"});
}

TEST_F(BackupFileTest, StagingLeftByAKilledRestoreIsRemovedAndNothingElse)
{
    const QString data = path("Data");
    writeFile(data + "/VelArchivesDataBase.sqlite", "db");
    // What a killed restore leaves: its staging folders, beside the data
    // folder and (when the parent was not writable) inside it.
    QTemporaryDir beside(dbFolder() + "/.Data.restore-XXXXXX");
    QTemporaryDir inside(data + "/.restore-XXXXXX");
    // Auto-remove is off so the folders outlive these objects, as a killed restore's would.
    beside.setAutoRemove(false);
    inside.setAutoRemove(false);
    writeFile(beside.filePath("1"), "staged");
    writeFile(inside.filePath("1"), "staged");
    // Look-alikes that are not the program's staging.
    const QStringList kept{".Data.restore-abc",      // not six characters
                           "Data.restore-ABCDEF",    // no leading dot
                           ".Other.restore-ABCDEF",  // another folder's
                           ".Data.restore-ABCDE_"};  // not what a temporary folder is named
    for (const QString &name : kept)
        writeFile(dbFolder() + "/" + name + "/1", "user's");
    // A folder that holds a sub-folder is not staging and must stay.
    QDir().mkpath(dbFolder() + "/.Data.restore-XYZ123/sub"); // holds a folder: not made by the staging
    // A link named like staging must be neither followed nor removed; it points at Src, whose
    // files must survive.
    QFile::link(dbFolder() + "/Src", dbFolder() + "/.Data.restore-LINK12");

    // The return value counts the removed staging folders: the one beside and the one inside.
    EXPECT_EQ(TVelBackupFile::RemoveLeftStaging(data), 2);
    EXPECT_FALSE(QFileInfo::exists(beside.path()));
    EXPECT_FALSE(QFileInfo::exists(inside.path()));
    for (const QString &name : kept)
        EXPECT_EQ(readFile(dbFolder() + "/" + name + "/1"), "user's") << name.toStdString();
    EXPECT_TRUE(QFileInfo(dbFolder() + "/.Data.restore-XYZ123/sub").isDir());
    EXPECT_TRUE(QFileInfo(dbFolder() + "/.Data.restore-LINK12").isSymLink());
    EXPECT_EQ(readFile(data + "/VelArchivesDataBase.sqlite"), "db");

    // A restore, whole or refused, leaves no staging folder of its own.
    writeFile(path("Src/VelArchivesDataBase.sqlite"), "new");
    ASSERT_TRUE(bf.Backup(path("Src"), path("a.vel"), true));
    // The first 30 bytes of a good archive make a truncated archive that the restore must refuse.
    writeFile(path("bad.vel"), readFile(path("a.vel")).left(30));
    // Both folders are listed before the restores; afterwards neither a success nor a refusal may
    // add anything.
    const QStringList besideBefore = entriesOf(dbFolder()), insideBefore = entriesOf(data);
    ASSERT_TRUE(bf.Restore(path("a.vel"), data));
    EXPECT_EQ(readFile(data + "/VelArchivesDataBase.sqlite"), "new");
    EXPECT_FALSE(bf.Restore(path("bad.vel"), data));
    EXPECT_EQ(entriesOf(dbFolder()), besideBefore);
    EXPECT_EQ(entriesOf(data), insideBefore);
}

// ---------------------------------------------------------------------------
// Volumes

TEST_F(BackupFileTest, VolumesSplitAndJoinAgain)
{
    testing_support::PromptRecorder prompts;
    const QByteArray big = randomBytes(50000, 7);
    const QByteArray text = QByteArray("合同编号 2024 ").repeated(4000);
    writeFile(path("Src/big.bin"), big);
    writeFile(path("Src/small.txt"), "small");
    writeFile(path("Src/text.txt"), text);

    std::vector<int> disks;
    bf.OnNeedDisk = [&](TVelBackupFile *, quint16 disk, bool &) { disks.push_back(disk); };
    // Volumes are at most 20,000 bytes; the "A:" drive prefix is what asks for volumes at all.
    bf.MaxSize = 20000;
    const QString archive = path("vol.bak");
    ASSERT_TRUE(bf.Backup(path("Src"), "A:" + archive, true));
    // Writing to a drive name first asks for a blank floppy in that drive.
    EXPECT_EQ(prompts.texts(), QStringList({U("请插入一个空白的软盘到驱动器A")}));
    ASSERT_GE(disks.size(), 3u);
    for (size_t i = 0; i < disks.size(); ++i)
        EXPECT_EQ(disks[i], int(i) + 2);
    const QByteArray first = readFile(archive);
    // The first volume ends where the end mark would be, with the length 12 and the 12-byte text
    // naming disk 002.
    EXPECT_TRUE(first.endsWith(le32(12) + "NEXT:DISK002"));
    for (size_t i = 0; i < disks.size(); ++i) {
        // The disk number is padded to three digits and replaces the extension: vol.bak becomes
        // vol.002.
        const QString vol = TVelBackupFile::VolumeFileName(archive, QString::number(disks[i]).rightJustified(3, '0'));
        EXPECT_EQ(vol, path(QString("vol.%1").arg(disks[i], 3, 10, QChar('0'))));
        const QByteArray v = readFile(vol);
        // A later volume has no header; it goes straight on with the interrupted file's data.
        EXPECT_TRUE(v.startsWith("EC2")); // a volume continues the interrupted file at once
        EXPECT_LE(v.size(), 20000);
    }
    EXPECT_LE(first.size(), 20000);

    std::vector<int> asked;
    bf.OnNeedDisk = [&](TVelBackupFile *, quint16 disk, bool &) { asked.push_back(disk); };
    ASSERT_TRUE(bf.Restore(archive, path("Out")));
    // The restore asks for the same disks in the same order.
    EXPECT_EQ(asked, disks);
    EXPECT_EQ(readFile(path("Out/big.bin")), big);
    EXPECT_EQ(readFile(path("Out/small.txt")), QByteArray("small"));
    EXPECT_EQ(readFile(path("Out/text.txt")), text);

    // A declined disk stops the restore and writes nothing.
    bf.OnNeedDisk = [](TVelBackupFile *, quint16 disk, bool &cont) { cont = disk < 3; };
    EXPECT_FALSE(bf.Restore(archive, path("Out2")));
    EXPECT_FALSE(QFileInfo::exists(path("Out2")));
    EXPECT_TRUE(errors.empty());
}

TEST_F(BackupFileTest, EveryNumberOfThreadsWritesTheSameArchiveAndRestoresTheSameFiles)
{
    testing_support::PromptRecorder prompts;
    // Incompressible, repetitive and text blocks, a file of exactly one block,
    // an empty one and a short one, over several hundred blocks in all.
    writeFile(path("Src/random.bin"), randomBytes(600000, 11));
    writeFile(path("Src/text.txt"), QByteArray("合同编号 2024 卷内目录 ").repeated(40000));
    // A file of exactly BlockSize bytes ends on a block boundary.
    writeFile(path("Src/block.bin"), randomBytes(TVelBackupFile::BlockSize, 12));
    writeFile(path("Src/empty.db"), {});
    writeFile(path("Src/short.txt"), "short");
    std::vector<QString> restoredOnce;

    for (TCompressionLevel level : {clFastest, clNone, clDefault, clMax}) {
        for (qint32 volume : {0, 300000}) {
            SCOPED_TRACE(QString("level %1, volume %2").arg(int(level)).arg(volume).toStdString());
            // For each level and volume size, the archive bytes written with 1, 3 and 0 threads
            // are collected here for comparison.
            QList<QByteArray> archives; // the archive and its volumes, per thread count
            for (int threads : {1, 3, 0}) {
                TVelBackupFile b;
                b.CompressionLevel = level;
                b.Threads = threads;
                b.MaxSize = volume;
                const QString name = path(QString("t%1.bak").arg(threads));
                ASSERT_TRUE(b.Backup(path("Src"), (volume ? "A:" : "") + name, true));
                QByteArray all = readFile(name);
                // Volumes are joined with "|" between them, so a volume boundary in a different
                // place also makes the archives differ.
                for (int disk = 2; QFile::exists(TVelBackupFile::VolumeFileName(name, QString::number(disk).rightJustified(3, '0'))); ++disk)
                    all += "|" + readFile(TVelBackupFile::VolumeFileName(name, QString::number(disk).rightJustified(3, '0')));
                archives << all;

                const QString out = path(QString("Out%1-%2-%3").arg(int(level)).arg(volume).arg(threads));
                // A handler that leaves cont alone lets the restore go on to each volume without a
                // prompt.
                b.OnNeedDisk = [](TVelBackupFile *, quint16, bool &) {};
                ASSERT_TRUE(b.Restore(name, out));
                for (const char *file : {"random.bin", "text.txt", "block.bin", "empty.db", "short.txt"})
                    EXPECT_EQ(readFile(out + "/" + file), readFile(path(QString("Src/") + file))) << file;
            }
            // The archives written with 3 and 0 threads must equal the one from a single thread
            // byte for byte.
            EXPECT_EQ(archives[1], archives[0]);
            EXPECT_EQ(archives[2], archives[0]);
            if (volume) {
                EXPECT_TRUE(archives[0].contains("|")); // it did make volumes
            }
        }
    }
}

TEST_F(BackupFileTest, OnlyADriveNameMakesVolumes)
{
    testing_support::PromptRecorder prompts;
    writeFile(path("Src/big.bin"), randomBytes(3 * 16384, 8));
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dbFolder()));
    bf.MaxSize = 20000;
    // "a-backup" starts with "a" but has no colon, so it is not a drive: no prompt, no volumes,
    // and MaxSize reset to 0.
    const bool ok = bf.Backup(path("Src"), "a-backup", true); // relative, begins with "a"
    QDir::setCurrent(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(bf.MaxSize, 0);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_TRUE(parse(readFile(path("a-backup"))).endMark);
    EXPECT_FALSE(QFileInfo::exists(path("a-backup.002")));

    // A drive without a limit of its own takes a floppy's.
    bf.MaxSize = 0;
    // A drive name with MaxSize 0 sets MaxSize to FloppySize.
    EXPECT_TRUE(bf.Backup(path("Src"), "B:" + path("b.bak"), true));
    EXPECT_EQ(bf.MaxSize, TVelBackupFile::FloppySize);
    EXPECT_EQ(prompts.texts(), QStringList({U("请插入一个空白的软盘到驱动器B")}));

    // Without an event, the built-in prompt asks for the next disk; Cancel stops silently.
    prompts.clear();
    // Answers are taken in order: Ok for the floppy warning, then Cancel when disk 2 is asked for;
    // Cancel fails the backup without an error and without b.002.
    prompts.answer(QMessageBox::Ok);     // the floppy warning
    prompts.answer(QMessageBox::Cancel); // disk 2
    bf.MaxSize = 20000;
    EXPECT_FALSE(bf.Backup(path("Src"), "b:" + path("b.bak"), true));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(prompts.texts(), QStringList({U("请插入一个空白的软盘到驱动器B"), U("请插入一个空白的磁盘2并且按《确定》按钮继续。")}));
    EXPECT_FALSE(QFileInfo::exists(path("b.002")));
}

// ---------------------------------------------------------------------------
// Restoring into a folder that holds files

TEST_F(BackupFileTest, RestoreModesDecideByPresenceAndDate)
{
    writeFile(path("Src/data.db"), "archived");
    const qint64 stored = localSecs(2024, 3, 16, 9, 0, 0);
    setMtime(path("Src/data.db"), stored);
    ASSERT_TRUE(bf.Backup(path("Src"), path("out.vel"), true));

    // The order of State matches the index into restores.
    enum State { Missing, Older, Equal, Newer };
    const struct
    {
        TRestoreMode mode;
        bool restores[4]; // Missing, Older, Equal, Newer
    } cases[] = {
        {rmAll, {true, true, true, true}},
        {rmNoOverwrite, {true, false, false, false}},
        {rmNewer, {true, true, false, false}},
        {rmExisting, {false, true, true, true}},
        {rmExistingNewer, {false, true, false, false}},
    };
    for (const auto &c : cases) {
        for (int s = Missing; s <= Newer; ++s) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << s);
            const QString folder = path(QString("T%1%2").arg(int(c.mode)).arg(s));
            QDir().mkpath(folder);
            if (s != Missing) {
                writeFile(folder + "/data.db", "present");
                // Older is an existing file 60 seconds older than the archived one, Newer 60
                // seconds newer, Equal the same time.
                setMtime(folder + "/data.db", stored + (s == Older ? -60 : s == Newer ? 60 : 0));
            }
            bf.RestoreMode = c.mode;
            // Restore returns true even when the mode skips the file.
            EXPECT_TRUE(bf.Restore(path("out.vel"), folder));
            // Where nothing is restored, a missing file stays missing and a present one keeps
            // "present".
            const QByteArray expected = c.restores[s] ? "archived" : s == Missing ? "<missing>" : "present";
            EXPECT_EQ(readFile(folder + "/data.db"), expected);
        }
    }
}

TEST_F(BackupFileTest, RestoreReplacesTheCaseInsensitiveMatchNeverThroughALink)
{
    writeFile(path("Src/VelArchivesDataBase.sqlite"), "new database");
    writeFile(path("Src/Link.DB"), "new link target");
    writeFile(path("Src/Fresh.TXT"), "fresh");
    ASSERT_TRUE(bf.Backup(path("Src"), path("out.vel"), true));

    writeFile(path("Db/VelArchivesDataBase.sqlite"), "old database");
    // The existing file's mode is owner read and write; after its contents are replaced Qt reports
    // the same bits for owner and user, since the test runs as the owner.
    QFile::setPermissions(path("Db/VelArchivesDataBase.sqlite"), QFile::ReadOwner | QFile::WriteOwner);
    writeFile(path("outside.txt"), "outside");
    // Db/link.db is a link to a file outside Db, matching the archived Link.DB apart from case.
    ASSERT_TRUE(QFile::link(path("outside.txt"), path("Db/link.db")));

    // A trailing slash on the target folder is accepted.
    ASSERT_TRUE(bf.Restore(path("out.vel"), path("Db") + "/"));
    // Existing names keep their spelling (VelArchivesDataBase.sqlite, link.db); a new file comes
    // out lower-cased.
    EXPECT_EQ(entriesOf(path("Db")), QStringList({"VelArchivesDataBase.sqlite", "fresh.txt", "link.db"}));
    EXPECT_EQ(readFile(path("Db/VelArchivesDataBase.sqlite")), QByteArray("new database"));
    EXPECT_EQ(QFile::permissions(path("Db/VelArchivesDataBase.sqlite")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The link is replaced by a regular file, and the file it pointed to keeps its contents.
    EXPECT_FALSE(QFileInfo(path("Db/link.db")).isSymLink());
    EXPECT_EQ(readFile(path("Db/link.db")), QByteArray("new link target"));
    EXPECT_EQ(readFile(path("outside.txt")), QByteArray("outside"));
}

TEST_F(BackupFileTest, EventsRenameRefuseAndSeeTheOpenFile)
{
    writeFile(path("Src/keep.txt"), "keep");
    writeFile(path("Src/skip.txt"), "skip");
    writeFile(path("Src/move.txt"), "move");
    ASSERT_TRUE(bf.Backup(path("Src"), path("out.vel"), true));
    // The event gets the full target path: clearing doRestore skips a file, and replacing the name
    // sends it elsewhere, folders included.
    bf.OnRestoreFile = [&](TVelBackupFile *, QString &name, qint32, bool &doRestore) {
        if (name.endsWith("skip.txt"))
            doRestore = false;
        if (name.endsWith("move.txt"))
            name = path("Elsewhere/moved.txt");
    };
    QStringList restored;
    // OnFileRestored comes only for written files, while their stream is still open.
    bf.OnFileRestored = [&](TVelBackupFile *, QString &name, QFile &stream) {
        EXPECT_TRUE(stream.isOpen());
        restored << QFileInfo(name).fileName();
    };
    ASSERT_TRUE(bf.Restore(path("out.vel"), path("Out")));
    EXPECT_EQ(restored, QStringList({"keep.txt", "moved.txt"}));
    EXPECT_EQ(entriesOf(path("Out")), QStringList({"keep.txt"}));
    EXPECT_EQ(readFile(path("Elsewhere/moved.txt")), QByteArray("move"));
    // Only the two written files are counted as handled.
    EXPECT_EQ(bf.FilesHandled(), 2);
}

TEST_F(BackupFileTest, EmptyTargetFolderIsTheCurrentFolderNotTheStoredPath)
{
    writeFile(path("Src/data.db"), "archived");
    ASSERT_TRUE(bf.Backup(path("Src"), path("out.vel"), true));
    // The source changes after the backup, so finding "archived" in Cwd shows the empty target
    // went to the current folder.
    writeFile(path("Src/data.db"), "changed since");
    QDir().mkpath(path("Cwd"));
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("Cwd")));
    const bool ok = bf.Restore(path("out.vel"), QString());
    QDir::setCurrent(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(readFile(path("Cwd/data.db")), QByteArray("archived"));
    EXPECT_EQ(readFile(path("Src/data.db")), QByteArray("changed since"));
}

// ---------------------------------------------------------------------------
// Damaged and hostile archives

TEST_F(BackupFileTest, TruncatedArchiveLeavesTheTargetUntouched)
{
    writeFile(path("Src/a.txt"), QByteArray("some text ").repeated(50));
    writeFile(path("Src/b.bin"), randomBytes(300, 9));
    ASSERT_TRUE(bf.Backup(path("Src"), path("full.vel"), true));
    const QByteArray full = readFile(path("full.vel"));
    writeFile(path("Db/a.txt"), "old a");

    // Every prefix from 0 bytes up to one short of the whole is refused with code 5 and leaves Db
    // as it was.
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeFile(path("cut.vel"), full.left(cut));
        errors.clear();
        EXPECT_FALSE(bf.Restore(path("cut.vel"), path("Db")));
        EXPECT_EQ(errors, std::vector<int>({5}));
        EXPECT_EQ(entriesOf(path("Db")), QStringList({"a.txt"}));
        EXPECT_EQ(readFile(path("Db/a.txt")), QByteArray("old a"));
    }
    // No staging or partial output remains after all the cuts.
    EXPECT_EQ(entriesOf(dbFolder()), QStringList({"Db", "Src", "cut.vel", "full.vel"}));

    // A missing archive: false, without a message or an event.
    errors.clear();
    bool called = false;
    bf.OnProgress = [&](TVelBackupFile *, const QString &, int, bool &) { called = true; };
    // A missing archive gives false with no progress event and no error.
    EXPECT_FALSE(bf.Restore(path("none.vel"), path("Db")));
    EXPECT_FALSE(called);
    EXPECT_TRUE(errors.empty());
}

TEST_F(BackupFileTest, HostileArchivesAreRejectedWithoutTouchingAnything)
{
    const QByteArray hello = "hello";
    const QByteArray helloStream = referenceStream(hello, 1);
    const QByteArray goodRun = run(rawBlock(hello));
    // One entry with a header total of 5, the length of "hello", and the end mark.
    auto one = [&](const QByteArray &name, const QByteArray &runBytes, qint32 total = 5) {
        return header(total) + entry(name, runBytes) + le32(0);
    };
    QByteArray dictStream; // a stream that asks for a preset dictionary
    {
        z_stream zs {};
        deflateInit(&zs, 1);
        // A preset dictionary makes the stream one that zlib can inflate only when given that
        // dictionary.
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>("hello"), 5);
        QByteArray out(100, 0);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(hello.constData()));
        zs.avail_in = 5;
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = 100;
        deflate(&zs, Z_FINISH);
        dictStream = out.left(100 - int(zs.avail_out));
        deflateEnd(&zs);
    }
    // 16385 repeated bytes compress at level 1 into far less than 1000 bytes, but inflate to one
    // byte more than a block holds.
    const QByteArray tooLongStream = [&] { // 16385 bytes in one stream
        uLongf len = 1000;
        QByteArray out(int(len), 0);
        const QByteArray src(16385, 'z');
        compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(src.constData()),
                  uLong(src.size()), 1);
        return out.left(int(len));
    }();

    const struct
    {
        const char *what;
        QByteArray archive;
        int error;
    } cases[] = {
        {"negative title length", le32(-1) + le32(5) + le32(1) + entry("a", goodRun) + le32(0), 5},
        {"title beyond the end", le32(1 << 30) + le32(5) + le32(1) + entry("a", goodRun) + le32(0), 5},
        {"negative total", header(-5) + entry("a", goodRun) + le32(0), 5},
        {"negative file count", header(5, -1) + entry("a", goodRun) + le32(0), 5},
        {"negative name length", header(5) + le32(-4) + "abcd" + le32(0), 5},
        {"huge name length", header(5) + le32(0x7FFFFFFF) + "abcd", 5},
        {"block above 16384", one("a", run(le32(16385) + QByteArray(16385, 'x'))), 5},
        {"raw block above 16384", one("a", run(le32(-16385) + QByteArray(16385, 'x'))), 5},
        {"smallest integer", one("a", run(le32(qint32(0x80000000)))), 5},
        {"no run marker", one("a", QByteArray("EC3\0", 4) + rawBlock(hello) + le32(0)), 5},
        {"more than the total", one("a", goodRun, 4), 5},
        {"data under a total of 0", one("a", goodRun, 0), 5},
        {"truncated stream", one("a", run(zBlock(helloStream.left(helloStream.size() - 2)))), 6},
        {"garbage stream", one("a", run(zBlock("not zlib at all"))), 6},
        {"stream with bytes left over", one("a", run(zBlock(helloStream + "xx"))), 6},
        {"stream asking for a dictionary", one("a", run(zBlock(dictStream))), 6},
        {"stream inflating beyond 16384", header(20000) + entry("a", run(zBlock(tooLongStream))) + le32(0), 6},
        {"name ..", one("c:\\data\\..", goodRun), 5},
        {"name .", one("/tmp/.", goodRun), 5},
        {"empty file-name part", one("c:\\data\\", goodRun), 5},
        {"control character", one("c:\\a\x01" "b", goodRun), 5},
        {"separator after a lead byte", one("x\x81/..", goodRun), 5},
        {"malformed volume marker", one("a", goodRun).chopped(4) + le32(12) + "NEXT:DISKab2", 5},
        {"short volume marker", one("a", goodRun).chopped(4) + le32(10) + "NEXT:DISK0", 5},
        {"volume marker pointing backwards", one("a", goodRun).chopped(4) + le32(12) + "NEXT:DISK001", 5},
        {"volume marker skipping a volume", one("a", goodRun).chopped(4) + le32(12) + "NEXT:DISK003", 5},
        {"no end mark", one("a", goodRun).chopped(4), 5},
    };
    // A handler that does nothing keeps volume-marker cases going on to x.002 instead of
    // prompting.
    bf.OnNeedDisk = [](TVelBackupFile *, quint16, bool &) {};
    writeFile(path("Work/Db/a"), "old");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("Work/x.vel"), c.archive);
        // x.002 holds a valid continuation, so each marker case fails on the marker itself.
        writeFile(path("Work/x.002"), goodRun + le32(0)); // a volume that would follow
        errors.clear();
        EXPECT_FALSE(bf.Restore(path("Work/x.vel"), path("Work/Db")));
        EXPECT_EQ(errors, std::vector<int>({c.error}));
        EXPECT_EQ(entriesOf(path("Work/Db")), QStringList({"a"}));
        EXPECT_EQ(readFile(path("Work/Db/a")), QByteArray("old"));
        // Only Db and the two inputs remain in Work: nothing staged and nothing written.
        EXPECT_EQ(entriesOf(path("Work")), QStringList({"Db", "x.002", "x.vel"}));
    }
}

TEST_F(BackupFileTest, ArchivesOfAnotherSystemRestoreByFileName)
{
    // Windows paths, a GBK trail byte 5C inside the name, a compressed and a
    // raw block, a skipped identity list, and an unused title.
    const QByteArray name = QByteArray("c:\\program files\\vel\\data\\") + "\x81\x5C" + "x.db"; // "乗x.db"
    const QByteArray data = QByteArray("档案").repeated(100);
    // The total is larger than the data; only data beyond the total is refused.
    const QByteArray archive = header(int(data.size()) + 3, 1, Gbk::encode(U("年度备份")))
        + entry("FILE:LIST", run(rawBlock("id")))
        + entry(name, run(zBlock(referenceStream(data.left(150), 9)) + rawBlock(data.mid(150))))
        + le32(0) + "trailing bytes are not read";
    writeFile(path("w.vel"), archive);
    ASSERT_TRUE(bf.Restore(path("w.vel"), path("Db")));
    // Only the file-name part is kept; the Windows folders are dropped and the file lands in Db.
    EXPECT_EQ(entriesOf(path("Db")), QStringList({U("乗x.db")}));
    EXPECT_EQ(readFile(path(U("Db/乗x.db"))), data);
    EXPECT_EQ(mtime(path(U("Db/乗x.db"))), localSecs(2024, 3, 16, 9, 49, 44)); // 0x58704E36
}

// ---------------------------------------------------------------------------
// Small routines

TEST(BackupFileRoutines, DosDateTimes)
{
    const struct
    {
        qint64 secs;
        quint32 dos;
    } cases[] = {
        {localSecs(2024, 3, 16, 10, 30, 44), (44u << 25) | (3u << 21) | (16u << 16) | (10u << 11) | (30u << 5) | 22u},
        {localSecs(2024, 3, 16, 10, 30, 45), (44u << 25) | (3u << 21) | (16u << 16) | (10u << 11) | (30u << 5) | 22u},
        {localSecs(1975, 6, 1, 12, 0, 0), (1u << 21) | (1u << 16)},            // before 1980
        {localSecs(2050, 1, 1, 0, 0, 0), (70u << 25) | (1u << 21) | (1u << 16)}, // negative as 32-bit
    };
    for (const auto &c : cases)
        EXPECT_EQ(quint32(TVelBackupFile::DosDateTime(c.secs)), c.dos);
    qint64 secs = 0;
    // Converting the first value back gives the exact seconds it came from, 44 being even.
    EXPECT_TRUE(TVelBackupFile::DosDateTimeToSecs(qint32(cases[0].dos), secs));
    EXPECT_EQ(secs, cases[0].secs);
    // Refused values: 0 (month and day 0), February 30, month 13, and hour 24.
    const quint32 invalid[] = {0u, (44u << 25) | (2u << 21) | (30u << 16), (44u << 25) | (13u << 21) | (1u << 16),
                               (44u << 25) | (1u << 21) | (1u << 16) | (24u << 11)};
    for (quint32 d : invalid)
        EXPECT_FALSE(TVelBackupFile::DosDateTimeToSecs(qint32(d), secs)) << d;
}

TEST(BackupFileRoutines, VolumeNamesReplaceTheExtension)
{
    // A name without an extension gets one appended.
    EXPECT_EQ(TVelBackupFile::VolumeFileName("/b/backup", "002"), QString("/b/backup.002"));
    // An existing extension is replaced.
    EXPECT_EQ(TVelBackupFile::VolumeFileName("/b/backup.bak", "003"), QString("/b/backup.003"));
    // A dot in a folder name is not the file's extension.
    EXPECT_EQ(TVelBackupFile::VolumeFileName("/b.d/backup", "002"), QString("/b.d/backup.002"));
    // Everything after the file name's last dot counts as the extension, so ".30备份文件" is replaced
    // and the name ends in "10.002".
    EXPECT_EQ(TVelBackupFile::VolumeFileName(U("/b/公司档案单机版2024-03-16 10.30备份文件"), "002"),
              U("/b/公司档案单机版2024-03-16 10.002"));
}

} // namespace
