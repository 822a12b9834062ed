// The archive window on a large register (one made by `fill-db FOLDER N`).
//
//   archive-window FOLDER [SHOT.png]
//       opens the real window and times: the open until the first page is
//       painted (find dialog answered "全部数据", sort chooser closed), a click
//       on a top-level and on a second-level type node, a find by a text
//       field (archive name containing a word), a sort by the second sort
//       choice, and the move to the last row with its page painted. With
//       SHOT.png the window is left on the root node and grabbed (on a display
//       server, the screen).
//   archive-upgrade FOLDER
//       takes the register back to the previous release's (no indexes of
//       the sort orders under the GBK collation, of the type with the record
//       id or of the fields; version 3), then opens it as the program does
//       at start-up, where every missing index is built under the busy
//       window, and times that open; beside it the sqlite3 shell making the
//       same indexes in byte order (it has no GBK collation), in one
//       transaction rolled back. Then the archive window's first open, which
//       finds every index there. FOLDER is left upgraded. A register of an
//       earlier version (a copy of one the previous release wrote) is opened
//       as it stands; a current one is taken back first, which leaves the
//       dropped indexes' pages free in the file for the build to reuse.
//       An index whose definition the upgrade changed counts as built.
//   archive-export FOLDER
//       导到Excel of the window's whole list (root node, all data) through
//       the print dialog into a workbook (导出到Excel中, handed to a desktop
//       stand-in that opens nothing; a worksheet file takes 65,536 rows at
//       most); beside it the sqlite3 shell writing the same columns of the
//       same rows in the same order as CSV to a file.
//   archive-batch-delete FOLDER N
//       deletes the first N records of the root list with their details,
//       lendings and attachments through the window's batch delete; works on
//       a copy of the database so FOLDER stays as it is.
#include "BenchRegistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <sqlite3.h>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/IndexBuildWindow.h"
#include "framework/VelEdit.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/DesktopServices.h"
#include "platform/SqlQuery.h"
#include "platform/UserPrompts.h"
#include "records/ArchiveForm.h"
#include "reports/SelectPrintTableForm.h"

namespace {

// What the user answers: a queue of dialog drivers, Yes to every question.
struct Answers
{
    QList<std::function<int(QDialog *)>> dialogs;
    void install()
    {
        UserPrompts::setMessageHandler([](const UserPrompts::Message &) { return QMessageBox::Yes; });
        UserPrompts::setDialogHandler([this](QDialog *d) {
            if (dialogs.isEmpty())
                return int(QDialog::Rejected);
            auto driver = dialogs.takeFirst();
            return driver(d);
        });
    }
};

std::function<int(QDialog *)> allData()
{
    return [](QDialog *d) {
        auto *find = qobject_cast<TVelFindForm *>(d);
        if (!find)
            return int(QDialog::Rejected);
        find->AllDataButton->click();
        return find->result();
    };
}

std::function<int(QDialog *)> chooseItem(int n)
{
    return [n](QDialog *d) {
        auto *chooser = qobject_cast<SelectItemDialog *>(d);
        if (!chooser)
            return int(QDialog::Rejected);
        chooser->RadioGroup->setItemIndex(n - 1);
        chooser->Button_ok->click();
        return chooser->result();
    };
}

// Paints the grid's visible page now.
void paintGrid(TArchiveForm *form)
{
    form->DBGrid1->viewport()->repaint();
    QApplication::processEvents();
}

void setUpSession(const QString &folder)
{
    AliasConfig::setAlias(AliasConfig::DefaultAlias, folder);
    Database::instance().open(folder);
    CurrentUserID = QStringLiteral("u01");
    CurrentUserName = QStringLiteral("基准");
    CurrentUserIsAdmin = true;
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    ProgramFolder = folder;
    DatabaseFolder = folder;
    // The bench user may do everything in the window.
    Database::instance().exec(QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = 'u01'"));
    Database::instance().exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, "
                                             "EDIT_RIGHT, DElETE_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, CURRENCY_RIGHT) "
                                             "VALUES ('u01', 1, 2, '是', '是', '是', '是', '是', '是')"));
}

TArchiveForm *openWindow(Answers &answers)
{
    answers.dialogs = {allData()}; // the opening find; the sort chooser is closed
    auto *form = TVelBaseForm::Create<TArchiveForm>();
    form->show();
    QApplication::processEvents();
    paintGrid(form);
    return form;
}

