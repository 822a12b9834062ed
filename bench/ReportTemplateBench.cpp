// Report templates from the command line: resave a template file, print what a
// template holds, write a sample template, and time loading and saving.
#include "BenchRegistry.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <cstdio>

#include "platform/UserPrompts.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportStream.h"
#include "reports/ReportTemplate.h"

// Messages go to standard error instead of a message box.
static void messagesToStderr()
{
    // Every prompt is answered with Ok, so a load or save that shows a message carries on without
    // stopping.
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        return QMessageBox::Ok;
    });
}

static int templateResave(const QStringList &args)
{
    // Exactly two paths are required. Exit code 2 means wrong usage, and 1 means the load or save
    // failed.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: template-resave IN OUT\n");
        return 2;
    }
    messagesToStderr();
    TReportTemplate table;
    QElapsedTimer t;
    t.start();
    // The load time is saved before the restart, so load and save are timed apart. Both are
    // reported only when both succeed.
    if (!table.LoadFromFile(args[0]))
        return 1;
    const double loadMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    if (!table.SaveToFile(args[1]))
        return 1;
    bench::report("template-resave load", loadMs, "ms");
    bench::report("template-resave save", double(t.nsecsElapsed()) / 1e6, "ms");
    return 0;
}

static QString quoted(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

static QString rectText(const ReportRect &r)
{
    // The edges are written as Left,Top,Right,Bottom, for example "10,20,110,40".
    return QStringLiteral("%1,%2,%3,%4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
}

static int templateDump(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: template-dump IN\n");
        return 2;
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[0]), qPrintable(file.errorString()));
        return 1;
    }
    // The stream is read directly with report_stream::read rather than through TReportTemplate, so
    // the stored values are printed as read.
    report_stream::ReadResult r;
    report_stream::read(file, 0, nullptr, r);
    if (!r.ok()) {
        // BadMagic is reported as not a template. Any other failed status is reported as damaged,
        // with the reader's own problem text.
        std::fprintf(stderr, "%s: %s: %s\n", qPrintable(args[0]),
                     r.Status == report_stream::ReadStatus::BadMagic ? "not a template" : "damaged template",
                     r.Problem.toUtf8().constData());
        return 1;
    }
    QTextStream out(stdout);
    const ReportPageSettings &s = r.Settings;
    // Nothing reaches stdout until out is flushed, and QTextStream flushes when it is destroyed at
    // return.
    out << QStringLiteral("template version %1 bytes %2 zoom %3 page %4x%5 margins %6,%7,%8,%9 mm %10,%11,%12,%13")
               .arg(r.Version)
               .arg(r.Consumed)
               .arg(s.Zoom)
               .arg(s.PageWidth)
               .arg(s.PageHeight)
               .arg(s.LeftMargin)
               .arg(s.TopMargin)
               .arg(s.RightMargin)
               .arg(s.BottomMargin)
               .arg(s.LeftMarginMm)
               .arg(s.TopMarginMm)
               .arg(s.RightMarginMm)
               .arg(s.BottomMarginMm)
        << QStringLiteral(" reserved %1,%2,%3 paper %4 orientation %5 length %6 width %7 body %8 lines %9\n")
               .arg(s.Reserved1)
               .arg(s.Reserved2)
               .arg(s.Reserved3)
               .arg(s.PaperSize)
               .arg(s.Orientation)
               .arg(s.PaperLength)
               .arg(s.PaperWidth)
               .arg(s.BodyLineCount)
               .arg(r.Lines.size());
    auto where = [&](const TReportCell *c) {
        for (int l = 0; l < r.Lines.size(); ++l) {
            const qsizetype d = r.Lines[l]->Cells.indexOf(c);
            if (d >= 0)
                return QStringLiteral("%1.%2").arg(l).arg(d);
        }
        return QStringLiteral("?");
    };
    for (int l = 0; l < r.Lines.size(); ++l) {
        const TReportLine *line = r.Lines[l];
        out << QStringLiteral("line %1: index %2 top %3 min %4 drag %5 rect %6 cells %7\n")
                   .arg(l)
                   .arg(line->Index)
                   .arg(line->Top)
                   .arg(line->MinHeight)
                   .arg(line->DragHeight)
                   .arg(rectText(line->LineRect))
                   .arg(line->Cells.size());
        for (int d = 0; d < line->Cells.size(); ++d) {
            const TReportCell *c = line->Cells[d];
            QStringList absorbed;
            for (const TReportCell *a : c->MergedCells)
                absorbed << where(a);
            // The two-argument arg fills %7 and %8 together. Colours are padded to six hex digits,
            // so 0xFF prints as 0000ff, while the diagonals are not padded. The font flags carry
            // their own leading space and are empty when off, giving "weight 700 italic".
            out << QStringLiteral("cell %1.%2: index %3 left %4 width %5 margin %6 cell %7 text-rect %8 floor %9 ")
                       .arg(l)
                       .arg(d)
                       .arg(c->Index)
                       .arg(c->Left)
                       .arg(c->Width)
                       .arg(c->Margin)
                       .arg(rectText(c->CellRect), rectText(c->TextRect))
                       .arg(c->FloorHeight)
                << QStringLiteral("needed %1 block %2 borders %3:%4 %5:%6 %7:%8 %9:%10 ")
                       .arg(c->NeededHeight)
                       .arg(c->BlockNeededHeight)
                       .arg(c->LeftBorder)
                       .arg(c->LeftBorderWidth)
                       .arg(c->TopBorder)
                       .arg(c->TopBorderWidth)
                       .arg(c->RightBorder)
                       .arg(c->RightBorderWidth)
                       .arg(c->BottomBorder)
                       .arg(c->BottomBorderWidth)
                << QStringLiteral("diagonals 0x%1 colours %2/%3 align %4/%5 font %6 %7 weight %8%9%10%11 ")
                       .arg(c->Diagonals, 0, 16)
                       .arg(c->TextColor, 6, 16, QLatin1Char('0'))
                       .arg(c->BackColor, 6, 16, QLatin1Char('0'))
                       .arg(c->HAlign)
                       .arg(c->VAlign)
                       .arg(quoted(c->Font.faceName()))
                       .arg(c->Font.height())
                       .arg(c->Font.weight())
                       .arg(c->Font.italic() ? " italic" : "")
                       .arg(c->Font.underline() ? " underline" : "")
                       .arg(c->Font.strikeOut() ? " strike-out" : "")
                << QStringLiteral("owner %1 absorbed [%2] picture %3 text %4 format %5\n")
                       .arg(c->MergeOwner ? where(c->MergeOwner) : QStringLiteral("-"))
                       .arg(absorbed.join(QLatin1Char(' ')))
                       .arg(c->HasPicture ? QStringLiteral("%1 bytes").arg(c->Picture.bmpBytes().size())
                                          : QStringLiteral("none"))
                       .arg(quoted(c->Text), quoted(c->DisplayFormat));
        }
    }
    return 0;
}

