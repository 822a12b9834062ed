// Page building: rows split across pages at the page height, headers and
// footers on every page, page numbers, page and grand totals, serial numbers,
// padding, one-page reports, and pages written as streams and read back.
#include <QBuffer>
#include <QtEndian>

#include "RunTimeTestSupport.h"

using namespace runtime_test;

namespace {

class ReportPagesTest : public RunTimeTest
{
protected:
    // Header, detail line, page footer (page total, page numbers) and a grand
    // total line that only the last page carries. Every line is 20 px high:
    // a page of 280 px holds 10 rows with the page footer (10 + 20 + 200 + 40 + 10).
    void loadList(TReportRunTime &rt, int pageHeight = 280)
    {
        auto fields = makeSharedArray<TPrintFields>();
        fields->push_back({"NAME", u8("名称"), "D", false, true});
        fields->push_back({"AMOUNT", u8("金额"), "D", false, true});
        rt.PrintFields = fields;
        rt.SetVarValue(u8("单位名称"), u8("档案室"));
        PageDef page;
        page.height = pageHeight;
        load(rt, {{"清单", "<单位名称>", ""},
                  {"`序号", "[名称]", "[金额]"},
                  {"本页", "", "`SUMPAGE(3)"},
                  {"`PAGENUM/", "`pagenum-", "`PAGENUM"},
                  {"合计", "", "`SUM(3)"}},
             page);
    }

