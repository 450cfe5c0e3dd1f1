/*
 * Dispatches decoded calls. Outside the login, the session is validated first; then the module,
 * the method and the argument kinds are checked, each mismatch answered as an encoded refusal.
 * Reads and the login run inside a transaction through run. Writes go through runWrite, which
 * binds the request id to a SHA-256 digest of the call and stores the encoded answer in
 * REQUISICAORPC in the same transaction, so a repeated id is answered from the store. failure
 * alone turns exceptions into refusals, hiding database and programming errors behind a reference.
 */
#include "platform/rpcserver/dispatcher.h"

#include "platform/db/database.h"
#include "platform/db/statements.h"
#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"
#include "platform/rpcserver/session_module.h"
#include "platform/rpcserver/transaction.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

namespace nfe::rpcserver {

using rpc::Answer;
using rpc::ErrorCode;
using rpc::ServerError;

namespace {

// Outcome fields in order: body, error, message, replayed, detail.
Outcome refuse(ErrorCode code, const QString& message) {
    return {rpc::encodeAnswer(Answer::failure(code, message)), code, message, false, {}};
}

Outcome answered(const Answer& answer) {
    return {rpc::encodeAnswer(answer), answer.error, answer.message, false, {}};
}

// A signature matches only with the same count and, at each position, the same kind, the same
// by-reference mark and a value that fits the kind; "S S&" refuses a call whose second argument is
// not by reference.
bool matches(const Signature& sig, const QList<rpc::Arg>& args) {
    if (sig.size() != args.size())
        return false;
    for (qsizetype i = 0; i < sig.size(); ++i)
        if (sig[i].kind != args[i].kind || sig[i].byRef != args[i].byRef ||
            !rpc::fits(sig[i].kind, args[i].value))
            return false;
    return true;
}

// Writes the arguments as received in signature notation, for the BadArguments message.
QString received(const QList<rpc::Arg>& args) {
    Signature sig;
    for (const rpc::Arg& a : args)
        sig.append({a.kind, a.byRef});
    return signatureText(sig);
}

bool isLogin(const rpc::RemoteCall& call) {
    return call.module == rpc::kSessionModule && call.method == QLatin1String("Login");
}

// What a request id is bound to: the module, the method and the arguments as they arrived (the
// token and the id left out), so only a true retry of the first call can be answered with its
// stored answer.
// The arguments are hashed as the bytes that arrived: encoding them again would cost as much as
// decoding them did.
QString callDigest(const rpc::RemoteCall& call, QByteArrayView encodedArgs) {
    // The NUL bytes keep the fields apart: module "ab" with method "c" and module "a" with method
    // "bc" hash differently.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(call.module.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(call.method.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(encodedArgs);
    return QString::fromLatin1(hash.result().toHex());
}

QString storedMethodName(const rpc::RemoteCall& call) {
    // Cut to 40 and 39 characters, so the stored name is at most 80 characters counting the dot.
    return call.module.left(40) + QLatin1Char('.') + call.method.left(39);
}

// The stored answer of an earlier call with this id, if any. Refuses an id of another session,
// and an id this session used for another call: answering that one's result would report a
// call that never ran as done.
std::optional<QByteArray> storedAnswer(QSqlDatabase& db, const rpc::RemoteCall& call,
                                       const QString& digest, const Session& session) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT DSTOKEN, DSRESPOSTA, DSRESUMO, NMMETODO FROM REQUISICAORPC "
                             "WHERE IDREQUISICAO = ?"));
    q.addBindValue(call.requestId);
    db::execOrThrow(q);
    if (!q.next())
        return std::nullopt;
    // Checked before the digest, so an id belonging to another session is refused even when the
    // call itself matches.
    if (q.value(0).toString() != session.key)
        throw ServerError(
            ErrorCode::RequestIdReused,
            QStringLiteral("O id de requisição %1 pertence a outra sessão.").arg(call.requestId));
    // A row stored before calls had digests can only be matched by its method name.
    const bool sameCall = q.value(2).isNull() ? q.value(3).toString() == storedMethodName(call)
                                              : q.value(2).toString() == digest;
    if (!sameCall)
        throw ServerError(ErrorCode::RequestIdConflict,
                          QStringLiteral("O id de requisição %1 já foi usado em outra chamada "
                                         "(outro método ou outros argumentos); nada foi feito.")
                              .arg(call.requestId));
    // A claimed row without an answer is treated as a call still running, and the caller is told
    // to retry.
    if (q.value(1).isNull())
        throw ServerError(
            ErrorCode::ServerFailure,
            QStringLiteral(
                "A mesma requisição ainda está em andamento no servidor; tente de novo."));
    return q.value(1).toByteArray();
}

} // namespace

