#pragma once
// The binary template stream: a report table with its page settings, as the
// editor saves templates and the run time saves pages. Little-endian, no
// padding, texts as GBK bytes without terminator. Three versions are read
// (0xAA55 without display formats and pictures, 0xAA56 with display formats,
// 0xAA57 with both); 0xAA57 is always written.
//
// The reader checks every length, count and reference against the bytes it
// has and refuses a damaged stream whole, so a caller replaces its table only
// with a complete one. The writer never writes what the reader refuses: texts
// and display formats over 3000 bytes are cut at a character boundary (and
// reported), and only well-formed merge relations are written.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QIODevice;
class TReportLine;
class TReportTemplate;

// Page settings kept with a table; the defaults are those of a new template.
struct ReportPageSettings
{
    int Zoom = 100; // percent
    int PageWidth = 758;
    int PageHeight = 1037;
    int LeftMargin = 77; // page px
    int TopMargin = 77;
    int RightMargin = 38;
    int BottomMargin = 58;
    int LeftMarginMm = 20; // as entered by the user
    int TopMarginMm = 20;
    int RightMarginMm = 10;
    int BottomMarginMm = 15;
    quint8 Reserved1 = 1; // read and written back, never interpreted
    int Reserved2 = 2000;
    int Reserved3 = 1;
    int PaperSize = 0; // printer paper number; 256 = custom size
    int Orientation = 0; // 1 portrait, 2 landscape
    int PaperLength = 0; // tenths of a millimetre
    int PaperWidth = 0;
    int BodyLineCount = 0; // pages: lines before the footer lines

    bool operator==(const ReportPageSettings &) const = default;
};

namespace report_stream {

constexpr quint16 MagicV1 = 0xAA55;
constexpr quint16 MagicV2 = 0xAA56;
constexpr quint16 MagicV3 = 0xAA57;
// The longest text or display format a reader holds, in bytes.
constexpr int MaxTextBytes = 3000;
constexpr int HeaderSize = 59;
constexpr int TrailerSize = 20;
constexpr int LineRecordSize = 32;
// A cell record with empty texts, no picture and no absorbed cells.
int cellRecordMinSize(int version);

enum class ReadStatus { Ok, BadMagic, Damaged };

// What a read produced. Owns its lines until they are taken.
class ReadResult
{
public:
    ReadResult() = default;
    ~ReadResult();
    ReadResult(const ReadResult &) = delete;
    ReadResult &operator=(const ReadResult &) = delete;

    ReadStatus Status = ReadStatus::Damaged;
    int Version = 0; // 1, 2 or 3
    ReportPageSettings Settings;
    QList<TReportLine *> Lines;
    QString Problem;   // what made a stream unreadable (for logs and tools)
    qint64 Consumed = 0; // bytes the template took

    bool ok() const { return Status == ReadStatus::Ok; }
    // Hands the lines to the caller, who frees them.
    QList<TReportLine *> takeLines();
};

// Reads a template from `data`. The lines get `control` as their Control
// (nullptr for lines held by the run time). Nothing is laid out: the stored
// heights and rectangles are as read.
void read(QByteArrayView data, TReportTemplate *control, ReadResult &result);
// Reads from `device` at `position`; on success the device is left just past
// the template.
void read(QIODevice &device, qint64 position, TReportTemplate *control, ReadResult &result);

// A text or display format that was cut to 3000 bytes when written.
struct CutText
{
    int Line = 0;
    int Cell = 0;
    bool DisplayFormat = false;
    bool operator==(const CutText &) const = default;
};

QByteArray write(const ReportPageSettings &settings, const QList<TReportLine *> &lines,
                 QList<CutText> *cut = nullptr);
// Writes at `position`; false when the device takes fewer bytes.
bool write(QIODevice &device, qint64 position, const ReportPageSettings &settings,
           const QList<TReportLine *> &lines, QList<CutText> *cut = nullptr);

} // namespace report_stream
