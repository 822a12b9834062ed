// The exception handler: what the user reads for each kind of exception, and
// that exceptions raised inside event handlers and slots end there instead of
// crossing the event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/ExceptionHandler.h"
#include "framework/VelApplication.h"
#include "platform/ConvertError.h"
#include "platform/DataEngine.h"
#include "platform/DataSetErrors.h"
#include "platform/SilentAbort.h"
#include "support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEL_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEL_LEAK_CHECKS 1
#endif
#endif
#ifdef VEL_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using Kind = UserPrompts::Kind;

struct Shown
{
    Kind kind;
    QString text;
    bool operator==(const Shown &o) const { return kind == o.kind && text == o.text; }
};

void PrintTo(const Shown &s, std::ostream *os)
{
    *os << (s.kind == Kind::Warning ? "warning " : s.kind == Kind::Error ? "error " : "other ")
        << s.text.toStdString();
}

std::vector<Shown> shown(const testing_support::PromptRecorder &rec)
{
    std::vector<Shown> out;
    for (const auto &m : rec.messages())
        out.push_back({m.kind, m.text});
    return out;
}

std::vector<Shown> handle(std::exception_ptr e)
{
    testing_support::PromptRecorder rec;
    HandleAppException(nullptr, e);
    for (const auto &m : rec.messages()) {
        if (m.kind == Kind::Warning) {
            EXPECT_EQ(m.title, QStringLiteral("提示信息"));
        } else {
            EXPECT_EQ(m.kind, Kind::Error);
            EXPECT_EQ(m.title, QStringLiteral("错误信息"));
        }
    }
    return shown(rec);
}

EngineErrorCondition condition(const QString &message, int category, int subCode, int native)
{
    return {message, category * 256 + subCode, category, subCode, native};
}

Shown warning(const char *text) { return {Kind::Warning, QString::fromUtf8(text)}; }
Shown error(const QString &text) { return {Kind::Error, text}; }

TEST(ExceptionHandler, KnownEngineErrorsShowOnlyTheirText)
{
    struct Case
    {
        int category, subCode;
        const char *text;
    };
    const Case cases[] = {
        {38, 6, "其它的数据库表中存在对该纪录的引用,纪录不能删除"},
        {42, 18, "数据库打开过程发生错误"},
        {38, 1, "数据库主键重复"},
        {42, 11, "数据已被其它用户修改,请重新查找刷新该记录,查看其它用户修改后的数据"},
        {39, 45, "数据太大,不能保存数据"},
        {40, 3, "有未关闭的数据表"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto e = std::make_exception_ptr(EngineError("engine text", c.category, c.subCode, 0));
        EXPECT_EQ(handle(e), std::vector<Shown>{warning(c.text)});
    }
}

TEST(ExceptionHandler, UnknownOrNativeEngineErrorAddsTheCodeBox)
{
    // A key violation with a native code is not translated.
    auto keyWithNative = std::make_exception_ptr(EngineError("Key violation.", 38, 1, 5));
    EXPECT_EQ(handle(keyWithNative),
              (std::vector<Shown>{warning("数据库操作错误"),
                                  error("EngineError:ErrorCode: (9729,38,1,5)\tKey violation.\n")}));

    auto unknown = std::make_exception_ptr(EngineError("disk I/O error", 0, 0, 10));
    EXPECT_EQ(handle(unknown),
              (std::vector<Shown>{warning("数据库操作错误"),
                                  error("EngineError:ErrorCode: (0,0,0,10)\tdisk I/O error\n")}));
}

TEST(ExceptionHandler, SeveralEngineErrorsEachShowAndTheLastDecidesTheBox)
{
    auto twoKnown = std::make_exception_ptr(EngineError(
        {condition("Key violation.", 38, 1, 0), condition("Cannot open", 42, 18, 0)}));
    EXPECT_EQ(handle(twoKnown), (std::vector<Shown>{warning("数据库主键重复"),
                                                    warning("数据库打开过程发生错误")}));

    auto unknownThenKnown = std::make_exception_ptr(
        EngineError({condition("first", 1, 2, 3), condition("Key violation.", 38, 1, 0)}));
    EXPECT_EQ(handle(unknownThenKnown),
              (std::vector<Shown>{warning("数据库操作错误"), warning("数据库主键重复")}));

    auto knownThenUnknown = std::make_exception_ptr(
        EngineError({condition("Key violation.", 38, 1, 0), condition("second", 1, 2, 3)}));
    EXPECT_EQ(handle(knownThenUnknown),
              (std::vector<Shown>{warning("数据库主键重复"), warning("数据库操作错误"),
                                  error("EngineError:ErrorCode: (9729,38,1,0) (258,1,2,3)\t"
                                        "Key violation.\nsecond\n")}));
}

TEST(ExceptionHandler, ConversionErrorsAreWarningsOnly)
{
    EXPECT_EQ(handle(std::make_exception_ptr(ConvertError("'2024-13-40' is not a valid date"))),
              std::vector<Shown>{warning("请按格式YYYY-MM-DD 输入日期")});
    EXPECT_EQ(handle(std::make_exception_ptr(
                  ConvertError("Format '%d' invalid or incompatible with argument"))),
              std::vector<Shown>{warning("指定的格式与参数类型不匹配!")});
    EXPECT_EQ(handle(std::make_exception_ptr(ConvertError("'abc' is not a valid integer value"))),
              std::vector<Shown>{warning("'abc' is not a valid integer value")});
}

// A command given a record the list found gone (deleted, or changed out of
// the list, by another program): the cause in Chinese, never the data set's
// English; other misuse of a data set is a program fault, shown as one.
TEST(ExceptionHandler, ARecordFoundGoneIsToldInChinese)
{
    EXPECT_EQ(handle(std::make_exception_ptr(DataSetError("Query: Record not found"))),
              std::vector<Shown>{warning("该记录已被其它程序删除或修改，不在列表中了，本次操作没有进行")});
    EXPECT_EQ(handle(std::make_exception_ptr(
                  DataSetError("Query: The result columns changed; close and open the data set"))),
              std::vector<Shown>{warning("列表中的记录不能读取：列表所用的表或列已被其它程序改变或删除。请关闭该窗口后重新打开")});
    EXPECT_EQ(handle(std::make_exception_ptr(DataSetError("Query: Field 'X' not found"))),
              std::vector<Shown>{error("DataSetError:Query: Field 'X' not found")});
}

TEST(ExceptionHandler, SilentAbortShowsNothingOtherExceptionsShowClassAndText)
{
    EXPECT_TRUE(handle(std::make_exception_ptr(SilentAbort())).empty());
    EXPECT_EQ(handle(std::make_exception_ptr(std::out_of_range("index 7 out of range"))),
              std::vector<Shown>{error("std::out_of_range:index 7 out of range")});
    EXPECT_EQ(handle(std::make_exception_ptr(std::runtime_error("磁盘已满"))),
              std::vector<Shown>{error("std::runtime_error:磁盘已满")});
    const auto other = handle(std::make_exception_ptr(42));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].kind, Kind::Error);
}