Dispatcher::Dispatcher(SessionStore& sessions) : sessions_(sessions) {
    // The session module is added first and given a lookup into this dispatcher's own modules.
    addModule(std::make_unique<SessionModule>(
        [this](const QString& name) { return module(name) != nullptr; }));
}

void Dispatcher::addModule(std::unique_ptr<DataModule> module) {
    modules_.push_back(std::move(module));
}

const DataModule* Dispatcher::module(const QString& name) const {
    for (const auto& m : modules_)
        if (m->name() == name)
            return m.get();
    return nullptr;
}

Outcome Dispatcher::dispatch(QSqlDatabase& db, rpc::RemoteCall call, QByteArrayView encodedArgs) {
    // The session comes first: a caller without one learns nothing of the modules, methods and
    // signatures the server has, not even whether the name it tried exists.
    std::optional<Session> session;
    if (!isLogin(call)) {
        try {
            // Any exception from validate becomes the answer before any module is looked up.
            session = sessions_.validate(db, call.token);
        } catch (...) {
            return failure(std::current_exception(), call.requestId);
        }
    }
    const DataModule* mod = module(call.module);
    if (!mod)
        return refuse(ErrorCode::UnknownModule,
                      QStringLiteral("Módulo remoto desconhecido no servidor de aplicação: %1")
                          .arg(call.module));
    const MethodEntry* entry = mod->find(call.method);
    if (!entry)
        return refuse(
            ErrorCode::UnknownMethod,
            QStringLiteral("O módulo %1 não tem o método %2").arg(call.module, call.method));
    // For example, a method declared "S / S S&" and called with one integer is refused with
    // recebidos (I), esperados (S) ou (S S&).
    if (std::none_of(entry->signatures.begin(), entry->signatures.end(),
                     [&](const Signature& s) { return matches(s, call.args); })) {
        QStringList expected;
        for (const Signature& s : entry->signatures)
            expected << QLatin1Char('(') + signatureText(s) + QLatin1Char(')');
        return refuse(
            ErrorCode::BadArguments,
            QStringLiteral("Argumentos de %1.%2 não conferem: recebidos (%3), esperados %4")
                .arg(call.module, call.method, received(call.args),
                     expected.join(QStringLiteral(" ou "))));
    }
    try {
        // Only the login gets here without a session; it runs as a plain call, never through the
        // request-id store.
        if (!session)
            return run(db, *entry, call, nullptr);
        if (!entry->handler)
            return refuse(ErrorCode::NotImplemented, kNotImplemented);
        // Only writes are bound to request ids; reads run again on every retry.
        if (entry->access == Access::Write)
            return runWrite(db, *entry, call, encodedArgs, *session);
        return run(db, *entry, call, &*session);
    } catch (...) {
        return failure(std::current_exception(), call.requestId);
    }
}