int archiveWindow(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: archive-window FOLDER [SHOT.png]\n");
        return 2;
    }
    setUpSession(args[0]);
    Answers answers;
    answers.install();
    const qint64 total = Database::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE")).toLongLong();

    QElapsedTimer t;
    // The peer figures: the same statements opened in a bare data set, and
    // run in the sqlite3 shell.
    for (const QString &sql : {QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  ORDER BY ARCHIVE_ID"),
                               QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  WHERE  SUBSTRING(ARCHIVE_TYPE_ID  "
                                              "FROM 1  FOR  3) = '001' ORDER BY ARCHIVE_ID")}) {
        t.start();
        SqlQuery q;
        q.setDatabase(&Database::instance());
        q.SQL().setText(sql);
        q.Open();
        bench::report(QStringLiteral("peer: bare data set open of \"%1\" (%2 records)").arg(sql).arg(q.RecordCount()),
                      double(t.elapsed()), QStringLiteral("ms"));
    }
    // The shell's count and first page of the root list, each in a process
    // of its own. The shell has no GBK collation: it orders by bytes, and it
    // counts the numbers, which scans their binary index (a bare COUNT(*)
    // would pick a GBK-ordered index and fail for want of the collation).
    const QString file = Database::instance().filePath();
    const double shellCount =
        bench::shellMilliseconds(file, QStringLiteral("SELECT COUNT(ARCHIVE_ID) FROM VEL_ARCHIVE_MASTER_TABLE"));
    const double shellPage = bench::shellMilliseconds(
        file, QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID LIMIT 40"));
    bench::report(QStringLiteral("peer: sqlite3 shell COUNT(*) of the register"), shellCount, QStringLiteral("ms"));
    bench::report(QStringLiteral("peer: sqlite3 shell first page (LIMIT 40) by number"), shellPage, QStringLiteral("ms"));
    t.start();
    TArchiveForm *form = openWindow(answers);
    const double openMs = double(t.elapsed());
    bench::report(QStringLiteral("archive-window open, first page painted (%1 records)").arg(form->Query->RecordCount()),
                  openMs, QStringLiteral("ms"));
    if (shellCount >= 0 && shellPage >= 0)
        bench::report(QStringLiteral("first page / (shell COUNT(*) + shell first page)"), openMs / (shellCount + shellPage),
                      QStringLiteral("x"));
    TVelTreeView *tree = form->VelTreeView;

    for (const char *id : {"001", "001002", "002"}) {
        t.restart();
        if (!SelectArchiveTypeNode(*tree, QLatin1String(id)))
            continue;
        paintGrid(form);
        bench::report(QStringLiteral("archive-window type node %1 click (%2 records)").arg(QLatin1String(id)).arg(form->Query->RecordCount()),
                      double(t.elapsed()), QStringLiteral("ms"));
    }
    tree->setCurrentItem(tree->RootNode);
    paintGrid(form);

    // A find by a text field: archive name containing a word; then the sort
    // chooser picks the second sort choice.
    answers.dialogs = {[](QDialog *d) {
                           auto *find = qobject_cast<TVelFindForm *>(d);
                           if (!find)
                               return int(QDialog::Rejected);
                           find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(QStringLiteral("档案名称")));
                           find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(QStringLiteral("相似")));
                           find->TextEdit->setText(QStringLiteral("预算执行"));
                           find->DownButton->click();
                           find->SureButton->click();
                           return find->result();
                       },
                       chooseItem(1)};
    t.restart();
    form->button_find->click();
    paintGrid(form);
    bench::report(QStringLiteral("archive-window find by archive name (%1 found)").arg(form->Query->RecordCount()),
                  double(t.elapsed()), QStringLiteral("ms"));

    // All records again, sorted by the second choice.
    answers.dialogs = {allData(), chooseItem(2)};
    t.restart();
    form->button_find->click();
    paintGrid(form);
    bench::report(QStringLiteral("archive-window all records sorted by %1 (%2 records)")
                      .arg(form->SortFields.value(1))
                      .arg(form->Query->RecordCount()),
                  double(t.elapsed()), QStringLiteral("ms"));

    bench::report(QStringLiteral("archive-window peak memory before reading to the last row"), bench::peakMemoryMiB(),
                  QStringLiteral("MiB"));
    t.restart();
    form->Query->Last();
    form->DBGrid1->scrollToBottom();
    paintGrid(form);
    bench::report(QStringLiteral("archive-window scroll to the last row"), double(t.elapsed()), QStringLiteral("ms"));
    bench::report(QStringLiteral("archive-window peak memory (%1 records in the register)").arg(total),
                  bench::peakMemoryMiB(), QStringLiteral("MiB"));

    if (args.size() > 1) {
        answers.dialogs = {allData(), [](QDialog *) { return int(QDialog::Rejected); }};
        form->button_find->click();
        form->Query->First();
        QApplication::processEvents();
        QPixmap shot;
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            form->raise();
            form->activateWindow();
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 800)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            shot = QGuiApplication::primaryScreen()->grabWindow(0);
        } else {
            shot = form->grab();
        }
        shot.save(args[1]);

        // The quick find over it, with a field and a value typed.
        const QString second = QString(args[1]).replace(QStringLiteral(".png"), QStringLiteral("-quickfind.png"));
        answers.dialogs = {[&](QDialog *d) {
            d->show();
            d->raise();
            d->activateWindow();
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 800)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            const QPixmap dialogShot = QGuiApplication::platformName() != QLatin1String("offscreen")
                                           ? QGuiApplication::primaryScreen()->grabWindow(0)
                                           : d->grab();
            dialogShot.save(second);
            return int(QDialog::Rejected);
        }};
        form->button_close->click();
    }
    delete form;
    Database::instance().close();
    return 0;
}

