// The window thread's events while a job runs: timers and the job's own
// windows are served, the clerk's keyboard and mouse never reach a window
// that was open before the job, whether the job serves them between its steps
// or beside work on a thread of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/BesideEvents.h"
#include "platform/JobEvents.h"
#include "platform/UserPrompts.h"

namespace {

// A window the clerk had open when the job began.
struct OpenWindow
{
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    QPushButton *button = new QPushButton(QStringLiteral("保存"), &window);
    int clicks = 0;
    OpenWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        window.activateWindow();
    }
};

// Records the messages shown instead of showing them.
struct Messages
{
    QStringList texts;
    Messages()
    {
        UserPrompts::setMessageHandler([this](const UserPrompts::Message &m) {
            texts << m.text;
            return QMessageBox::Ok;
        });
    }
    ~Messages() { UserPrompts::setMessageHandler({}); }
};

} // namespace

TEST(JobEvents, WhileAJobRunsOnlyTheWindowsItOpenedGetInput)
{
    OpenWindow before;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&before.window));
    Messages messages;

    std::atomic<bool> delivered{false};
    const struct
    {
        const char *name;
        std::function<void()> serve;
    } ways[] = {
        {"between the job's steps", [] { JobEvents::serve(); }},
        {"beside the job's work",
         [&delivered] {
             BesideEvents::run([&delivered] {
                 // The work lasts until the events were served (bounded).
                 QElapsedTimer waited;
                 waited.start();
                 while (!delivered && waited.elapsed() < 10000)
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
             });
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        delivered = false;
        before.clicks = 0;
        const JobEvents::Running job;
        EXPECT_TRUE(JobEvents::running());
        // A window of the job's own, as its busy window with "停止".
        QPushButton stop(QStringLiteral("停止"));
        int stops = 0;
        QObject::connect(&stop, &QPushButton::clicked, [&] { ++stops; });
        stop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stop));

        QTimer::singleShot(0, &stop, [&] {
            QTest::mouseClick(before.button, Qt::LeftButton);
            QTest::keyClicks(before.edit, QStringLiteral("x"));
            before.window.close();
            QTest::mouseClick(&stop, Qt::LeftButton);
            delivered = true;
        });
        way.serve();

        EXPECT_TRUE(delivered);
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(before.clicks, 0);
        EXPECT_EQ(before.edit->text(), QString());
        EXPECT_TRUE(before.window.isVisible());
        EXPECT_EQ(messages.texts, QStringList{JobEvents::closeRefusalText()});
        messages.texts.clear();
    }

    // The job over, the window answers again, and nothing dropped meanwhile
    // arrives late.
    EXPECT_FALSE(JobEvents::running());
    QCoreApplication::processEvents();
    EXPECT_EQ(before.clicks, 0);
    QTest::mouseClick(before.button, Qt::LeftButton);
    QTest::keyClicks(before.edit, QStringLiteral("y"));
    EXPECT_EQ(before.clicks, 1);
    EXPECT_EQ(before.edit->text(), QStringLiteral("y"));
    EXPECT_TRUE(messages.texts.isEmpty());
}

// Served outside any job, a pass is a job of its own: no input reaches a
// window open now during the pass, and the events that are no input still run.
TEST(JobEvents, APassOutsideAJobServesNoInputToAnyOpenWindow)
{
    OpenWindow before;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&before.window));
    bool fired = false;
    QTimer::singleShot(0, &before.window, [&] {
        EXPECT_TRUE(JobEvents::running());
        QTest::mouseClick(before.button, Qt::LeftButton);
        fired = true;
    });
    JobEvents::serve();
    EXPECT_TRUE(fired);
    EXPECT_EQ(before.clicks, 0);
    EXPECT_FALSE(JobEvents::running());
}
