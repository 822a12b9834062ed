#pragma once
// The current printer, as the program's report windows see it: one printer for
// the whole process (the system's default printer; PDF output on a machine
// without one, which counts as an installed printer, so printing and preview
// work everywhere), and its paper settings in the shape report templates keep
// them: a paper number (9 = A4, 256 = a custom size), an orientation (1
// portrait, 2 landscape) and the paper's length and width in tenths of a
// millimetre.
//
// The paper settings are read and written through a lock: LockPrinterDevMode
// reads them, the caller changes what it needs and sets the matching flags, and
// the members flagged are applied to the printer when the lock is released.
#include <QSize>

class QPrinter;

namespace printer_devmode {

// Which members of a DevMode a writer has set.
enum Field : unsigned {
    FieldPaperSize = 0x02,
    FieldOrientation = 0x01,
    FieldPaperLength = 0x04,
    FieldPaperWidth = 0x08,
    FieldDefaultSource = 0x200,
};

constexpr int PaperCustom = 256;
constexpr int OrientationPortrait = 1;
constexpr int OrientationLandscape = 2;

struct DevMode
{
    int PaperSize = 0;
    int Orientation = 0;
    int PaperLength = 0; // tenths of a millimetre, down the sheet
    int PaperWidth = 0;  // tenths of a millimetre, across the sheet
    int DefaultSource = 0;
    unsigned Fields = 0;

    bool operator==(const DevMode &) const = default;
};

// The process's printer, made on first use (high resolution).
QPrinter &currentPrinter();
// Forgets the current printer; the next use makes a fresh one (tests).
void resetCurrentPrinter();
// Whether the system has a printer to print on. PDF output always is one.
bool printerInstalled();

// The paper settings of a printer as a DevMode (every member flagged). A page
// size without a paper number reads as 256 with its own length and width.
DevMode readDevMode(const QPrinter &printer);
// Applies the flagged members: an orientation of 1 or 2; a paper number
// that names a standard paper, or 256 (or no number) with a length and a
// width above zero, which give a custom paper. Members that carry nothing
// usable leave the printer's setting alone. The default source has no
// counterpart here and is ignored.
void applyDevMode(QPrinter &printer, const DevMode &mode);

// The current printer's settings, held until released; on release the
// members the holder flagged are applied to the printer. Releasing twice
// applies once.
class DevModeLock
{
public:
    DevModeLock();
    ~DevModeLock();
    DevModeLock(DevModeLock &&other) noexcept;
    DevModeLock(const DevModeLock &) = delete;
    DevModeLock &operator=(const DevModeLock &) = delete;
    DevModeLock &operator=(DevModeLock &&) = delete;

    DevMode *operator->() { return &m_mode; }
    DevMode &operator*() { return m_mode; }
    // What was read when the lock was taken (all members flagged).
    const DevMode &original() const { return m_original; }
    void unlock();

private:
    DevMode m_mode;
    DevMode m_original;
    bool m_locked = true;
};

// The current printer's device mode, locked; flags start cleared so that a
// holder that only reads writes nothing back.
DevModeLock LockPrinterDevMode();

// The current printer's printable page in screen pixels: its width in inches
// times dpiX, plus 0.5, truncated; its height likewise with dpiY.
QSize printerPageInScreenPixels(int dpiX, int dpiY);

} // namespace printer_devmode