TEST(ExceptionHandler, HandlerSurvivesAFailingMessageBox)
{
    UserPrompts::setMessageHandler([](const UserPrompts::Message &) -> QMessageBox::StandardButton {
        throw std::runtime_error("no screen");
    });
    EXPECT_NO_THROW(HandleAppException(nullptr, std::make_exception_ptr(std::runtime_error("x"))));
    UserPrompts::setMessageHandler({});
}

// ---- through the event loop ---------------------------------------------------

class Thrower : public QObject
{
public:
    std::function<void()> action;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            action();
        return QObject::event(e);
    }
};

TEST(ExceptionHandler, ApplicationObjectCatchesWhatEventsAndSlotsRaise)
{
    ASSERT_NE(dynamic_cast<VelApplication *>(QCoreApplication::instance()), nullptr);
    testing_support::PromptRecorder rec;

    // An event handler, reached by a direct send.
    Thrower obj;
    obj.action = [] { throw EngineError("Key violation.", 38, 1, 0); };
    QEvent ev(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&obj, &ev));
    EXPECT_EQ(shown(rec), std::vector<Shown>{warning("数据库主键重复")});

    // A posted event and a timer slot, reached from the event loop.
    rec.clear();
    obj.action = [] { throw SilentAbort(); };
    QCoreApplication::postEvent(&obj, new QEvent(QEvent::User));
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        throw ConvertError("'x' is not a valid date");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(rec), std::vector<Shown>{warning("请按格式YYYY-MM-DD 输入日期")});

    // A button's clicked slot: the click is shown, and the next click works.
    // This slot does not use RunHandled, as the program's do: the exception
    // unwinds through Qt's click and mouse-event code, which is built without
    // exception support and loses what its frames hold (the copied mouse
    // event, the button's guarded pointers). That loss is the price of this
    // last resort, made here on purpose, and is not counted as a leak.
#ifdef VEL_LEAK_CHECKS
    __lsan::ScopedDisabler lostByQtFrames;
#endif
    rec.clear();
    QPushButton button("go");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("slot failed");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(shown(rec), (std::vector<Shown>{error("std::runtime_error:slot failed"),
                                              error("std::runtime_error:slot failed")}));
}

// ---- connectHandled ---------------------------------------------------------

class Receiver : public QObject
{
public:
    QStringList calls;
    void fail() { calls << "fail"; throw EngineError("Key violation.", 38, 1, 0); }
    void take(const QString &text) { calls << "take:" + text; }
};

// What a connected handler raises is shown once, at the click, and unwinds
// through none of Qt's widget code: the click by mouse, the code that called
// click() and the next click all go on as after a handler that returned.
TEST(ExceptionHandler, AHandledConnectionShowsWhatTheHandlerRaisesOnceAndGoesOn)
{
    testing_support::PromptRecorder rec;
    Receiver receiver;
    QPushButton button("go");
    connectHandled(&button, &QPushButton::clicked, &receiver, &Receiver::fail);
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    bool after = false;
    button.click();
    after = true;
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(after);
    EXPECT_EQ(receiver.calls, (QStringList{"fail", "fail", "fail"}));
    EXPECT_EQ(shown(rec), (std::vector<Shown>{warning("数据库主键重复"), warning("数据库主键重复"),
                                              warning("数据库主键重复")}));

    // A handler takes as many of the signal's arguments as it names, a
    // member of the receiver or a callable; a connection ends with its
    // receiver.
    rec.clear();
    QLineEdit edit;
    auto *other = new Receiver;
    connectHandled(&edit, &QLineEdit::textEdited, other, &Receiver::take);
    connectHandled(&edit, &QLineEdit::textEdited, &receiver, [&](const QString &text) { receiver.calls << text; });
    connectHandled(&edit, &QLineEdit::returnPressed, &receiver, [] { throw SilentAbort(); });
    edit.show();
    QTest::keyClick(&edit, 'a');
    EXPECT_EQ(other->calls, QStringList{"take:a"});
    delete other;
    QTest::keyClick(&edit, 'b');
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(receiver.calls.mid(3), (QStringList{"a", "ab"}));
    EXPECT_TRUE(rec.messages().empty());
}

} // namespace
