// Shows the staging window or the column mapping dialog on a database, for
// looking at them on a real screen (run under a window manager and take a
// screenshot while it is up).
//
//   staging-show FOLDER TYPE-ID [SECONDS]   the staging window on FOLDER, the
//                                           find answered with "全部数据",
//                                           the type selected
//   mapping-show FOLDER BOOK.xlsx [SECONDS] the mapping dialog for the sheet
//   import-show FOLDER BOOK.xlsx TYPE-ID [SECONDS]  the import dialog with the sheet
//   editor-show FOLDER TYPE-ID [SECONDS]    the staged-record editor editing
//                                           the first staged record of the type
//   verify-window FOLDER N [reader] [SECONDS]
//                                           stages N records of type 001 and
//                                           times "批量导入审核" of them in the
//                                           staging window, shown SECONDS (0)
//                                           before (for a screen reader outside
//                                           the program to find it); with "reader" an
//                                           accessibility client is attached:
//                                           it has read the whole grid once,
//                                           and reads the rows on screen again
//                                           after every change of its rows, as
//                                           a screen reader does (its events
//                                           come only while the platform's
//                                           accessibility is on: under X with
//                                           an AT-SPI bus, or with
//                                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
#include "BenchRegistry.h"
#include "ShotSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QToolButton>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelQuery.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "import/IntoArchiveForm.h"
#include "import/SelectExcelFieldForm.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookReader.h"

namespace {

void openAs(const QString &folder)
{
    Database &db = Database::instance();
    db.open(folder);
    CurrentUserID = QStringLiteral("u01");
    CurrentUserName = QStringLiteral("张三");
    RefreshSessionDate();
    inTransaction(db, [&] {
        db.exec("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = 'u01'");
        for (int program : {2, 5})
            db.exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, "
                                   "PRINT_RIGHT, VERIFY_RIGHT) VALUES ('u01', 1, %1, '是', '是', '是', '是')")
                        .arg(program));
    });
}

using bench::answerFindWithAllData;

void selectTopType(TIntoArchiveForm &w, const QString &id)
{
    TVelTreeView *tree = w.VelTreeView;
    QTreeWidgetItem *node = tree->RootNode;
    tree->expandItem(node);
    for (int i = 0; i < node->childCount(); ++i)
        if (tree->GetNodeId(node->child(i)) == id)
            tree->setCurrentItem(node->child(i));
}

int stagingShow(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    openAs(args[0]);
    MainClientHeight = 860;
    MainClientWidth = 1500;
    answerFindWithAllData();
    auto *w = TVelBaseForm::Create<TIntoArchiveForm>();
    w->move(40, 40);
    w->show();
    QApplication::processEvents();
    UserPrompts::setDialogHandler({});
    selectTopType(*w, args[1]);
    QTimer::singleShot((args.size() > 2 ? args[2].toInt() : 20) * 1000, qApp, &QApplication::quit);
    qApp->exec();
    delete w;
    return 0;
}

int mappingShow(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    openAs(args[0]);
    const WorkbookReader::Result read = WorkbookReader::readFile(args[1]);
    TSelectExcelFieldForm dialog;
    dialog.SheetColumns = read.table.columnNames();
    dialog.move(200, 120);
    dialog.show();
    QTimer::singleShot((args.size() > 2 ? args[2].toInt() : 20) * 1000, qApp, &QApplication::quit);
    qApp->exec();
    return 0;
}

int importShow(const QStringList &args)
{
    if (args.size() < 3)
        return 2;
    openAs(args[0]);
    TSelectExcelIntoForm dialog;
    dialog.TypeId = args[2];
    dialog.move(120, 80);
    dialog.show();
    dialog.OpenWorkbook(args[1]);
    QTimer::singleShot((args.size() > 3 ? args[3].toInt() : 20) * 1000, qApp, &QApplication::quit);
    qApp->exec();
    return 0;
}

int editorShow(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    openAs(args[0]);
    auto *w = TVelBaseForm::Create<TIntoArchiveForm>();
    answerFindWithAllData();
    w->show();
    QApplication::processEvents();
    selectTopType(*w, args[1]);
    QApplication::processEvents();
    const int seconds = args.size() > 2 ? args[2].toInt() : 20;
    UserPrompts::setDialogHandler([seconds](QDialog *d) {
        d->move(150, 150);
        d->show();
        QTimer::singleShot(seconds * 1000, d, [d] { d->done(QDialog::Rejected); });
        return d->exec();
    });
    w->OpenEditor(true);
    UserPrompts::setDialogHandler({});
    delete w;
    return 0;
}

// The accessibility client of verify-window: what it read, and how often.
struct Reader
{
    int tableChanges = 0;
    qint64 cellsRead = 0;
};
Reader reader;

