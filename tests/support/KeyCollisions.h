#pragma once
// Primary key values that a 32-bit hash cannot tell apart: lists once kept
// such a hash of a record's primary key (FNV-1a over the value's type and
// text, folded to 32 bits) in place of the key, and took a record stored
// under a listed rowid with the same hash for the listed one. Tests make a
// colliding pair with these and have another program put one in the other's
// place.
#include <QByteArray>
#include <QString>
#include <unordered_map>
#include <utility>
#include <vector>

namespace testing_support {

// The 32-bit hash a list kept of a one-column text primary key.
inline quint32 formerKeyHash(const QByteArray &utf8)
{
    quint64 hash = 14695981039346656037ull;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    mix(3); // SQLite's type number of a text
    for (const char c : utf8)
        mix(static_cast<unsigned char>(c));
    mix(0xff);
    const quint32 folded = quint32(hash ^ (hash >> 32));
    return folded ? folded : 1;
}

// `count` pairs of distinct values `prefix` + a number whose hashes are
// equal, each value in one pair only; found by a birthday search (about
// 93,000 values for the first pair), the same on every run.
inline std::vector<std::pair<QString, QString>> collidingKeys(const QString &prefix, int count)
{
    std::vector<std::pair<QString, QString>> pairs;
    std::unordered_map<quint32, qint64> seen;
    for (qint64 n = 0; int(pairs.size()) < count; ++n) {
        const QString value = prefix + QString::number(n);
        const auto [at, added] = seen.emplace(formerKeyHash(value.toUtf8()), n);
        if (added)
            continue;
        pairs.emplace_back(prefix + QString::number(at->second), value);
        seen.erase(at);
    }
    return pairs;
}

} // namespace testing_support