// A Refusal keeps its key as the log detail, and a ServerError passes its code and text to the
// clerk. Database and other exceptions answer kServerFailure with the reference, and their real
// text goes to the detail for the log only.
Outcome failure(const std::exception_ptr& error, const QString& reference) {
    try {
        std::rethrow_exception(error);
    } catch (const Refusal& e) {
        Outcome out = refuse(e.code(), e.message());
        out.detail = e.key();
        return out;
    } catch (const ServerError& e) {
        return refuse(e.code(), e.message());
    } catch (const db::DbError& e) {
        Outcome out = refuse(ErrorCode::ServerFailure, kServerFailure.arg(reference));
        out.detail = QStringLiteral("banco de dados: ") + QString::fromUtf8(e.what());
        return out;
    } catch (const std::exception& e) {
        Outcome out = refuse(ErrorCode::ServerFailure, kServerFailure.arg(reference));
        out.detail = QStringLiteral("erro de programação: ") + QString::fromUtf8(e.what());
        return out;
    } catch (...) {
        Outcome out = refuse(ErrorCode::ServerFailure, kServerFailure.arg(reference));
        out.detail = QStringLiteral("erro de programação: exceção desconhecida");
        return out;
    }
}

Answer Dispatcher::invoke(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call,
                          const Session* session) {
    CallContext ctx(db, session, call.token, call.args, sessions_);
    // The branch check runs before the handler, so when it throws the handler never runs.
    if (entry.branchArg >= 0 && branchCheck_)
        branchCheck_(ctx, ctx.text(entry.branchArg));
    Answer answer;
    answer.result = entry.handler(ctx);
    // By-reference arguments are answered with their index, holding whatever setRef left or the
    // value received if it was never set.
    for (qsizetype i = 0; i < call.args.size(); ++i)
        if (call.args[i].byRef)
            answer.refs.append({int(i), call.args[i].value});
    return answer;
}

Outcome Dispatcher::run(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call,
                        const Session* session) {
    // If invoke throws, commit is skipped and the exception reaches dispatch's catch.
    Transaction tx(db, entry.access);
    const Answer answer = invoke(db, entry, call, session);
    tx.commit();
    return answered(answer);
}

Outcome Dispatcher::runWrite(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call,
                             QByteArrayView encodedArgs, const Session& session) {
    const QString digest = callDigest(call, encodedArgs);
    Transaction tx(db, Access::Write);
    // A hit replays the stored bytes without running the handler again.
    if (auto stored = storedAnswer(db, call, digest, session)) {
        tx.commit();
        Outcome out{*stored, {}, {}, true, {}};
        return out;
    }
    // The id is claimed before the work: a concurrent twin (PostgreSQL) waits on this row and
    // then fails its insert instead of writing a second time.
    QSqlQuery claim(db);
    claim.prepare(QStringLiteral(
        "INSERT INTO REQUISICAORPC (IDREQUISICAO, DSTOKEN, NMMETODO, DSRESUMO, DTHRREGISTRO) "
        "VALUES (?, ?, ?, ?, ?)"));
    claim.addBindValue(call.requestId);
    claim.addBindValue(session.key);
    claim.addBindValue(storedMethodName(call));
    claim.addBindValue(digest);
    claim.addBindValue(QDateTime::currentDateTime());
    // The insert fails when a twin claimed the id first. After rolling back, the row is read
    // again: a finished twin's answer is replayed, an unfinished one gets the in-progress refusal,
    // and the driver error is thrown only when no row is found.
    if (!claim.exec()) {
        tx.rollback();
        if (auto stored = storedAnswer(db, call, digest, session))
            return {*stored, {}, {}, true, {}};
        throw db::DbError(claim.lastError().text().toStdString());
    }
    // The handler runs after the claim, inside the same transaction, so its writes and the stored
    // answer commit together.
    const Answer answer = invoke(db, entry, call, &session);
    const QByteArray body = rpc::encodeAnswer(answer);
    QSqlQuery keep(db);
    // The exact bytes sent are stored, so a replay returns the same answer byte for byte.
    keep.prepare(QStringLiteral("UPDATE REQUISICAORPC SET DSRESPOSTA = ? WHERE IDREQUISICAO = ?"));
    keep.addBindValue(body);
    keep.addBindValue(call.requestId);
    db::execOrThrow(keep);
    tx.commit();
    // The error code is left zero: a write that got this far succeeded.
    return {body, {}, {}, false, {}};
}

} // namespace nfe::rpcserver
