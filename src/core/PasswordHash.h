#pragma once
// Passwords are kept as salted hashes, never as typed: USE_PASSWORD holds the
// text of libsodium's crypto_pwhash_str (Argon2id with a random salt; the
// algorithm, its cost and the salt are written into the text), and a typed
// password is checked against it with crypto_pwhash_str_verify. Enrolment,
// logon and the users window all go through here.
#include <QString>

namespace PasswordHash {

// The text to store for a password. Raises std::runtime_error when the hash
// cannot be computed (out of memory).
QString hash(const QString &password);

// The text to store for a password the administrator gives a user (the
// starting password of a new user): the hash, marked as given, so that the
// user is made to choose his own at his next logon, whatever the starting
// password is by then. Storing his own password (hash) drops the mark.
QString hashGiven(const QString &password);
// Whether `stored` holds a password given to its user, not one he chose.
bool isGiven(const QString &stored);

// The work one new hash costs. The program hashes at Interactive, the cost
// meant for a person waiting at a logon; Minimum is the least the algorithm
// allows and exists only so that test programs, which enrol hundreds of
// users, do not pay the interactive cost each time. Verifying reads the cost
// from the stored text, so hashes of either cost are checked alike.
enum class Cost { Interactive, Minimum };
// Sets the cost of the hashes made from now on and returns the one before.
Cost setCost(Cost cost);

// Whether `password` is the one `stored` was made from (given or chosen). A
// stored value that is not such a hash (empty, plain text, cut short) never
// matches.
bool verify(const QString &stored, const QString &password);

// Name of the machine setting that holds the password a new user starts with.
inline constexpr const char *NewUserPasswordSetting = "VelArchivesNewUserPassword";
// The password a new user starts with: the setting above, "907" while it is
// not set.
QString newUserPassword();

} // namespace PasswordHash
