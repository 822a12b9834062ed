/*
 * Test fixture for the export tests: it opens a database in the temporary folder and fills a table
 * T with eight typed columns. query() gives an opened SqlQuery over any SQL on that database.
 * list() builds the field arrays the exports take. SetUp must run before query() is used.
 */
#pragma once
// A small table of typed columns for the export tests, and the lists of
// columns, titles and footers the exports take.
#include <gtest/gtest.h>

#include <QStringList>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <utility>

#include "core/VelRecords.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

class ExportFixture : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        db.exec("CREATE TABLE T (CODE VARCHAR(10), NAME VARCHAR(40), QTY INTEGER, PRICE FLOAT, D DATE,"
                " NOTE TEXT, PIC BLOB, BIG BIGINT)");
        // A1 fills every column, A2 leaves all but CODE, NAME and PRICE null, and A3 holds an
        // empty name and note, zero quantity and null price, so each export sees values, nulls and
        // empties.
        db.exec(QString::fromUtf8("INSERT INTO T VALUES "
                                  "('A1','合同一',3,10.5,'2024-01-05','memo',x'0102',1),"
                                  "('A2','图纸二',NULL,0,NULL,NULL,NULL,NULL),"
                                  "('A3','',0,NULL,'2024-03-07','',NULL,NULL)"));
    }
    void TearDown() override
    {
        db.close();
        TempFolderTest::TearDown();
    }

    std::unique_ptr<SqlQuery> query(const QString &sql)
    {
        // The caller owns the returned query, and it comes back already opened.
        auto q = std::make_unique<SqlQuery>();
        q->setDatabase(&db);
        q->SQL().setText(sql);
        q->Open();
        return q;
    }

    // Entries as (Name, Caption) pairs.
    static TExcelFieldArray list(std::initializer_list<std::pair<const char *, const char *>> entries)
    {
        auto a = makeSharedArray<TExcelFieldName>();
        for (const auto &[name, caption] : entries)
            a->push_back({QString::fromUtf8(name), QString(), QString::fromUtf8(caption)});
        return a;
    }

    Database db;
    testing_support::PromptRecorder prompts;
};
