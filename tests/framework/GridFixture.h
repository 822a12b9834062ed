#pragma once
// The list-grid tests' ground: the program's database (the data module's
// connection) in a fresh folder, a small money ledger to show, a log of the
// statements that change the database, and helpers to look at painted cells.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStringList>
#include <memory>
#include <ostream>

#include "core/VelRecords.h"
#include "framework/VelGridBase.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

// Lists compared as one readable text.
inline std::string str(const QStringList &l) { return l.join(QStringLiteral(" | ")).toStdString(); }

class GridFixture : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db().open(dbFolder());
        db().exec("CREATE TABLE LEDGER (ARCHIVE_ID VARCHAR(20) PRIMARY KEY, ARCHIVE_NAME VARCHAR(80),"
                  " AMOUNT FLOAT, PAGES INTEGER, NOTE TEXT, NOTE2 TEXT, PHOTO BLOB, STATUS VARCHAR(10))");
        sqlite3_trace_v2(db().handle(), SQLITE_TRACE_STMT, &GridFixture::trace, this);
    }
    void TearDown() override
    {
        sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
        source.reset();
        query.reset();
        db().close();
        TempFolderTest::TearDown();
    }

    static Database &db() { return Database::instance(); }

    // The ledger rows as (id, name, amount) texts; null amounts as "".
    void ledger(std::initializer_list<std::tuple<const char *, const char *, const char *>> rows)
    {
        for (const auto &[id, name, amount] : rows)
            db().exec("INSERT INTO LEDGER (ARCHIVE_ID, ARCHIVE_NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT)",
                      {{"ID", QString::fromUtf8(id)},
                       {"NAME", QString::fromUtf8(name)},
                       {"AMOUNT", *amount ? QVariant(QString::fromUtf8(amount).toDouble()) : QVariant()}});
    }

    // A query over the ledger with a data source, not yet open.
    DataSource *ledgerSource(const QString &sql = QStringLiteral("SELECT * FROM LEDGER ORDER BY ARCHIVE_ID"))
    {
        query = std::make_unique<SqlQuery>();
        query->setDatabase(&db());
        query->SQL().setText(sql);
        source = std::make_unique<DataSource>(query.get());
        return source.get();
    }

    static TFieldsData entry(const char *name, const char *label, int width = 0, const char *footer = "")
    {
        TFieldsData e;
        e.FieldName = QString::fromLatin1(name);
        e.DisplayLabel = QString::fromUtf8(label);
        e.DisplayWidth = width;
        e.FooterKind = QString::fromUtf8(footer);
        return e;
    }

    // Statements that changed the database since the last call.
    QStringList takeWrites()
    {
        QStringList out;
        out.swap(writes);
        return out;
    }

    // Rows of a statement as "a|b|c" texts.
    QStringList rows(const QString &sql)
    {
        return testing_support::statementRows(db(), sql, QStringLiteral("<null>"));
    }

    // The grid's painted cells.
    static QImage shot(QWidget *w)
    {
        QApplication::processEvents();
        return w->grab().toImage();
    }
    // x positions (in the image) within [x0, x1) of pixels of exactly `color` on row y.
    static QList<int> columnsOf(const QImage &image, int y, int x0, int x1, const QColor &color)
    {
        QList<int> out;
        for (int x = std::max(0, x0); x < std::min(x1, image.width()); ++x)
            if (image.pixelColor(x, y) == color)
                out << x;
        return out;
    }

    std::unique_ptr<SqlQuery> query;
    std::unique_ptr<DataSource> source;
    QStringList statements; // every statement run
    QStringList writes;     // those that change the database

private:
    static int trace(unsigned, void *self, void *, void *sql)
    {
        const QString text = QString::fromUtf8(static_cast<const char *>(sql)).trimmed();
        const QString head = text.section(QLatin1Char(' '), 0, 0).toUpper();
        static_cast<GridFixture *>(self)->statements << text;
        if (head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") || head == QLatin1String("DELETE"))
            static_cast<GridFixture *>(self)->writes << text;
        return 0;
    }
};
