/*
 * Keeps operator sessions in SESSAOOPER keyed by the SHA-256 hex of a random token. Login checks
 * the password, clears stale sessions and stored answers, and inserts a new row; validate reads
 * the row back by key and then expires or refreshes it; logout deletes it. The raw token leaves
 * only through login's return value, and every later lookup goes through keyOf, so both sides hash
 * it the same way.
 */
#include "platform/rpcserver/sessions.h"

#include "platform/db/password.h"
#include "platform/db/statement_cache.h"
#include "platform/db/statements.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <array>
#include <stdexcept>

namespace nfe::rpcserver {

using rpc::ErrorCode;
using rpc::ServerError;

namespace {

// Writing the last access on every call would make every read a write; once a minute is enough
// for an idle limit counted in hours.
constexpr qint64 kTouchEverySeconds = 60;

// How long a stored write answer is kept for a retry; far longer than any client retries.
constexpr qint64 kKeepAnswersDays = 2;

using db::runQuery;

// Eight 32-bit words from the system generator give 32 random bytes; base64url without padding
// turns them into a 43-character token that needs no escaping in headers or URLs.
QString newToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof words);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

SessionStore::SessionStore(std::chrono::seconds idleLimit) : idleLimit_(idleLimit) {}

// The stored form of a token is the 64 hex digits of the SHA-256 of its UTF-8 bytes, so the same
// token always yields the same key.
QString SessionStore::keyOf(const QString& token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Session SessionStore::validate(QSqlDatabase& db, const QString& token) {
    if (token.isEmpty())
        throw ServerError(
            ErrorCode::NotAuthenticated,
            QStringLiteral(
                "Chamada sem sessão: entre no sistema antes de usar o servidor de aplicação."));
    const QString key = keyOf(token);
    db::CachedQuery cached = db::runCached(
        db, QStringLiteral("SELECT CDOPERADOR, DTHRULTACESSO FROM SESSAOOPER WHERE DSTOKEN = ?"),
        {key});
    QSqlQuery& q = cached.query();
    if (!q.next())
        throw ServerError(
            ErrorCode::NotAuthenticated,
            QStringLiteral("Sessão inválida ou encerrada: entre novamente no sistema."));
    const QString op = q.value(0).toString();
    const QDateTime last = q.value(1).toDateTime();
    // The cached statement is finished before the DELETE or UPDATE below runs on the same
    // connection.
    q.finish();
    const QDateTime now = QDateTime::currentDateTime();
    // A NULL or unreadable last access counts as zero idle time, so it neither expires the session
    // nor triggers a touch.
    const qint64 idle = last.isValid() ? last.secsTo(now) : 0;
    // With the default 8-hour limit, 28800 s idle still passes and 28801 s expires.
    if (idle > idleLimit_.count()) {
        runQuery(db, QStringLiteral("DELETE FROM SESSAOOPER WHERE DSTOKEN = ?"), {key});
        throw ServerError(
            ErrorCode::NotAuthenticated,
            QStringLiteral("Sessão expirada por inatividade: entre novamente no sistema."));
    }
    // Idle 59 s writes nothing and 60 s refreshes the timestamp; a negative value, meaning a last
    // access in the future, is rewritten to now.
    if (idle >= kTouchEverySeconds || idle < 0)
        runQuery(db, QStringLiteral("UPDATE SESSAOOPER SET DTHRULTACESSO = ? WHERE DSTOKEN = ?"),
                 {now, key});
    return {key, op};
}

bool operatorPasswordMatches(QSqlDatabase& db, const QString& operatorCode,
                             const QString& password) {
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT DSSENHAHASH, DSSENHASAL, NRITERSENHA, IDATIVO FROM OPERADOR "
                       "WHERE CDOPERADOR = ?"),
        {operatorCode.trimmed()});
    // The hash is computed before the active flag is checked, so an inactive operator costs as
    // much as an active one; the columns reach verifyPassword as salt, iterations, then hash.
    if (q.next())
        return db::verifyPassword(password, q.value(1).toString(), q.value(2).toInt(),
                                  q.value(0).toString()) &&
               q.value(3).toString() == QLatin1String("S");
    // Spend the same work as a real check, so the time taken does not reveal the code is free.
    db::verifyPassword(password, QStringLiteral("00000000000000000000000000000000"),
                       db::kPasswordIterations, QString(64, QLatin1Char('0')));
    return false;
}

QString SessionStore::login(QSqlDatabase& db, const QString& operatorCode,
                            const QString& password) {
    if (!operatorPasswordMatches(db, operatorCode, password))
        throw ServerError(ErrorCode::LoginRefused, kOperatorOrPasswordInvalid);

    const QDateTime now = QDateTime::currentDateTime();
    // Housekeeping rides on the login, the one write every operator makes anyway.
    runQuery(db, QStringLiteral("DELETE FROM SESSAOOPER WHERE DTHRULTACESSO < ?"),
             {now.addSecs(-idleLimit_.count())});
    runQuery(db, QStringLiteral("DELETE FROM REQUISICAORPC WHERE DTHRREGISTRO < ?"),
             {now.addDays(-kKeepAnswersDays)});

    // Only the key is inserted; the returned token is the one copy the client gets.
    const QString token = newToken();
    runQuery(db,
             QStringLiteral("INSERT INTO SESSAOOPER (DSTOKEN, CDOPERADOR, DTHRINICIO, "
                            "DTHRULTACESSO) VALUES (?, ?, ?, ?)"),
             {keyOf(token), operatorCode.trimmed(), now, now});
    return token;
}

// An unknown or empty token deletes no row and raises nothing.
void SessionStore::logout(QSqlDatabase& db, const QString& token) {
    runQuery(db, QStringLiteral("DELETE FROM SESSAOOPER WHERE DSTOKEN = ?"), {keyOf(token)});
}

} // namespace nfe::rpcserver
