#include "platform/RowStore.h"

#include <QDate>
#include <QDateTime>
#include <QStringEncoder>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace rowstore {

QVariant Cell::toVariant() const
{
    switch (tag) {
    case Integer:
        return QVariant(integer());
    case Real:
        return QVariant(real());
    case Text:
        return QVariant(text());
    case Blob:
        return QVariant(bytes());
    case Null:
        break;
    }
    return QVariant();
}

char *Arena::allocate(std::size_t bytes)
{
    bytes = (bytes + 7) & ~std::size_t(7);
    if (bytes <= m_left) {
        char *p = m_next;
        m_next += bytes;
        m_left -= bytes;
        return p;
    }
    if (bytes > m_chunkSize / 4) {
        // A large block gets an allocation of its own; the current chunk goes on.
        Chunk c{std::make_unique_for_overwrite<char[]>(bytes), bytes};
        char *p = c.data.get();
        m_large.push_back(std::move(c));
        return p;
    }
    Chunk c{std::make_unique_for_overwrite<char[]>(m_chunkSize), m_chunkSize};
    m_next = c.data.get() + bytes;
    m_left = m_chunkSize - bytes;
    char *p = c.data.get();
    m_chunks.push_back(std::move(c));
    return p;
}

void Arena::clear()
{
    // Keep one chunk, so that a data set that refills its arena row by row does
    // not go back to the allocator each time.
    m_large.clear();
    if (m_chunks.size() > 1)
        m_chunks.erase(m_chunks.begin() + 1, m_chunks.end());
    m_next = m_chunks.empty() ? nullptr : m_chunks.front().data.get();
    m_left = m_chunks.empty() ? 0 : m_chunkSize;
}

bool Arena::owns(const char *p) const
{
    const auto within = [p](const Chunk &c) {
        return !std::less<const char *>()(p, c.data.get()) && std::less<const char *>()(p, c.data.get() + c.size);
    };
    return std::any_of(m_chunks.begin(), m_chunks.end(), within) || std::any_of(m_large.begin(), m_large.end(), within);
}

namespace {

// The storage form of a value: null, qlonglong, double, QString or QByteArray.
QVariant normalise(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDate:
        return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    case QMetaType::QTime:
        return QVariant(value.toTime().toString(QStringLiteral("hh:mm:ss")));
    default:
        return QVariant(value.toString());
    }
}

// Cells encoded without going to the heap: most records have fewer.
constexpr int Small = 64;

struct Piece
{
    Tag tag = Null;
    const void *data = nullptr;
    std::uint32_t size = 0;
    union {
        qint64 i;
        double d;
    } num;

    void set(Tag t, const void *bytes, std::uint32_t n)
    {
        tag = t;
        data = bytes;
        size = n;
    }
};

const char *write(Arena &arena, Piece *pieces, int count)
{
    const std::size_t head = sizeof(std::uint32_t) * std::size_t(count + 1);
    std::size_t total = head;
    for (int i = 0; i < count; ++i)
        total += 1 + pieces[i].size;
    char *row = arena.allocate(total);
    std::uint32_t off = std::uint32_t(head);
    char *p = row + head;
    for (int i = 0; i < count; ++i) {
        std::memcpy(row + sizeof(std::uint32_t) * std::size_t(i), &off, sizeof off);
        *p++ = char(pieces[i].tag);
        if (pieces[i].size)
            std::memcpy(p, pieces[i].data, pieces[i].size);
        p += pieces[i].size;
        off += 1 + pieces[i].size;
    }
    std::memcpy(row + sizeof(std::uint32_t) * std::size_t(count), &off, sizeof off);
    return row;
}

} // namespace

const char *encode(Arena &arena, const QVariant *values, int count)
{
    QVarLengthArray<Piece, Small> pieces(count);
    // Texts, the usual values, are read where they stand; values of other
    // types are normalised into `converted` (room made first, so that what
    // points into it stays put). The texts are then encoded into one buffer,
    // sized for the most UTF-8 they can take, instead of a byte array each.
    QVarLengthArray<const QString *, Small> texts(count);
    std::vector<QVariant> converted;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    qsizetype textSpace = 0;
    for (int i = 0; i < count; ++i) {
        Piece &pc = pieces[i];
        texts[i] = nullptr;
        const QVariant *v = &values[i];
        if (v->isValid() && !v->isNull() && v->typeId() != QMetaType::QString) {
            if (converted.empty())
                converted.reserve(static_cast<std::size_t>(count));
            converted.push_back(normalise(*v));
            v = &converted.back();
        }
        if (!v->isValid() || v->isNull())
            continue; // a null piece as made
        if (v->typeId() == QMetaType::LongLong) {
            pc.num.i = v->toLongLong();
            pc.set(Integer, &pc.num.i, 8);
        } else if (v->typeId() == QMetaType::Double) {
            pc.num.d = v->toDouble();
            pc.set(Real, &pc.num.d, 8);
        } else if (v->typeId() == QMetaType::QByteArray) {
            const QByteArray &bytes = *static_cast<const QByteArray *>(v->constData());
            pc.set(Blob, bytes.constData(), std::uint32_t(bytes.size()));
        } else {
            texts[i] = static_cast<const QString *>(v->constData());
            textSpace += utf8.requiredSpace(texts[i]->size());
        }
    }
    QVarLengthArray<char, 4096> buffer(textSpace);
    char *out = buffer.data();
    for (int i = 0; i < count; ++i) {
        if (!texts[i])
            continue;
        char *start = out;
        out = utf8.appendToBuffer(out, *texts[i]);
        pieces[i].set(Text, start, std::uint32_t(out - start));
    }
    return write(arena, pieces.data(), count);
}

const char *encode(Arena &arena, sqlite3_stmt *stmt, int count, const int *columns)
{
    QVarLengthArray<Piece, Small> pieces(count);
    for (int i = 0; i < count; ++i) {
        Piece &pc = pieces[i];
        const int c = columns ? columns[i] : i;
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            pc.num.i = sqlite3_column_int64(stmt, c);
            pc.set(Integer, &pc.num.i, 8);
            break;
        case SQLITE_FLOAT:
            pc.num.d = sqlite3_column_double(stmt, c);
            pc.set(Real, &pc.num.d, 8);
            break;
        // The bytes are asked for before their count, as SQLite wants it:
        // the order of a call's arguments is not fixed.
        case SQLITE_BLOB: {
            const void *bytes = sqlite3_column_blob(stmt, c);
            pc.set(Blob, bytes, std::uint32_t(sqlite3_column_bytes(stmt, c)));
            break;
        }
        default: {
            const unsigned char *text = sqlite3_column_text(stmt, c);
            pc.set(Text, text, std::uint32_t(sqlite3_column_bytes(stmt, c)));
            break;
        }
        }
    }
    return write(arena, pieces.data(), count);
}

} // namespace rowstore
