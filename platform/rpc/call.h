#pragma once

// What travels: a call to a method of a remote data module, and its answer.

#include "platform/rpc/value.h"

#include <QList>
#include <QString>
#include <stdexcept>

namespace nfe::rpc {

struct RemoteCall {
    QString module;    // the data module's name, e.g. "Dfe99000.rdmNFComplemento"
    QString method;    // e.g. "GetNotaFiscal"
    QString requestId; // unique per call, the same again when the call is retried
    QString token;     // the session token; empty only for the login
    QList<Arg> args;

    friend bool operator==(const RemoteCall&, const RemoteCall&) = default;
};

// Why the server refused a call. The numbers travel on the wire: never renumber.
enum class ErrorCode : quint16 {
    NotAuthenticated = 1, // no session, an unknown token, or a session expired by idleness
    LoginRefused = 2,     // unknown operator, wrong password or inactive operator (one answer)
    UnknownModule = 3,
    UnknownMethod = 4,
    BadArguments = 5,       // wrong count or kinds for the method's signatures
    NotImplemented = 6,     // registered with its signature; its behaviour is not built yet
    Refused = 7,            // the method itself refused (a business rule)
    ServerFailure = 8,      // the database or the server failed; nothing was written
    RequestIdReused = 9,    // the request id belongs to another session
    RequestIdConflict = 10, // this session used the request id for another method or arguments
};

struct RefValue {
    int index = 0; // position of the by-reference argument in the call
    Value value;

    friend bool operator==(const RefValue&, const RefValue&) = default;
};

struct Answer {
    ErrorCode error{}; // meaningful only when failed
    QString message;   // Portuguese, shown to the user as it stands
    Value result;
    QList<RefValue> refs; // the new values of the by-reference arguments, in argument order

    bool failed() const { return error != ErrorCode{}; }
    static Answer failure(ErrorCode code, const QString& message) {
        return {code, message, {}, {}};
    }

    friend bool operator==(const Answer&, const Answer&) = default;
};

// Every failure of a remote call; the retry frame catches this family.
class RpcError : public std::runtime_error {
public:
    explicit RpcError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The server could not be reached, did not answer in time, or answered something unreadable.
class TransportError : public RpcError {
public:
    using RpcError::RpcError;
};

// The server answered and refused the call.
class ServerError : public RpcError {
public:
    ServerError(ErrorCode code, const QString& message) : RpcError(message), code_(code) {}
    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

// Throws ServerError for a failed answer.
inline void throwIfFailed(const Answer& answer) {
    if (answer.failed())
        throw ServerError(answer.error, answer.message);
}

} // namespace nfe::rpc
