#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/checks/nf_checks.h"
#include "messages/catalog.h"
#include "platform/db/dialect.h"
#include "platform/rpcserver/sessions.h"

#include <QDateTime>
#include <QHash>

namespace nfe::appserver::nf {

QString lockedByOther() {
    return messages::entryText(QStringLiteral("Lanc_Bloq"));
}

namespace {

QString ownKey(const CallContext& c) {
    return c.session ? c.session->key : QString();
}

// The stored key of the session holding the invoice, empty when it is free. The row stays
// locked until the call's transaction ends (PostgreSQL's FOR UPDATE; SQLite's write transaction
// holds the whole database), so the decision taken on it cannot be overtaken by a concurrent
// take-over: a second caller waits here and then reads the first one's outcome.
QString holderOf(CallContext& c, const QString& branch, const QString& launch) {
    QSqlQuery q = runQuery(c.db,
                           QStringLiteral("SELECT DSTOKEN FROM BLOQLANCTO WHERE CDFILIAL = ? AND "
                                          "NRLANCTONF = ?") +
                               db::SqlDialect::of(c.db).forUpdate(),
                           {branch, launch});
    return q.next() ? q.value(0).toString() : QString();
}

// A session counts as live while its row exists and its last access is within the idle limit:
// the rule the session check applies, so a lock outlives its session by no more than that.
bool isLive(CallContext& c, const QString& key) {
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-c.sessions.idleLimit().count());
    return runQuery(c.db,
                    QStringLiteral("SELECT 1 FROM SESSAOOPER WHERE DSTOKEN = ? AND "
                                   "(DTHRULTACESSO IS NULL OR DTHRULTACESSO >= ?)"),
                    {key, cutoff})
        .next();
}

// Whether the invoice is free for the caller: unlocked, locked by the caller, or locked by a
// dead session. Refuses when another live session holds it.
enum class Holder { None, Caller, Dead };
Holder requireHeldByNoOtherLiveSession(CallContext& c, const QString& branch,
                                       const QString& launch) {
    const QString holder = holderOf(c, branch, launch);
    if (holder.isEmpty())
        return Holder::None;
    if (holder == ownKey(c))
        return Holder::Caller;
    if (isLive(c, holder))
        refuse(lockedByOther(), QStringLiteral("Lanc_Bloq"));
    return Holder::Dead;
}

} // namespace

// Two sessions racing for a free invoice both reach the insert; the primary key lets one row in
// and the other insert does nothing (on PostgreSQL it waits for the first to commit), so the
// holder read next is the winner. Two sessions taking over a dead session's lock queue on the
// holder's row lock, and the second then finds the first one live. A lock released between our
// insert and our read sends us round again: inserting without the conflict clause there would
// fail the call when a third session took the invoice meanwhile (seen under load on PostgreSQL).
rpc::Value lockInvoice(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    if (isNewLaunch(launch))
        refuse(QStringLiteral(
            "Lançamento não informado: só um lançamento gravado pode ser bloqueado."));
    requireInvoice(c, branch, launch);
    const QDateTime now = QDateTime::currentDateTime();
    const QString insert =
        QStringLiteral("INSERT INTO BLOQLANCTO (CDFILIAL, NRLANCTONF, DSTOKEN, DTHRBLOQUEIO) "
                       "VALUES (?, ?, ?, ?)");
    const QVariantList row{branch, launch, ownKey(c), now};
    for (int round = 0; round < 8; ++round) {
        runQuery(c.db, insert + QStringLiteral(" ON CONFLICT (CDFILIAL, NRLANCTONF) DO NOTHING"),
                 row);
        switch (requireHeldByNoOtherLiveSession(c, branch, launch)) {
        case Holder::Caller:
            return rpc::Value(true);
        case Holder::Dead:
            runQuery(c.db,
                     QStringLiteral("UPDATE BLOQLANCTO SET DSTOKEN = ?, DTHRBLOQUEIO = ? WHERE "
                                    "CDFILIAL = ? AND NRLANCTONF = ?"),
                     {ownKey(c), now, branch, launch});
            return rpc::Value(true);
        case Holder::None:
            break; // released by its holder after our insert: try again
        }
    }
    // The invoice changed hands eight times during this call: others are on it.
    refuse(lockedByOther(), QStringLiteral("Lanc_Bloq"));
}

// Only the branch is checked: a lock must still be releasable after its invoice was deleted.
rpc::Value releaseInvoice(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireBranch(c, branch);
    if (requireHeldByNoOtherLiveSession(c, branch, launch) != Holder::None)
        runQuery(c.db,
                 QStringLiteral("DELETE FROM BLOQLANCTO WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
                 {branch, launch});
    return rpc::Value(true);
}

void requireNotLockedByOther(CallContext& c, const QString& branch, const QString& launch) {
    requireHeldByNoOtherLiveSession(c, branch, launch);
}

Handlers editHandlers() {
    return {
        {"BloqueiaLancto", lockInvoice},          {"LiberaLancto", releaseInvoice},
        {"GetVerifReplic", replicationsOf},       {"GetManifestacao", manifestationOf},
        {"Verif_Liberacao", implantationCheckOf},
    };
}

} // namespace nfe::appserver::nf
