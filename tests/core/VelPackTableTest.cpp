// Packing the tables of the database after a backup or a deletion.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <memory>

#include "core/DataModule.h"
#include "core/VelPackTable.h"
#include "platform/DataEngine.h"
#include "platform/DataSetErrors.h"
#include "support/TestSupport.h"

namespace {

// Every test starts with the shared Database opened on a fresh temp folder and with pack pointed
// at database; RefusalsSayWhy later clears that pointer itself.
class VelPackTableTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db().open(dbFolder());
        pack.DataBase = &database;
    }
    void TearDown() override
    {
        // A test that stops between begin and rollback would leave a transaction open, so it is
        // rolled back before the database is closed.
        if (db().transactionDepth() > 0)
            db().rollback();
        db().close();
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }

    // Table T with a unique index that has lost its entries while the table
    // holds a repeated key: re-indexing it fails.
    void repeatedKeyBehindTheIndex()
    {
        testing_support::damageUniqueIndex(db(), dbFolder(), "CREATE TABLE T (A TEXT)", "INSERT INTO T VALUES ('x'), ('x')");
    }
    // The statements the packing's own connection runs, from now on.
    void traceStatements()
    {
        // Records what connections opened after this call run; statements the setup sent through
        // db() are not among them.
        trace = std::make_unique<testing_support::NewConnectionStatements>(
            [this](const QString &sql) { statements.append(sql); });
    }

    // Raises the message of a refusal, "" when nothing was raised.
    template <typename Fn>
    static QString refusal(Fn &&fn)
    {
        // Only DataSetError is turned into its message; any other exception leaves refusal and
        // fails the test.
        try {
            fn();
        } catch (const DataSetError &e) {
            return e.message();
        }
        return QString();
    }

    // Statements the trace saw, in the order they ran.
    QStringList statements;
    std::unique_ptr<testing_support::NewConnectionStatements> trace;
    TDatabase database;
    TVelPackTable pack;
};

TEST_F(VelPackTableTest, PacksEveryTableButTheBackupSettingsAndGivesSpaceBack)
{
    // 6000 rows with 120-character notes, followed by deleting every row but A7, leave the file
    // mostly free pages, so a working pack must shrink it below half its size.
    inTransaction(db(), [&] {
        auto st = db().prepare("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, TEXT_NOTE) VALUES (:I, :N)");
        for (int i = 0; i < 6000; ++i) {
            st->bind("I", QStringLiteral("A%1").arg(i));
            st->bind("N", QString(120, QChar(u'档')));
            st->step();
            st->reset();
        }
    });
    db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID <> 'A7'");
    // SYS_BACK_TABLE is the one table that no traced statement may name.
    db().exec("CREATE TABLE SYS_BACK_TABLE (A TEXT)");
    const qint64 before = QFileInfo(db().filePath()).size();

    traceStatements();
    EXPECT_EQ(refusal([&] { pack.PackTables(); }), "");
    EXPECT_TRUE(statements.contains("REINDEX main.\"VEL_ARCHIVE_MASTER_TABLE\"")) << statements.join('\n').toStdString();
    EXPECT_TRUE(statements.contains("REINDEX main.\"SYS_ID_TABLE\""));
    EXPECT_FALSE(statements.join('\n').contains("SYS_BACK_TABLE"));
    EXPECT_LT(QFileInfo(db().filePath()).size(), before / 2);
    EXPECT_EQ(db().scalar("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE").toString(), "A7");
}

TEST_F(VelPackTableTest, RefusalsSayWhy)
{
    // Re-indexing T fails, so packing everything and packing "T.DB" must both refuse, while the
    // archive table still packs.
    repeatedKeyBehindTheIndex();
    EXPECT_NE(refusal([&] { pack.PackTables(); }), "");
    EXPECT_NE(refusal([&] { pack.PackTable("T.DB"); }), "");
    EXPECT_EQ(refusal([&] { pack.PackTable("VEL_ARCHIVE_MASTER_TABLE"); }), "");

    // An open transaction gives one fixed message, and a closed database or a null DataBase gives
    // another.
    db().begin();
    EXPECT_EQ(refusal([&] { pack.PackTables(); }), QStringLiteral("表必须以独占方式打开"));
    db().rollback();

    db().close();
    EXPECT_EQ(refusal([&] { pack.PackTables(); }), QStringLiteral("维护数据库时表必须被打开"));
    pack.DataBase = nullptr;
    EXPECT_EQ(refusal([&] { pack.PackTable("T"); }), QStringLiteral("维护数据库时表必须被打开"));
}

} // namespace
