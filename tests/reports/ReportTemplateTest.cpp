// The template stream: the layout byte by byte, the three versions, merges,
// byte-for-byte round trips, and refusal of damaged streams.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "TemplateTestSupport.h"
#include "support/TestSupport.h"
#include "platform/GbkText.h"
#include "reports/FixedReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportStream.h"
#include "reports/ReportTemplate.h"

using namespace template_test;

namespace {

// The exact prompt that a refused stream or an unreadable template file is expected to raise; the
// tests compare whole prompt texts against it.
const QString kBadFormat = QString::fromUtf8("格式不正确");

// Each test gets a fresh temporary folder, a FixedReportCanvas installed as the screen canvas for
// the test's lifetime, and a recorder of the prompts the template code raises. The canvas is
// declared before the scope guard, so it is built first and destroyed last.
class ReportTemplateTest : public testing_support::TempFolderTest
{
protected:
    FixedReportCanvas canvas;
    ScopedScreenCanvas screen{&canvas};
    testing_support::PromptRecorder prompts;

    // Builds a line on the table's left margin and appends it to table.Lines, with Control set
    // before CreateCells. With count 1 and total 107, the offsets test reads back a cell width of
    // 107. The line is returned so callers can reach its cells directly.
    static TReportLine *addLine(TReportTemplate &table, int count, int total)
    {
        auto *line = new TReportLine;
        line->Control = &table;
        line->CreateCells(table.LeftMargin, count, total);
        table.Lines.append(line);
        return line;
    }
    // Saves into memory at stream position 0. A failed save is recorded as a test failure, but the
    // bytes written so far are still returned, so the later checks report on them.
    static QByteArray save(TReportTemplate &table)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(table.SaveToStream(buffer, 0));
        return bytes;
    }
    // QBuffer needs a modifiable array, so the const input is copied first; the load result is
    // returned for the caller to assert on.
    static bool load(TReportTemplate &table, const QByteArray &bytes)
    {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        return table.LoadFromStream(buffer, 0);
    }

