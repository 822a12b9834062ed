/*
 * Hashes and checks passwords with libsodium's crypto_pwhash_str. The work and memory limits come
 * from a process-wide cost setting. A hash can carry a prefix that marks it as a given password,
 * and verify strips that prefix before checking. libsodium is initialised once, on the first hash
 * or verify. newUserPassword reads the initial password from the settings store, with a built-in
 * fallback.
 */
#include "core/PasswordHash.h"
#include "platform/SettingsStore.h"

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace {

void initialiseSodium()
{
    static std::once_flag once;
    // If sodium_init fails the exception leaves the once_flag unset, so a later call tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not be initialised");
    });
}

// Leads the hash of a given password; a hash itself begins with "$".
const QLatin1String GivenMark("given:");

std::atomic<PasswordHash::Cost> currentCost{PasswordHash::Cost::Interactive};

} // namespace

namespace PasswordHash {

// Returns the previous cost, so a caller can put it back afterwards.
Cost setCost(Cost cost) { return currentCost.exchange(cost); }

QString hash(const QString &password)
{
    initialiseSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Minimum picks libsodium's minimum limits; any other cost uses its interactive limits.
    const bool minimum = currentCost.load() == Cost::Minimum;
    const unsigned long long ops = minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), ops, mem) != 0)
        throw std::runtime_error("password hash: out of memory");
    return QString::fromLatin1(out);
}

QString hashGiven(const QString &password) { return GivenMark + hash(password); }

bool isGiven(const QString &stored) { return stored.startsWith(GivenMark); }

bool verify(const QString &given, const QString &password)
{
    const QString stored = isGiven(given) ? given.mid(GivenMark.size()) : given;
    // STRBYTES counts the terminating NUL, so a string that long or longer cannot be a valid hash.
    // Such a string, or an empty one, is rejected without calling libsodium.
    if (stored.isEmpty() || stored.size() >= int(crypto_pwhash_STRBYTES))
        return false;
    initialiseSodium();
    const QByteArray text = stored.toLatin1(); // NUL-terminated by QByteArray
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(text.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

QString newUserPassword()
{
    QString value;
    // The stored setting is used only when it was read and is not empty.
    if (SettingsStore::readString(QLatin1String(NewUserPasswordSetting), value) && !value.isEmpty())
        return value;
    return QStringLiteral("907");
}

} // namespace PasswordHash
