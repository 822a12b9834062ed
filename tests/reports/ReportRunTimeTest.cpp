// The report run time: binding lines, data sets by alias and by window,
// variables and functions, converting design texts, filling cells from fields
// with display formats and pictures, and loading templates.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <QtEndian>

#include "RunTimeTestSupport.h"
#include "platform/Field.h"

using namespace runtime_test;

namespace {

class ReportRunTimeTest : public RunTimeTest
{
protected:
    // A generated cell filled from a template cell holding `text` and `format`.
    QString filled(TReportRunTime &rt, const QString &text, const QString &format = QString(),
                   DataSet *detail = nullptr)
    {
        TReportLine line;
        auto *t = new TReportCell;
        t->SetLine(&line);
        t->Width = 200;
        t->Text = text;
        t->DisplayFormat = format;
        line.Cells.append(t);
        TReportLine out;
        auto *g = new TReportCell;
        g->SetLine(&out);
        out.Cells.append(g);
        rt.FillCell(g, t, false, detail);
        lastPicture = g->HasPicture;
        return g->Text;
    }
    quint8 lastPicture = 0;
};

TEST_F(ReportRunTimeTest, ConvertsBracedNamesIntoFieldsAndFunctions)
{
    auto fields = makeSharedArray<TPrintFields>();
    fields->push_back({"ARCHIVE_NAME", u8("档案名称"), "M", true, false});
    fields->push_back({"ONLY_DETAIL", u8("备注"), "D", false, true});
    fields->push_back({"LEND_DATE", u8("借阅日期"), "D", false, true});
    TReportRunTime rt;
    rt.PrintFields = fields;
    const struct {
        const char *design;
        const char *runTime;
    } cases[] = {
        {"{档案名称}", "@M.ARCHIVE_NAME"},
        {"合计{ 档案名称 }元", "@M.ARCHIVE_NAME"}, // labels around the braces are dropped
        {"{备注}", "{备注}"},                     // not a master field: printed as it stands
        {"[借阅日期]", "#D.LEND_DATE"},
        {"[档案名称]", "[档案名称]"},             // not a detail field
        {"<DATE>", "`DATE"},
        {"页码<  pagenum/ >", "`pagenum/"},
        {"{}", "{}"},
        {"<>", "<>"},
        {"}档案名称{", "}档案名称{"},             // closing brace first: no rule applies
        {"}x{[借阅日期]", "#D.LEND_DATE"},        // ... and the next rule is tried
        {"{档案名称}[借阅日期]", "@M.ARCHIVE_NAME"},
        {"普通文字", "普通文字"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rt.ConvertCellText(u8(c.design)), u8(c.runTime)) << c.design;
    EXPECT_FALSE(rt.HasCompanyCell);
    EXPECT_EQ(rt.ConvertCellText(u8("使用单位：<单位名称>")), u8("`单位名称"));
    EXPECT_TRUE(rt.HasCompanyCell);
    rt.ConvertCellText("x");
    EXPECT_TRUE(rt.HasCompanyCell) << "never reset";
}

TEST_F(ReportRunTimeTest, VariablesAndFunctionsEvaluateByUpperCaseName)
{
    TReportRunTime rt;
    rt.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)); };
    rt.SetVarValue(u8("单位名称"), u8("档案室"));
    rt.SetVarValue("who", "a");
    rt.SetVarValue("WHO", "b");
    rt.SetVarValue(QString(), "ignored");
    ASSERT_EQ(rt.Variables().size(), 2);
    EXPECT_EQ(rt.Variables().at(1).Name, "WHO");

    const struct {
        const char *text;
        const char *value;
    } cases[] = {
        {"`date", "2024-03-05"}, {"`DATE", "2024-03-05"},           {"`Time", "09:07:02"},
        {"`DATETIME", "2024-03-05 09:07:02"}, {"`单位名称", "档案室"}, {"`who", "b"},
        {"`序号", ""},           {"`NOSUCH", ""},                   {"DATE", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rt.EvaluateFunction(u8(c.text)), u8(c.value)) << c.text;

    rt.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(0, 0)); };
    EXPECT_EQ(rt.EvaluateFunction("`DATETIME"), "2024-03-05");
    // A variable of a built-in function's name wins.
    rt.SetVarValue("date", "today");
    EXPECT_EQ(rt.EvaluateFunction("`Date"), "today");
}