    // Chinese text, a display format, a picture, a three-line merged block, a
    // bold font and colours.
    static void buildRich(TReportTemplate &table)
    {
        // Four lines of three cells, each line passed a total of 400.
        for (int i = 0; i < 4; ++i)
            addLine(table, 3, 400);
        // Laid out before the edits, and again at the end after the merge and the dragged height
        // have changed the lines.
        table.Relayout();
        TReportCell *title = table.Lines[0]->Cells[0];
        // The CRLF gives a two-line title, which the round trip must keep as it was set.
        title->SetText(QString::fromUtf8("档案目录\r\n第一卷"));
        ReportLogFont bold = title->Font;
        bold.setWeight(700);
        bold.setFaceName(QString::fromUtf8("黑体"));
        title->SetFont(bold);
        title->TextColor = colorRef(0x10, 0x20, 0x30);
        title->BackColor = colorRef(0xEE, 0xEE, 0xEE);
        title->HAlign = 1;
        title->Diagonals = TReportCell::DiagonalLeft1;
        table.Lines[1]->Cells[2]->SetDisplayFormat(QStringLiteral("#,##0.00"));
        TReportCell *owner = table.Lines[1]->Cells[1];
        owner->SetText(QString::fromUtf8("保管期限"));
        table.Lines[2]->Cells[1]->SetText(QStringLiteral("{NAME}"));
        // The owner absorbs the two cells below it in the same column, forming a three-line block;
        // the round-trip test reads the owner's text back with the absorbed cell's text joined on.
        owner->Absorb(table.Lines[2]->Cells[1]);
        owner->Absorb(table.Lines[3]->Cells[1]);
        QImage image(5, 3, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        TReportCell *pic = table.Lines[0]->Cells[2];
        pic->Picture.setImage(image);
        // Setting the image does not set the flag, and an image without the flag is not written,
        // as the picture test shows.
        pic->HasPicture = 1;
        // Read back after loading as a line height of 45.
        table.Lines[3]->SetDragHeight(45);
        table.Relayout();
    }
};

TEST_F(ReportTemplateTest, EmptyTemplateIsSeventyNineBytes)
{
    TReportTemplate table;
    const QByteArray bytes = save(table);
    // 79 bytes are the 59-byte header with no lines, then a 20-byte trailer of five 4-byte fields:
    // paper size, orientation, paper length, paper width and body line count.
    ASSERT_EQ(bytes.size(), 79);
    EXPECT_EQ(uint16At(bytes, 0), 0xAA57);
    EXPECT_EQ(int32At(bytes, 55), 0); // line count ends the 59-byte header
    EXPECT_EQ(int32At(bytes, 75), 0); // body line count ends the trailer

    TReportTemplate other;
    addLine(other, 2, 100);
    // The line added beforehand must be replaced by the loaded, empty list.
    ASSERT_TRUE(load(other, bytes));
    EXPECT_TRUE(other.Lines.isEmpty());
}

TEST_F(ReportTemplateTest, OneLineWithOneEmptyCellHasEveryFieldAtItsOffset)
{
    TReportTemplate table;
    table.Zoom = 80; // written as 100
    table.LeftMarginMm = 21;
    table.TopMarginMm = 22;
    table.RightMarginMm = 11;
    table.BottomMarginMm = 16;
    table.Reserved1 = 7;
    table.Reserved2 = 2001;
    table.Reserved3 = 3;
    table.PaperSize = 256;
    table.Orientation = 2;
    table.PaperLength = 2970;
    table.PaperWidth = 2100;
    table.BodyLineCount = 4;
    TReportCell *c = addLine(table, 1, 107)->Cells[0];
    c->Margin = 6;
    c->FloorHeight = 7;
    // Each border is stored as a one-byte flag followed by a 4-byte width; the unset left and
    // bottom widths read back as 1.
    c->SetLeftBorder(0);
    c->SetTopBorderWidth(2);
    c->SetRightBorderWidth(3);
    c->SetBottomBorder(0);
    c->Diagonals = 0x101;
    c->TextColor = 0x123456;
    c->BackColor = 0x654321;
    c->HAlign = 2;
    c->VAlign = 0;
    table.Lines[0]->SetDragHeight(30);
    table.Relayout();

    const QByteArray b = save(table);
    // 59 header bytes, 36 for the line (cell count, index, minimum height, drag height, top and a
    // four-field rectangle), 181 for the cell from its margin to its absorbed count, and the
    // 20-byte trailer: 296 in all. The cell's right edge is left plus width, 77 + 107 = 184, and
    // its bottom is top plus the dragged height, 77 + 30 = 107.
    ASSERT_EQ(b.size(), 296);
    // Saving changes the table itself, leaving its zoom at 100.
    EXPECT_EQ(table.Zoom, 100);
    const struct
    {
        int offset;
        int width;
        int value;
        const char *field;
    } fields[] = {
        {0, 2, 0xAA57, "magic"},
        {2, 4, 100, "zoom"},
        {6, 4, 758, "page width"},
        {10, 4, 1037, "page height"},
        {14, 4, 77, "left margin"},
        {18, 4, 77, "top margin"},
        {22, 4, 38, "right margin"},
        {26, 4, 58, "bottom margin"},
        {30, 4, 21, "left margin mm"},
        {34, 4, 22, "top margin mm"},
        {38, 4, 11, "right margin mm"},
        {42, 4, 16, "bottom margin mm"},
        {46, 1, 7, "reserved 1"},
        {47, 4, 2001, "reserved 2"},
        {51, 4, 3, "reserved 3"},
        {55, 4, 1, "line count"},
        {59, 4, 1, "cell count"},
        {63, 4, 0, "line index"},
        {67, 4, 21, "line minimum height"},
        {71, 4, 30, "drag height"},
        {75, 4, 77, "line top"},
        {79, 4, 77, "line rect left"},
        {83, 4, 77, "line rect top"},
        {87, 4, 184, "line rect right"},
        {91, 4, 107, "line rect bottom"},
        {95, 4, 6, "margin"},
        {99, 4, 0, "cell index"},
        {103, 4, 77, "left"},
        {107, 4, 107, "width"},
        {111, 4, 77, "cell rect left"},
        {115, 4, 77, "cell rect top"},
        {119, 4, 184, "cell rect right"},
        {123, 4, 107, "cell rect bottom"},
        {127, 4, 84, "text rect left"},
        {131, 4, 80, "text rect top"},
        {135, 4, 177, "text rect right"},
        {139, 4, 96, "text rect bottom"},
        {143, 4, 7, "floor height"},
        {147, 4, 21, "needed height"},
        {151, 4, 0, "block needed height"},
        {155, 1, 0, "left border"},
        {156, 4, 1, "left border width"},
        {160, 1, 1, "top border"},
        {161, 4, 2, "top border width"},
        {165, 1, 1, "right border"},
        {166, 4, 3, "right border width"},
        {170, 1, 0, "bottom border"},
        {171, 4, 1, "bottom border width"},
        {175, 4, 0x101, "diagonals"},
        {179, 4, 0x123456, "text colour"},
        {183, 4, 0x654321, "background colour"},
        {187, 4, 2, "horizontal alignment"},
        {191, 4, 0, "vertical alignment"},
        {195, 4, 0, "text length"},
        {199, 4, 0, "display format length"},
        {203, 1, 0, "has picture"},
        {204, 4, -16, "font height"},
        {227, 1, 1, "font character set"},
        {264, 4, -1, "owner line"},
        {268, 4, -1, "owner cell"},
        {272, 4, 0, "absorbed count"},
        {276, 4, 256, "paper size"},
        {280, 4, 2, "orientation"},
        {284, 4, 2970, "paper length"},
        {288, 4, 2100, "paper width"},
        {292, 4, 4, "body line count"},
    };
    // One-byte fields are read as bytes, the two-byte magic as unsigned, and all others as signed
    // 32-bit values, so -1 and -16 compare directly.
    for (const auto &f : fields) {
        const int v = f.width == 1 ? byteAt(b, f.offset) : (f.width == 2 ? uint16At(b, f.offset) : int32At(b, f.offset));
        EXPECT_EQ(v, f.value) << f.field << " at " << f.offset;
    }
    // The face name is checked by its first five bytes, the last being its terminating zero; the
    // other font fields are not checked.
    EXPECT_EQ(b.mid(232, 5), QByteArray("\xCB\xCE\xCC\xE5\0", 5)) << "face name";
}

TEST_F(ReportTemplateTest, OlderVersionsLoadAndSaveAsVersionThree)
{
    // Versions 1 and 2 are built by the shared stream builder with one line of one cell holding a
    // GBK text and a display format. Version 1 has no display format field, so the format comes
    // back empty.
    for (int version : {1, 2}) {
        StreamSpec s;
        s.version = version;
        s.lines = {{CellSpec{Gbk::encode(QString::fromUtf8("案卷")), "0.00", {}, -1, -1, {}}}};
        const QByteArray old = buildStream(s);
        TReportTemplate table;
        ASSERT_TRUE(load(table, old)) << "version " << version;
        const TReportCell *c = table.Lines[0]->Cells[0];
        EXPECT_EQ(c->Text, QString::fromUtf8("案卷"));
        EXPECT_EQ(c->DisplayFormat, version == 1 ? QString() : QStringLiteral("0.00"));
        EXPECT_EQ(c->HasPicture, 0);
        EXPECT_EQ(table.PaperLength, 2970);

        const QByteArray again = save(table);
        EXPECT_EQ(uint16At(again, 0), 0xAA57);
        // Version 3 adds the picture flag, and to version 1 the display format length.
        EXPECT_EQ(again.size(), old.size() + (version == 1 ? 4 + 1 : 1));
    }
}

TEST_F(ReportTemplateTest, MergedBlockIsStoredOnBothSides)
{
    TReportTemplate table;
    for (int i = 0; i < 3; ++i)
        addLine(table, 2, 200);
    table.Relayout();
    TReportCell *owner = table.Lines[0]->Cells[1];
    owner->Absorb(table.Lines[1]->Cells[1]);
    owner->Absorb(table.Lines[2]->Cells[1]);
    table.Relayout();
    const QByteArray b = save(table);
    const QList<int> cells = cellOffsets(b);
    ASSERT_EQ(cells.size(), 6);
    // From a cell's margin, the owner line and owner cell are 169 and 173 bytes on, and the
    // absorbed count is 177 on; in the offsets test, 95 + 169 = 264.
    auto owned = [&](int cell) { return QList<int>{int32At(b, cells[cell] + 169), int32At(b, cells[cell] + 173)}; };
    auto count = [&](int cell) { return int32At(b, cells[cell] + 177); };

    EXPECT_EQ(owned(1), (QList<int>{-1, -1}));
    ASSERT_EQ(count(1), 2);
    // The absorbed list follows the count as line and cell pairs: (1,1), then (2,1).
    EXPECT_EQ((QList<int>{int32At(b, cells[1] + 181), int32At(b, cells[1] + 185), int32At(b, cells[1] + 189),
                          int32At(b, cells[1] + 193)}),
              (QList<int>{1, 1, 2, 1}));
    for (int absorbed : {3, 5}) {
        EXPECT_EQ(owned(absorbed), (QList<int>{0, 1}));
        EXPECT_EQ(count(absorbed), 0);
    }
    for (int free : {0, 2, 4}) {
        EXPECT_EQ(owned(free), (QList<int>{-1, -1}));
        EXPECT_EQ(count(free), 0);
    }

    // References to later lines are resolved on load.
    TReportTemplate loaded;
    ASSERT_TRUE(load(loaded, b));
    TReportCell *o = loaded.Lines[0]->Cells[1];
    EXPECT_EQ(o->MergedCells, (QList<TReportCell *>{loaded.Lines[1]->Cells[1], loaded.Lines[2]->Cells[1]}));
    EXPECT_EQ(loaded.Lines[2]->Cells[1]->MergeOwner, o);
    // The owner's rectangle reaches down to the bottom of the last line of its block.
    EXPECT_EQ(o->CellRect.Bottom, loaded.Lines[2]->LineRect.Bottom);
}

TEST_F(ReportTemplateTest, RichTemplateRoundTripsByteForByte)
{
    TReportTemplate table;
    buildRich(table);
    const QByteArray first = save(table);

    TReportTemplate loaded;
    ASSERT_TRUE(load(loaded, first));
    // Save, load and save again must give identical bytes, covering text, font, colours,
    // diagonals, picture, merge and dragged height at once.
    EXPECT_EQ(save(loaded), first);

    const TReportCell *title = loaded.Lines[0]->Cells[0];
    EXPECT_EQ(title->Text, QString::fromUtf8("档案目录\r\n第一卷"));
    EXPECT_EQ(title->Font.faceName(), QString::fromUtf8("黑体"));
    EXPECT_EQ(title->Font.weight(), 700);
    const TReportCell *pic = loaded.Lines[0]->Cells[2];
    EXPECT_EQ(pic->HasPicture, 1);
    // Pictures are compared by their stored BMP bytes; (4,2) is the bottom-right pixel of the 5 by
    // 3 image.
    EXPECT_EQ(pic->Picture.bmpBytes(), table.Lines[0]->Cells[2]->Picture.bmpBytes());
    EXPECT_EQ(pic->Picture.image().pixelColor(4, 2), QColor(10, 200, 30));
    EXPECT_EQ(loaded.Lines[1]->Cells[1]->Text, QString::fromUtf8("保管期限{NAME}"));
    EXPECT_EQ(loaded.Lines[1]->Cells[1]->MergedCount(), 2);
    EXPECT_EQ(loaded.Lines[1]->Cells[2]->DisplayFormat, QStringLiteral("#,##0.00"));
    EXPECT_EQ(loaded.Lines[3]->Height(), 45);

    // Files too, written whole.
    const QString path = filePath("rich.tpl");
    // A file saved and loaded back must reproduce the same stream bytes, and a successful save and
    // load raise no prompt.
    ASSERT_TRUE(loaded.SaveToFile(path));
    TReportTemplate fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(path));
    EXPECT_EQ(save(fromFile), first);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ReportTemplateTest, StoredTextBytesSurviveUntilTheTextChanges)
{
    // Bytes that do not decode cleanly as GBK still save back unchanged.
    StreamSpec s;
    const QByteArray odd("\x80\xA1 x\xFF", 5);
    s.lines = {{CellSpec{odd, "\x81", {}, -1, -1, {}}}};
    TReportTemplate table;
    ASSERT_TRUE(load(table, buildStream(s)));
    TReportCell *c = table.Lines[0]->Cells[0];
    // The raw bytes read from the stream are kept beside the decoded text and written back as they
    // are; only SetText replaces them with a fresh GBK encoding.
    EXPECT_EQ(c->TextBytes(), odd);
    EXPECT_EQ(c->DisplayFormatBytes(), QByteArray("\x81"));
    c->SetText(QString::fromUtf8("新"));
    EXPECT_EQ(c->TextBytes(), Gbk::encode(QString::fromUtf8("新")));
}

