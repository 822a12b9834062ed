#pragma once
// Writes small .xls workbooks for the reader tests: one worksheet of BIFF8
// records in the "Workbook" stream of a compound file with 512-byte sectors,
// formulas with their cached results as Excel stores them.
// The stream is padded to the size from which a compound file keeps a stream
// in ordinary sectors, so no mini stream is needed; one FAT sector maps it,
// which holds streams of up to 126 sectors (63 KiB).
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace biff_test {

class Writer
{
public:
    // Cell formats: 0 general, 1 built-in date format 14, 2 the custom date
    // and time format "yyyy/mm/dd hh:mm", 3 the built-in time format 21.
    enum Style : quint16 { General = 0, Date = 1, DateTime = 2, Time = 3 };

    void text(int row, int col, const QString &s)
    {
        m_strings.push_back(s);
        QByteArray r = cellHead(row, col, General);
        put32(r, quint32(m_strings.size() - 1));
        m_cells += record(0x00FD, r); // LABELSST
    }
    void number(int row, int col, double v, Style style = General)
    {
        QByteArray r = cellHead(row, col, style);
        char b[8];
        qToLittleEndian(v, b);
        r.append(b, 8);
        m_cells += record(0x0203, r); // NUMBER
    }
    void boolean(int row, int col, bool v)
    {
        QByteArray r = cellHead(row, col, General);
        r.append(char(v ? 1 : 0));
        r.append(char(0));
        m_cells += record(0x0205, r); // BOOLERR
    }
    void error(int row, int col, quint8 code)
    {
        QByteArray r = cellHead(row, col, General);
        r.append(char(code));
        r.append(char(1));
        m_cells += record(0x0205, r); // BOOLERR
    }

    // Formulas with their cached results; `tokens` is the expression (by
    // default a reference to A1, which says nothing of its result's kind).
    void formulaNumber(int row, int col, double v, Style style = General, const QByteArray &tokens = refA1())
    {
        char b[8];
        qToLittleEndian(v, b);
        m_cells += formula(row, col, style, QByteArray(b, 8), tokens);
    }
    // A text result: in a STRING record after the formula; with `cut` > 0 the
    // characters from `cut` on go into a CONTINUE record, stored 16 bits wide
    // there (and 8 bits wide before it when they fit).
    void formulaText(int row, int col, const QString &s, int cut = -1, const QByteArray &between = {},
                     const QByteArray &tokens = refA1())
    {
        m_cells += formula(row, col, General, special(0, 0), tokens);
        m_cells += between;
        if (cut <= 0) {
            m_cells += record(0x0207, unicodeString(s, 2));
            return;
        }
        QByteArray first = le16(quint16(s.size()));
        first.append(char(0)); // 8-bit characters
        for (QChar c : s.left(cut))
            first.append(char(c.unicode()));
        QByteArray rest(1, char(1)); // the rest 16 bits wide
        for (QChar c : s.mid(cut))
            rest += le16(c.unicode());
        m_cells += record(0x0207, first) + record(0x003C, rest);
    }
    void formulaBool(int row, int col, bool v) { m_cells += formula(row, col, General, special(1, v), refA1()); }
    void formulaError(int row, int col, quint8 code) { m_cells += formula(row, col, General, special(2, code), refA1()); }
    void formulaEmpty(int row, int col) { m_cells += formula(row, col, General, special(3, 0), refA1()); }

    // Any record, among the cells or among the workbook's records.
    void raw(quint16 type, const QByteArray &data) { m_cells += record(type, data); }
    void rawGlobal(quint16 type, const QByteArray &data) { m_globals += record(type, data); }

    static QByteArray record(quint16 type, const QByteArray &data)
    {
        return le16(type) + le16(quint16(data.size())) + data;
    }
    static QByteArray le16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        return QByteArray(b, 2);
    }
    // The expression "=A1" (a reference token).
    static QByteArray refA1() { return QByteArray::fromHex("4400000000"); }

    // Declares the sheet's size; by default the cells written decide it.
    void dimensions(int rows, int cols)
    {
        m_rows = rows;
        m_cols = cols;
    }
    void sheetName(const QString &name) { m_sheet = name; }
    // The sheet's visibility in its BOUNDSHEET: 0 shown, 1 hidden, 2 very hidden.
    void sheetVisibility(quint8 v) { m_visibility = v; }

    // The Workbook stream alone.
    QByteArray stream() const
    {
        QByteArray globals;
        globals += bof(0x0005);
        globals += record(0x0042, le16(1200));  // CODEPAGE: UTF-16
        globals += record(0x0022, le16(0));     // DATEMODE: 1900
        QByteArray fmt = le16(164);
        fmt += unicodeString(QStringLiteral("yyyy/mm/dd hh:mm"), 2);
        globals += record(0x041E, fmt);         // FORMAT 164
        for (quint16 f : {quint16(0), quint16(14), quint16(164), quint16(21)}) {
            QByteArray xf = le16(0);
            xf += le16(f);
            xf += QByteArray(16, '\0');
            globals += record(0x00E0, xf);      // XF
        }
        QByteArray sst;
        put32(sst, quint32(m_strings.size()));
        put32(sst, quint32(m_strings.size()));
        for (const QString &s : m_strings)
            sst += unicodeString(s, 2);
        globals += record(0x00FC, sst);         // SST (small strings only: no CONTINUE)
        globals += m_globals;

        QByteArray sheetRec;
        put32(sheetRec, 0); // stream offset of the sheet's BOF, set below
        sheetRec.append(char(m_visibility));
        sheetRec.append(char(0));
        sheetRec += unicodeString(m_sheet, 1);
        const qsizetype sheetRecAt = globals.size();
        globals += record(0x0085, sheetRec);    // BOUNDSHEET
        const QByteArray eof = record(0x000A, QByteArray());

        QByteArray sheet = bof(0x0010);
        QByteArray dim;
        put32(dim, 0);
        put32(dim, quint32(m_rows >= 0 ? m_rows : m_maxRow + 1));
        dim += le16(0);
        dim += le16(quint16(m_cols >= 0 ? m_cols : m_maxCol + 1));
        dim += le16(0);
        sheet += record(0x0200, dim);           // DIMENSIONS
        sheet += m_cells;
        sheet += eof;

        // Padding (an unknown record type, which readers skip) keeps the
        // stream at 4096 bytes or more.
        const qsizetype bare = globals.size() + eof.size() + sheet.size();
        if (bare < 4200)
            globals += record(0x00EF, QByteArray(4200 - bare, '\0'));
        globals += eof;
        const quint32 sheetAt = quint32(globals.size());
        qToLittleEndian(sheetAt, globals.data() + sheetRecAt + 4);
        return globals + sheet;
    }

    // The compound file holding the stream.
    QByteArray file() const { return compoundFile(stream()); }

    static QByteArray compoundFile(const QByteArray &workbook)
    {
        const int sector = 512;
        const int streamSectors = int((workbook.size() + sector - 1) / sector);
        const int dirSector = 1 + streamSectors;
        if (dirSector >= sector / 4)
            throw std::length_error("workbook stream too long for one FAT sector");
        QByteArray header(512, '\0');
        const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        std::memcpy(header.data(), sig, 8);
        set16(header, 24, 0x003E);
        set16(header, 26, 0x0003);
        set16(header, 28, 0xFFFE);
        set16(header, 30, 9);   // 512-byte sectors
        set16(header, 32, 6);   // 64-byte mini sectors
        set32(header, 44, 1);   // one FAT sector
        set32(header, 48, quint32(dirSector));
        set32(header, 56, 4096);
        set32(header, 60, 0xFFFFFFFE); // no mini FAT
        set32(header, 68, 0xFFFFFFFE); // no DIFAT sectors
        set32(header, 76, 0);          // the FAT is sector 0
        for (int i = 1; i < 109; ++i)
            set32(header, 76 + 4 * i, 0xFFFFFFFF);

        QByteArray fat(sector, '\xFF');
        set32(fat, 0, 0xFFFFFFFD);
        for (int i = 0; i < streamSectors; ++i)
            set32(fat, 4 * (1 + i), i + 1 < streamSectors ? quint32(2 + i) : 0xFFFFFFFE);
        set32(fat, 4 * dirSector, 0xFFFFFFFE);

        QByteArray body = workbook;
        body.append(QByteArray(streamSectors * sector - workbook.size(), '\0'));

        QByteArray dir(sector, '\0');
        dirEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
        dirEntry(dir, 1, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 1, quint32(workbook.size()));
        for (int e = 2; e < 4; ++e) {
            set32(dir, e * 128 + 68, 0xFFFFFFFF);
            set32(dir, e * 128 + 72, 0xFFFFFFFF);
            set32(dir, e * 128 + 76, 0xFFFFFFFF);
        }
        return header + fat + body + dir;
    }

    // A compound file of several entries after the root: streams (type 2,
    // each at least 4096 bytes, so no mini stream is needed) and storages
    // (type 1), linked into the directory's tree by their indexes (the root
    // is 0; `rootChild` is the top of the root's tree).
    struct Entry
    {
        QString name;
        int type = 2;
        QByteArray data;
        quint32 left = 0xFFFFFFFF, right = 0xFFFFFFFF, child = 0xFFFFFFFF;
    };
    static QByteArray compoundFile(const std::vector<Entry> &entries, quint32 rootChild)
    {
        const int sector = 512;
        std::vector<int> starts;
        int next = 1; // sector 0 is the FAT
        for (const Entry &e : entries) {
            starts.push_back(next);
            next += int((e.data.size() + sector - 1) / sector);
        }
        const int dirSector = next;
        const int dirSectors = int(entries.size() + 1 + 3) / 4;
        if (dirSector + dirSectors >= sector / 4)
            throw std::length_error("streams too long for one FAT sector");
        QByteArray header(512, '\0');
        const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        std::memcpy(header.data(), sig, 8);
        set16(header, 24, 0x003E);
        set16(header, 26, 0x0003);
        set16(header, 28, 0xFFFE);
        set16(header, 30, 9);
        set16(header, 32, 6);
        set32(header, 44, 1);
        set32(header, 48, quint32(dirSector));
        set32(header, 56, 4096);
        set32(header, 60, 0xFFFFFFFE);
        set32(header, 68, 0xFFFFFFFE);
        set32(header, 76, 0);
        for (int i = 1; i < 109; ++i)
            set32(header, 76 + 4 * i, 0xFFFFFFFF);
        QByteArray fat(sector, '\xFF');
        set32(fat, 0, 0xFFFFFFFD);
        QByteArray body;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const int count = int((entries[i].data.size() + sector - 1) / sector);
            for (int k = 0; k < count; ++k)
                set32(fat, 4 * (starts[i] + k), k + 1 < count ? quint32(starts[i] + k + 1) : 0xFFFFFFFE);
            body += entries[i].data;
            body.append(QByteArray(count * sector - entries[i].data.size(), '\0'));
        }
        for (int k = 0; k < dirSectors; ++k)
            set32(fat, 4 * (dirSector + k), k + 1 < dirSectors ? quint32(dirSector + k + 1) : 0xFFFFFFFE);
        QByteArray dir(dirSectors * sector, '\0');
        for (int e = 0; e < dirSectors * 4; ++e)
            for (int link : {68, 72, 76})
                set32(dir, e * 128 + link, 0xFFFFFFFF);
        dirEntry(dir, 0, QStringLiteral("Root Entry"), 5, rootChild, 0xFFFFFFFE, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            const int at = int(i + 1);
            dirEntry(dir, at, e.name, e.type, e.child, e.type == 2 ? quint32(starts[i]) : 0,
                     quint32(e.data.size()));
            set32(dir, at * 128 + 68, e.left);
            set32(dir, at * 128 + 72, e.right);
        }
        return header + fat + body + dir;
    }

