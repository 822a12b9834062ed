// Fuzzes the report template reader. A stream the reader accepts is laid out
// and painted (fixed text figures, no fonts needed), then written again: the
// reader must accept what the writer wrote, and reading and writing that
// again must give the same bytes.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "reports/FixedReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportStream.h"
#include "reports/ReportTemplate.h"

static FixedReportCanvas &canvas()
{
    static FixedReportCanvas c;
    return c;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ReportCanvas::setScreen(&canvas());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    report_stream::ReadResult first;
    report_stream::read(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), nullptr, first);
    if (!first.ok())
        return 0;

    TReportTemplate table;
    static_cast<ReportPageSettings &>(table) = first.Settings;
    table.Lines = first.takeLines();
    for (TReportLine *line : std::as_const(table.Lines))
        line->Control = &table;
    table.Relayout();
    canvas().log.clear();
    for (const TReportLine *line : std::as_const(table.Lines))
        for (const TReportCell *c : line->Cells)
            c->Paint(canvas(), false);
    canvas().log.clear();

    const QByteArray saved = report_stream::write(table, table.Lines);
    report_stream::ReadResult again;
    report_stream::read(QByteArrayView(saved), nullptr, again);
    if (!again.ok() || again.Consumed != saved.size())
        std::abort(); // the writer wrote what the reader refuses
    if (report_stream::write(again.Settings, again.Lines) != saved)
        std::abort(); // reading and writing lost or changed something

    // Taking the blocks apart must leave nothing pointing at freed cells.
    for (TReportLine *line : std::as_const(table.Lines))
        for (TReportCell *c : line->Cells)
            if (c->MergedCount() > 0)
                c->ReleaseAll();
    return 0;
}
