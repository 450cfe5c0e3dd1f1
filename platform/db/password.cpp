/*
 * Derives and checks password hashes with OpenSSL's PBKDF2-HMAC-SHA256, keeping salts and hashes
 * as hex text. makeSalt draws random bytes, hashPassword checks its inputs and hashes, and
 * makePasswordHash joins the two. verifyPassword recomputes the hash from the stored salt and
 * count and compares the two in constant time.
 */
#include "platform/db/password.h"

#include <QByteArray>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace nfe::db {
namespace {

// SHA-256 output length, so a stored hash is 64 hex digits, the length verifyPassword requires.
constexpr int kHashBytes = 32;
constexpr int kSaltBytes = 16;

// Throws when OpenSSL reports failure, so a caller never receives the uninitialised buffer.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray secret = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 falhou");
    return out;
}

// Odd lengths fail because each byte takes two digits; QByteArray::fromHex skips invalid
// characters, so without this check a malformed salt would quietly hash as a different salt.
bool isHex(const QString& text) {
    if (text.size() % 2 != 0)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

QString makeSalt() {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("Gerador de números aleatórios indisponível");
    // 16 bytes become 32 lowercase hex digits.
    return QString::fromLatin1(salt.toHex());
}

QString hashPassword(const QString& password, const QString& saltHex, int iterations) {
    if (!isHex(saltHex))
        throw std::invalid_argument("salt is not hex");
    if (iterations <= 0)
        throw std::invalid_argument("iteration count must be positive");
    return QString::fromLatin1(
        derive(password, QByteArray::fromHex(saltHex.toLatin1()), iterations).toHex());
}

PasswordHash makePasswordHash(const QString& password, int iterations) {
    PasswordHash h;
    h.saltHex = makeSalt();
    h.iterations = iterations;
    h.hashHex = hashPassword(password, h.saltHex, iterations);
    return h;
}

bool verifyPassword(const QString& password, const QString& saltHex, int iterations,
                    const QString& expectedHashHex) {
    // A malformed record answers false instead of throwing; the 64-digit check makes the decoded
    // hash exactly 32 bytes, so the comparison below stays within both buffers.
    if (!isHex(saltHex) || !isHex(expectedHashHex) || iterations <= 0 ||
        expectedHashHex.size() != 2 * kHashBytes)
        return false;
    const QByteArray expected = QByteArray::fromHex(expectedHashHex.toLatin1());
    const QByteArray actual = derive(password, QByteArray::fromHex(saltHex.toLatin1()), iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes first differ.
    return CRYPTO_memcmp(expected.constData(), actual.constData(), kHashBytes) == 0;
}

} // namespace nfe::db