TEST_F(ReportTemplateTest, TextsAreCutAtTheirFirstZeroByte)
{
    StreamSpec s;
    // Both the text and the format carry a zero byte within their stored lengths.
    s.lines = {{CellSpec{QByteArray("ab\0cd", 5), QByteArray("\0x", 2), {}, -1, -1, {}}}};
    TReportTemplate table;
    ASSERT_TRUE(load(table, buildStream(s)));
    EXPECT_EQ(table.Lines[0]->Cells[0]->Text, "ab");
    // A format whose first byte is zero is cut to an empty string.
    EXPECT_EQ(table.Lines[0]->Cells[0]->DisplayFormat, "");
}

TEST_F(ReportTemplateTest, OverlongMergedTextIsCutAtACharacterBoundaryAndReported)
{
    TReportTemplate table;
    addLine(table, 1, 400);
    addLine(table, 1, 400);
    table.Relayout();
    TReportCell *owner = table.Lines[0]->Cells[0];
    // One byte for "a" and two per GBK character: 1 + 1000 × 2 = 2001 bytes.
    owner->SetText(QStringLiteral("a") + QString(1000, QChar(0x6863))); // 2001 bytes
    table.Lines[1]->Cells[0]->SetText(QString(600, QChar(0x6848)));  // 1200 bytes
    // Absorbing joins the texts into 1601 characters, 2001 + 1200 = 3201 bytes.
    owner->Absorb(table.Lines[1]->Cells[0]);
    ASSERT_EQ(Gbk::byteLength(owner->Text), 3201);

    const QByteArray b = save(table);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.lastText().contains(QString::fromUtf8("第1行第1格"))) << prompts.lastText().toStdString();
    EXPECT_TRUE(prompts.lastText().contains(QString::fromUtf8("超过3000字节")));
    EXPECT_EQ(table.LastCutTexts(), (QList<report_stream::CutText>{{0, 0, false}}));
    // The cut keeps 1 + 1499 × 2 = 2999 bytes, since one more two-byte character would make 3001;
    // the text length field is 100 bytes past the cell's margin.
    EXPECT_EQ(int32At(b, cellOffsets(b)[0] + 100), 2999); // a whole character short of 3000

    TReportTemplate loaded;
    ASSERT_TRUE(load(loaded, b));
    // So 1500 characters come back: the "a" and 1499 of the others.
    EXPECT_EQ(loaded.Lines[0]->Cells[0]->Text, owner->Text.left(1 + 1499));
    EXPECT_EQ(owner->Text.size(), 1601); // the table in memory keeps the whole text
}

