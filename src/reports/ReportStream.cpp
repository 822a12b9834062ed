/*
 * Reads and writes a report template's binary stream. The stream holds a 16-bit magic that selects
 * version 1, 2 or 3, a header of page settings, each line's cell count, each line's record
 * followed by its cells' records, and a trailer of paper settings. read checks sizes before
 * allocating, then builds the lines and cells. After the trailer it resolves the stored (line,
 * cell) merge references into MergeOwner and MergedCells links and checks them. Any shortfall or
 * inconsistency throws Damage inside readBody; read catches it and turns it into a Damaged status
 * with a message. write emits version 3 and keeps only the merge links that pass those checks.
 */
#include "reports/ReportStream.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QtEndian>

#include "platform/GbkText.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"

namespace report_stream {

// A lower bound: text bytes, pictures and absorbed references come on top. Traced: version 1 sums
// to 176 bytes, version 2 to 180, version 3 to 181. readBody uses it to refuse cell counts that
// the remaining bytes cannot hold.
int cellRecordMinSize(int version)
{
    // margin, index, left, width, two rectangles, floor, needed and block
    // heights; four borders (flag + width); diagonals, two colours, two
    // alignments; text length; font; owner line and cell; absorbed count.
    int size = 4 * 4 + 16 + 16 + 3 * 4 + 4 * 5 + 5 * 4 + 4 + 60 + 8 + 4;
    if (version >= 2)
        size += 4; // display format length
    if (version >= 3)
        size += 1; // has-picture byte
    return size;
}

// Deletes whatever lines the result still owns; takeLines hands them out first.
ReadResult::~ReadResult() { qDeleteAll(Lines); }

QList<TReportLine *> ReadResult::takeLines()
{
    QList<TReportLine *> lines;
    // The swap leaves Lines empty, so the caller owns the lines and the destructor frees nothing.
    lines.swap(Lines);
    return lines;
}

namespace {

// Thrown only inside this file's reading code and caught in read(QByteArrayView ...), which copies
// why into result.Problem.
struct Damage
{
    QString why;
};

// Reads little-endian values from a view it does not own, so the bytes must outlive it. Every read
// goes through need first. A short stream therefore throws Damage that names the field and the
// byte offset, rather than reading past the end.
class Cursor
{
public:
    Cursor(QByteArrayView data) : m_data(data) {}

    qint64 position() const { return m_pos; }
    qint64 remaining() const { return m_data.size() - m_pos; }

