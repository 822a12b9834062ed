// A full disk, met for real: `full-disk FOLDER` runs on a small file system
// (a tmpfs or a loop-mounted image of a few megabytes, FOLDER on it) and fills
// it to the last pages before each of four writes: a detail import, a record
// save, an attachment body and a backup. Each must tell its user, leave the
// database intact with the rows it had, and leave no partial file behind.
// Exits 1 when any of them does not.
#include "BenchRegistry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/AttachmentStore.h"
#include "core/GlobalVarUnit.h"
#include "core/VelBackupFile.h"
#include "core/VelQuery.h"
#include "import/StagingVerification.h"
#include "platform/DataEngine.h"
#include "platform/UpdateSql.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookTable.h"
#include "records/DetailImport.h"
#include "records/DetailRecords.h"

namespace {

// Filled by the message handler installed in fullDisk. The record save and backup checks clear it
// just before their write and read it just after, so only messages raised by that write count as
// telling the user.
QStringList g_told; // what the user was shown

// Fills the file system of `folder` with a filler file, then gives back
// `slackBytes` of it: the next write that needs more meets a full disk.
bool fillUp(const QString &folder, qint64 slackBytes)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("filler")));
    // O_APPEND makes each write add to the end of the filler, so the loops below keep growing one
    // file until the file system refuses.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const QByteArray block(4096, 'f');
    for (;;) {
        // The loop writes 4 KB blocks until a write fails or writes nothing, which happens once no
        // whole block is free. A short write still returns a positive count, so the loop tries
        // again.
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
    }
    // Whole blocks may no longer fit while single bytes still land in a partly used last block. Up
    // to 64 one-byte writes take that space too.
    for (int small = 0; small < 64; ++small) // the last partial blocks
        if (::write(fd, block.constData(), 1) <= 0)
            break;
    // The end offset is the filler's size, which is how much the fill managed to write.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Cutting the filler back by slackBytes gives exactly that much of it back to the write under
    // test. With a slack of 0 nothing is given back. std::max keeps the length from going negative
    // when the filler is smaller than the slack.
    const bool ok = ::ftruncate(fd, std::max<off_t>(0, size - off_t(slackBytes))) == 0;
    ::fsync(fd);
    ::close(fd);
    // Only the truncation decides the result, because the fill loops always end in a failed write
    // by design.
    return ok;
}

// Removing the filler frees the disk again. Each check does this before it runs its integrity
// check and row count, so those reads and the reopening of the database have room.
void emptyFiller(const QString &folder) { QFile::remove(QDir(folder).filePath(QStringLiteral("filler"))); }

// The files of a folder other than the database, its hidden lock and `kept`.
QStringList leftovers(const QString &folder, const QStringList &kept = {})
{
    QStringList out;
    // QDir::Hidden is included so hidden temporary files left by an interrupted write are counted
    // too.
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name != QLatin1String(Database::FileName) && name != QLatin1String(".VelArchivesDataBase.lock")
            && name != QLatin1String("filler") && !kept.contains(name))
            out << name;
    return out;
}

// Holds one scenario's outcome. The three flags and the partial list decide ok(), while message is
// only printed.
struct Check
{
    explicit Check(const char *w) : what(w) {}
    const char *what;
    bool told = false;
    bool intact = false;
    bool rowsKept = false;
    QStringList partial;
    QString message;
    // A check passes only when the user was told, the database passed its integrity check, the row
    // count is unchanged and no stray file is left.
    bool ok() const { return told && intact && rowsKept && partial.isEmpty(); }
};

// SQLite's integrity_check returns the single text "ok" when it finds no problem. Any other text
// counts as damage.
bool intact(Database &db) { return db.scalar(QStringLiteral("PRAGMA integrity_check")).toString() == QLatin1String("ok"); }

