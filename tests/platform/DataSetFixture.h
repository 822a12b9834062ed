/*
 * A gtest fixture that opens a fresh database in the test's temporary folder, creates and fills
 * two tables, and closes it after each test. Helpers make queries and an update object bound to
 * that connection. Other helpers read results back as text lists, so tests compare plain strings.
 * SetUp first runs the base setup and then builds the tables; TearDown closes the database before
 * the base teardown.
 */
#pragma once
// A small archive register in a fresh database for the data-set tests: five
// archive records of three types, keyed by ARCHIVE_RECORD_ID.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <ostream>

#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "platform/UpdateSql.h"
#include "support/TestSupport.h"

class DataSetFixture : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before dbFolder() is asked for on the next line.
        TempFolderTest::SetUp();
        db.open(dbFolder());
        db.exec("CREATE TABLE ARCHIVE (ARCHIVE_RECORD_ID VARCHAR(16) PRIMARY KEY, ARCHIVE_TYPE_ID VARCHAR(16),"
                " ARCHIVE_NAME VARCHAR(180) NOT NULL, DATE_FIELD1 DATE, NUMBER_FIELD1 FLOAT)");
        db.exec("CREATE TABLE ARCHIVE_TYPE (ARCHIVE_TYPE_ID VARCHAR(16) PRIMARY KEY, ARCHIVE_TYPE_NAME VARCHAR(40))");
        db.exec("INSERT INTO ARCHIVE_TYPE VALUES ('001','文书'),('002','科技'),('003','会计')");
        // Type 001 covers A1 and A3, 002 covers A2 and A5, and 003 covers A4; A3 has no date and
        // no amount, so null values are there to test.
        db.exec(QString::fromUtf8("INSERT INTO ARCHIVE VALUES "
                                  "('A1','001','合同一','2024-01-05',10.5),"
                                  "('A2','002','图纸二','2024-02-06',20),"
                                  "('A3','001','报告三',NULL,NULL),"
                                  "('A4','003','凭证四','2024-04-08',40.25),"
                                  "('A5','002','图纸五','2024-05-09',50)"));
    }
    void TearDown() override
    {
        db.close();
        TempFolderTest::TearDown();
    }

    std::unique_ptr<SqlQuery> query(const QString &sql)
    {
        // Each call makes a new query that the caller owns, with its database set before its text.
        auto q = std::make_unique<SqlQuery>();
        q->setDatabase(&db);
        q->SQL().setText(sql);
        return q;
    }
    std::unique_ptr<SqlQuery> archives()
    {
        return query("SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID");
    }
    // The update object the archive windows use: every column, keyed on the old id.
    std::unique_ptr<UpdateSql> archiveStatements()
    {
        auto u = std::make_unique<UpdateSql>();
        // The row is found by the old id while the set clause writes the new one, so an edit can
        // change the key itself.
        u->ModifySQL().setLines({"update ARCHIVE", "set", "  ARCHIVE_RECORD_ID = :ARCHIVE_RECORD_ID,",
                                 "  ARCHIVE_TYPE_ID = :ARCHIVE_TYPE_ID,", "  ARCHIVE_NAME = :ARCHIVE_NAME,",
                                 "  DATE_FIELD1 = :DATE_FIELD1,", "  NUMBER_FIELD1 = :NUMBER_FIELD1", "where",
                                 "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
        u->InsertSQL().setLines({"insert into ARCHIVE",
                                 "  (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_NAME, DATE_FIELD1, NUMBER_FIELD1)",
                                 "values",
                                 "  (:ARCHIVE_RECORD_ID, :ARCHIVE_TYPE_ID, :ARCHIVE_NAME, :DATE_FIELD1, :NUMBER_FIELD1)"});
        u->DeleteSQL().setLines({"delete from ARCHIVE", "where", "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
        return u;
    }
    // Rows of a statement as "a|b|c" texts.
    QStringList rows(const QString &sql)
    {
        // Null fields show as "<null>".
        return testing_support::statementRows(db, sql, QStringLiteral("<null>"));
    }
    // One field of every record of an open data set, in record order.
    static QStringList column(DataSet &ds, const QString &field)
    {
        QStringList out;
        // Rows are indexed from 0, so for the five archive records r runs from 0 to 4.
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.textAt(r, &ds.FieldByName(field));
        return out;
    }
    QStringList ids() { return rows("SELECT ARCHIVE_RECORD_ID FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID"); }

    // Every helper and query made here uses this one connection.
    Database db;
};