    void need(qint64 n, const char *what)
    {
        // A negative length is refused as well as one longer than what is left.
        if (n < 0 || remaining() < n)
            throw Damage{QStringLiteral("stream ends inside %1 at byte %2").arg(QLatin1String(what)).arg(m_pos)};
    }
    quint8 u8(const char *what)
    {
        need(1, what);
        return quint8(m_data[m_pos++]);
    }
    quint16 u16(const char *what)
    {
        need(2, what);
        const quint16 v = qFromLittleEndian<quint16>(m_data.data() + m_pos);
        m_pos += 2;
        return v;
    }
    int i32(const char *what)
    {
        need(4, what);
        // The bits are read as signed; colours are cast back to unsigned by the caller.
        const qint32 v = qFromLittleEndian<qint32>(m_data.data() + m_pos);
        m_pos += 4;
        return v;
    }
    ReportRect rect(const char *what)
    {
        ReportRect r;
        r.Left = i32(what);
        r.Top = i32(what);
        r.Right = i32(what);
        r.Bottom = i32(what);
        return r;
    }
    const char *take(qint64 n, const char *what)
    {
        need(n, what);
        // Returns a pointer into the view, not a copy; callers copy what they keep. take(0, ...)
        // just yields the current position.
        const char *p = m_data.data() + m_pos;
        m_pos += n;
        return p;
    }
    // A length-prefixed text of at most MaxTextBytes, cut at its first zero byte.
    QByteArray text(const char *what)
    {
        // Traced: a length of 5 over "ab\0cd" returns "ab", but the cursor still moves past all 5
        // bytes.
        const int len = i32(what);
        if (len < 0 || len > MaxTextBytes)
            throw Damage{QStringLiteral("%1 length %2 outside 0 to %3 at byte %4")
                             .arg(QLatin1String(what))
                             .arg(len)
                             .arg(MaxTextBytes)
                             .arg(m_pos - 4)};
        QByteArray bytes(take(len, what), len);
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        return bytes;
    }

private:
    QByteArrayView m_data;
    qint64 m_pos = 0;
};

// Positions in the stream: the line's place in stream order and the cell's place within that line,
// not the Index values stored in the records.
struct Ref
{
    int line;
    int cell;
};

void readBody(Cursor &in, int version, TReportTemplate *control, ReadResult &result)
{
    ReportPageSettings &s = result.Settings;
    s.Zoom = in.i32("header");
    s.PageWidth = in.i32("header");
    s.PageHeight = in.i32("header");
    s.LeftMargin = in.i32("header");
    s.TopMargin = in.i32("header");
    s.RightMargin = in.i32("header");
    s.BottomMargin = in.i32("header");
    s.LeftMarginMm = in.i32("header");
    s.TopMarginMm = in.i32("header");
    s.RightMarginMm = in.i32("header");
    s.BottomMarginMm = in.i32("header");
    s.Reserved1 = in.u8("header");
    s.Reserved2 = in.i32("header");
    s.Reserved3 = in.i32("header");
    const int lineCount = in.i32("header");
    // Each line count needs 4 bytes, so a count larger than the remaining bytes can hold is
    // refused before reserve.
    if (lineCount < 0 || qint64(lineCount) * 4 > in.remaining())
        throw Damage{QStringLiteral("line count %1 does not fit the stream").arg(lineCount)};

    QList<int> cellCounts;
    cellCounts.reserve(lineCount);
    // Summed in 64 bits, so many large counts cannot overflow before the size check.
    qint64 totalCells = 0;
    for (int i = 0; i < lineCount; ++i) {
        const int n = in.i32("cell counts");
        if (n < 0)
            throw Damage{QStringLiteral("line %1 has a negative cell count %2").arg(i).arg(n)};
        cellCounts.append(n);
        totalCells += n;
    }
    // Every line and cell needs its smallest record: refuse counts the bytes
    // cannot hold before creating anything for them.
    const qint64 least = qint64(lineCount) * LineRecordSize + totalCells * cellRecordMinSize(version) + TrailerSize;
    if (least > in.remaining())
        throw Damage{QStringLiteral("%1 lines with %2 cells do not fit the %3 bytes left")
                         .arg(lineCount)
                         .arg(totalCells)
                         .arg(in.remaining())};

    QList<TReportLine *> &lines = result.Lines;
    lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        // Each line joins result.Lines as soon as it is created, so read frees every allocation if
        // a later read throws.
        auto *line = new TReportLine;
        line->Control = control;
        lines.append(line);
        line->Cells.reserve(cellCounts[i]);
        for (int d = 0; d < cellCounts[i]; ++d) {
            auto *c = new TReportCell;
            c->Line = line;
            // A provisional index; the cell record read below overwrites it.
            c->Index = d;
            line->Cells.append(c);
        }
    }

