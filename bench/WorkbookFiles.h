#pragma once
// What the workbook benchmarks share: a package written from its parts, and
// a command run in a process of its own.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bench {

// Writes an .xlsx of one worksheet part (and its shared strings part when
// `sharedStrings` is not empty); false when the file cannot be written.
bool writeSheetPackage(const QString &path, const QByteArray &sheet, const QByteArray &sharedStrings = QByteArray());

// Writes an .xlsx of `rows` rows of 10 columns (texts, dates, numbers)
// below a header, as libxlsxwriter writes a large book; false on failure.
bool writeRowsBook(const QString &path, int rows);

// Runs the program with its output forwarded, stopped after `seconds`, and
// reports the whole process's time under `title`.
void runBounded(const QString &title, const QString &program, const QStringList &args, int seconds);

} // namespace bench