void print(const Check &c)
{
    // Prints one line per check, with a capital NO marking each part that failed.
    std::printf("%-16s told: %s, database intact: %s, rows as before: %s, partial files: %s\n", c.what,
                c.told ? "yes" : "NO", c.intact ? "yes" : "NO", c.rowsKept ? "yes" : "NO",
                c.partial.isEmpty() ? "none" : qPrintable(c.partial.join(QLatin1Char(','))));
    if (!c.message.isEmpty())
        std::printf("%-16s message: %s\n", "", qPrintable(QString(c.message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
}

// Builds a sheet of `rows` rows and 10 columns. Its headers match the pairs built in the import
// check, and each cell holds its row and column plus 30 'x' characters, so 3,000 rows take far
// more than the 64 KB left.
WorkbookTable detailSheet(int rows)
{
    QStringList header;
    for (int c = 1; c <= 10; ++c)
        header << QStringLiteral("列%1").arg(c);
    std::vector<WorkbookTable::Row> data;
    for (int r = 0; r < rows; ++r) {
        WorkbookTable::Row row;
        row.index = r;
        for (int c = 0; c < header.size(); ++c)
            row.cells.push_back({c, QStringLiteral("第%1行第%2列的资料").arg(r).arg(c) + QString(30, QLatin1Char('x'))});
        data.push_back(row);
    }
    return WorkbookTable(QStringLiteral("明细"), header, data, rows);
}

int fullDisk(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: full-disk FOLDER   (FOLDER on a small file system)\n");
        // Misuse returns 2, which keeps it apart from 1, the code for a failed check.
        return 2;
    }
    const QString root = QDir(args[0]).absolutePath();
    const QString data = QDir(root).filePath(QStringLiteral("Data"));
    QDir().mkpath(data);
    // Removes a filler left by an earlier run that stopped midway, so the database opens with free
    // space.
    emptyFiller(root);
    // Every prompt is answered Ok and its text recorded, so no dialog waits for a person.
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        g_told << m.text;
        return QMessageBox::Ok;
    });
    CurrentUserName = QStringLiteral("管理员");
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    ProgramFolder = root; // the attachment store is root/DataFile
    DatabaseFolder = data;

    Database &db = Database::instance();
    db.open(data);
    // The checks start from one master record and no detail rows, so rows() has a known value to
    // compare against.
    db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE"));
    db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_MASTER_TABLE"));
    db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID,"
                           " ARCHIVE_NAME) VALUES ('A1', '001', 'WS-1', '档案甲')"));
    const auto rows = [&] {
        // Packs both counts into one number: master count × 1,000,000 + detail count. One master
        // and no details give 1,000,000, and a single leftover detail row would give 1,000,001.
        // The packing holds while detail rows stay under a million.
        return db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE) * 1000000 +"
                                        " (SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE)"))
            .toLongLong();
    };
    // VACUUM drops the free pages left by the deletes, so later growth of the database must claim
    // new space on disk instead of reusing freed pages.
    db.exec(QStringLiteral("VACUUM"));
    // The attachment folder is created while the disk still has room.
    AttachmentStore::EnsureFolder();
    QList<Check> checks;

    // 1. A detail import of 3,000 rows with 64 KB left.
    {
        Check c("detail import");
        const qint64 before = rows();
        TVelQuery into;
        into.setTableName(QLatin1String(DetailRecords::TableName));
        // The deletes above leave no detail rows, so this query opens empty and holds only what
        // the import adds.
        into.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'G001'"));
        DetailRecords::addPersistentFields(into);
        UpdateSql update;
        DetailRecords::setUpdateStatements(update);
        into.setUpdateObject(&update);
        into.setSqlType(DatabaseSqlType);
        into.UserName = CurrentUserName;
        into.WorkDate = SessionDate;
        // From a yyyy-MM-dd SessionDate, YearMonth takes the four year digits and the two month
        // digits, and DayText appends the two day digits.
        into.YearMonth = SessionDate.left(4) + SessionDate.mid(5, 2);
        into.DayText = into.YearMonth + SessionDate.mid(8, 2);
        const TCheckDataArray rules = DetailRecords::makeCheckRules();
        DetailRecords::setCheckArchive(rules, QStringLiteral("A1"));
        into.SetCheckData(rules);
        into.SetInsertData(DetailRecords::makeInsertRules(true, QStringLiteral("A1"), CurrentUserName, SessionDate));
        into.OpenQuery();
        QList<DetailImport::Pair> pairs;
        for (int i = 1; i <= 10; ++i)
            pairs.append({QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i), QStringLiteral("列%1").arg(i)});
        const WorkbookTable sheet = detailSheet(3000);
        // Space is taken away only after the sheet and query are ready, so only the import itself
        // meets the full disk.
        fillUp(root, 64 * 1024);
        try {
            // A normal return leaves told false even if rows failed. The counts and the first
            // three failure lines go into the message for the report.
            const DetailImport::Result r = DetailImport::run(into, sheet, pairs, QStringLiteral("A1"));
            c.message = QStringLiteral("导入 %1 条，失败 %2 条 ").arg(r.imported).arg(r.failed)
                        + r.failureLines.mid(0, 3).join(QLatin1Char(' '));
        } catch (const TransactionLostError &) {
            c.told = true;
            c.message = QString::fromUtf8(DetailImport::LostText);
        } catch (const std::exception &e) {
            c.told = true;
            c.message = QString::fromUtf8(e.what());
        }
        into.CloseQuery();
        emptyFiller(root);
        c.intact = intact(db);
        // The row count matches only if the import rolled back completely. Any committed detail
        // row fails the check.
        c.rowsKept = rows() == before;
        c.partial = leftovers(data);
        checks << c;
    }

    // 2. A record save through the query component with nothing left.
    {
        Check c("record save");
        const qint64 before = rows();
        TVelQuery query;
        StagingVerification::configureRecordQuery(query, db, QStringLiteral("VEL_ARCHIVE_MASTER_TABLE"),
                                                  QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE 1 = 0"));
        query.OpenQuery();
        query.AddRecord();
        query.FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).setAsString(QStringLiteral("A2"));
        query.FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).setAsString(QStringLiteral("001"));
        query.FieldByName(QStringLiteral("ARCHIVE_ID")).setAsString(QStringLiteral("WS-2"));
        query.FieldByName(QStringLiteral("ARCHIVE_NAME")).setAsString(QString(60, QChar(u'档')));
        query.FieldByName(QStringLiteral("TEXT_NOTE")).setAsString(QString(250, QLatin1Char('n')));
        g_told.clear();
        // A slack of 0 gives nothing back, so the insert cannot get a single new page.
        fillUp(root, 0);
        try {
            query.SaveRecord();
            // A return counts as told only when the query reports failure and a message reached
            // the handler. A silent failure fails the check, and so does a reported success.
            c.told = !query.Succeeded && !g_told.isEmpty();
        } catch (const std::exception &e) {
            c.told = true;
            g_told << QString::fromUtf8(e.what());
        }
        c.message = g_told.join(QLatin1String(" / "));
        // A failed save can leave the record pending in insert or edit state. Cancelling drops it
        // before the query closes.
        if (query.State() == DataSetState::Insert || query.State() == DataSetState::Edit)
            query.CancelRecord();
        query.CloseQuery();
        emptyFiller(root);
        c.intact = intact(db);
        c.rowsKept = rows() == before;
        c.partial = leftovers(data);
        checks << c;
    }

    // 3. An attachment body of 1 MB with 100 KB left.
    {
        Check c("attachment");
        const qint64 before = rows();
        // The source sits in a QTemporaryDir away from FOLDER, so only the copy into the store
        // needs space on the small file system.
        QTemporaryDir outside; // the user's file, elsewhere
        const QString source = outside.filePath(QStringLiteral("文档.pdf"));
        {
            QFile f(source);
            f.open(QIODevice::WriteOnly);
            // 1 << 20 bytes is 1,048,576, about ten times the 100 KB given back, so the copy
            // cannot fit.
            f.write(QByteArray(1 << 20, 'p'));
        }
        fillUp(root, 100 * 1024);
        QString staged;
        const AttachmentStore::CopyResult r = AttachmentStore::StageBody(source, staged);
        // Only the TargetError result counts as told.
        c.told = r == AttachmentStore::CopyResult::TargetError;
        c.message = c.told ? QStringLiteral("TargetError: the attachment editor shows its save-failed message") : QString();
        if (!staged.isEmpty())
            AttachmentStore::DiscardStaged(staged);
        emptyFiller(root);
        c.intact = intact(db);
        c.rowsKept = rows() == before;
        // Stray files are looked for in the attachment store's folder, not in Data.
        c.partial = leftovers(AttachmentStore::Folder());
        checks << c;
    }

    // 4. A backup over an older archive of the same name with 16 KB left.
    {
        Check c("backup");
        const qint64 before = rows();
        const QString backups = QDir(root).filePath(QStringLiteral("Backup"));
        QDir().mkpath(backups);
        const QString archive = QDir(backups).filePath(QStringLiteral("备份.vbk"));
        // The older archive: a whole one, with a bulky file beside the database
        // in the folder so that the new one is large.
        {
            QFile f(archive);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray("an older archive"));
        }
        // The check below compares the archive against this exact text after the backup.
        const QByteArray older = QByteArray("an older archive");
        {
            QFile bulky(QDir(data).filePath(QStringLiteral("bulky.bin")));
            bulky.open(QIODevice::WriteOnly);
            // Left uninitialized because the loop below sets every byte.
            QByteArray noise(1 << 20, Qt::Uninitialized);
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 2654435761u) >> 13);
            bulky.write(noise);
        }
        db.close(); // as the backup job does
        // The bulky file alone is 1 MB against 16 KB given back, so the new archive cannot be
        // written in full.
        fillUp(root, 16 * 1024);
        TVelBackupFile backup;
        backup.OnError = [&](TVelBackupFile *, int code, const QString &text) {
            g_told << QStringLiteral("%1 (%2)").arg(text).arg(code);
        };
        g_told.clear();
        const bool written = backup.Backup(data + QLatin1Char('/'), archive, true);
        // Counts as told only when Backup returns false and OnError was called at least once.
        c.told = !written && !g_told.isEmpty();
        c.message = g_told.join(QLatin1String(" / "));
        emptyFiller(root);
        QFile::remove(QDir(data).filePath(QStringLiteral("bulky.bin")));
        QFile kept(archive);
        // The older archive must still be byte for byte what was written. A truncated or replaced
        // file counts as not kept.
        const bool previousKept = kept.open(QIODevice::ReadOnly) && kept.readAll() == older;
        // The database is reopened only after the filler is gone, and the integrity check and row
        // count need it open.
        db.open(data);
        c.intact = intact(db) && previousKept;
        c.rowsKept = rows() == before;
        // The archive's own name is excluded. Any other file in Backup, such as a half-written
        // copy, counts as partial.
        c.partial = leftovers(backups, {QStringLiteral("备份.vbk")});
        if (!previousKept)
            c.partial << QStringLiteral("(the older archive was not kept)");
        checks << c;
    }

    bool all = true;
    for (const Check &c : checks) {
        print(c);
        // Every check is printed even after one fails, and the exit code is 1 if any check fails.
        all = all && c.ok();
    }
    db.close();
    return all ? 0 : 1;
}

} // namespace

// Registered with false, as grid-shot is, because it needs an argument and a prepared file system.
// The standard grid scenario passes true.
VEL_BENCH_SCENARIO("full-disk", "FOLDER  (on a small file system: tmpfs or a loop image)", false, fullDisk);
