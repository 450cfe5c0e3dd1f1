#pragma once

// Operator sessions, kept in the database (SESSAOOPER) so that several stateless application
// servers behind one address share them. The client holds a random token; the table holds only
// its SHA-256, so a copy of the database opens no session.

#include "platform/rpcserver/data_module.h"

#include <QSqlDatabase>
#include <QString>
#include <chrono>

namespace nfe::rpcserver {

// Whether the operator exists, is active and has this password. An unknown operator costs the
// same work as a known one, so the time taken tells nobody which operator codes exist.
bool operatorPasswordMatches(QSqlDatabase& db, const QString& operatorCode,
                             const QString& password);

// The one answer to an unknown operator, a wrong password and an inactive operator.
inline const QString kOperatorOrPasswordInvalid = QStringLiteral("Operador ou senha inválidos.");

class SessionStore {
public:
    explicit SessionStore(std::chrono::seconds idleLimit = std::chrono::hours(8));

    // The session behind a token. Refuses a missing, unknown or idle-expired token with
    // rpc::ServerError(NotAuthenticated); an expired session is removed. Runs in autocommit.
    Session validate(QSqlDatabase& db, const QString& token);

    // Checks operator and password and opens a session; answers its token. Unknown operator,
    // wrong password and inactive operator get one and the same refusal (LoginRefused), so the
    // answer tells nobody which operator codes exist. Runs inside the caller's transaction.
    QString login(QSqlDatabase& db, const QString& operatorCode, const QString& password);
    void logout(QSqlDatabase& db, const QString& token);

    static QString keyOf(const QString& token);
    std::chrono::seconds idleLimit() const { return idleLimit_; }

private:
    std::chrono::seconds idleLimit_;
};

} // namespace nfe::rpcserver
