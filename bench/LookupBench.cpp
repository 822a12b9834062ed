// The archive-type tree and the type look-ups.
//
//   tree-expand [N]   (standard) expanding a type with N children (1,000 by
//                     default) in the type picker: one children query and one
//                     has-children count per child; every second child has a
//                     child of its own
//   type-path [N]     (standard) GetArchiveTypePath of a type at the fifth
//                     level, N times (10,000 by default)
#include "BenchRegistry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "core/VelCommonFunUnit.h"
#include "framework/SelectArchivesTypeForm.h"
#include "platform/DataEngine.h"

namespace {

void addType(Database &db, const QString &id, const QString &name, const QString &prior, int order)
{
    db.exec("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) "
            "VALUES (:I, :O, :N, :P)",
            {{"I", id}, {"O", order}, {"N", name}, {"P", prior}});
}

int treeExpand(const QStringList &args)
{
    const int n = args.value(0).isEmpty() ? 1000 : args.value(0).toInt();
    QTemporaryDir dir;
    Database &db = Database::instance();
    db.open(dir.path());
    inTransaction(db, [&] {
        addType(db, "001", QStringLiteral("文书档案"), "G001", 1);
        addType(db, "002", QStringLiteral("科技档案"), "G001", 2);
        // Ids have three digits per level, so one type holds at most 999
        // children; here they get five-digit counters so that N may be 1,000
        // or more (the tree does not look at an id's length).
        for (int i = 1; i <= n; ++i) {
            const QString id = QStringLiteral("001%1").arg(i, 5, 10, QLatin1Char('0'));
            addType(db, id, QStringLiteral("类别%1号").arg(i), "001", i);
            if (i % 2 == 0)
                addType(db, id + "001", QStringLiteral("子类%1").arg(i), id, 1);
        }
    });

    std::vector<double> times;
    int loaded = 0;
    for (int run = 0; run < 7; ++run) {
        TSelectArchivesTypeForm form;
        QTreeWidgetItem *node = form.VelTreeView->RootNode->child(0);
        QElapsedTimer t;
        t.start();
        form.VelTreeView->expandItem(node);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        loaded = node->childCount();
    }
    db.close();
    std::sort(times.begin(), times.end());
    bench::report(QStringLiteral("tree-expand %1 children (median of 7)").arg(loaded), times[times.size() / 2], "ms");
    bench::report(QStringLiteral("tree-expand %1 children (best of 7)").arg(loaded), times.front(), "ms");
    return loaded == n ? 0 : 1;
}

int typePath(const QStringList &args)
{
    const int n = args.value(0).isEmpty() ? 10000 : args.value(0).toInt();
    QTemporaryDir dir;
    Database &db = Database::instance();
    db.open(dir.path());
    inTransaction(db, [&] {
        // 20 types on each of five levels; the measured one is the last chain.
        for (int top = 1; top <= 20; ++top) {
            QString prior = "G001", id;
            for (int level = 1; level <= 5; ++level) {
                id += QStringLiteral("%1").arg(level == 1 ? top : 1, 3, 10, QLatin1Char('0'));
                addType(db, id, QStringLiteral("第%1级类别%2").arg(level).arg(top), prior, 1);
                prior = id;
            }
        }
    });
    const QString fifth = "020001001001001";
    QString path;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        path = GetArchiveTypePath(fifth);
    const double us = double(t.nsecsElapsed()) / 1e3 / n;
    db.close();
    bench::report(QStringLiteral("type-path at level 5 (per call, %1 calls)").arg(n), us, "us");
    return path.count(QLatin1Char(' ')) == 4 ? 0 : 1;
}

} // namespace

VEL_BENCH_SCENARIO("tree-expand", "[N]", true, treeExpand);
VEL_BENCH_SCENARIO("type-path", "[N]", true, typePath);