// Name and statement of every index of the register, by name.
QMap<QString, QString> indexStatements(Database &db)
{
    QMap<QString, QString> out;
    auto st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    while (st->step())
        out.insert(st->value(0).toString(), st->value(1).toString());
    return out;
}

// The version and the indexes of the register in `folder`, read without the
// program, which would upgrade it on opening.
int bareIndexes(const QString &folder, QMap<QString, QString> &indexes)
{
    int version = 0;
    indexes.clear();
    sqlite3 *bare = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open_v2(QDir(folder).filePath(QLatin1String(Database::FileName)).toUtf8().constData(), &bare,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        if (sqlite3_prepare_v2(bare, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        st = nullptr;
        if (sqlite3_prepare_v2(bare, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL", -1,
                               &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                indexes.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
        sqlite3_finalize(st);
    }
    sqlite3_close(bare);
    return version;
}

int archiveUpgrade(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: archive-upgrade FOLDER\n");
        return 2;
    }
    const QString folder = args[0];
    QElapsedTimer t;
    {
        // A register of an earlier version is taken as it stands: opened by
        // the program, it would be upgraded here already.
        QMap<QString, QString> before;
        const int version = bareIndexes(folder, before);
        Database db;
        if (version >= DatabaseSchema::CurrentVersion) {
            // Opened with no field index source: as it stands.
            db.open(folder);
            t.start();
            inTransaction(db, [&] {
                for (const QString &name : indexStatements(db).keys())
                    if (name.endsWith(QLatin1String("__GBK")) || name.startsWith(QLatin1String("IX_SORT_"))
                        || name.startsWith(QLatin1String("IX_REPEAT_"))
                        || name == QLatin1String("VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_RECORD_ID_ARCHIVE_ID_ARCHIVE_NAME"))
                        db.exec(QStringLiteral("DROP INDEX ") + name);
                db.exec(QStringLiteral("PRAGMA user_version = 3"));
            });
            bench::report(QStringLiteral("archive-upgrade: register taken back to the previous release (its pages "
                                         "freed, not given back)"),
                          double(t.elapsed()), QStringLiteral("ms"));
            db.close();
        }
        if (version >= DatabaseSchema::CurrentVersion)
            bareIndexes(folder, before);
        IndexBuildWindow::install();
        t.restart();
        setUpSession(folder); // the start-up's open: the build runs here
        const double openMs = double(t.elapsed());
        const QMap<QString, QString> after = indexStatements(Database::instance());
        QString peer = QStringLiteral("BEGIN;");
        int built = 0;
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (before.value(it.key()) == it.value())
                continue; // neither new nor made again
            ++built;
            QString sql = it.value();
            sql.replace(QStringLiteral(" COLLATE GBK"), QString());
            sql.replace(it.key(), QStringLiteral("PEER_") + it.key());
            peer += sql + QLatin1Char(';');
        }
        peer += QStringLiteral("ROLLBACK;");
        const qint64 total =
            Database::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE")).toLongLong();
        bench::report(QStringLiteral("archive-upgrade: first open, %1 indexes built or made again under the busy window (%2 records)")
                          .arg(built)
                          .arg(total),
                      openMs, QStringLiteral("ms"));
        bench::report(QStringLiteral("peer: sqlite3 shell making the same %1 indexes in byte order").arg(built),
                      bench::shellMilliseconds(Database::instance().filePath(), peer), QStringLiteral("ms"));
    }
    const int indexes = int(indexStatements(Database::instance()).size());
    Answers answers;
    answers.install();
    t.restart();
    TArchiveForm *form = openWindow(answers);
    bench::report(QStringLiteral("archive-upgrade: archive window's first open, first page painted (%1 records)")
                      .arg(form->Query->RecordCount()),
                  double(t.elapsed()), QStringLiteral("ms"));
    bench::report(QStringLiteral("archive-upgrade: indexes built by the archive window"),
                  double(indexStatements(Database::instance()).size() - indexes), QStringLiteral(""));
    delete form;
    Database::instance().close();
    return 0;
}

int archiveExport(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: archive-export FOLDER\n");
        return 2;
    }
    setUpSession(args[0]);
    Answers answers;
    answers.install();
    QTemporaryDir out;
    UserPrompts::setFileHandler([&](const UserPrompts::FileRequest &) { return out.filePath(QStringLiteral("list.XLS")); });
    DesktopServices::setOpenHandler([](const QUrl &) { return true; });
    TArchiveForm *form = openWindow(answers);
    form->VelTreeView->setCurrentItem(form->VelTreeView->RootNode);
    paintGrid(form);
    const int rows = form->Query->RecordCount();
    QStringList columns;
    int failures = 0;
    for (int choice : {2}) {
        answers.dialogs = {[&](QDialog *d) {
                               auto *dialog = qobject_cast<TSelectPrintTableForm *>(d);
                               if (!dialog)
                                   return int(QDialog::Rejected);
                               columns.clear();
                               for (const TExcelFieldName &c : *dialog->ExcelColumns)
                                   if (!c.Name.isEmpty())
                                       columns << c.Name;
                               dialog->Button_Excel->click();
                               return int(QDialog::Rejected);
                           },
                           chooseItem(choice)};
        QElapsedTimer t;
        t.start();
        form->button_print->click();
        const double ms = double(t.elapsed());
        const QString what = choice == 1 ? QStringLiteral("worksheet file") : QStringLiteral("workbook");
        if (!answers.dialogs.isEmpty()) {
            std::fprintf(stderr, "archive-export: the %s was not written\n", qPrintable(what));
            ++failures;
            continue;
        }
        bench::report(QStringLiteral("archive-export %1 of %2 records, %3 columns").arg(what).arg(rows).arg(columns.size()), ms,
                      QStringLiteral("ms"));
    }
    bench::report(QStringLiteral("archive-export peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));
    const QString order = form->Query->SQL().text().section(QStringLiteral("ORDER BY"), 1);
    delete form;

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty() || columns.isEmpty())
        return failures;
    QProcess p;
    p.setStandardOutputFile(out.filePath(QStringLiteral("list.csv")));
    // The record's columns, and the type's name (a look-up in the window)
    // from the type table.
    QStringList selected;
    for (const QString &c : std::as_const(columns)) {
        const bool own = Database::instance()
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('VEL_ARCHIVE_MASTER_TABLE') "
                                                    "WHERE name = :N"),
                                     {{QStringLiteral("N"), c}})
                             .toInt() > 0;
        selected << (own ? QStringLiteral("A.") : QStringLiteral("T.")) + c;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM VEL_ARCHIVE_MASTER_TABLE A LEFT JOIN VEL_ARCHIVE_TYPE_TABLE T"
                                       " ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID%2")
                            .arg(selected.join(QStringLiteral(", ")),
                                 order.isEmpty() ? QString() : QStringLiteral(" ORDER BY A.") + order.trimmed());
    QElapsedTimer t;
    t.start();
    p.start(shell, {QStringLiteral("-csv"), Database::instance().filePath(), sql});
    if (p.waitForFinished(600000) && p.exitCode() == 0)
        bench::report(QStringLiteral("peer: sqlite3 shell, the same columns of the same rows as CSV to a file"),
                      double(t.elapsed()), QStringLiteral("ms"));
    else
        std::fprintf(stderr, "archive-export: the shell failed on %s\n", qPrintable(sql));
    return failures;
}