// After each change of a table's rows, the rows a window shows (40) are read
// again, cell by cell, as a screen reader does.
void readTableAgain(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::TableModelChanged)
        return;
    QAccessibleInterface *view = event->accessibleInterface();
    QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr;
    if (!table)
        return;
    ++reader.tableChanges;
    const int rows = std::min(table->rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (QAccessibleInterface *cell = table->cellAt(r, c)) {
                cell->text(QAccessible::Name);
                ++reader.cellsRead;
            }
}

int verifyWindow(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: verify-window FOLDER N [reader] [SECONDS]\n");
        return 2;
    }
    const int n = args[1].toInt();
    bool withReader = false;
    int waitSeconds = 0;
    for (const QString &a : args.mid(2)) {
        if (a == QLatin1String("reader"))
            withReader = true;
        else
            waitSeconds = a.toInt();
    }
    openAs(args[0]);
    Database &db = Database::instance();
    inTransaction(db, [&] {
        db.exec("DELETE FROM VEL_TARCHIVE_MASTER_TABLE");
        db.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID LIKE 'V%'");
        auto st = db.prepare(QStringLiteral("INSERT INTO VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                            "ARCHIVE_ID, ARCHIVE_NAME, CREATE_NAME, CREATE_DATE) "
                                            "VALUES (:r, '001', :i, :n, '导入员', '2026-12-01')"));
        for (int i = 0; i < n; ++i) {
            st->reset();
            st->bind(QStringLiteral("r"), QStringLiteral("V%1").arg(i, 12, 10, QLatin1Char('0')));
            st->bind(QStringLiteral("i"), QStringLiteral("V-%1").arg(i, 6, 10, QLatin1Char('0')));
            st->bind(QStringLiteral("n"), QStringLiteral("待审核档案第%1号").arg(i));
            st->step();
        }
    });
    if (withReader) {
        QAccessible::installUpdateHandler(readTableAgain);
        QAccessible::setActive(true);
    }
    answerFindWithAllData();
    auto *w = TVelBaseForm::Create<TIntoArchiveForm>();
    w->show();
    QApplication::processEvents();
    selectTopType(*w, QStringLiteral("001"));
    QApplication::processEvents();
    const int listed = w->Query->RecordCount();
    // The batch chooser answers 批量导入审核; every message is answered Yes.
    UserPrompts::setDialogHandler([](QDialog *d) {
        auto *chooser = qobject_cast<TSelectItemQueryForm *>(d);
        if (!chooser)
            return int(QDialog::Rejected);
        chooser->RadioGroup->setItemIndex(0);
        chooser->Button_ok->click();
        return d->result();
    });
    QStringList messages;
    UserPrompts::setMessageHandler([&](const UserPrompts::Message &m) {
        messages << m.text;
        return QMessageBox::Yes;
    });
    // A screen reader outside the program finds the window in the meantime.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitSeconds * 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (withReader) {
        // The clerk has had the whole list read out once before the verify.
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(w->DBGrid1);
        if (QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr)
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (QAccessibleInterface *cell = table->cellAt(r, c)) {
                        cell->text(QAccessible::Name);
                        ++reader.cellsRead;
                    }
    }
    QElapsedTimer timer;
    timer.start();
    w->Button_Other->click();
    QApplication::processEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    UserPrompts::setDialogHandler({});
    UserPrompts::setMessageHandler({});
    const qint64 left = db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE")).toLongLong();
    std::printf("listed: %d, still staged: %lld, last message: %s\n", listed, static_cast<long long>(left),
                messages.isEmpty() ? "none" : qPrintable(messages.last().left(80)));
    if (withReader)
        std::printf("reader: %d table changes, %lld cells read\n", reader.tableChanges,
                    static_cast<long long>(reader.cellsRead));
    bench::report(QStringLiteral("verify-window %1 records%2").arg(n).arg(withReader ? QStringLiteral(" with a reader")
                                                                                     : QString()),
                  seconds, QStringLiteral("s"));
    delete w;
    return left == 0 ? 0 : 1;
}

} // namespace

VEL_BENCH_SCENARIO("import-show", "FOLDER BOOK.xlsx TYPE-ID [SECONDS]", false, importShow);
VEL_BENCH_SCENARIO("editor-show", "FOLDER TYPE-ID [SECONDS]", false, editorShow);
VEL_BENCH_SCENARIO("verify-window", "FOLDER N [reader] [SECONDS]", false, verifyWindow);
VEL_BENCH_SCENARIO("staging-show", "FOLDER TYPE-ID [SECONDS]", false, stagingShow);
VEL_BENCH_SCENARIO("mapping-show", "FOLDER BOOK.xlsx [SECONDS]", false, mappingShow);
