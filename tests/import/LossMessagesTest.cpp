// What the user reads when a write is refused or lost (another program's
// lock, a full disk, a read or write error): Chinese that names the cause the
// user can act on, with no word of the engine's English, no class name and no
// error code, through every path that shows it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <sqlite3.h>

#include "core/ExceptionHandler.h"
#include "import/StagingImport.h"
#include "platform/DataEngine.h"
#include "records/DetailImport.h"
#include "support/TestSupport.h"

namespace {

// A run of Latin letters (an English word, a class name) or an engine code.
const QRegularExpression Foreign(QStringLiteral("[A-Za-z]{2,}|\\(\\s*\\d+\\s*,|ErrorCode"));

struct Cause
{
    int code;
    const char *engineText; // as SQLite says it
    const char *named;      // what the user must read
};

const Cause Causes[] = {
    {SQLITE_BUSY, "database is locked", "其它程序"},
    {SQLITE_FULL, "database or disk is full", "磁盘"},
    {SQLITE_IOERR_WRITE, "disk I/O error", "读写错误"},
};

// Every text the user can be shown for a loss or refusal of `cause`.
QStringList shownTexts(const EngineError &cause)
{
    const TransactionLostError lost(cause);
    QStringList texts{lost.lossText(), lost.causeText(), DetailImport::lostText(DetailImport::Lost(lost, 0)),
                      DetailImport::lostText(DetailImport::Lost(lost, 3)), StagingImport::failureText(lost),
                      StagingImport::failureText(cause)};
    for (const std::exception_ptr &e : {std::make_exception_ptr(lost), std::make_exception_ptr(cause)}) {
        testing_support::PromptRecorder prompts;
        HandleAppException(nullptr, e);
        EXPECT_FALSE(prompts.texts().isEmpty());
        texts << prompts.texts();
    }
    return texts;
}

TEST(LossMessages, NameTheCauseInChineseWithoutEngineWordsOrCodes)
{
    for (const Cause &c : Causes) {
        SCOPED_TRACE(c.engineText);
        const EngineError cause = engineErrorFromSqlite(c.code, QString::fromUtf8(c.engineText));
        const QStringList texts = shownTexts(cause);
        for (const QString &text : texts)
            EXPECT_FALSE(Foreign.match(text).hasMatch()) << text.toStdString();
        // The loss itself, the import's and the batch job's cause name it.
        for (int i : {0, 1, 2, 3})
            EXPECT_TRUE(texts[i].contains(QString::fromUtf8(c.named))) << texts[i].toStdString();
        if (c.code == SQLITE_BUSY) {
            for (const QString &text : texts)
                EXPECT_FALSE(text.contains(QStringLiteral("磁盘")) || text.contains(QStringLiteral("未关闭")))
                    << text.toStdString();
        }
    }
}

class RefusedWrite : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
    }
    Database db;
};

// The engine's own errors, as a real lock and a real full disk raise them.
TEST_F(RefusedWrite, TheEnginesOwnErrorsAreToldInTheUsersWords)
{
    auto told = [](const std::function<void()> &write) {
        testing_support::PromptRecorder prompts;
        try {
            write();
            ADD_FAILURE() << "the write went through";
        } catch (...) {
            HandleAppException(nullptr, std::current_exception());
        }
        return prompts.texts().join('\n');
    };
    const QString insert = QStringLiteral("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME) VALUES ('甲')");
    {
        testing_support::OtherReader reader(db.filePath());
        reader.hold();
        const QString single = told([&] { db.exec(insert); });
        const QString unit = told([&] { inTransaction(db, [&] { db.exec(insert); }); });
        for (const QString &text : {single, unit}) {
            EXPECT_TRUE(text.contains(QStringLiteral("其它程序"))) << text.toStdString();
            EXPECT_FALSE(Foreign.match(text).hasMatch()) << text.toStdString();
        }
        reader.release();
    }
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(db.scalar("PRAGMA page_count").toInt()));
    const QString full = told([&] {
        inTransaction(db, [&] {
            for (int i = 0; i < 2000; ++i)
                db.exec(QStringLiteral("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME) VALUES ('%1')")
                            .arg(QString::number(i) + QString(12, QChar(0x7532))));
        });
    });
    EXPECT_TRUE(full.contains(QStringLiteral("磁盘"))) << full.toStdString();
    EXPECT_FALSE(Foreign.match(full).hasMatch()) << full.toStdString();
    EXPECT_EQ(db.transactionDepth(), 0);
}

} // namespace