TEST_F(ReportRunTimeTest, SetDataLinesBindDataSetsOfWindowsAndOfTheOwner)
{
    testing_support::PromptRecorder rec;
    QWidget archiveForm;
    archiveForm.setObjectName("ArchiveForm");
    auto master = query("SELECT * FROM MASTER ORDER BY ID", &archiveForm);
    master->setObjectName("Query");
    QObject owner;
    auto detail = query("SELECT * FROM DETAIL", &owner);
    detail->setObjectName("DetailQuery");
    QObject notADataSet(&owner);
    notADataSet.setObjectName("Label1");

    TReportRunTime rt(&owner);
    rt.setSetData({"SetDataSet(M,ArchiveForm.Query);", "setdataset(d,detailquery)",
                   "SetDataSet(X, ArchiveForm.Query)", "SetDataSet(Y,NoForm.Query)", "SetDataSet(Z,Label1)",
                   "SetDataSet (W,DetailQuery)", "SETVARVALUE(Title,a,b)", "SetVarValue(Cut,x)y)",
                   "SetVarValue(Bad x)", "Other(A,B)"});
    ASSERT_EQ(rt.DataSets().size(), 2);
    EXPECT_EQ(rt.DataSetByAlias("M"), master.get());
    EXPECT_EQ(rt.DataSetByAlias("D"), detail.get());
    EXPECT_EQ(rt.DataSetByAlias("X"), nullptr) << "a blank after the comma binds nothing";
    EXPECT_TRUE(master->Active()) << "bound data sets are opened";
    EXPECT_FALSE(master->ControlsDisabled());
    EXPECT_EQ(rt.VarValue("TITLE"), "a,b");
    EXPECT_EQ(rt.VarValue("cut"), "x");
    EXPECT_EQ(rt.Variables().size(), 2);
    EXPECT_EQ(rt.SetData().size(), 10);
    EXPECT_TRUE(rec.texts().isEmpty());

    // The later binding of an alias is the one used.
    auto other = query("SELECT * FROM MASTER", &archiveForm);
    other->setObjectName("Other");
    rt.ExecuteSetDataLine("SetDataSet(m,ArchiveForm.Other)", false, true);
    EXPECT_EQ(rt.DataSetByAlias("M"), other.get());

    // Binding may disable the controls; the release phase enables them again.
    rt.ReleaseDataSets();
    rt.RunSetData(true, true);
    EXPECT_TRUE(master->ControlsDisabled());
    EXPECT_TRUE(detail->ControlsDisabled());
    rt.RunSetData(false, false);
    EXPECT_FALSE(master->ControlsDisabled());
    EXPECT_FALSE(detail->ControlsDisabled());

    // A binding whose data set went finds nothing.
    detail.reset();
    EXPECT_EQ(rt.DataSetByAlias("D"), nullptr);
}

TEST_F(ReportRunTimeTest, CellTextsNameAliasAndField)
{
    EXPECT_EQ(TReportRunTime::AliasOfCell(" @ m x\t.NAME"), "@MX");
    EXPECT_EQ(TReportRunTime::AliasOfCell("#d.Name"), "D");
    EXPECT_EQ(TReportRunTime::AliasOfCell("#Name"), QString());
    EXPECT_EQ(TReportRunTime::FieldNameOfCell("#d. Arch.ive_\tName"), "Archive_Name");
    EXPECT_EQ(TReportRunTime::FieldNameOfCell("#Name"), QString());
}

TEST_F(ReportRunTimeTest, FieldsFillCellsThroughTheirDisplayFormats)
{
    testing_support::PromptRecorder rec;
    fillDetail(2);
    auto master = openMaster(); // M1: 1234.56
    auto detail = openDetail(); // R1: amount 1, quantity 10
    TReportRunTime rt;
    rt.RegisterDataSet("M", master.get());
    const struct {
        const char *text;
        const char *format;
        const char *value;
    } master_cases[] = {
        {"@M.TITLE", "", "合同"},
        {"@M.TITLE", "0.00", "合同"},              // the format is for numbers only
        {"@M.PRICE", "", "1234.56"},
        {"@M.PRICE", "#,##0.0", "1,234.6"},
        {"@M.PRICE", "大写金额", "壹仟贰佰叁拾肆元伍角陆分"},
        {"@ m . PRI CE", "", "1234.56"},            // blanks dropped, the alias upper-cased
        {"@Q.TITLE", "", ""},                      // no data set for the alias, no default
        {"`PAGENUM/", "", "`PAGENUM/"},            // page-time macros wait for the page
        {"`sumpage(1)", "", "`sumpage(1)"},
        {"just text", "", "just text"},
    };
    for (const auto &c : master_cases)
        EXPECT_EQ(filled(rt, u8(c.text), u8(c.format)), u8(c.value)) << c.text << " " << c.format;

    // The amount words belong to master cells; a detail cell reads the format
    // as a number pattern, which here holds no digit.
    EXPECT_EQ(filled(rt, "#D.AMOUNT", u8("大写金额"), detail.get()), u8("大写金额"));
    EXPECT_EQ(filled(rt, "#D.AMOUNT", "0.00", detail.get()), "1.00");
    EXPECT_EQ(filled(rt, "#D.QTY", "", detail.get()), "10");
    EXPECT_EQ(filled(rt, "#D.NAME", "", nullptr), QString()) << "no detail data set: empty";
    EXPECT_THROW(filled(rt, "#D.NOSUCH", "", detail.get()), DataSetError);
    EXPECT_THROW(filled(rt, "@M.NOSUCH"), DataSetError);

    // A null number with a format prints nothing; without one its display text.
    master->Last();
    EXPECT_EQ(filled(rt, "@M.PRICE", "0.00"), QString());
    EXPECT_EQ(filled(rt, "@M.PRICE", u8("大写金额")), QString());
    // An alias without a binding falls back to the default data set.
    rt.DefaultDataSet = detail.get();
    EXPECT_EQ(filled(rt, "@Q.NAME"), "R1");
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
}

