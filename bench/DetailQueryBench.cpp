// The archive-detail query window over a large register (one made by
// `fill-db FOLDER 100000`, about 150,000 details):
//
//   detail-query FOLDER [SHOT.png]
//       opens the window on all details, selects one type of the tree, and
//       opens it again on a text condition; each figure runs from the user's
//       answer (to the find window, or the click on the tree) to the first
//       page of the list painted, and is printed beside the sqlite3 shell
//       running the same statement into /dev/null, on the same processor. With
//       SHOT.png the window is saved as a picture (under a display server,
//       what the screen shows).
#include "BenchRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <cstdio>
#include <functional>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/SelectItemForm.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "queries/QueryArchiveDetailForm.h"
#include <QPushButton>

namespace {

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double shellMs(const QString &file, const QString &sql)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(shell, {file, sql});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return ms(t);
}

// The user at the window's questions: the first chooser takes the detail
// fields, the find window gets `field like value` (or 全部数据), the sort
// chooser is closed (the default order).
// When the user answered the last find window (see answerFirstFind).
QElapsedTimer answeredAt;

void answerFirstFind(const QString &field, const QString &value)
{
    UserPrompts::setDialogHandler([field, value](QDialog *d) -> int {
        if (auto *chooser = qobject_cast<SelectItemDialog *>(d)) {
            chooser->RadioGroup->setItemIndex(0);
            chooser->Button_ok->click();
            return chooser->result();
        }
        if (auto *find = qobject_cast<TVelFindForm *>(d)) {
            if (field.isEmpty()) {
                answeredAt.start();
                find->AllDataButton->click();
                return find->result();
            }
            find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(field));
            find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(QStringLiteral("相似")));
            find->TextEdit->setText(value);
            find->DownButton->click();
            answeredAt.start();
            find->SureButton->click();
            return find->result();
        }
        return QDialog::Rejected;
    });
}

void paintList(TQueryArchiveDetailForm *form)
{
    form->DBGrid1->viewport()->repaint();
    form->DBGrid1->footerWidget()->repaint();
}

// Opens the window, answers its find window, and paints the first page of
// the list; the time in ms from the answer to the page painted (what the
// user waits for), or -1 when the window asked nothing.
double openWindow(TQueryArchiveDetailForm *&form)
{
    answeredAt.invalidate();
    form = TVelBaseForm::Create<TQueryArchiveDetailForm>();
    form->show();
    QApplication::processEvents();
    paintList(form);
    return answeredAt.isValid() ? ms(answeredAt) : -1;
}

void reportWithShell(const QString &name, double windowMs, const QString &file, const QString &sql, int rows)
{
    // The shell knows no GBK collation: it sorts the same rows by their bytes.
    const double shell = shellMs(file, translateLocalSql(sql).remove(QStringLiteral(" COLLATE GBK")));
    bench::report(name + QStringLiteral(" (%1 rows, to the first page painted)").arg(rows), windowMs,
                  QStringLiteral("ms"));
    if (shell >= 0)
        bench::report(QStringLiteral("  sqlite3 shell, same statement to /dev/null"), shell, QStringLiteral("ms"));
}

QTreeWidgetItem *typeNode(TVelTreeView *tree, const QString &id)
{
    QTreeWidgetItem *at = tree->RootNode;
    for (int len = 3; at && len <= id.size(); len += 3) {
        tree->expandItem(at);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < at->childCount(); ++i)
            if (tree->GetNodeId(at->child(i)) == id.left(len))
                next = at->child(i);
        at = next;
    }
    return at;
}

void saveShot(QWidget *window, const QString &file)
{
    QPixmap shot;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        shot = window->screen()->grabWindow(0);
    } else {
        shot = window->grab();
    }
    if (shot.save(file))
        std::printf("wrote %s\n", qPrintable(file));
}

int detailQuery(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: detail-query FOLDER [SHOT.png]\n");
        return 2;
    }
    Database &db = Database::instance();
    db.open(args[0]);
    const QString file = db.filePath();
    // The file in the system's cache and the program and the shell on one
    // processor, as open-master has them.
    bench::readThrough(file);
    bench::stayOnThisProcessor();
    ResetGlobalState();
    CurrentUserID = QStringLiteral("bench");
    CurrentUserName = QStringLiteral("bench");
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    DetailTitle = QStringLiteral("档案明细资料");
    DetailQueryTitle = DetailTitle + QStringLiteral("查询管理");
    // The window takes its size from the main window's client area.
    MainClientWidth = 1590;
    MainClientHeight = 930;

    TQueryArchiveDetailForm *form = nullptr;
    answerFirstFind(QString(), QString());
    double t = openWindow(form);
    reportWithShell(QStringLiteral("detail-query open on all details"), t, file, form->Query->SQL().text(),
                    form->Query->RecordCount());
    {
        // The move to the last row (Ctrl+End, or the scroll bar dragged down).
        QElapsedTimer timer;
        timer.start();
        form->Query->Last();
        form->DBGrid1->scrollToBottom();
        paintList(form);
        bench::report(QStringLiteral("detail-query scroll to the last row, painted"), ms(timer), QStringLiteral("ms"));
        form->Query->First();
    }

    // One type of the second level and its details.
    if (QTreeWidgetItem *node = typeNode(form->VelTreeView, QStringLiteral("001002"))) {
        QElapsedTimer timer;
        timer.start();
        form->VelTreeView->setCurrentItem(node);
        paintList(form);
        reportWithShell(QStringLiteral("detail-query one type's details (001002)"), ms(timer), file,
                        form->Query->SQL().text(), form->Query->RecordCount());
    }
    delete form;

    answerFirstFind(QStringLiteral("资料名称"), QStringLiteral("合同"));
    t = openWindow(form);
    reportWithShell(QStringLiteral("detail-query open on a text condition (资料名称 相似 合同)"), t, file,
                    form->Query->SQL().text(), form->Query->RecordCount());
    bench::report(QStringLiteral("detail-query peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));

    if (args.size() > 1) {
        saveShot(form, args[1]);
        // The record viewer of the current row, over the window.
        QString viewerShot = args[1];
        viewerShot.insert(viewerShot.lastIndexOf(QLatin1Char('.')), QStringLiteral("-viewer"));
        UserPrompts::setDialogHandler([&viewerShot](QDialog *d) -> int {
            d->show();
            saveShot(d, viewerShot);
            d->hide();
            return QDialog::Rejected;
        });
        form->SpeedButton1->click();
    }
    delete form;
    UserPrompts::setDialogHandler({});
    db.close();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("detail-query", "FOLDER [SHOT.png]", false, detailQuery);