// A template with a header line, a three-line merged block, Chinese text, a
// display format and a picture.
static void buildSample(TReportTemplate &t, int rows, int columns)
{
    // A small solid red image serves as the sample's picture cell.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int i = 0; i < rows; ++i) {
        auto *line = new TReportLine;
        line->Control = &t;
        // Each line is built from the left margin, with the given number of cells across the width
        // between the two margins.
        line->CreateCells(t.LeftMargin, columns, t.PageWidth - t.LeftMargin - t.RightMargin);
        t.Lines.append(line);
        for (int d = 0; d < columns; ++d) {
            TReportCell *c = line->Cells[d];
            c->SetText(i == 0 ? QString::fromUtf8("档案%1").arg(d) : QStringLiteral("[F%1] %2").arg(d).arg(i));
            if (d == 1)
                c->SetDisplayFormat(QStringLiteral("0.00"));
        }
    }
    if (rows >= 4 && columns >= 2) {
        TReportCell *owner = t.Lines[1]->Cells[0];
        owner->Absorb(t.Lines[2]->Cells[0]);
        owner->Absorb(t.Lines[3]->Cells[0]);
        TReportCell *pic = t.Lines[0]->Cells[columns - 1];
        pic->Picture.setImage(image);
        pic->HasPicture = 1;
    }
    // Relayout runs once, after all text, formats, merges and the picture are set.
    t.Relayout();
}

static int templateSample(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: template-sample OUT\n");
        return 2;
    }
    messagesToStderr();
    TReportTemplate t;
    // Five lines of four cells are enough for the merged block and the picture.
    buildSample(t, 5, 4);
    return t.SaveToFile(args[0]) ? 0 : 1;
}

// Saving and loading a 200-line table of 8 cells through memory.
static int templateLoadSave(const QStringList &)
{
    messagesToStderr();
    TReportTemplate t;
    buildSample(t, 200, 8);
    QByteArray bytes;
    const int rounds = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        // The byte array is cleared and a new buffer opened each round, so every save writes from
        // the start. Only the last round's bytes are kept for loading.
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        t.SaveToStream(buffer, 0);
    }
    const double saveMs = double(timer.nsecsElapsed()) / 1e6 / rounds;
    timer.restart();
    TReportTemplate loaded;
    // The same template object is reloaded from those bytes in every round. A failed load exits
    // with 1 before any report.
    for (int i = 0; i < rounds; ++i) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!loaded.LoadFromStream(buffer, 0))
            return 1;
    }
    // Both figures are the mean per round over 20 rounds.
    const double loadMs = double(timer.nsecsElapsed()) / 1e6 / rounds;
    bench::report("template-save 200x8 cells", saveMs, "ms");
    bench::report("template-load+relayout 200x8 cells", loadMs, "ms");
    // This is the size of a single saved copy.
    bench::report("template size", double(bytes.size()) / 1024.0, "KiB");
    return 0;
}

VEL_BENCH_SCENARIO("template-resave", "IN OUT", false, templateResave);
VEL_BENCH_SCENARIO("template-dump", "IN", false, templateDump);
VEL_BENCH_SCENARIO("template-sample", "OUT", false, templateSample);
// Only this scenario passes true; the other three need file paths.
VEL_BENCH_SCENARIO("template-load-save", "", true, templateLoadSave);
