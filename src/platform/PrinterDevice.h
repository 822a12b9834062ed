#pragma once
// The application's current printer and its paper settings.
//
// Reports keep the paper they were designed for as a printer paper number
// (the customary codes: 9 = A4, 8 = A3, 256 = a size of the user's own), an
// orientation (1 portrait, 2 landscape) and the paper's length and width in
// tenths of a millimetre. PrinterDevMode holds these figures for the current
// printer; a PrinterDevModeLock reads them from the printer and Commit puts
// the members whose field bit is set back onto it.
//
// The current printer is the system's default printer when there is one, else
// PDF output: writing a PDF file counts as an installed printer, so printing
// and previewing work on any machine.
#include <QString>
#include <functional>
#include <stdexcept>

class QPrinter;

struct PrinterDevMode
{
    // Field bits: which members a lock puts onto the printer.
    enum : unsigned {
        OrientationField = 0x0001,
        PaperSizeField = 0x0002,
        PaperLengthField = 0x0004,
        PaperWidthField = 0x0008,
        DefaultSourceField = 0x0200,
    };
    static constexpr int UserDefinedPaper = 256;
    static constexpr int Portrait = 1;
    static constexpr int Landscape = 2;

    unsigned Fields = 0;
    int PaperSize = 0;
    int Orientation = Portrait;
    int PaperLength = 0; // tenths of a millimetre, along the portrait height
    int PaperWidth = 0;  // tenths of a millimetre, along the portrait width
    int DefaultSource = 0;
};

class PrinterDevModeError : public std::runtime_error
{
public:
    PrinterDevModeError() : std::runtime_error("Could Not Initialize TdeviceMode Structure") {}
};

namespace printer_device {

// The current printer (created on first use, kept until the program ends).
QPrinter &currentPrinter();
// Whether the system has a printer; PDF output counts as one, so this is true
// unless a test installed a check of its own.
bool printerInstalled();
// Replace the check (tests); an empty function restores the real one.
void setInstalledCheck(std::function<bool()> check);

// The paper settings of `printer` (no field bit set).
PrinterDevMode readDevMode(const QPrinter &printer);
// Puts the members whose field bit is set onto `printer`. A paper length and
// width (both given) set the paper's size, as they override the paper number
// on every printer; otherwise a paper number the platform knows does. The
// default source is kept in the settings only.
void applyDevMode(QPrinter &printer, const PrinterDevMode &mode);

} // namespace printer_device

// The current printer's paper settings, held for reading and writing.
// Constructing it reads them; when the printer answers with none (it is not
// valid), the printer is chosen again by its name and asked once more, and
// still none raises PrinterDevModeError. Commit() puts the members whose
// field bit is set onto the printer; ending the lock writes nothing.
class PrinterDevModeLock
{
public:
    PrinterDevModeLock();
    ~PrinterDevModeLock();
    PrinterDevModeLock(const PrinterDevModeLock &) = delete;
    PrinterDevModeLock &operator=(const PrinterDevModeLock &) = delete;

    PrinterDevMode Mode;
    QPrinter &Printer() const { return *m_printer; }
    void Commit();

private:
    QPrinter *m_printer;
};