private:
    static void put32(QByteArray &a, quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        a.append(b, 4);
    }
    static void set16(QByteArray &a, int at, quint16 v) { qToLittleEndian(v, a.data() + at); }
    static void set32(QByteArray &a, int at, quint32 v) { qToLittleEndian(v, a.data() + at); }
    // A result that is no number: its kind, a value byte, 0xFFFF in the top bytes.
    static QByteArray special(quint8 kind, quint8 value)
    {
        QByteArray r(8, '\0');
        r[0] = char(kind);
        r[2] = char(value);
        r[6] = r[7] = char(0xFF);
        return r;
    }
    QByteArray formula(int row, int col, quint16 style, const QByteArray &result, const QByteArray &tokens)
    {
        QByteArray r = cellHead(row, col, style) + result;
        r += le16(0);       // flags
        put32(r, 0);        // calculation chain
        r += le16(quint16(tokens.size()));
        r += tokens;
        return record(0x0006, r);
    }
    static QByteArray bof(quint16 kind)
    {
        QByteArray r = le16(0x0600) + le16(kind) + le16(0x0DBB) + le16(0x07CC);
        put32(r, 0);
        put32(r, 6);
        return record(0x0809, r);
    }
    // A string with a 1- or 2-byte length, stored as UTF-16.
    static QByteArray unicodeString(const QString &s, int lengthBytes)
    {
        QByteArray r = lengthBytes == 1 ? QByteArray(1, char(s.size())) : le16(quint16(s.size()));
        r.append(char(1));
        for (QChar c : s)
            r += le16(c.unicode());
        return r;
    }
    static void dirEntry(QByteArray &dir, int index, const QString &name, int type, quint32 child, quint32 start,
                         quint32 size)
    {
        const int at = index * 128;
        for (int i = 0; i < name.size(); ++i)
            set16(dir, at + 2 * i, name[i].unicode());
        set16(dir, at + 64, quint16(2 * (name.size() + 1)));
        dir[at + 66] = char(type);
        dir[at + 67] = 1; // black
        set32(dir, at + 68, 0xFFFFFFFF);
        set32(dir, at + 72, 0xFFFFFFFF);
        set32(dir, at + 76, child);
        set32(dir, at + 116, start);
        set32(dir, at + 120, size);
    }
    QByteArray cellHead(int row, int col, quint16 style)
    {
        m_maxRow = std::max(m_maxRow, row);
        m_maxCol = std::max(m_maxCol, col);
        return le16(quint16(row)) + le16(quint16(col)) + le16(style);
    }

    std::vector<QString> m_strings;
    QByteArray m_globals;
    QByteArray m_cells;
    QString m_sheet = QStringLiteral("Sheet1");
    int m_maxRow = -1, m_maxCol = -1;
    int m_rows = -1, m_cols = -1;
    quint8 m_visibility = 0;
};

} // namespace biff_test
