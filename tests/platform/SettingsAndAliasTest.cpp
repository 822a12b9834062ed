/*
 * Checks the settings store and alias configuration against files under the test root. String
 * values, including non-ASCII paths, survive a write and read back. A name never written still
 * reads successfully, as an empty string. A write fails while a folder sits where the settings
 * file belongs. The program's alias resolves from the alias file when that file exists, and
 * otherwise to a default folder that is created on lookup. The test fixture points the alias at
 * the test's own empty folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/AliasConfig.h"
#include "platform/AppPaths.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

namespace {

TEST(SettingsStore, RoundTripAndMissingValue)
{
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesColor", "12632256"));
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", QString::fromUtf8("/备份/档案")));
    QString v;
    ASSERT_TRUE(SettingsStore::readString("VelArchivesColor", v));
    EXPECT_EQ(v, "12632256");
    ASSERT_TRUE(SettingsStore::readString("VelArchivesData", v));
    EXPECT_EQ(v, QString::fromUtf8("/备份/档案"));
    // A missing value is not an error: readString succeeds and clears `v`.
    ASSERT_TRUE(SettingsStore::readString("NoSuchValue", v));
    EXPECT_EQ(v, "");
}

TEST(SettingsStore, UnwritableFileIsReported)
{
    const QString file = SettingsStore::filePath();
    QFile::remove(file);
    // A folder in the file's place cannot be written as a file.
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_FALSE(SettingsStore::writeString("VelArchivesColor", "1"));
    QDir(file).removeRecursively();
    EXPECT_TRUE(SettingsStore::writeString("VelArchivesColor", "1"));
}

TEST(AliasConfig, LookUp)
{
    // With the alias file removed, only the built-in default can answer.
    QFile::remove(AliasConfig::filePath());
    // No alias file: the program's alias resolves to the default folder, which is created.
    EXPECT_TRUE(AliasConfig::aliasExists("DodovaroZovi"));
    EXPECT_FALSE(AliasConfig::aliasExists("Other"));
    const QString path = AliasConfig::aliasPath("DodovaroZovi");
    EXPECT_EQ(path, AliasConfig::defaultDatabaseFolder());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(path.startsWith(testing_support::testRoot()));

    // A file without the alias: unknown.
    ASSERT_TRUE(AliasConfig::setAlias("Other", "/tmp/other"));
    EXPECT_FALSE(AliasConfig::aliasExists("DodovaroZovi"));
    EXPECT_EQ(AliasConfig::aliasPath("DodovaroZovi"), "");

    // A file with it: its path.
    ASSERT_TRUE(AliasConfig::setAlias("DodovaroZovi", "/srv/archives"));
    EXPECT_TRUE(AliasConfig::aliasExists("DodovaroZovi"));
    EXPECT_EQ(AliasConfig::aliasPath("DodovaroZovi"), "/srv/archives");
    QFile::remove(AliasConfig::filePath());
}

class FixtureTest : public testing_support::TempFolderTest
{};

TEST_F(FixtureTest, AliasPointsAtTheTestsOwnFolder)
{
    EXPECT_EQ(AliasConfig::aliasPath("DodovaroZovi"), dbFolder());
    EXPECT_TRUE(QDir(dbFolder()).isEmpty());
}

} // namespace