TEST_F(ReportTemplateTest, PictureBytesAreWrittenOnlyWithTheFlag)
{
    TReportTemplate table;
    TReportCell *c = addLine(table, 1, 107)->Cells[0];
    table.Relayout();
    c->Picture.setImage(QImage(4, 4, QImage::Format_RGB32));
    ASSERT_FALSE(c->Picture.isEmpty());
    // An image set without the flag is not written, so the stream has the same 296 bytes as the
    // empty-cell layout.
    EXPECT_EQ(save(table).size(), 296);

    // A flag without a picture would make readers take the font for a BMP.
    c->Picture.clear();
    c->HasPicture = 1;
    const QByteArray b = save(table);
    EXPECT_EQ(b.size(), 296);
    // The flag byte at offset 203 is written as 0 when there is no picture.
    EXPECT_EQ(byteAt(b, 203), 0);
}

TEST_F(ReportTemplateTest, StoredGeometryIsOnlyAStartingPoint)
{
    StreamSpec s;
    s.zoom = 75;
    s.lines = {{CellSpec{}}, {CellSpec{"x", {}, {}, -1, -1, {}}, CellSpec{}}};
    // Stored positions and rectangles are replaced on load by a fresh layout; only the raw reader
    // keeps stored values such as the zoom.
    QByteArray b = buildStream(s);
    const QList<int> cells = cellOffsets(b);
    // From a cell's margin, the line's index is 32 bytes back and the line's top 12 bytes after
    // that; 8 bytes on is the cell's left edge, and 36 on is its text rectangle's top.
    setInt32At(b, cells[1] - 32 + 12, 5000); // second line's top
    setInt32At(b, cells[2] + 8, 999);        // its second cell's left edge
    setInt32At(b, cells[0] + 36, 9);         // a cell rectangle

    report_stream::ReadResult raw;
    report_stream::read(QByteArrayView(b), nullptr, raw);
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(raw.Settings.Zoom, 75); // the run time keeps the stored zoom

    TReportTemplate table;
    ASSERT_TRUE(load(table, b));
    EXPECT_EQ(table.Zoom, 100);
    // The second line starts 20 px below the first, at 77 + 20 = 97, not at the stored 5000.
    EXPECT_EQ(table.Lines[1]->Top, 97);
    // The second cell follows the first cell's 107 px width instead of the stored 999.
    EXPECT_EQ(table.Lines[1]->Cells[1]->Left, 77 + 107);
    EXPECT_EQ(table.Lines[0]->Cells[0]->CellRect, (ReportRect{77, 77, 184, 97}));
}