int batchDelete(const QStringList &args)
{
    if (args.size() != 2 || args[1].toInt() <= 0) {
        std::fprintf(stderr, "usage: archive-batch-delete FOLDER N\n");
        return 2;
    }
    QTemporaryDir copy;
    const QString file = QStringLiteral("VelArchivesDataBase.sqlite");
    if (!QFile::copy(QDir(args[0]).filePath(file), QDir(copy.path()).filePath(file))) {
        std::fprintf(stderr, "cannot copy the database of %s\n", qPrintable(args[0]));
        return 1;
    }
    const int n = args[1].toInt();
    setUpSession(copy.path());
    Database &db = Database::instance();
    // The first n records by archive number are listed by a condition on
    // their numbers, as a find would list them.
    const QString last = db.scalar(QStringLiteral("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID "
                                                  "LIMIT 1 OFFSET %1").arg(n - 1))
                             .toString();
    Answers answers;
    answers.install();
    auto *form = TVelBaseForm::Create<TArchiveForm>();
    TArchiveForm::PresetCondition(form, QStringLiteral("查找条件："),
                                  QStringLiteral("ARCHIVE_ID <= ") + quoteSql(last));
    form->show();
    QApplication::processEvents();
    const int listed = form->Query->RecordCount();
    const qint64 details = db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE")).toLongLong();
    const qint64 lendings = db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE")).toLongLong();
    answers.dialogs = {chooseItem(2)}; // 批量删除
    QElapsedTimer t;
    t.start();
    form->button_save->click();
    const double ms = double(t.elapsed());
    const qint64 detailsGone = details - db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE")).toLongLong();
    const qint64 lendingsGone = lendings - db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE")).toLongLong();
    bench::report(QStringLiteral("archive-batch-delete %1 records with %2 details and %3 lendings (one transaction each)")
                      .arg(listed)
                      .arg(detailsGone)
                      .arg(lendingsGone),
                  ms, QStringLiteral("ms"));
    delete form;
    db.close();

    // The peer: the sqlite3 shell deleting the same records, one transaction
    // each, on a fresh copy (the floor the disk's commits set).
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    QTemporaryDir peer;
    if (shell.isEmpty() || !QFile::copy(QDir(args[0]).filePath(file), QDir(peer.path()).filePath(file)))
        return 0;
    QString script;
    const QString of = QStringLiteral("(SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID LIMIT %1)").arg(n);
    Database other;
    other.open(peer.path());
    QStringList ids;
    {
        auto st = other.prepare(QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN ") + of);
        while (st->step())
            ids << st->value(0).toString();
    }
    other.close();
    for (const QString &id : ids) {
        const QString r = QLatin1Char('\'') + id + QLatin1Char('\'');
        const QString details = QStringLiteral("(SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = %1)").arg(r);
        script += QStringLiteral("BEGIN;\n"
                                 "DELETE FROM VEL_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = %1;\n"
                                 "DELETE FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE WHERE ARCHIVE_RECORD_ID = %1;\n"
                                 "DELETE FROM VEL_DARCHIVE_MASTER_FILE_TABLE WHERE DETAIL_RECORD_ID IN %2;\n"
                                 "DELETE FROM VEL_DARCHIVE_MASTER_PICTURE_TABLE WHERE DETAIL_RECORD_ID IN %2;\n"
                                 "DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = %1;\n"
                                 "DELETE FROM VEL_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = %1;\n"
                                 "DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = %1;\n"
                                 "COMMIT;\n")
                      .arg(r, details);
    }
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    t.restart();
    p.start(shell, {QDir(peer.path()).filePath(file)});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (p.waitForFinished(600000) && p.exitCode() == 0)
        bench::report(QStringLiteral("peer: sqlite3 shell, the same %1 records, one transaction each").arg(ids.size()),
                      double(t.elapsed()), QStringLiteral("ms"));
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("archive-window", "FOLDER [SHOT.png]", false, archiveWindow);
VEL_BENCH_SCENARIO("archive-upgrade", "FOLDER", false, archiveUpgrade);
VEL_BENCH_SCENARIO("archive-export", "FOLDER", false, archiveExport);
VEL_BENCH_SCENARIO("archive-batch-delete", "FOLDER N", false, batchDelete);
