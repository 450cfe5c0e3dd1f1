/*
 * Checks the PBKDF2-SHA256 helpers. hashPassword must match a fixed test vector, makePasswordHash
 * must produce a random salt and a hex hash, and verifyPassword must accept only the exact
 * password with the stored salt, iteration count and hash.
 */
#include "platform/db/password.h"

#include <gtest/gtest.h>

using namespace nfe::db;

TEST(Password, MatchesThePublishedPbkdf2Sha256Vector) {
    // RFC 7914 section 11: P="passwd", S="salt", c=1 (first 32 bytes of the 64 given there).
    EXPECT_EQ(hashPassword("passwd", QString::fromLatin1(QByteArray("salt").toHex()), 1),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

TEST(Password, VerifiesOnlyTheRightPassword) {
    const PasswordHash h = makePasswordHash("demo", 1000);
    // 32 hex digits make a 16-byte salt, and 64 make a 32-byte hash.
    EXPECT_EQ(h.saltHex.size(), 32);
    EXPECT_EQ(h.hashHex.size(), 64);
    EXPECT_TRUE(verifyPassword("demo", h.saltHex, h.iterations, h.hashHex));
    // The hex comparison ignores letter case.
    EXPECT_TRUE(verifyPassword("demo", h.saltHex, h.iterations, h.hashHex.toUpper()));
    EXPECT_FALSE(verifyPassword("Demo", h.saltHex, h.iterations, h.hashHex));
    EXPECT_FALSE(verifyPassword("demo", h.saltHex, h.iterations + 1, h.hashHex));
    EXPECT_FALSE(verifyPassword("", h.saltHex, h.iterations, h.hashHex));
}

TEST(Password, NonAsciiPasswordsHashTheirUtf8Bytes) {
    const PasswordHash h = makePasswordHash(QString::fromUtf8("ação€"), 10);
    EXPECT_TRUE(verifyPassword(QString::fromUtf8("ação€"), h.saltHex, 10, h.hashHex));
    EXPECT_FALSE(verifyPassword("acao", h.saltHex, 10, h.hashHex));
}

TEST(Password, SaltsDifferSoEqualPasswordsHashDifferently) {
    const PasswordHash a = makePasswordHash("super", 10);
    const PasswordHash b = makePasswordHash("super", 10);
    EXPECT_NE(a.saltHex, b.saltHex);
    EXPECT_NE(a.hashHex, b.hashHex);
}

TEST(Password, AMalformedStoredRecordNeverVerifies) {
    const PasswordHash h = makePasswordHash("demo", 10);
    // Each stored part is malformed in turn: a non-hex salt, zero iterations, a truncated hash and
    // an empty hash. verifyPassword returns false for each, while hashPassword throws on an
    // odd-length salt.
    EXPECT_FALSE(verifyPassword("demo", "zz", 10, h.hashHex));
    EXPECT_FALSE(verifyPassword("demo", h.saltHex, 0, h.hashHex));
    EXPECT_FALSE(verifyPassword("demo", h.saltHex, 10, h.hashHex.left(20)));
    EXPECT_FALSE(verifyPassword("demo", h.saltHex, 10, ""));
    EXPECT_THROW(hashPassword("demo", "abc", 10), std::invalid_argument);
}
