/*
 * Opens the archive with libzip, copies four entries into memory through zipEntry and closes it,
 * then parses them in a fixed order: the workbook for the first sheet's name, the styles for which
 * cell-style index means text, the shared strings, and finally sheet1's cells. The cells come last
 * because a cell only names a shared string and a style by index. A file that cannot be opened, or
 * has no or an empty sheet1.xml, gives a Sheet with ok false and no cells.
 */
#pragma once
// Reads the first worksheet of an .xlsx file back for the export tests: each
// cell as one text, "A1" -> "text" for a string, "#12.5" for a number, with a
// leading "@" when the cell is formatted as text.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <zip.h>

namespace xlsx_test {

// ok becomes true only when sheet1.xml was read and its XML parsed without error; cells is keyed
// by the cell's r reference, such as "B3".
struct Sheet
{
    bool ok = false;
    QString name;
    QMap<QString, QString> cells;
};

// Gives the whole entry, or an empty array when the entry is absent, cannot be opened or reads
// short, so an empty result cannot tell a missing entry from an empty one.
inline QByteArray zipEntry(zip_t *z, const char *name)
{
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return QByteArray();
    zip_file_t *f = zip_fopen(z, name, 0);
    if (!f)
        return QByteArray();
    QByteArray data(qsizetype(st.size), '\0');
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    return n == zip_int64_t(st.size) ? data : QByteArray();
}

inline Sheet readSheet(const QString &path)
{
    Sheet sheet;
    int err = 0;
    zip_t *z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
    if (!z)
        return sheet;
    const QByteArray workbook = zipEntry(z, "xl/workbook.xml");
    const QByteArray styles = zipEntry(z, "xl/styles.xml");
    const QByteArray shared = zipEntry(z, "xl/sharedStrings.xml");
    const QByteArray data = zipEntry(z, "xl/worksheets/sheet1.xml");
    // Closing here is possible because every entry has already been copied into a QByteArray.
    zip_close(z);
    if (data.isEmpty())
        return sheet;

    // Only the first sheet element's name is kept; with no workbook the name stays empty.
    for (QXmlStreamReader r(workbook); !r.atEnd();)
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("sheet")) {
            sheet.name = r.attributes().value("name").toString();
            break;
        }

    // Whether each cell style formats as text: the built-in format 49, or a
    // format of its own whose code is "@".
    QList<int> textFormats{49};
    // Indexed by position inside cellXfs, which is what a cell's s attribute counts; the flag
    // keeps xf elements of other lists out, and numFmt elements must come before cellXfs for their
    // ids to be known in this single pass.
    QList<bool> textStyles;
    bool inCellXfs = false;
    for (QXmlStreamReader r(styles); !r.atEnd();) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("numFmt") &&
            r.attributes().value("formatCode") == QLatin1String("@"))
            textFormats << r.attributes().value("numFmtId").toInt();
        else if (r.isStartElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("xf"))
            textStyles << textFormats.contains(r.attributes().value("numFmtId").toInt());
    }

    QStringList strings;
    for (QXmlStreamReader r(shared); !r.atEnd();) {
        r.readNext();
        // Each si starts a new entry and all its t runs are joined, so entry n is shared string n
        // even for rich text.
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            strings << QString();
        else if (r.isStartElement() && r.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += r.readElementText();
    }

    QXmlStreamReader r(data);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("c"))
            continue;
        const QString ref = r.attributes().value("r").toString();
        const QString type = r.attributes().value("t").toString();
        // A cell without s reads as style 0.
        const int style = r.attributes().value("s").toInt();
        QString value;
        bool isNumber = false;
        // Reads up to this cell's closing tag, taking either a v value or inline t text.
        while (!(r.isEndElement() && r.name() == QLatin1String("c")) && !r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("v")) {
                const QString v = r.readElementText();
                // An out-of-range shared-string index gives an empty string rather than failing.
                if (type == QLatin1String("s"))
                    value = strings.value(v.toInt());
                else if (type.isEmpty() || type == QLatin1String("n")) {
                    value = v;
                    isNumber = true;
                } else
                    value = v;
            } else if (r.isStartElement() && r.name() == QLatin1String("t")) {
                value += r.readElementText();
            }
        }
        // With textStyles {false, false, true}, a number cell with s="2" and v "12.5" becomes
        // "@#12.5"; a style past the list's end counts as not text.
        const bool text = style < textStyles.size() && textStyles[style];
        sheet.cells[ref] = QString(text ? "@" : "") + (isNumber ? "#" : "") + value;
    }
    // Reflects only parse errors in the sheet data, not in the workbook, styles or shared strings.
    sheet.ok = !r.hasError();
    return sheet;
}

} // namespace xlsx_test