    QHash<TReportCell *, Ref> owners;
    QHash<TReportCell *, QList<Ref>> absorbed;
    // Records are read in the same order as the lines and cells were created.
    for (TReportLine *line : std::as_const(lines)) {
        line->Index = in.i32("line record");
        line->MinHeight = in.i32("line record");
        line->DragHeight = in.i32("line record");
        line->Top = in.i32("line record");
        line->LineRect = in.rect("line record");
        for (TReportCell *c : std::as_const(line->Cells)) {
            c->Margin = in.i32("cell record");
            c->Index = in.i32("cell record");
            c->Left = in.i32("cell record");
            c->Width = in.i32("cell record");
            c->CellRect = in.rect("cell record");
            c->TextRect = in.rect("cell record");
            c->FloorHeight = in.i32("cell record");
            c->NeededHeight = in.i32("cell record");
            c->BlockNeededHeight = in.i32("cell record");
            c->LeftBorder = in.u8("cell record");
            c->LeftBorderWidth = in.i32("cell record");
            c->TopBorder = in.u8("cell record");
            c->TopBorderWidth = in.i32("cell record");
            c->RightBorder = in.u8("cell record");
            c->RightBorderWidth = in.i32("cell record");
            c->BottomBorder = in.u8("cell record");
            c->BottomBorderWidth = in.i32("cell record");
            c->Diagonals = in.i32("cell record");
            c->TextColor = ColorRef(quint32(in.i32("cell record")));
            c->BackColor = ColorRef(quint32(in.i32("cell record")));
            c->HAlign = in.i32("cell record");
            c->VAlign = in.i32("cell record");
            const QByteArray text = in.text("text");
            // Version 1 streams have no format field; an empty format is passed in its place.
            const QByteArray format = version >= 2 ? in.text("display format") : QByteArray("");
            c->SetStoredTexts(text, format);
            if (version >= 3) {
                c->HasPicture = in.u8("picture flag");
                if (c->HasPicture != 0) {
                    // bmpLength measures the picture from the current position against the bytes
                    // left; a negative result means the bytes are not a BMP file.
                    const qint64 len = ReportPicture::bmpLength(in.take(0, "picture"), in.remaining());
                    if (len < 0)
                        throw Damage{QStringLiteral("picture at byte %1 is not a BMP file").arg(in.position())};
                    c->Picture.setBmpBytes(QByteArray(in.take(len, "picture"), len));
                }
            }
            c->Font = ReportLogFont::fromBytes(in.take(ReportLogFont::Size, "font"));
            const int ownerLine = in.i32("merge owner");
            const int ownerCell = in.i32("merge owner");
            // Negative fields mean no owner; write stores -1, -1 then. Resolution waits until all
            // records are read, because a reference may point to a later line.
            if (ownerLine >= 0 && ownerCell >= 0)
                owners.insert(c, {ownerLine, ownerCell});
            const int count = in.i32("absorbed count");
            // Each reference takes 8 bytes, so the count is bounded by the bytes left before any
            // reserve.
            if (count < 0 || qint64(count) * 8 > in.remaining())
                throw Damage{QStringLiteral("absorbed count %1 does not fit the stream").arg(count)};
            if (count > 0) {
                QList<Ref> refs;
                refs.reserve(count);
                for (int k = 0; k < count; ++k) {
                    const int l = in.i32("absorbed cells");
                    const int d = in.i32("absorbed cells");
                    refs.append({l, d});
                }
                absorbed.insert(c, refs);
            }
        }
    }
    // The trailer comes after the last cell; its size was counted in the earlier check.
    s.PaperSize = in.i32("trailer");
    s.Orientation = in.i32("trailer");
    s.PaperLength = in.i32("trailer");
    s.PaperWidth = in.i32("trailer");
    s.BodyLineCount = in.i32("trailer");

    // Range-checked against stream positions, so a bad reference throws Damage instead of indexing
    // out of bounds.
    auto resolve = [&](const Ref &r) -> TReportCell * {
        if (r.line < 0 || r.line >= lines.size() || r.cell < 0 || r.cell >= lines[r.line]->Cells.size())
            throw Damage{QStringLiteral("merge reference (%1, %2) names no cell").arg(r.line).arg(r.cell)};
        return lines[r.line]->Cells[r.cell];
    };

    // Link the blocks, then check that they are well formed: an absorbed cell
    // names the owner that lists it, once; owners are not absorbed themselves
    // and absorbed cells absorb nothing.
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        it.key()->MergeOwner = resolve(it.value());
    for (auto it = absorbed.cbegin(); it != absorbed.cend(); ++it) {
        TReportCell *owner = it.key();
        QSet<TReportCell *> seen;
        for (const Ref &r : it.value()) {
            TReportCell *a = resolve(r);
            // Rejects a cell listed twice, and a listed cell that names another owner or none at
            // all.
            if (seen.contains(a) || a->MergeOwner != owner)
                throw Damage{QStringLiteral("cell (%1, %2) is listed by an owner it does not name").arg(r.line).arg(r.cell)};
            seen.insert(a);
            owner->MergedCells.append(a);
        }
    }
    for (TReportLine *line : std::as_const(lines)) {
        for (TReportCell *c : std::as_const(line->Cells)) {
            TReportCell *owner = c->MergeOwner;
            if (!owner)
                continue;
            // After this pass the two sides match exactly: every MergeOwner link is listed in the
            // owner's MergedCells, and every listed cell names that owner. Blocks are one level
            // deep and no cell owns itself.
            if (owner == c || owner->MergeOwner || !c->MergedCells.isEmpty() || !owner->MergedCells.contains(c))
                throw Damage{QStringLiteral("cell %1 of line %2 names an owner that does not list it")
                                 .arg(c->Index)
                                 .arg(line->Index)};
        }
    }
}

} // namespace

