// The lending query window on a large register:
//   lend-query FOLDER [SECONDS]   opens TQueryArchiveLendForm on the register
//                                 in FOLDER (made by fill-db) twice: on all
//                                 lendings ("全部数据", sorted by lending
//                                 number) and on the overdue ones (the
//                                 start-up reminder's preset condition), each
//                                 timed from creation to the first painted
//                                 grid, beside the sqlite3 shell running the
//                                 same statement. With SECONDS the overdue
//                                 window stays up that long (for a screenshot
//                                 under a display server).
#include "BenchRegistry.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>

#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/SelectItemForm.h"
#include "framework/VelRadioGroup.h"
#include "platform/DataEngine.h"
#include "platform/LocalSql.h"
#include "platform/UserPrompts.h"
#include "queries/QueryArchiveLendForm.h"

namespace {

// The statement as the shell can run it: translated, without the program's
// own collation.
double shellMs(const QString &file, QString sql)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    sql = LocalSql::translate(sql).remove(QStringLiteral(" COLLATE GBK"));
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(shell, {file, sql});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Opened
{
    double ms = 0;
    int rows = 0;
    QString sql;
};

// Opens the window as the main window does and waits for its first paint.
Opened openWindow(const QString &preset, int holdSeconds)
{
    QElapsedTimer timer;
    timer.start();
    auto *w = TVelBaseForm::Create<TQueryArchiveLendForm>();
    w->PresetCondition = preset;
    w->show();
    QApplication::processEvents();
    Opened o{double(timer.nsecsElapsed()) / 1e6, w->Query->RecordCount(), w->Query->SQL().text()};
    if (holdSeconds > 0) {
        QElapsedTimer hold;
        hold.start();
        while (hold.elapsed() < holdSeconds * 1000) {
            QApplication::processEvents();
            QThread::msleep(20);
        }
    }
    delete w;
    return o;
}

int lendQuery(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: lend-query FOLDER [SECONDS]\n");
        return 2;
    }
    Database &db = Database::instance();
    db.open(args[0]);
    ResetGlobalState();
    CurrentUserID = QStringLiteral("bench");
    CurrentUserName = QStringLiteral("bench");
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    MainClientWidth = 1280;
    MainClientHeight = 800;
    // The user's answers: all records in the find window, the first order.
    UserPrompts::setDialogHandler([](QDialog *d) {
        if (auto *find = qobject_cast<TVelFindForm *>(d)) {
            find->AllDataButtonClick();
            return int(QDialog::Accepted);
        }
        if (auto *choice = qobject_cast<SelectItemDialog *>(d)) {
            choice->Choice = 1;
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    UserPrompts::setMessageHandler([](const UserPrompts::Message &) { return QMessageBox::Ok; });

    const int hold = args.size() == 2 ? args[1].toInt() : 0;
    const Opened first = openWindow(QString(), 0);
    const Opened all = openWindow(QString(), 0);
    const Opened overdue = openWindow(OverdueLendCondition(QDate::currentDate()), hold);
    const double allShell = shellMs(db.filePath(), all.sql);
    const double overdueShell = shellMs(db.filePath(), overdue.sql);
    UserPrompts::setDialogHandler({});
    UserPrompts::setMessageHandler({});

    std::printf("all lendings: %d rows; overdue: %d rows\n", all.rows, overdue.rows);
    bench::report(QStringLiteral("lend-query first open of the process, all lendings"), first.ms, QStringLiteral("ms"));
    bench::report(QStringLiteral("lend-query open, all lendings"), all.ms, QStringLiteral("ms"));
    bench::report(QStringLiteral("lend-query open, overdue lendings"), overdue.ms, QStringLiteral("ms"));
    if (allShell >= 0) {
        bench::report(QStringLiteral("sqlite3 shell, all lendings to /dev/null"), allShell, QStringLiteral("ms"));
        bench::report(QStringLiteral("sqlite3 shell, overdue lendings to /dev/null"), overdueShell,
                      QStringLiteral("ms"));
    } else {
        std::printf("sqlite3 shell not found: install the sqlite3 package\n");
    }
    const bool met = first.ms <= 300 && all.ms <= 300 && overdue.ms <= 300;
    std::printf("aim (each opening at most 300 ms): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}

} // namespace

VEL_BENCH_SCENARIO("lend-query", "FOLDER [SECONDS]", false, lendQuery);
