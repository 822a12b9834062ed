// The designs of the five reports a register starts with, as they follow the
// register's field definitions: the captions the office gave, its further
// fields while the page has room, and lines that keep within the margins.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QStringList>

#include "core/FieldDefinitions.h"
#include "platform/DataEngine.h"
#include "reports/DefaultReports.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportTemplate.h"
#include "support/TestSupport.h"

using testing_support::u8;

namespace {

class DefaultReportsDesignTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
    }
    void TearDown() override
    {
        db.close();
        TempFolderTest::TearDown();
    }

    // The design of `id`, read back as the designer reads it.
    void load(const char *id, TReportTemplate &t)
    {
        const QByteArray body = default_reports::templateBody(QString::fromLatin1(id), db);
        ASSERT_FALSE(body.isEmpty()) << id;
        QByteArray copy = body;
        QBuffer buffer(&copy);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        ASSERT_TRUE(t.LoadFromStream(buffer, 0)) << id;
    }
    static QStringList texts(const TReportTemplate &t)
    {
        QStringList out;
        for (const TReportLine *line : t.Lines)
            for (const TReportCell *c : line->Cells)
                out << c->Text;
        return out;
    }

    Database db;
};

TEST_F(DefaultReportsDesignTest, TheListsTakeTheOfficesCaptionsAndItsFieldsWhileThePageHasRoom)
{
    FieldDefinitions::seedDefaults(db, FieldRecordKind::Master);
    db.exec(u8("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_DISPLAY_NAME = '案卷号' WHERE FIELD_NAME = 'ARCHIVE_ID'"));
    // Eight more text fields of the office's own, in slots 8 to 15.
    for (int i = 3; i <= 10; ++i)
        db.exec("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                "FIELD_ORDER) VALUES (:N, :C, 'String', 'T', :O)",
                {{"N", QStringLiteral("TEXT_FIELD%1").arg(i)}, {"C", u8("自定%1").arg(i)}, {"O", i + 5}});
    db.exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
               "FIELD_ORDER) VALUES ('NUMBER_FIELD1', '页数', 'Float', 'T', 22)"));

    TReportTemplate list;
    load("200700000007", list);
    if (HasFatalFailure())
        return;
    const QStringList cells = texts(list);
    for (const char *bound : {"[案卷号]", "[档案名称]", "[档案类别]", "[档案日期]", "[保密等级]", "[存放位置]", "[自定3]"})
        EXPECT_TRUE(cells.contains(u8(bound))) << bound;
    EXPECT_FALSE(cells.contains(u8("[档案编号]")));
    // The page is full before the last of the office's fields. The columns
    // printed are the first ones in slot order, up to the first that does not
    // fit: a narrow field after it (页数, slot 22, behind 档案备注 in 21) is
    // left out with it, so the clerk sees where the list ends.
    QStringList order{u8("[案卷号]"), u8("[档案名称]"), u8("[档案类别]"), u8("[档案日期]"), u8("[保密等级]"),
                      u8("[存放位置]")};
    for (int i = 3; i <= 10; ++i)
        order << u8("[自定%1]").arg(i);
    order << u8("[档案备注]") << u8("[页数]");
    QStringList printed;
    for (const QString &c : cells)
        if (c.startsWith('['))
            printed << c;
    EXPECT_EQ(printed, order.mid(0, printed.size()));
    EXPECT_LT(printed.size(), order.size() - 2);
    EXPECT_EQ(list.Orientation, 2);

    // Each design keeps within the margins; a list's lines fill them exactly.
    for (const char *id : {"200700000007", "200700000008", "200700000009", "200700000010", "200700000011"}) {
        SCOPED_TRACE(id);
        TReportTemplate t;
        load(id, t);
        if (HasFatalFailure())
            return;
        const int width = t.PageWidth - t.LeftMargin - t.RightMargin;
        for (const TReportLine *line : t.Lines) {
            int sum = 0;
            for (const TReportCell *c : line->Cells)
                sum += c->Width;
            EXPECT_LE(sum, width);
            EXPECT_GE(sum, width - 1);
        }
        const QStringList all = texts(t);
        EXPECT_TRUE(all.contains(u8("<单位名称>"))) << "printing needs the office's name";
        // The office's caption of the archive number wherever the design names it.
        EXPECT_FALSE(all.contains(u8("[档案编号]")) || all.contains(u8("{档案编号}")));
        EXPECT_TRUE(all.contains(u8("[案卷号]")) || all.contains(u8("{案卷号}")));
    }
    EXPECT_TRUE(default_reports::templateBody("BX1", db).isEmpty());
}

} // namespace