void read(QByteArrayView data, TReportTemplate *control, ReadResult &result)
{
    // Lines left from an earlier call are freed, and every field reset, before anything is read.
    qDeleteAll(result.Lines);
    result.Lines.clear();
    result.Problem.clear();
    result.Consumed = 0;
    result.Settings = ReportPageSettings();
    Cursor in(data);
    // Under two bytes there is no magic to read, so the result is BadMagic rather than Damaged.
    if (data.size() < 2) {
        result.Status = ReadStatus::BadMagic;
        result.Problem = QStringLiteral("stream too short for a magic");
        return;
    }
    const quint16 magic = in.u16("magic");
    if (magic == MagicV1)
        result.Version = 1;
    else if (magic == MagicV2)
        result.Version = 2;
    else if (magic == MagicV3)
        result.Version = 3;
    else {
        result.Status = ReadStatus::BadMagic;
        result.Problem = QStringLiteral("magic 0x%1 is not a template's").arg(magic, 4, 16, QLatin1Char('0'));
        return;
    }
    try {
        readBody(in, result.Version, control, result);
        result.Status = ReadStatus::Ok;
        // Consumed can be less than the data size; bytes after the trailer are left unread.
        result.Consumed = in.position();
    } catch (const Damage &d) {
        // The links may be inconsistent: drop them before freeing the cells.
        for (TReportLine *line : std::as_const(result.Lines))
            for (TReportCell *c : std::as_const(line->Cells)) {
                c->MergeOwner = nullptr;
                c->MergedCells.clear();
            }
        qDeleteAll(result.Lines);
        result.Lines.clear();
        result.Status = ReadStatus::Damaged;
        result.Problem = d.why;
    }
}

// A random-access device is read from position; a sequential one from wherever it stands. A failed
// seek leaves the data empty, which read reports as BadMagic.
void read(QIODevice &device, qint64 position, TReportTemplate *control, ReadResult &result)
{
    QByteArray data;
    if (device.isSequential() || device.seek(position))
        data = device.readAll();
    read(QByteArrayView(data), control, result);
    if (result.ok() && !device.isSequential())
        device.seek(position + result.Consumed);
}

namespace {

// Builds the stream in memory with the same little-endian layout that Cursor reads.
class Writer
{
public:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        m_out.append(b, 2);
    }
    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        m_out.append(b, 4);
    }
    void rect(const ReportRect &r)
    {
        i32(r.Left);
        i32(r.Top);
        i32(r.Right);
        i32(r.Bottom);
    }
    void bytes(const QByteArray &b) { m_out.append(b); }
    QByteArray &out() { return m_out; }

private:
    QByteArray m_out;
};

} // namespace

