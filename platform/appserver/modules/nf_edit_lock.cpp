#include "platform/appserver/modules/nf_edit_lock.h"

#include "platform/appserver/modules/nf_access.h"
#include "platform/appserver/modules/nf_checks.h"
#include "platform/appserver/query_packet.h"
#include "platform/appserver/sessions.h"

#include <QDateTime>
#include <QHash>

namespace nfe::appserver::nf {

namespace {

// A session counts as live while its row exists and its last access is within the idle limit;
// the same rule the session check applies, so a lock outlives its session by no more than that.
const QString kHolderIsLive =
    QStringLiteral("EXISTS (SELECT 1 FROM SESSAOOPER S WHERE S.DSTOKEN = BLOQLANCTO.DSTOKEN "
                   "AND (S.DTHRULTACESSO IS NULL OR S.DTHRULTACESSO >= ?))");

QDateTime idleCutoff(const CallContext& c) {
    return QDateTime::currentDateTime().addSecs(-c.sessions.idleLimit().count());
}

QString ownKey(const CallContext& c) {
    return c.session ? c.session->key : QString();
}

// The stored key of the live session other than the caller's that holds the invoice, if any.
QString otherLiveHolder(CallContext& c, const QString& branch, const QString& launch) {
    QSqlQuery q = runQuery(c.db,
                           QStringLiteral("SELECT DSTOKEN FROM BLOQLANCTO WHERE CDFILIAL = ? AND "
                                          "NRLANCTONF = ? AND DSTOKEN <> ? AND ") +
                               kHolderIsLive,
                           {branch, launch, ownKey(c), idleCutoff(c)});
    return q.next() ? q.value(0).toString() : QString();
}

void refuseWhenHeldByOther(CallContext& c, const QString& branch, const QString& launch) {
    if (!otherLiveHolder(c, branch, launch).isEmpty())
        refuse(kLockedByOther);
}

} // namespace

// Two sessions racing for a free invoice both reach the insert; the primary key lets one row in
// and the other insert does nothing (on PostgreSQL it waits for the first to commit), so the
// closing check sees the winner. The take-over updates only a row still held by a dead session,
// so two sessions taking over the same stale lock also end with one holder.
rpc::Value lockInvoice(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    if (isNewLaunch(launch))
        refuse(QStringLiteral(
            "Lançamento não informado: só um lançamento gravado pode ser bloqueado."));
    requireInvoice(c, branch, launch);
    const QDateTime now = QDateTime::currentDateTime();
    runQuery(c.db,
             QStringLiteral("INSERT INTO BLOQLANCTO (CDFILIAL, NRLANCTONF, DSTOKEN, DTHRBLOQUEIO) "
                            "VALUES (?, ?, ?, ?) ON CONFLICT (CDFILIAL, NRLANCTONF) DO NOTHING"),
             {branch, launch, ownKey(c), now});
    runQuery(
        c.db,
        QStringLiteral("UPDATE BLOQLANCTO SET DSTOKEN = ?, DTHRBLOQUEIO = ? WHERE CDFILIAL = ? "
                       "AND NRLANCTONF = ? AND DSTOKEN <> ? AND NOT ") +
            kHolderIsLive,
        {ownKey(c), now, branch, launch, ownKey(c), idleCutoff(c)});
    refuseWhenHeldByOther(c, branch, launch);
    return rpc::Value(true);
}

// Only the branch is checked: a lock must still be releasable after its invoice was deleted.
rpc::Value releaseInvoice(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireBranch(c, branch);
    // The condition is in the delete itself, so a take-over committed meanwhile is not undone.
    runQuery(c.db,
             QStringLiteral("DELETE FROM BLOQLANCTO WHERE CDFILIAL = ? AND NRLANCTONF = ? AND "
                            "(DSTOKEN = ? OR NOT ") +
                 kHolderIsLive + QLatin1Char(')'),
             {branch, launch, ownKey(c), idleCutoff(c)});
    refuseWhenHeldByOther(c, branch, launch);
    return rpc::Value(true);
}

void requireNotLockedByOther(CallContext& c, const QString& branch, const QString& launch) {
    refuseWhenHeldByOther(c, branch, launch);
}

Handler editHandler(const QString& method) {
    static const QHash<QString, Handler> handlers{
        {"BloqueiaLancto", lockInvoice},
        {"LiberaLancto", releaseInvoice},
        {"GetVerifReplic", replicationsOf},
        {"GetManifestacao", manifestationOf},
    };
    return handlers.value(method);
}

} // namespace nfe::appserver::nf