TEST_F(ReportTemplateTest, StreamsAreReadAndWrittenAtTheirPosition)
{
    TReportTemplate table;
    buildRich(table);
    QByteArray blob("0123456789");
    QBuffer buffer(&blob);
    buffer.open(QIODevice::ReadWrite);
    // Saving starts at the given position, so the 10-byte prefix stays in place.
    ASSERT_TRUE(table.SaveToStream(buffer, 10));
    // This marks where the template ends, before "trailing" is appended to the same array the
    // buffer wraps.
    const qint64 end = blob.size();
    blob.append("trailing");

    TReportTemplate loaded;
    buffer.seek(0);
    ASSERT_TRUE(loaded.LoadFromStream(buffer, 10));
    // The reader stops at the template's end, even with more bytes after it.
    EXPECT_EQ(buffer.pos(), end);
    EXPECT_EQ(loaded.Lines.size(), 4);
    EXPECT_TRUE(blob.startsWith("0123456789"));
}

TEST_F(ReportTemplateTest, FilesThatCannotBeReadLeaveTheTableAlone)
{
    TReportTemplate table;
    addLine(table, 2, 200);
    TReportLine *kept = table.Lines[0];

    // A missing file raises a prompt that names the file.
    EXPECT_FALSE(table.LoadFromFile(filePath("missing.tpl")));
    EXPECT_TRUE(prompts.lastText().contains("missing.tpl"));

    QFile text(filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello, this is no template");
    text.close();
    EXPECT_FALSE(table.LoadFromFile(text.fileName()));
    EXPECT_EQ(prompts.lastText(), kBadFormat);
    // The very same line object stays in the table after the refusal.
    EXPECT_EQ(table.Lines, QList<TReportLine *>{kept});

    EXPECT_FALSE(table.SaveToFile(filePath("no/such/folder/a.tpl")));
    // Three failed calls, three prompts in all since the fixture started.
    EXPECT_EQ(prompts.messages().size(), 3u);
}

// Every damaged stream is refused with "格式不正确" and the table keeps its
// lines and settings.
TEST_F(ReportTemplateTest, DamagedStreamsAreRefusedWithoutTouchingTheTable)
{
    // A default BMP, whose type bytes one case replaces.
    const QByteArray bmp = buildBmp({});
    auto stream = [](auto change) {
        StreamSpec s;
        s.lines = {{CellSpec{"A", {}, {}, -1, -1, {{1, 0}}}}, {CellSpec{{}, {}, {}, 0, 0, {}}, CellSpec{}}};
        change(s);
        return buildStream(s);
    };
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"unknown magic", QByteArray("\x54\xAA") + stream([](StreamSpec &) {}).mid(2)},
        {"one byte", QByteArray("\x57")},
        {"text longer than 3000", stream([](StreamSpec &s) { s.lines[1][1].textLength = 3001; })},
        {"negative text length", stream([](StreamSpec &s) { s.lines[1][1].textLength = -1; })},
        {"text length past the end", stream([](StreamSpec &s) { s.lines[1][1].textLength = 2000; })},
        {"format longer than 3000", stream([](StreamSpec &s) { s.lines[1][1].formatLength = 3001; })},
        {"negative line count", stream([](StreamSpec &s) { s.lineCount = -1; })},
        {"huge line count", stream([](StreamSpec &s) { s.lineCount = 0x7FFFFFFF; })},
        {"negative cell count", stream([](StreamSpec &s) { s.cellCounts = {1, -2}; })},
        {"huge cell count", stream([](StreamSpec &s) { s.cellCounts = {1, 0x7FFFFFF}; })},
        {"more cells counted than stored", stream([](StreamSpec &s) { s.cellCounts = {1, 3}; })},
        {"negative absorbed count", stream([](StreamSpec &s) { s.lines[0][0].absorbedCount = -1; })},
        {"huge absorbed count", stream([](StreamSpec &s) { s.lines[0][0].absorbedCount = 0x20000000; })},
        {"owner line out of range", stream([](StreamSpec &s) { s.lines[1][0].ownerLine = 2; })},
        {"owner cell out of range", stream([](StreamSpec &s) { s.lines[1][0].ownerCell = 1; })},
        {"absorbed cell out of range", stream([](StreamSpec &s) { s.lines[0][0].absorbed = {{1, 2}}; })},
        {"negative absorbed reference", stream([](StreamSpec &s) { s.lines[0][0].absorbed = {{-1, 0}}; })},
        {"listed cell names no owner", stream([](StreamSpec &s) { s.lines[0][0].absorbed = {{1, 0}, {1, 1}}; })},
        {"owner that does not list its cell", stream([](StreamSpec &s) { s.lines[0][0].absorbed.clear(); })},
        {"cell listed twice", stream([](StreamSpec &s) { s.lines[0][0].absorbed = {{1, 0}, {1, 0}}; })},
        {"cell that owns itself", stream([](StreamSpec &s) {
             s.lines[0][0].absorbed.clear();
             s.lines[1][0] = CellSpec{{}, {}, {}, 1, 0, {{1, 0}}};
         })},
        {"absorbed cell that absorbs", stream([](StreamSpec &s) {
             // Cell (1,0), already absorbed by (0,0), also absorbs (1,1), which names (1,0) as
             // owner.
             s.lines[1][0].absorbed = {{1, 1}};
             s.lines[1][1].ownerLine = 1;
             s.lines[1][1].ownerCell = 0;
         })},
        {"picture that is no BMP", stream([&](StreamSpec &s) { s.lines[1][1].picture = "XX" + bmp.mid(2); })},
        {"picture flag without a picture", stream([](StreamSpec &s) { s.lines[1][1].hasPicture = 1; })},
        {"picture longer than the stream", stream([&](StreamSpec &s) {
             BmpSpec big;
             // The header claims 1 << 30 image bytes, far more than the stream holds.
             big.sizeImage = 1 << 30;
             s.lines[1][1].picture = buildBmp(big);
         })},
    };

    // A distinct margin, text and line list, so that any partial change from a refused load shows
    // up.
    TReportTemplate table;
    table.TopMargin = 50;
    addLine(table, 2, 200)->Cells[0]->SetText("kept");
    const QList<TReportLine *> before = table.Lines;
    for (const auto &k : cases) {
        // Cleared for each case, so each refusal must raise the one expected prompt and no other.
        prompts.clear();
        EXPECT_FALSE(load(table, k.bytes)) << k.what;
        EXPECT_EQ(prompts.texts(), QStringList{kBadFormat}) << k.what;
        EXPECT_EQ(table.Lines, before) << k.what;
        EXPECT_EQ(table.Lines[0]->Cells[0]->Text, "kept") << k.what;
        EXPECT_EQ(table.TopMargin, 50) << k.what;
    }

    // The stream they were all made from is sound, and a text of exactly
    // 3000 bytes is within the format.
    EXPECT_TRUE(load(table, stream([](StreamSpec &) {})));
    // A text of exactly 3000 bytes is accepted and read back whole.
    EXPECT_TRUE(load(table, stream([](StreamSpec &s) { s.lines[1][1].text = QByteArray(3000, 'x'); })));
    EXPECT_EQ(table.Lines[1]->Cells[1]->Text.size(), 3000);
}