    static QStringList rows(int from, int to)
    {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << QStringLiteral("%1|R%1|%1").arg(i);
        return out;
    }
};

TEST_F(ReportPagesTest, TwentyFiveRecordsFillPagesOfTenTenAndFive)
{
    testing_support::PromptRecorder rec;
    fillDetail(25);
    auto detail = openDetail();
    TReportRunTime rt;
    loadList(rt);
    rt.RegisterDataSet("D", detail.get());

    ASSERT_EQ(rt.BuildPages(false, 0), 3);
    EXPECT_EQ(rt.PageNumber(), 3);
    EXPECT_EQ(rt.BuildPages(true, 3), 1) << "the writing pass gives the detail line's position";
    ASSERT_EQ(rt.PageCount(), 3);
    EXPECT_EQ(rt.FirstSumLine(), 4);

    // Header and page footer on every page; page totals restart on each page;
    // serial numbers run on across pages; the grand total only at the end.
    QStringList expected = QStringList{u8("清单|档案室|")} + rows(1, 10)
                           + QStringList{u8("本页||55"), u8("第 1/3 页|第 3-1 页|第 1 页")};
    EXPECT_EQ(page(rt, 1), expected);
    EXPECT_EQ(rt.BodyLineCount(), 11);
    expected = QStringList{u8("清单|档案室|")} + rows(11, 20)
               + QStringList{u8("本页||155"), u8("第 2/3 页|第 3-2 页|第 2 页")};
    EXPECT_EQ(page(rt, 2), expected);
    expected = QStringList{u8("清单|档案室|")} + rows(21, 25)
               + QStringList{u8("本页||115"), u8("第 3/3 页|第 3-3 页|第 3 页"), u8("合计||325")};
    EXPECT_EQ(page(rt, 3), expected);
    EXPECT_EQ(rt.BodyLineCount(), 6);
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
}

TEST_F(ReportPagesTest, LastRecordMovesAloneToANewPageWhenTheFinalFooterDoesNotFit)
{
    testing_support::PromptRecorder rec;
    fillDetail(20);
    auto detail = openDetail();
    TReportRunTime rt;
    loadList(rt);
    rt.DefaultDataSet = detail.get();

    ASSERT_EQ(build(rt), 3);
    EXPECT_EQ(page(rt, 2).mid(1, 9), rows(11, 19));
    // The carried row counts on its own page only.
    EXPECT_EQ(page(rt, 2).at(10), u8("本页||135"));
    EXPECT_EQ(page(rt, 3), (QStringList{u8("清单|档案室|"), "20|R20|20", u8("本页||20"),
                                        u8("第 3/3 页|第 3-3 页|第 3 页"), u8("合计||210")}));
    EXPECT_TRUE(rec.texts().isEmpty());
}

TEST_F(ReportPagesTest, NoDetailLineMakesOnePageOfAllLines)
{
    auto master = openMaster();
    TReportRunTime rt;
    rt.RegisterDataSet("M", master.get());
    load(rt, {{"@M.TITLE", "`PAGENUM/"}, {"a", "b"}, {"`SUM(1)", "c"}});
    EXPECT_EQ(rt.BuildPages(false, 0), 1);
    EXPECT_EQ(rt.BuildPages(true, 1), 0);
    ASSERT_EQ(rt.PageCount(), 1);
    EXPECT_EQ(page(rt, 1), (QStringList{u8("合同|第 1/1 页"), "a|b", "0|c"}));
}

TEST_F(ReportPagesTest, EmptyDataSetGivesNoPageUnlessPadded)
{
    auto detail = openDetail();
    TReportRunTime rt;
    loadList(rt, 200);
    rt.DefaultDataSet = detail.get();
    {
        testing_support::PromptRecorder rec;
        EXPECT_EQ(rt.BuildPages(false, 0), 0);
        EXPECT_EQ(rt.PageCount(), 0);
        ASSERT_EQ(rec.texts(), QStringList{u8("没有数据记录")});
        EXPECT_EQ(rec.messages().front().title, u8("提示信息"));
    }
    {
        // Padded: one page of empty rows up to the final footer
        // (10 + 20 + 5 x 20 + 60 + 10 = 200).
        testing_support::PromptRecorder rec;
        rt.AddSpace = true;
        ASSERT_EQ(build(rt), 1);
        const QStringList p = page(rt, 1);
        ASSERT_EQ(p.size(), 9);
        EXPECT_EQ(p.mid(1, 5), QStringList(5, "||"));
        EXPECT_EQ(p.last(), u8("合计||0"));
        // Blank rows keep the detail line's borders.
        EXPECT_EQ(rt.PageLines().at(1)->Cells.at(0)->BottomBorder, 1);
        EXPECT_TRUE(rec.texts().isEmpty());
    }
}

TEST_F(ReportPagesTest, PaddingFillsTheLastPageUpToTheFinalFooter)
{
    testing_support::PromptRecorder rec;
    fillDetail(13);
    auto detail = openDetail();
    TReportRunTime rt;
    loadList(rt, 300); // 11 rows with the page footer, 10 with the final footer
    rt.DefaultDataSet = detail.get();
    rt.AddSpace = true;
    ASSERT_EQ(build(rt), 2);
    const QStringList last = page(rt, 2);
    EXPECT_EQ(last.mid(1, 2), rows(12, 13));
    EXPECT_EQ(last.mid(3, 8), QStringList(8, "||"));
    EXPECT_EQ(last.at(11), u8("本页||25"));
    EXPECT_EQ(last.size(), 14);
    EXPECT_EQ(rt.BodyLineCount(), 11);
}

TEST_F(ReportPagesTest, NoPagingPutsEveryRowOnOnePageSizedToItsLines)
{
    fillDetail(60); // 1200 px of rows: far more than the template's page
    auto detail = openDetail();
    TReportRunTime rt;
    loadList(rt);
    rt.DefaultDataSet = detail.get();
    rt.NoPaging = true;
    rt.AddSpace = true; // ignored without pages
    ASSERT_EQ(build(rt), 1);
    const QStringList p = page(rt, 1);
    ASSERT_EQ(p.size(), 64);
    EXPECT_EQ(p.at(60), "60|R60|60");
    EXPECT_EQ(p.last(), u8("合计||1830"));
    // 64 lines of 20 px and the two margins.
    EXPECT_EQ(rt.PageSettings().PageHeight, 64 * 20 + 20);
    EXPECT_EQ(rt.CustomPageHeight(), 64 * 20 + 20);
    EXPECT_TRUE(rt.AddSpace);
}

TEST_F(ReportPagesTest, PagesTooSmallForARowReportNoDataInsteadOfFailing)
{
    fillDetail(3);
    auto detail = openDetail();
    // Header, one row and the page footer need 10 + 20 + 20 + 40 + 10 = 100;
    // header and page footer alone 80.
    for (int height : {99, 79, 10}) {
        testing_support::PromptRecorder rec;
        TReportRunTime rt;
        loadList(rt, height);
        rt.DefaultDataSet = detail.get();
        EXPECT_EQ(rt.BuildPages(false, 0), 0) << height;
        EXPECT_EQ(rec.texts(), QStringList{u8("没有数据记录")}) << height;
    }
}

TEST_F(ReportPagesTest, BuildingLeavesTheDetailRecordWhereItWasSoBothPassesAgree)
{
    fillDetail(5);
    auto detail = openDetail();
    detail->setRecNo(3);
    TReportRunTime rt;
    rt.RegisterDataSet("D", detail.get());
    // A header cell on the detail data set shows the record printing began on.
    load(rt, {{"@D.NAME"}, {"#D.NAME"}});
    ASSERT_EQ(build(rt), 1);
    EXPECT_EQ(detail->RecNo(), 3);
    EXPECT_EQ(page(rt, 1), (QStringList{"R3", "R1", "R2", "R3", "R4", "R5"}));
}

TEST_F(ReportPagesTest, HeaderAndFooterTakeMasterValuesAndTheFirstDetailRecord)
{
    fillDetail(3);
    auto detail = openDetail();
    auto master = openMaster();
    master->Last();
    TReportRunTime rt;
    rt.RegisterDataSet("M", master.get());
    rt.RegisterDataSet("D", detail.get());
    // The serial number belongs to detail rows: elsewhere it prints nothing.
    load(rt, {{"@M.TITLE", "`序号"}, {"#D.NAME", "`序号"}, {"@M.ID", "#D.NAME"}});
    ASSERT_EQ(build(rt), 1);
    EXPECT_EQ(page(rt, 1), (QStringList{u8("图纸|"), "R1|1", "R2|2", "R3|3", "M2|R1"}));
}

TEST_F(ReportPagesTest, TotalsAddNumericDetailCellsByColumn)
{
    testing_support::PromptRecorder rec;
    fillDetail(4);
    db.exec("UPDATE DETAIL SET QTY = NULL WHERE NO = 2");
    auto detail = openDetail();
    TReportRunTime rt;
    rt.DefaultDataSet = detail.get();
    load(rt, {{"#D.NO", "#D.NAME", "#D.AMOUNT", "#D.QTY"},
              {"`SUM(1+4-3)", "`SUM(2)", "`SUMPAGE(4)", "`SUM(1)", "`SUMPAGE(2)"},
              {{"`SUM(3+4)", "#,##0.00"}, {"`SUM(3)", "大写金额"}, {"`SUM(2+0)"}, {"`SUM(3"}, {"`SUM(1+x)"}}});
    ASSERT_EQ(build(rt), 1);
    const QStringList p = page(rt, 1);
    // Column 1 is 10, column 4 is 80 (the null counts nothing), column 3 is 10;
    // the text column adds nothing: its grand total is 0, its page total empty.
    EXPECT_EQ(p.at(4), "80|0|80|10|");
    EXPECT_EQ(p.at(5), u8("90.00|壹拾元整|0|0|0"));
    EXPECT_EQ(rec.texts(), (QStringList{u8("模板中`SumAll()括号内参数不应为零"),
                                        u8("统计时发生错误，请检查`SumAll()设置是否正确"),
                                        u8("统计时发生错误，请检查`SumAll()设置是否正确")}));
}

TEST_F(ReportPagesTest, ColumnsBeyondTheTotalsAreRefused)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    EXPECT_EQ(rt.EvaluateSum(QString(), "`SUM(42)"), "0");
    EXPECT_EQ(rt.EvaluateSumPage(QString(), "`SUMPAGE(99999999999)"), QString());
    EXPECT_EQ(rt.EvaluateSumPage(QString(), "`SUMPAGE()"), QString());
    EXPECT_EQ(rec.texts(), (QStringList{u8("统计时发生错误，请检查`SumAll()设置是否正确"),
                                        u8("统计时发生错误，请检查`Sumpage()设置是否正确"),
                                        u8("统计时发生错误，请检查`Sumpage()设置是否正确")}));
}

