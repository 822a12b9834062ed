#pragma once
// Report run-time fixtures: templates written from lines of cell texts, a
// database with a master and a detail table, and pages read back as texts.
// Text is measured by the fixed-figure canvas, so every single-line cell of
// the default font needs 20 px (16 for the text, 2 of spacing, 2 of borders).
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "reports/FixedReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportRunTime.h"
#include "reports/ReportStream.h"
#include "support/TestSupport.h"

namespace runtime_test {

using testing_support::u8;

struct CellDef
{
    CellDef(const char *t) : text(QString::fromUtf8(t)) {}
    CellDef(const char *t, const char *f) : text(QString::fromUtf8(t)), format(QString::fromUtf8(f)) {}
    QString text;
    QString format;
    int width = 100;
};
using LineDef = QList<CellDef>;

// Page geometry of the test templates: margins of 10 px above and below.
struct PageDef
{
    int width = 758;
    int height = 1037;
    int top = 10;
    int bottom = 10;
};

// A version-3 template stream of the given lines (cells 100 px wide from x = 20),
// measured as the designer saves them.
inline QByteArray templateBytes(const QList<LineDef> &defs, const PageDef &page = {})
{
    QList<TReportLine *> lines;
    for (const LineDef &def : defs) {
        auto *line = new TReportLine;
        int left = 20;
        for (const CellDef &c : def) {
            auto *cell = new TReportCell;
            cell->SetLine(line);
            cell->Left = left;
            cell->Width = c.width;
            cell->Text = c.text;
            cell->DisplayFormat = c.format;
            line->Cells.append(cell);
            cell->Measure();
            left += c.width;
        }
        line->Refresh();
        lines.append(line);
    }
    ReportPageSettings s;
    s.PageWidth = page.width;
    s.PageHeight = page.height;
    s.TopMargin = page.top;
    s.BottomMargin = page.bottom;
    const QByteArray bytes = report_stream::write(s, lines);
    qDeleteAll(lines);
    return bytes;
}

// The cell texts of each line, joined by "|".
inline QStringList lineTexts(const QList<TReportLine *> &lines)
{
    QStringList out;
    for (const TReportLine *line : lines) {
        QStringList cells;
        for (const TReportCell *c : line->Cells)
            cells << c->Text;
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

class RunTimeTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        db.exec("CREATE TABLE MASTER (ID VARCHAR(10), TITLE VARCHAR(40), PRICE FLOAT, PHOTO BLOB)");
        db.exec(QString::fromUtf8("INSERT INTO MASTER VALUES ('M1','合同',1234.56,NULL),('M2','图纸',NULL,NULL)"));
        db.exec("CREATE TABLE DETAIL (NO INTEGER, NAME VARCHAR(40), AMOUNT FLOAT, QTY INTEGER)");
    }
    void TearDown() override
    {
        db.close();
        TempFolderTest::TearDown();
    }

    // Detail records 1 to n: name "R<i>", amount i, quantity 10 * i.
    void fillDetail(int n)
    {
        db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                               "INSERT INTO DETAIL SELECT x, 'R' || x, x, 10 * x FROM c")
                    .arg(n));
    }

    std::unique_ptr<SqlQuery> query(const QString &sql, QObject *parent = nullptr)
    {
        auto q = std::make_unique<SqlQuery>(parent);
        q->setDatabase(&db);
        q->SQL().setText(sql);
        return q;
    }
    std::unique_ptr<SqlQuery> openDetail()
    {
        auto q = query("SELECT * FROM DETAIL ORDER BY NO");
        q->Open();
        return q;
    }
    std::unique_ptr<SqlQuery> openMaster()
    {
        auto q = query("SELECT * FROM MASTER ORDER BY ID");
        q->Open();
        return q;
    }

    // Loads the template into the run time; fails the test when it is refused.
    void load(TReportRunTime &rt, const QList<LineDef> &lines, const PageDef &page = {})
    {
        ASSERT_TRUE(rt.LoadFromBytes(templateBytes(lines, page)));
    }

    // Counting pass, then writing pass told the count; the count.
    static int build(TReportRunTime &rt)
    {
        const int count = rt.BuildPages(false, 0);
        rt.BuildPages(true, count);
        return count;
    }

    static QStringList page(TReportRunTime &rt, int n)
    {
        EXPECT_TRUE(rt.SelectPage(n)) << "page " << n;
        return lineTexts(rt.PageLines());
    }

    FixedReportCanvas canvas;
    ScopedScreenCanvas screen{&canvas};
    Database db;
};

} // namespace runtime_test