TEST_F(ReportTemplateTest, StreamsThatEndEarlyAreRefused)
{
    TReportTemplate table;
    buildRich(table);
    QByteArray b = save(table);
    // Every prefix, from empty to one byte short, must be refused and must leave the result with
    // no lines.
    for (qsizetype n = 0; n < b.size(); ++n) {
        report_stream::ReadResult r;
        report_stream::read(QByteArrayView(b.constData(), n), nullptr, r);
        ASSERT_FALSE(r.ok()) << "cut at " << n;
        EXPECT_TRUE(r.Lines.isEmpty());
    }
    report_stream::ReadResult whole;
    report_stream::read(QByteArrayView(b), nullptr, whole);
    EXPECT_TRUE(whole.ok());
    // Consumed counts the bytes read, here the whole stream.
    EXPECT_EQ(whole.Consumed, b.size());
}

TEST_F(ReportTemplateTest, WriterDropsMergeLinksTheReaderWouldRefuse)
{
    TReportTemplate table;
    addLine(table, 1, 107);
    addLine(table, 1, 107);
    TReportCell *a = table.Lines[0]->Cells[0];
    TReportCell *b = table.Lines[1]->Cells[0];
    TReportCell stray; // a cell of no line of this table
    // Cell b names a as owner but is not in a's list, and a's list holds a cell that is on no line
    // of the table; the reader would refuse both links.
    b->SetMergeOwner(a); // named from one side only
    a->MergedCells.append(&stray);
    stray.SetMergeOwner(a);
    const QByteArray bytes = save(table);
    // Undone right after saving, so the table and the local stray cell stop pointing at each
    // other.
    a->MergedCells.clear();
    stray.SetMergeOwner(nullptr);
    b->SetMergeOwner(nullptr);

    TReportTemplate loaded;
    ASSERT_TRUE(load(loaded, bytes));
    EXPECT_EQ(loaded.Lines[0]->Cells[0]->MergedCount(), 0);
    EXPECT_EQ(loaded.Lines[1]->Cells[0]->MergeOwner, nullptr);
}