TEST_F(ReportPagesTest, UnknownDetailFieldRaisesAndLeavesTheRunTimeUsable)
{
    fillDetail(2);
    auto detail = openDetail();
    TReportRunTime rt;
    rt.DefaultDataSet = detail.get();
    load(rt, {{"head"}, {"#D.NOSUCH"}, {"foot"}});
    EXPECT_THROW(rt.BuildPages(false, 0), DataSetError);
    load(rt, {{"head"}, {"#D.NAME"}, {"foot"}});
    ASSERT_EQ(build(rt), 1);
    EXPECT_EQ(page(rt, 1), (QStringList{"head", "R1", "R2", "foot"}));
}

TEST_F(ReportPagesTest, MergedBlocksReachingIntoTheDetailLineStayOnTheirPage)
{
    fillDetail(7);
    auto detail = openDetail();
    TReportRunTime rt;
    rt.DefaultDataSet = detail.get();
    PageDef small;
    small.height = 150;
    ASSERT_TRUE(rt.LoadFromBytes(templateBytes({{"H1", "H2"}, {"#D.NAME", ""}, {"", "F2"}}, small)));
    // A header cell absorbs a detail cell, a detail cell absorbs a footer cell.
    const QList<TReportLine *> &t = rt.TemplateLines();
    t.at(0)->Cells.at(1)->Absorb(t.at(1)->Cells.at(1));
    t.at(1)->Cells.at(0)->Absorb(t.at(2)->Cells.at(0));
    const int pages = build(rt);
    ASSERT_GT(pages, 1);
    ASSERT_EQ(rt.PageCount(), pages);
    int rows = 0;
    for (int n = 1; n <= pages; ++n) {
        ASSERT_TRUE(rt.SelectPage(n));
        const QList<TReportLine *> &lines = rt.PageLines();
        const int onPage = rt.BodyLineCount() - 1;
        rows += onPage;
        // The header block holds this page's rows and no other.
        const TReportCell *owner = lines.at(0)->Cells.at(1);
        ASSERT_EQ(owner->MergedCount(), onPage) << "page " << n;
        for (int r = 1; r <= onPage; ++r)
            EXPECT_EQ(lines.at(r)->Cells.at(1)->MergeOwner, owner);
    }
    EXPECT_EQ(rows, 7);
}

