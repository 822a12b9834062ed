// The lending query window on a large register:
//   lend-query FOLDER [SECONDS]   opens TQueryArchiveLendForm on the register
//                                 in FOLDER (made by fill-db): on all
//                                 lendings ("全部数据") in each of the four
//                                 orders and on the overdue ones (the
//                                 start-up reminder's preset condition), each
//                                 timed from creation to the first painted
//                                 grid, beside the sqlite3 shell running the
//                                 same statement. With SECONDS the overdue
//                                 window stays up that long (for a screenshot
//                                 under a display server).
//   lend-list FOLDER [SECONDS]    opens the lending list of the archive with
//                                 the most lendings and times it; with
//                                 SECONDS the list and then its editor (adding
//                                 a lending) each stay up that long.
#include "BenchRegistry.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <cstdio>

#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/SelectItemForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "platform/DataEngine.h"
#include "platform/LocalSql.h"
#include "platform/UserPrompts.h"
#include "queries/QueryArchiveLendForm.h"
#include "platform/SqlQuery.h"
#include "records/SelectArchivesLendForm.h"

namespace {

// The statement as the shell can run it: translated, without the program's
// own collation.
double shellMs(const QString &file, const QString &sql)
{
    return bench::shellMilliseconds(file, LocalSql::translate(sql).remove(QStringLiteral(" COLLATE GBK")));
}

struct Opened
{
    double ms = 0;
    int rows = 0;
    QString sql;
    double lastMs = 0;
};

// Opens the window as the main window does and waits for its first paint.
void holdFor(int seconds)
{
    QElapsedTimer hold;
    hold.start();
    while (hold.elapsed() < seconds * 1000) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

Opened openWindow(const QString &preset, int holdSeconds)
{
    QElapsedTimer timer;
    timer.start();
    auto *w = TVelBaseForm::Create<TQueryArchiveLendForm>();
    w->PresetCondition = preset;
    w->show();
    QApplication::processEvents();
    Opened o{double(timer.nsecsElapsed()) / 1e6, w->Query->RecordCount(), w->Query->SQL().text()};
    // The move to the last row (Ctrl+End, or the scroll bar dragged down).
    timer.restart();
    w->Query->Last();
    w->DBGrid1->scrollToBottom();
    w->DBGrid1->viewport()->repaint();
    o.lastMs = double(timer.nsecsElapsed()) / 1e6;
    holdFor(holdSeconds);
    delete w;
    return o;
}

void openRegister(const QString &folder)
{
    Database::instance().open(folder);
    ResetGlobalState();
    CurrentUserID = QStringLiteral("bench");
    CurrentUserName = QStringLiteral("bench");
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    MainClientWidth = 1280;
    MainClientHeight = 800;
}

int lendQuery(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: lend-query FOLDER [SECONDS]\n");
        return 2;
    }
    openRegister(args[0]);
    Database &db = Database::instance();
    // The user's answers: all records in the find window, then an order.
    int order = 1;
    UserPrompts::setDialogHandler([&order](QDialog *d) {
        if (auto *find = qobject_cast<TVelFindForm *>(d)) {
            find->AllDataButtonClick();
            return int(QDialog::Accepted);
        }
        if (auto *choice = qobject_cast<SelectItemDialog *>(d)) {
            choice->Choice = order;
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    UserPrompts::setMessageHandler([](const UserPrompts::Message &) { return QMessageBox::Ok; });

    const int hold = args.size() == 2 ? args[1].toInt() : 0;
    const Opened first = openWindow(QString(), 0);
    const Opened all = openWindow(QString(), 0);
    bool ordersMet = true;
    for (order = 2; order <= 4; ++order) {
        const Opened sorted = openWindow(QString(), 0);
        bench::report(QStringLiteral("lend-query open, all lendings in order %1 (%2)")
                          .arg(order)
                          .arg(sorted.sql.mid(sorted.sql.indexOf(QLatin1String("ORDER BY")))),
                      sorted.ms, QStringLiteral("ms"));
        ordersMet = ordersMet && sorted.ms <= 1000;
    }
    order = 1;
    const Opened overdue = openWindow(OverdueLendCondition(QDate::currentDate()), hold);
    const double peak = bench::peakMemoryMiB();
    const double allShell = shellMs(db.filePath(), all.sql);
    const double overdueShell = shellMs(db.filePath(), overdue.sql);
    UserPrompts::setDialogHandler({});
    UserPrompts::setMessageHandler({});

    std::printf("all lendings: %d rows; overdue: %d rows\n", all.rows, overdue.rows);
    bench::report(QStringLiteral("lend-query first open of the process, all lendings"), first.ms, QStringLiteral("ms"));
    bench::report(QStringLiteral("lend-query open, all lendings"), all.ms, QStringLiteral("ms"));
    bench::report(QStringLiteral("lend-query scroll to the last row of all lendings, painted"), all.lastMs,
                  QStringLiteral("ms"));
    bench::report(QStringLiteral("lend-query open, overdue lendings"), overdue.ms, QStringLiteral("ms"));
    if (allShell >= 0) {
        bench::report(QStringLiteral("sqlite3 shell, all lendings to /dev/null"), allShell, QStringLiteral("ms"));
        bench::report(QStringLiteral("sqlite3 shell, overdue lendings to /dev/null"), overdueShell,
                      QStringLiteral("ms"));
    } else {
        std::printf("sqlite3 shell not found: install the sqlite3 package\n");
    }
    bench::report(QStringLiteral("lend-query peak memory"), peak, QStringLiteral("MiB"));
    const bool met = first.ms <= 300 && all.ms <= 300 && overdue.ms <= 300 && ordersMet && peak <= 150;
    std::printf("aim (all and overdue at most 300 ms, the other orders at most 1 s, memory at most 150 MiB): %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}

int lendList(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: lend-list FOLDER [SECONDS]\n");
        return 2;
    }
    openRegister(args[0]);
    const int hold = args.size() == 2 ? args[1].toInt() : 0;
    ArchiveIdCaption = QStringLiteral("档案编号");
    ArchiveNameCaption = QStringLiteral("档案名称");
    SqlQuery master;
    master.SQL().setText(QStringLiteral(
        "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM "
        "VEL_ARCHIVE_LEND_TABLE GROUP BY ARCHIVE_RECORD_ID ORDER BY COUNT(*) DESC LIMIT 20) ORDER BY ARCHIVE_ID"));
    master.Open();
    QElapsedTimer timer;
    timer.start();
    auto *list = TVelAppPopForm::Create<TSelectArchivesLendForm>();
    list->MasterDataSet = &master;
    list->show();
    QApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    holdFor(hold);
    if (hold > 0) {
        UserPrompts::setDialogHandler([hold](QDialog *d) {
            d->show();
            holdFor(hold);
            d->hide();
            return int(QDialog::Rejected);
        });
        // The bench's user has no rights row: adding is allowed for the look.
        list->Rights.Add = true;
        list->button_addClick();
        UserPrompts::setDialogHandler({});
    }
    std::printf("lendings listed: %d\n", list->Query->RecordCount());
    delete list;
    bench::report(QStringLiteral("lend-list open"), ms, QStringLiteral("ms"));
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("lend-list", "FOLDER [SECONDS]", false, lendList);
VEL_BENCH_SCENARIO("lend-query", "FOLDER [SECONDS]", false, lendQuery);
