// The build of a register's indexes under the busy window: the window is up
// and painted when the build begins and gone when it ends; a full disk is
// told in the user's words, at the opening and in a window.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QPaintEvent>

#include "framework/IndexBuildWindow.h"
#include "framework/ThreadForm.h"
#include "platform/DataEngine.h"
#include "platform/SilentAbort.h"
#include "support/TestSupport.h"

namespace {

// The captions of the busy windows on the screen.
QStringList busyWindows()
{
    QStringList out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TThreadForm *>(w) && w->isVisible())
            out << w->windowTitle();
    return out;
}

// Counts the paint events of the busy window.
class PaintCount : public QObject
{
public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && qobject_cast<TThreadForm *>(static_cast<QWidget *>(watched)->window()))
            ++paints;
        return false;
    }
};

TEST(IndexBuildWindow, TheBuildRunsUnderTheBusyWindowPaintedBeforeIt)
{
    testing_support::PromptRecorder prompts;
    PaintCount count;
    QStringList during;
    int paintsBefore = 0;
    IndexBuildWindow::present(
        [&] {
            during = busyWindows();
            paintsBefore = count.paints;
        },
        true);
    EXPECT_EQ(during, QStringList{IndexBuildWindow::caption()});
    EXPECT_GT(paintsBefore, 0);
    EXPECT_TRUE(busyWindows().isEmpty());
    EXPECT_TRUE(prompts.messages().empty());
}

TEST(IndexBuildWindow, AFullDiskIsToldAtTheOpeningAndInAWindowOtherFailuresPassOn)
{
    const struct
    {
        const char *name;
        int code;
        bool lost; // raised as the loss of the transaction it ended
        bool opening;
        QString told;     // the message, none when the failure passes on
        bool ends;        // the opening ends silently
    } cases[] = {
        {"full disk at the opening", SQLITE_FULL, false, true, IndexBuildWindow::diskFullAtOpeningText(), true},
        {"full disk in a window", SQLITE_FULL, false, false, IndexBuildWindow::diskFullText(), false},
        {"lost transaction of a full disk", SQLITE_FULL, true, false, IndexBuildWindow::diskFullText(), false},
        {"read-only file", SQLITE_READONLY, false, true, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::PromptRecorder prompts;
        const EngineError cause = engineErrorFromSqlite(c.code, QString::fromUtf8(sqlite3_errstr(c.code)));
        const auto build = [&] {
            if (c.lost)
                throw TransactionLostError(cause);
            throw cause;
        };
        bool ended = false, passedOn = false;
        try {
            IndexBuildWindow::present(build, c.opening);
        } catch (const SilentAbort &) {
            ended = true;
        } catch (const EngineError &e) {
            passedOn = e.sqliteCode() == c.code;
        }
        EXPECT_EQ(ended, c.ends);
        EXPECT_EQ(passedOn, c.told.isEmpty());
        EXPECT_EQ(prompts.texts(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
        EXPECT_TRUE(busyWindows().isEmpty());
    }
}

} // namespace