TEST_F(ReportRunTimeTest, PictureFieldsGiveTheCellTheirPicture)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ReportPicture bmp;
    bmp.setImage(image);
    db.exec("UPDATE MASTER SET PHOTO = :P WHERE ID = 'M1'", {{"P", bmp.bmpBytes()}});
    db.exec("UPDATE MASTER SET PHOTO = :P WHERE ID = 'M2'", {{"P", QByteArray("not a picture")}});
    auto master = openMaster();
    TReportRunTime rt;
    rt.DefaultDataSet = master.get();
    load(rt, {{"@M.PHOTO", "@M.ID"}});
    ASSERT_EQ(build(rt), 1);
    ASSERT_TRUE(rt.SelectPage(1));
    const TReportCell *cell = rt.PageLines().at(0)->Cells.at(0);
    EXPECT_EQ(cell->Text, QString());
    EXPECT_EQ(cell->HasPicture, 1);
    EXPECT_EQ(cell->Picture.image().size(), QSize(3, 2));
    EXPECT_EQ(cell->Picture.image().pixelColor(0, 0), QColor(Qt::red));

    master->Last();
    EXPECT_EQ(filled(rt, "@M.PHOTO"), QString());
    EXPECT_EQ(lastPicture, 0) << "bytes that are no picture give no picture";
}

TEST_F(ReportRunTimeTest, TemplatesLoadFromFilesAndStreams)
{
    testing_support::PromptRecorder rec;
    const QString good = filePath("good.rpt");
    const QString bad = filePath("bad.rpt");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(templateBytes({{"{名称}", "x"}, {"[名称]"}}, PageDef{600, 800, 30, 40}));
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(QByteArray(100, 'z'));
    }
    auto fields = makeSharedArray<TPrintFields>();
    fields->push_back({"NAME", u8("名称"), "D", true, true});
    TReportRunTime rt;
    rt.PrintFields = fields;
    rt.setReportFile(good);
    ASSERT_EQ(rt.TemplateLines().size(), 2);
    EXPECT_EQ(lineTexts(rt.TemplateLines()), (QStringList{"@D.NAME|x", "#D.NAME"}));
    EXPECT_EQ(rt.PageSettings().PageHeight, 800);
    EXPECT_EQ(rt.BuildHeight(), 800);
    EXPECT_EQ(rt.CustomPageWidth(), 600);
    EXPECT_EQ(rt.TemplateLines().at(0)->Top, 30);
    EXPECT_EQ(rt.TemplateLines().at(1)->Top, 50);

    // Not a template: the message, and the template loaded before stays.
    rt.setReportFile(bad);
    EXPECT_EQ(rec.texts(), QStringList{u8("打开报表错误")});
    EXPECT_EQ(rt.TemplateLines().size(), 2);
    rec.clear();
    QByteArray junk = QByteArray("xx") + templateBytes({{"a"}}).mid(2);
    QBuffer buffer(&junk);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(rt.LoadFromStream(buffer, 0));
    EXPECT_EQ(rec.texts(), QStringList{u8("格式不正确...")});
    EXPECT_EQ(rt.TemplateLines().size(), 2);

    // A template body further into a stream.
    QByteArray blob = QByteArray("prefix") + templateBytes({{"a", "b"}, {"c"}, {"d"}});
    QBuffer body(&blob);
    body.open(QIODevice::ReadOnly);
    EXPECT_TRUE(rt.LoadFromStream(body, 6));
    EXPECT_EQ(lineTexts(rt.TemplateLines()), (QStringList{"a|b", "c", "d"}));

    EXPECT_THROW(rt.setReportFile(filePath("missing.rpt")), ReportFileError);
    EXPECT_EQ(rt.TemplateLines().size(), 3);
}

TEST_F(ReportRunTimeTest, PageSizeFollowsTheZoom)
{
    TReportRunTime rt;
    load(rt, {{"a"}});
    rt.SetPageSize(758, 1037);
    EXPECT_EQ(rt.BuildWidth(), 758);
    EXPECT_EQ(rt.PageSettings().PageHeight, 1037);
    // A page stream keeps its zoom; the page built from it is scaled by it.
    QByteArray page = templateBytes({{"a"}});
    qToLittleEndian<qint32>(150, page.data() + 2);
    QBuffer buffer(&page);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(rt.LoadPage(buffer, 0));
    rt.SetPageSize(101, 201);
    EXPECT_EQ(rt.BuildWidth(), 152);
    EXPECT_EQ(rt.BuildHeight(), 302);
    EXPECT_EQ(rt.CustomPageWidth(), 101);
}

} // namespace
