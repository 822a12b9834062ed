// The memory a list's watch of the connection's writes costs.
//
//   list-beside-writes [ROWS] [INSERTS]  (1,000 rows, 1,000,000 inserts) a
//                      register of ROWS archive records and a list of them
//                      open; INSERTS records added beside it through the same
//                      connection, 10,000 a transaction; then the list
//                      closes. Prints the heap in use that the inserts added
//                      while the list was open, and what is left of it once
//                      the list closed (SQLite's page cache is bounded and
//                      counts in both).
//   list-deletes [ROWS]  (100,000 rows) a list of ROWS archive records, each
//                      deleted through it one by one (a transaction each),
//                      first with the bookkeeping walk after every change
//                      (as the tests run it), then on a fresh register
//                      without it (as the program runs); prints both times.
#include "ArchiveRegister.h"
#include "BenchRegistry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <malloc.h>

#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"

namespace {

double heapInUseMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

int listBesideWrites(const QStringList &args)
{
    const int rows = args.value(0, QStringLiteral("1000")).toInt();
    const int inserts = args.value(1, QStringLiteral("1000000")).toInt();
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    bench::fillRegister(db, rows);

    SqlQuery list;
    list.setDatabase(&db);
    list.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
    list.Open();
    const double open = heapInUseMiB();

    QElapsedTimer timer;
    timer.start();
    const int group = 10000;
    for (int done = 0; done < inserts; done += group) {
        inTransaction(db, [&] {
            auto st = db.prepare(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID,"
                                                " ARCHIVE_ID, ARCHIVE_NAME) VALUES (:r, '001', :a, '新增')"));
            for (int i = done; i < std::min(done + group, inserts); ++i) {
                st->reset();
                st->bind(QStringLiteral("r"), QStringLiteral("B%1").arg(i, 10, 10, QLatin1Char('0')));
                st->bind(QStringLiteral("a"), QStringLiteral("XS-%1").arg(i, 7, 10, QLatin1Char('0')));
                st->step();
            }
        });
    }
    const double written = heapInUseMiB();
    bench::report(QStringLiteral("list-beside-writes %1 inserts beside a list of %2 rows").arg(inserts).arg(rows),
                  double(timer.elapsed()), QStringLiteral("ms"));
    bench::report(QStringLiteral("list-beside-writes heap added while the list is open"), written - open,
                  QStringLiteral("MiB"));
    list.Close();
    bench::report(QStringLiteral("list-beside-writes heap left after the list closed"), heapInUseMiB() - open,
                  QStringLiteral("MiB"));
    return 0;
}

int listDeletes(const QStringList &args)
{
    const int rows = args.value(0, QStringLiteral("100000")).toInt();
    for (const bool walks : {true, false}) {
        QTemporaryDir dir;
        Database db;
        db.open(dir.path());
        bench::fillRegister(db, rows);
        SqlQuery list;
        list.setDatabase(&db);
        list.setRequestLive(true);
        list.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        list.Open();
        DataSet::setBookkeepingWalks(walks);
        QElapsedTimer timer;
        timer.start();
        while (!list.IsEmpty())
            list.Delete();
        const double ms = double(timer.elapsed());
        DataSet::setBookkeepingWalks(false);
        bench::report(QStringLiteral("list-deletes %1 listed rows deleted one by one, %2")
                          .arg(rows)
                          .arg(walks ? QStringLiteral("walked after each") : QStringLiteral("unwalked")),
                      ms, QStringLiteral("ms"));
    }
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("list-deletes", "[ROWS]", false, listDeletes);
VEL_BENCH_SCENARIO("list-beside-writes", "[ROWS] [INSERTS]", false, listBesideWrites);