TEST_F(ReportPagesTest, PageStreamsHoldThePageAsLaidOutAndReadBack)
{
    fillDetail(3);
    auto detail = openDetail();
    TReportRunTime rt;
    rt.DefaultDataSet = detail.get();
    // A header cell absorbing the cell below it; a formatted detail cell.
    const QByteArray bytes = [] {
        QByteArray b = templateBytes({{"A", "B"}, {"C", "D"}, {"#D.NAME", {"#D.AMOUNT", "0.0"}}, {"`PAGENUM"}});
        return b;
    }();
    ASSERT_TRUE(rt.LoadFromBytes(bytes));
    rt.TemplateLines().at(0)->Cells.at(1)->Absorb(rt.TemplateLines().at(1)->Cells.at(1));
    ASSERT_EQ(build(rt), 1);
    const QByteArray stream = rt.Pages().at(0);
    EXPECT_EQ(qFromLittleEndian<quint16>(stream.constData()), 0xAA57);

    report_stream::ReadResult read;
    report_stream::read(stream, nullptr, read);
    ASSERT_TRUE(read.ok()) << read.Problem.toStdString();
    EXPECT_EQ(read.Settings.BodyLineCount, 5);
    EXPECT_EQ(lineTexts(read.Lines), (QStringList{"A|BD", "C|", "R1|1.0", "R2|2.0", "R3|3.0", u8("第 1 页")}));
    for (const TReportLine *line : read.Lines) {
        EXPECT_EQ(line->Top, 10 + 20 * line->Index);
        for (const TReportCell *c : line->Cells)
            EXPECT_TRUE(c->DisplayFormat.isEmpty());
    }
    EXPECT_EQ(read.Lines.at(1)->Cells.at(1)->MergeOwner, read.Lines.at(0)->Cells.at(1));

    ASSERT_TRUE(rt.SelectPage(1));
    EXPECT_EQ(rt.PageLines().at(1)->Cells.at(1)->MergeOwner, rt.PageLines().at(0)->Cells.at(1));
    EXPECT_EQ(rt.PageLines().at(0)->Cells.at(1)->CellRect.height(), 40);
    EXPECT_FALSE(rt.SelectPage(2));

    // Something that is no page leaves the loaded page as it was.
    testing_support::PromptRecorder rec;
    QByteArray junk("not a page");
    QBuffer buffer(&junk);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(rt.LoadPage(buffer, 0));
    EXPECT_EQ(rec.texts(), QStringList{u8("格式不正确...")});
    EXPECT_EQ(rt.PageLines().size(), 6);
}

// A total cell too narrow for its macro ("`SUMPAGE(2)" wraps at 60 px) but
// wide enough for its value: the written line is one line high, in a report
// with a detail line and in a one-page report alike, and both passes still
// count the same pages.
TEST_F(ReportPagesTest, TotalLinesAreAsHighAsTheirValuesNeed)
{
    auto narrow = [](const char *text) {
        CellDef c(text);
        c.width = 60;
        return c;
    };
    fillDetail(3);
    auto detail = openDetail();
    struct Case { const char *name; QList<LineDef> lines; QStringList texts; };
    const QList<Case> cases{
        {"detail",
         {{"#D.NAME", narrow("#D.NO")}, {"本页小计", narrow("`SUMPAGE(2)")},
          {"合计", narrow("`SUM(2)")}, {"", "`PAGENUM/"}},
         {"R1|1", "R2|2", "R3|3", u8("本页小计|6"), u8("合计|6"), u8("|第 1/1 页")}},
        {"one page", {{"a", narrow("`SUM(1)")}, {"b", "`PAGENUM/"}}, {"a|0", u8("b|第 1/1 页")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TReportRunTime rt;
        rt.DefaultDataSet = detail.get();
        rt.RegisterDataSet("D", detail.get());
        load(rt, k.lines);
        ASSERT_GT(rt.TemplateLines().at(k.lines.size() - 2)->Height(), 20) << "the macro wraps in the template";
        ASSERT_EQ(build(rt), 1);
        report_stream::ReadResult read;
        report_stream::read(rt.Pages().at(0), nullptr, read);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(lineTexts(read.Lines), k.texts);
        for (const TReportLine *line : read.Lines) {
            EXPECT_EQ(line->Height(), 20) << line->Index;
            EXPECT_EQ(line->Top, 10 + 20 * line->Index);
        }
    }
}

} // namespace
