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
#include "BenchRegistry.h"
#include "ShotSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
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

} // namespace

VEL_BENCH_SCENARIO("import-show", "FOLDER BOOK.xlsx TYPE-ID [SECONDS]", false, importShow);
VEL_BENCH_SCENARIO("editor-show", "FOLDER TYPE-ID [SECONDS]", false, editorShow);
VEL_BENCH_SCENARIO("staging-show", "FOLDER TYPE-ID [SECONDS]", false, stagingShow);
VEL_BENCH_SCENARIO("mapping-show", "FOLDER BOOK.xlsx [SECONDS]", false, mappingShow);