// bmpLength works out a file's length from its headers as 14 file-header bytes, the info header,
// the colour table and the pixels, or returns -1 for bytes it does not accept as a BMP.
TEST(ReportPictureTest, LengthComesFromTheHeaders)
{
    // An 8-bit image with no used-colour count gets 256 four-byte entries, 1024 bytes, while three
    // used colours give 12. Bit-field compression adds 12 bytes of masks. The 12-byte core header
    // has three-byte entries, 6 bytes for a 1-bit image's two colours. A stated image size
    // overrides the size worked out from the rows.
    const struct
    {
        const char *what;
        BmpSpec bmp;
        qint64 length; // -1: not a BMP
    } cases[] = {
        {"24-bit, size from the rows", {}, 14 + 40 + 16},
        {"image size of the header wins", {.sizeImage = 10, .pixelBytes = 10}, 14 + 40 + 10},
        {"8-bit: 256 colours", {.bitCount = 8, .tableBytes = 1024, .pixelBytes = 8}, 14 + 40 + 1024 + 8},
        {"colours used", {.bitCount = 8, .colorsUsed = 3, .tableBytes = 12, .pixelBytes = 8}, 14 + 40 + 12 + 8},
        {"bit-field masks", {.bitCount = 32, .compression = 3, .tableBytes = 12}, 14 + 40 + 12 + 16},
        {"top-down rows", {.height = -2}, 14 + 40 + 16},
        {"core header", {.infoSize = 12, .bitCount = 1, .tableBytes = 6, .pixelBytes = 8}, 14 + 12 + 6 + 8},
        {"version 5 header", {.infoSize = 124}, 14 + 124 + 16},
        {"not BM", {.type = "BA"}, -1},
        {"unknown header size", {.infoSize = 20}, -1},
        {"no planes", {.planes = 0}, -1},
        {"odd bit count", {.bitCount = 7}, -1},
        {"zero width", {.width = 0}, -1},
        {"zero height", {.height = 0}, -1},
        {"compressed without a size", {.bitCount = 8, .compression = 1, .tableBytes = 1024}, -1},
        {"pixels past the end", {.sizeImage = 17}, -1},
        {"rows past the end", {.width = 100000, .height = 100000}, -1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(ReportPicture::bmpLength(buildBmp(k.bmp).constData(), buildBmp(k.bmp).size()), k.length) << k.what;

    // Bytes after the file are not the picture's.
    ReportPicture p;
    // Bytes after the BMP are dropped, keeping 14 + 40 + 16 = 70.
    ASSERT_TRUE(p.setBmpBytes(buildBmp({}) + "tail"));
    EXPECT_EQ(p.bmpBytes().size(), 14 + 40 + 16);
    // Two bytes are no BMP, and the refused call leaves the earlier 70 bytes in place.
    EXPECT_FALSE(p.setBmpBytes("BM"));
    EXPECT_EQ(p.bmpBytes().size(), 70);
}

} // namespace