QByteArray write(const ReportPageSettings &s, const QList<TReportLine *> &lines, QList<CutText> *cut)
{
    // Where each cell stands: merge references name the line by its position
    // in the stream and the cell by its position in that line.
    QHash<const TReportCell *, Ref> where;
    for (int l = 0; l < lines.size(); ++l)
        for (int d = 0; d < lines[l]->Cells.size(); ++d)
            where.insert(lines[l]->Cells[d], {l, d});
    // Only relations the reader accepts are written: both cells in this
    // table, named from both sides, one level deep.
    auto related = [&](const TReportCell *owner, const TReportCell *a) {
        // Mirrors the checks readBody makes. A link that fails them is dropped, so one bad link
        // does not make the whole stream unreadable.
        return owner && a && owner != a && where.contains(owner) && where.contains(a) && a->MergeOwner == owner
               && !owner->MergeOwner && a->MergedCells.isEmpty() && owner->MergedCells.contains(a);
    };

    Writer w;
    w.u16(MagicV3);
    w.i32(s.Zoom);
    w.i32(s.PageWidth);
    w.i32(s.PageHeight);
    w.i32(s.LeftMargin);
    w.i32(s.TopMargin);
    w.i32(s.RightMargin);
    w.i32(s.BottomMargin);
    w.i32(s.LeftMarginMm);
    w.i32(s.TopMarginMm);
    w.i32(s.RightMarginMm);
    w.i32(s.BottomMarginMm);
    w.u8(s.Reserved1);
    w.i32(s.Reserved2);
    w.i32(s.Reserved3);
    w.i32(int(lines.size()));
    for (const TReportLine *line : lines)
        w.i32(int(line->Cells.size()));

    // The reader refuses lengths above MaxTextBytes, so longer texts are cut with
    // Gbk::truncateBytes. When cut is non-null, each cut is recorded as (line, cell, format or
    // text).
    auto limited = [&](const QByteArray &bytes, int l, int d, bool format) {
        if (bytes.size() <= MaxTextBytes)
            return bytes;
        if (cut)
            cut->append({l, d, format});
        return Gbk::truncateBytes(bytes, MaxTextBytes);
    };

    for (int l = 0; l < lines.size(); ++l) {
        const TReportLine *line = lines[l];
        w.i32(line->Index);
        w.i32(line->MinHeight);
        w.i32(line->DragHeight);
        w.i32(line->Top);
        w.rect(line->LineRect);
        for (int d = 0; d < line->Cells.size(); ++d) {
            const TReportCell *c = line->Cells[d];
            w.i32(c->Margin);
            w.i32(c->Index);
            w.i32(c->Left);
            w.i32(c->Width);
            w.rect(c->CellRect);
            w.rect(c->TextRect);
            w.i32(c->FloorHeight);
            w.i32(c->NeededHeight);
            w.i32(c->BlockNeededHeight);
            w.u8(c->LeftBorder);
            w.i32(c->LeftBorderWidth);
            w.u8(c->TopBorder);
            w.i32(c->TopBorderWidth);
            w.u8(c->RightBorder);
            w.i32(c->RightBorderWidth);
            w.u8(c->BottomBorder);
            w.i32(c->BottomBorderWidth);
            w.i32(c->Diagonals);
            w.i32(qint32(c->TextColor));
            w.i32(qint32(c->BackColor));
            w.i32(c->HAlign);
            w.i32(c->VAlign);
            const QByteArray text = limited(c->TextBytes(), l, d, false);
            // The length is written from the cut bytes, so the prefix always matches what follows.
            w.i32(int(text.size()));
            w.bytes(text);
            const QByteArray format = limited(c->DisplayFormatBytes(), l, d, true);
            w.i32(int(format.size()));
            w.bytes(format);
            // A flag without a picture would make the reader take the font for
            // a BMP file: write no flag then.
            if (c->HasPicture != 0 && !c->Picture.isEmpty()) {
                w.u8(c->HasPicture);
                w.bytes(c->Picture.bmpBytes());
            } else {
                w.u8(0);
            }
            // The font goes out as its raw ReportLogFont::Size bytes, the fixed size the reader
            // takes.
            w.out().append(c->Font.data(), ReportLogFont::Size);
            // A cell whose owner link fails the checks is written as having no owner.
            if (related(c->MergeOwner, c)) {
                const Ref r = where.value(c->MergeOwner);
                w.i32(r.line);
                w.i32(r.cell);
            } else {
                w.i32(-1);
                w.i32(-1);
            }
            QList<Ref> refs;
            QSet<const TReportCell *> seen;
            for (const TReportCell *a : c->MergedCells) {
                // Duplicate entries and links that fail the checks are skipped, so the count
                // written below matches the references that follow.
                if (seen.contains(a) || !related(c, a))
                    continue;
                seen.insert(a);
                refs.append(where.value(a));
            }
            w.i32(int(refs.size()));
            for (const Ref &r : refs) {
                w.i32(r.line);
                w.i32(r.cell);
            }
        }
    }
    w.i32(s.PaperSize);
    w.i32(s.Orientation);
    w.i32(s.PaperLength);
    w.i32(s.PaperWidth);
    w.i32(s.BodyLineCount);
    // Moves the buffer out rather than copying it.
    return std::move(w.out());
}

bool write(QIODevice &device, qint64 position, const ReportPageSettings &settings,
           const QList<TReportLine *> &lines, QList<CutText> *cut)
{
    const QByteArray bytes = write(settings, lines, cut);
    // A random-access device is written at position; a sequential one at its current place. False
    // on a failed seek or a short write.
    if (!device.isSequential() && !device.seek(position))
        return false;
    return device.write(bytes) == bytes.size();
}

} // namespace report_stream
