#pragma once

// The operator's session with the application server: one login per process, whose token every
// connection sends with its calls.

#include <QMutex>
#include <QString>

namespace nfe::rpc {

// The built-in module that answers logins and connection checks on every server.
inline const QString kSessionModule = QStringLiteral("Sessao");

class ClientSession {
public:
    // The process-wide session the connections use unless given another.
    static ClientSession& process();

    // Logs in and keeps the token. Throws ServerError (LoginRefused) for a wrong operator or
    // password, TransportError when the server cannot be reached.
    void login(const QString& host, int port, const QString& operatorCode, const QString& password);
    // Ends the session on the server (best effort) and forgets the token.
    void logout(const QString& host, int port);

    QString token() const;
    void setToken(const QString& token);

private:
    mutable QMutex mutex_;
    QString token_;
};

// Request ids. A call gets a fresh id; inside a RetryScope the n-th call of each attempt gets the
// same id in every attempt, so the server recognises a retried write and answers it once.
QString nextRequestId();
// An id outside any retry numbering, for calls that store nothing and may happen in one attempt
// but not the next (a connection check): taking a number there would shift the attempt's writes.
QString freshRequestId();

class RetryScope {
public:
    RetryScope();
    ~RetryScope();
    RetryScope(const RetryScope&) = delete;
    RetryScope& operator=(const RetryScope&) = delete;

    // Call before each attempt: numbering restarts, so the attempt's calls repeat their ids.
    void startAttempt() { next_ = 0; }

private:
    friend QString nextRequestId();
    QString base_;
    int next_ = 0;
    RetryScope* outer_;
};

} // namespace nfe::rpc
