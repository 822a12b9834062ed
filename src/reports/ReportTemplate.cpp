/*
 * Keeps a report table's lines and page settings, lays them out, and saves or loads them through
 * report_stream, telling the user about problems. A load first reads into a ReadResult that owns
 * the new lines. Only a successful read clears the old lines (after AboutToReplaceLines), copies
 * the settings, takes the new lines, runs Relayout and then TemplateLoaded. A save forces Zoom to
 * 100, collects cut texts in m_cut and warns about them; the file methods wrap both operations
 * around a device at offset 0.
 */
#include "reports/ReportTemplate.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include "core/VelFun.h"
#include "platform/UserPrompts.h"
#include "reports/ReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"

using report_math::clampInt;

TReportTemplate::TReportTemplate()
{
    const int dpi = ReportCanvas::screen().dpiX();
    // Millimetres become pixels by mm * dpi / 25, plus 0.5, truncated. At 96 dpi, 20 mm gives 76.8
    // + 0.5 = 77, 10 mm gives 38 and 15 mm gives 58.
    auto px = [dpi](int mm) { return int(double(mm) * dpi / 25.0 + 0.5); };
    LeftMargin = px(LeftMarginMm);
    TopMargin = px(TopMarginMm);
    RightMargin = px(RightMarginMm);
    BottomMargin = px(BottomMarginMm);
}

TReportTemplate::~TReportTemplate()
{
    // Frees the owned lines directly; unlike ClearLines it raises no AboutToReplaceLines.
    qDeleteAll(Lines);
    Lines.clear();
}

void TReportTemplate::ClearLines()
{
    // The hook runs while the lines still exist, so an override can drop its cell pointers before
    // qDeleteAll frees them.
    AboutToReplaceLines();
    qDeleteAll(Lines);
    Lines.clear();
}

void TReportTemplate::LineRectChanged(TReportLine *, const ReportRect &, const ReportRect &) {}

void TReportTemplate::Relayout()
{
    // Only cells that have absorbed cells are measured, and this happens before any line is
    // refreshed.
    for (TReportLine *line : std::as_const(Lines))
        for (TReportCell *c : std::as_const(line->Cells))
            if (!c->MergedCells.isEmpty())
                c->Measure();
    for (TReportLine *line : std::as_const(Lines))
        line->Refresh();
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        TReportLine *line = Lines.at(i);
        // Indices are renumbered on every relayout, so after a load they follow list order.
        line->Index = int(i);
        if (i == 0) {
            line->SetTop(TopMargin);
        } else {
            const TReportLine *prev = Lines.at(i - 1);
            // The sum is formed in 64 bits and clamped. A previous Top of INT_MAX - 10 with a
            // height of 100 gives INT_MAX, not a negative top.
            line->SetTop(clampInt(qint64(prev->Top) + prev->Height()));
        }
        const ReportRect old = line->LineRect;
        const ReportRect now = line->MeasureRect();
        // Only a line whose measured rectangle differs from its stored LineRect is reported to the
        // override.
        if (!(old == now))
            LineRectChanged(line, old, now);
    }
}

static void tell(UserPrompts::Kind kind, const QString &text)
{
    UserPrompts::Message m;
    m.kind = kind;
    m.title = ProgramTitle();
    m.text = text;
    UserPrompts::show(m);
}

bool TReportTemplate::SaveToStream(QIODevice &device, qint64 position)
{
    // The settings written are *this, so the stream always stores a zoom of 100.
    Zoom = 100;
    m_cut.clear();
    const bool ok = report_stream::write(device, position, *this, Lines, &m_cut);
    if (!m_cut.isEmpty()) {
        const report_stream::CutText &first = m_cut.first();
        // Only the first cut is named, with its line and cell counted from 1; the total is added
        // when there is more than one.
        QString text = QString::fromUtf8("第%1行第%2格的%3超过3000字节，保存时已截断。")
                           .arg(first.Line + 1)
                           .arg(first.Cell + 1)
                           .arg(first.DisplayFormat ? QString::fromUtf8("显示格式") : QString::fromUtf8("文字"));
        if (m_cut.size() > 1)
            text += QString::fromUtf8("共有%1处文字被截断。").arg(m_cut.size());
        tell(UserPrompts::Kind::Warning, text);
    }
    return ok;
}

bool TReportTemplate::LoadFromStream(QIODevice &device, qint64 position)
{
    report_stream::ReadResult result;
    report_stream::read(device, position, AttachLines ? this : nullptr, result);
    // On failure the table is untouched, and the ReadResult frees any lines it read when it goes
    // out of scope.
    if (!result.ok()) {
        tell(UserPrompts::Kind::Information, QString::fromUtf8("格式不正确"));
        return false;
    }
    ClearLines();
    // Assigning the base subobject replaces every page setting, margins included; Zoom is then
    // forced back to 100.
    static_cast<ReportPageSettings &>(*this) = result.Settings;
    Zoom = 100;
    Lines = result.takeLines();
    Relayout();
    TemplateLoaded();
    return true;
}

bool TReportTemplate::SaveToFile(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        tell(UserPrompts::Kind::Error, QString::fromUtf8("无法创建文件“%1”：%2").arg(fileName, file.errorString()));
        return false;
    }
    // Short-circuit: when the stream write fails, commit is never called, so QSaveFile discards
    // its temporary file and the old file stays.
    if (!SaveToStream(file, 0) || !file.commit()) {
        tell(UserPrompts::Kind::Error, QString::fromUtf8("无法保存文件“%1”：%2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

bool TReportTemplate::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(UserPrompts::Kind::Error, QString::fromUtf8("无法打开文件“%1”：%2").arg(fileName, file.errorString()));
        return false;
    }
    return LoadFromStream(file, 0);
}
