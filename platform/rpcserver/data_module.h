#pragma once

// A remote data module: a named class with an explicit table of methods. Each method declares
// its signatures (argument kinds and by-reference marks, written as the method table writes
// them: "S S& F& D D S"), whether it reads or writes, and its handler.

#include "platform/rpc/call.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <vector>

namespace nfe::rpcserver {

class SessionStore;

struct ArgDecl {
    rpc::ArgKind kind = rpc::ArgKind::Variant;
    bool byRef = false;
    friend bool operator==(const ArgDecl&, const ArgDecl&) = default;
};
using Signature = QList<ArgDecl>;

// Parses "S S& F& D D S"; "(none)" or "" is no argument. Throws std::invalid_argument on any
// other letter (a typo in a table is a programmer error caught by the first test that loads it).
Signature parseSignature(const QString& text);
QString signatureText(const Signature& signature);

// The session a call runs in (absent only for the login).
struct Session {
    QString key;          // stored key of the token (SESSAOOPER.DSTOKEN)
    QString operatorCode; // OPERADOR.CDOPERADOR
};

// What a handler sees: the database inside the transaction the method declared, the caller's
// session and the arguments; by-reference arguments answer through setRef.
class CallContext {
public:
    CallContext(QSqlDatabase& db, const Session* session, const QString& token,
                QList<rpc::Arg>& args, SessionStore& sessions)
        : db(db), session(session), token(token), sessions(sessions), args_(args) {}

    QSqlDatabase& db;
    const Session* session;
    const QString& token;
    SessionStore& sessions;

    const rpc::Value& arg(int i) const { return args_.at(i).value; }
    QString text(int i) const {
        return arg(i).type() == rpc::ValueType::String ? arg(i).toString() : QString();
    }
    void setRef(int i, const rpc::Value& v) { args_[i].value = v; }
    const QList<rpc::Arg>& args() const { return args_; }

private:
    QList<rpc::Arg>& args_;
};

enum class Access { Read, Write };

// A handler refuses with rpc::ServerError (ErrorCode::Refused and a Portuguese message); any
// other exception becomes ServerFailure. Either way the transaction is rolled back.
using Handler = std::function<rpc::Value(CallContext&)>;

struct MethodEntry {
    QString name;
    QList<Signature> signatures;
    Access access = Access::Read;
    Handler handler;    // empty: registered, not built yet
    int branchArg = -1; // the argument naming a branch the operator must work at; -1: none
};

class DataModule {
public:
    explicit DataModule(QString name) : name_(std::move(name)) {}
    virtual ~DataModule() = default;

    const QString& name() const { return name_; }
    const std::vector<MethodEntry>& methods() const { return methods_; }
    const MethodEntry* find(const QString& method) const;

protected:
    // signatures: one or two texts separated by " / ", as in the method table.
    MethodEntry& add(const QString& method, const QString& signatures, Access access,
                     Handler handler = {}, int branchArg = -1);

private:
    QString name_;
    std::vector<MethodEntry> methods_;
};

} // namespace nfe::rpcserver
