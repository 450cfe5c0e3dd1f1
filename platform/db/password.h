#pragma once

// Operator passwords: PBKDF2-HMAC-SHA256 with a random salt, stored as hex in OPERADOR
// (DSSENHAHASH, DSSENHASAL, NRITERSENHA). The iteration count is stored per operator, so it can
// be raised later and old hashes still verify.

#include <QString>

namespace nfe::db {

// Work factor for new hashes: OWASP's figure for PBKDF2-HMAC-SHA256.
constexpr int kPasswordIterations = 600000;

struct PasswordHash {
    QString hashHex;
    QString saltHex;
    int iterations = 0;
};

// 16 random bytes from the operating system's generator, as 32 hex digits.
QString makeSalt();

// Hex of the 32-byte PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes. The salt is given as hex,
// as stored. Throws std::invalid_argument on a salt that is not hex or a non-positive count.
QString hashPassword(const QString& password, const QString& saltHex, int iterations);

// A fresh salt and hash for a new or changed password.
PasswordHash makePasswordHash(const QString& password, int iterations = kPasswordIterations);

// True when the password matches; the comparison takes the same time wherever the hashes differ.
// A malformed stored record answers false.
bool verifyPassword(const QString& password, const QString& saltHex, int iterations,
                    const QString& expectedHashHex);

} // namespace nfe::db
