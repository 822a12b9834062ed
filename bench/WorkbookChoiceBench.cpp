// The longest wait of the window thread's events while the clerk chooses a
// workbook in the staging import window and it is read and shown.
//
//   workbook-choice [ROWS | FILE] [OLD-BENCH]  a book of ROWS rows of 10
//       columns (100,000), or FILE, chosen in the window on a new register;
//       with OLD-BENCH, that build's read of the same file (workbook-open,
//       in a process of its own): where the read ran on the window thread,
//       its read and data set time was the window's wait. With SHOT.png
//       as a third argument, the screen is saved as it shows the busy window
//       over the import window (run under a window system, e.g. Xvfb).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "ArchiveRegister.h"
#include "BenchRegistry.h"
#include "WorkbookFiles.h"
#include "core/GlobalVarUnit.h"
#include "framework/ThreadForm.h"
#include "framework/VelComboEdit.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookDataSet.h"

namespace {

int workbookChoice(const QStringList &args)
{
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    bool isRows = false;
    const int rows = args.value(0, QStringLiteral("100000")).toInt(&isRows);
    QString book = isRows ? work.filePath(QStringLiteral("rows.xlsx")) : args.value(0);
    if (isRows && !bench::writeRowsBook(book, rows))
        return 1;
    QProcess uptime;
    uptime.start(QStringLiteral("uptime"), {});
    uptime.waitForFinished();
    std::printf("load: %s", uptime.readAllStandardOutput().constData());
    std::printf("book: %s, %.1f MiB\n", qPrintable(QFileInfo(book).fileName()), double(QFile(book).size()) / 1024 / 1024);
    bench::readThrough(book);

    const QString data = work.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    Database &db = Database::instance();
    db.open(data);
    bench::fillRegister(db, 1);
    UserPrompts::setFileHandler([&](const UserPrompts::FileRequest &) { return book; });
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        std::printf("the window said: %s\n", m.text.toUtf8().constData());
        return QMessageBox::Ok;
    });
    {
        TSelectExcelIntoForm window;
        window.TypeId = QStringLiteral("001");
        window.show();
        QElapsedTimer since, whole;
        qint64 longest = 0;
        QTimer pass;
        pass.setInterval(0);
        const QString shot = args.value(2);
        int busyPasses = 0; // the picture once the busy window has been up a while, drawn
        QObject::connect(&pass, &QTimer::timeout, [&] {
            longest = std::max(longest, since.restart());
            if (shot.isEmpty() || busyPasses > 25)
                return;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<TThreadForm *>(w) && w->isVisible() && ++busyPasses == 25) {
                    QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
                    since.restart(); // the picture is not the window's wait
                }
        });
        whole.start();
        since.start();
        pass.start();
        window.VelComboEdit1ButtonClick();
        longest = std::max(longest, since.elapsed());
        pass.stop();
        bench::report(QStringLiteral("workbook choice longest event gap"), double(longest), QStringLiteral("ms"));
        bench::report(QStringLiteral("workbook choice time"), double(whole.elapsed()), QStringLiteral("ms"));
        bench::report(QStringLiteral("workbook choice rows shown"), window.Sheet->RecordCount(), QStringLiteral("rows"));
    }
    UserPrompts::setFileHandler({});
    UserPrompts::setMessageHandler({});
    db.close();
    if (args.size() > 1)
        bench::runBounded(QStringLiteral("before (%1): the read and the data set, on the window thread").arg(args[1]),
                          args[1], {QStringLiteral("workbook-open"), book}, 600);
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("workbook-choice", "[ROWS | FILE] [OLD-BENCH]  (100,000 rows)", false, workbookChoice);
