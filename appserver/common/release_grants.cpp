/*
 * Handles supervisor releases for entry dates outside a branch's allowed window. windowOf reads
 * the branch's limits and needsRelease judges one date against them. grantRelease stores a grant
 * in LIBERACAONF that stays valid for kGrantMinutes. requireDateRelease accepts a grant once, when
 * the release list carries its "LIBSUP=<id>" token from grantToken, and stamps it as used. Every
 * grant, use and refusal is appended to AUDITLIBERACAO with event C, U or R.
 */
#include "appserver/common/release_grants.h"

#include "appserver/common/query_packet.h"
#include "appserver/common/stock_sql.h"
#include "platform/rpcserver/sessions.h"

namespace nfe::appserver::releases {

namespace {

QString operatorOf(const CallContext& c) {
    return c.session ? c.session->operatorCode : QString();
}

// Each text is cut to its column width. A missing grant id is bound as a typed LongLong null
// rather than an untyped one.
void audit(QSqlDatabase& db, const char* event, const QString& branch, const QString& launch,
           const QString& op, const QString& supervisor, std::optional<qint64> grant,
           const QString& operation, const QString& reason) {
    runQuery(db,
             QStringLiteral("INSERT INTO AUDITLIBERACAO (IDEVENTO, CDFILIAL, NRLANCTONF, "
                            "CDOPERADOR, CDOPERSUPER, NRLIBERACAO, NMOPERACAO, DSMOTIVO, "
                            "DTHRREGISTRO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {QString::fromLatin1(event), branch.left(4), launch.left(10), op.left(10),
              supervisor.left(10),
              grant ? QVariant(*grant) : QVariant(QMetaType(QMetaType::LongLong)),
              operation.left(30), reason.left(250), QDateTime::currentDateTime()});
}

QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Valid gives an empty text, and requireDateRelease takes an empty text as consent.
QString refusalOf(GrantState s, qint64 id) {
    switch (s) {
    case GrantState::Unknown:
        return QStringLiteral("A liberação %1 não existe.").arg(id);
    case GrantState::OtherInvoice:
        return QStringLiteral("A liberação %1 foi concedida para outro lançamento ou filial.")
            .arg(id);
    case GrantState::OtherOperator:
        return QStringLiteral("A liberação %1 foi concedida a outro operador.").arg(id);
    case GrantState::Expired:
        return QStringLiteral("A liberação %1 expirou; peça nova liberação ao supervisor.").arg(id);
    case GrantState::Spent:
        return QStringLiteral("A liberação %1 já foi utilizada.").arg(id);
    case GrantState::Valid:
        break;
    }
    return {};
}

} // namespace

// An invalid entry or processing date never needs a release. A date before the first of the
// processing month always does, whatever the flags say.
bool needsRelease(const QDate& entry, const DateWindow& w) {
    if (!entry.isValid() || !w.processing.isValid())
        return false;
    const QDate p = w.processing;
    const QDate firstOfMonth(p.year(), p.month(), 1);
    if (entry < firstOfMonth)
        return true;
    // The day counts are stored as doubles and cut toward zero: 2.9 allows 2 days. With processing
    // on the 10th and daysBefore 3, entry on the 6th needs a release and the 7th does not.
    const auto earlier = [&](double days) { return entry < p.addDays(-qint64(days)); };
    const auto later = [&](double days) { return entry > p.addDays(qint64(days)); };
    // Any enabled limit that the date breaks is enough; the branch limits and the general limits
    // are checked independently, and a disabled flag ignores its day count.
    return (w.beforeBranch && earlier(w.daysBeforeBranch)) ||
           (w.afterBranch && later(w.daysAfterBranch)) || (w.before && earlier(w.daysBefore)) ||
           (w.after && later(w.daysAfter));
}

// A branch without a PARAMDFE row keeps every flag false, so only the first-of-month rule applies
// to it. A flag counts as set only when its trimmed value is "S".
DateWindow windowOf(QSqlDatabase& db, const QString& branch) {
    DateWindow w;
    w.processing = stock::processingDate(db, branch);
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT IDLANCDTMENFIL, NRDIASENTRFIL, IDLANCDTMAIFIL, "
                                          "NRDIASENTRPDFIL, IDLANCDTMEN, NRDIASENTR, IDLANCDTMAI, "
                                          "NRDIASENTRPD FROM PARAMDFE WHERE CDFILIAL = ?"),
                           {branch});
    if (q.next()) {
        const auto flag = [&](int i) { return q.value(i).toString().trimmed() == u"S"; };
        w.beforeBranch = flag(0);
        w.daysBeforeBranch = q.value(1).toDouble();
        w.afterBranch = flag(2);
        w.daysAfterBranch = q.value(3).toDouble();
        w.before = flag(4);
        w.daysBefore = q.value(5).toDouble();
        w.after = flag(6);
        w.daysAfter = q.value(7).toDouble();
    }
    return w;
}

QString grantToken(qint64 id) {
    return QStringLiteral("LIBSUP=%1").arg(id);
}

// The parts are split on '#' and the first LIBSUP= part decides: "X#LIBSUP=12#" gives 12. An
// unreadable number gives 0, not nullopt, so a bad token is checked as grant 0 instead of being
// treated as absent.
std::optional<qint64> grantIn(const QString& releaseList) {
    for (const QString& part : releaseList.split(QLatin1Char('#'), Qt::SkipEmptyParts)) {
        if (!part.startsWith(QLatin1String("LIBSUP=")))
            continue;
        bool ok = false;
        const qint64 id = part.mid(7).toLongLong(&ok);
        return ok ? std::optional<qint64>(id) : std::optional<qint64>(0);
    }
    return std::nullopt;
}

// With no row, the default Grant is returned. Otherwise the first failing test sets the state, in
// this order: another invoice, another operator, already used (a non-null, non-empty
// DTHRUTILIZADA), expired (a missing or past DTHRVALIDADE).
Grant readGrant(QSqlDatabase& db, qint64 id, const QString& operatorCode, const QString& branch,
                const QString& launch, const QDateTime& now) {
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT CDFILIAL, NRLANCTONF, CDOPERADOR, CDOPERSUPER, "
                                          "DTHRVALIDADE, DTHRUTILIZADA FROM LIBERACAONF WHERE "
                                          "NRLIBERACAO = ?"),
                           {id});
    if (!q.next())
        return {};
    Grant g;
    g.supervisor = q.value(3).toString().trimmed();
    const QDateTime expiry = q.value(4).toDateTime();
    if (q.value(0).toString().trimmed() != branch || q.value(1).toString().trimmed() != launch)
        g.state = GrantState::OtherInvoice;
    else if (q.value(2).toString().trimmed() != operatorCode)
        g.state = GrantState::OtherOperator;
    else if (!q.value(5).isNull() && !q.value(5).toString().isEmpty())
        g.state = GrantState::Spent;
    else if (!expiry.isValid() || expiry < now)
        g.state = GrantState::Expired;
    else
        g.state = GrantState::Valid;
    return g;
}

// Answers nullopt when no date needs a release or when the token names a valid grant, which is
// then stamped as used so a second use finds it Spent. Otherwise it answers the refusal text, and
// only the first offending date is named.
std::optional<QString> requireDateRelease(CallContext& c, const QString& branch,
                                          const QString& launch, const QList<QDate>& dates,
                                          const QString& releaseList, const QString& operation) {
    const DateWindow w = windowOf(c.db, branch);
    QDate outside;
    for (const QDate& d : dates)
        if (needsRelease(d, w)) {
            outside = d;
            break;
        }
    if (!outside.isValid())
        return std::nullopt;
    const QString op = operatorOf(c);
    const std::optional<qint64> id = grantIn(releaseList);
    QString reason;
    Grant g;
    // Without a token no grant is read, so the refusal's audit row carries an empty supervisor and
    // a null grant id.
    if (!id) {
        reason = QStringLiteral("Data de entrada %1 fora do período permitido para a filial %2: "
                                "a operação exige liberação do supervisor.")
                     .arg(dayText(outside), branch);
    } else {
        g = readGrant(c.db, *id, op, branch, launch, QDateTime::currentDateTime());
        reason = refusalOf(g.state, *id);
    }
    if (reason.isEmpty()) {
        runQuery(c.db,
                 QStringLiteral("UPDATE LIBERACAONF SET DTHRUTILIZADA = ?, NMOPERACAO = ? WHERE "
                                "NRLIBERACAO = ?"),
                 {QDateTime::currentDateTime(), operation.left(30), *id});
        audit(c.db, "U", branch, launch, op, g.supervisor, id, operation, dayText(outside));
        return std::nullopt;
    }
    audit(c.db, "R", branch, launch, op, g.supervisor, id, operation, reason);
    return reason;
}

// Arguments are branch 0, launch 1, supervisor 2, password 3, date 4 and reason 5, and reference 6
// receives the refusal text. A refusal is answered as 0 with that text instead of being thrown, so
// its audit row is not lost to the rollback a Refusal causes. The password, the supervisor flag,
// branch access and a non-empty launch are checked in that order.
rpc::Value grantRelease(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed(),
                  supervisor = c.text(2).trimmed().toUpper(), reason = c.text(5).trimmed();
    const QString op = operatorOf(c);
    const QDate date = stock::dayOf(c.arg(4));
    QString refusal;
    if (!rpcserver::operatorPasswordMatches(c.db, supervisor, c.text(3)))
        refusal = rpcserver::kOperatorOrPasswordInvalid;
    else if (!runQuery(c.db,
                       QStringLiteral("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = ? AND "
                                      "IDSUPERVISOR = 'S'"),
                       {supervisor})
                  .next())
        refusal = QStringLiteral("O operador %1 não é supervisor e não pode liberar a operação.")
                      .arg(supervisor);
    else if (!runQuery(
                  c.db,
                  QStringLiteral("SELECT 1 FROM OPERFILIAL WHERE CDOPERADOR = ? AND CDFILIAL = ?"),
                  {supervisor, branch})
                  .next())
        refusal =
            QStringLiteral("O supervisor %1 não tem acesso à filial %2.").arg(supervisor, branch);
    else if (launch.isEmpty())
        refusal = QStringLiteral("Liberação sem lançamento: informe o lançamento liberado.");
    if (!refusal.isEmpty()) {
        audit(c.db, "R", branch, launch, op, supervisor, std::nullopt,
              QStringLiteral("ConcedeLiberacao"), refusal);
        c.setRef(6, refusal);
        return rpc::Value(qint64(0));
    }
    // The grant expires kGrantMinutes after now. An empty reason is stored as "Lançamento
    // <launch>", and any other reason is cut to 60 characters.
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral("INSERT INTO LIBERACAONF (CDFILIAL, NRLANCTONF, DTLIBERADA, CDOPERADOR, "
                       "CDOPERSUPER, DSMOTIVO, DTHRVALIDADE, DTHRREGISTRO) VALUES (?, ?, ?, ?, ?, "
                       "?, ?, ?) RETURNING NRLIBERACAO"),
        {branch, launch.left(10),
         date.isValid() ? QVariant(QDateTime(date, QTime(0, 0)))
                        : QVariant(QMetaType(QMetaType::QDateTime)),
         op, supervisor,
         reason.isEmpty() ? QStringLiteral("Lançamento %1").arg(launch) : reason.left(60),
         now.addSecs(kGrantMinutes * 60), now});
    // RETURNING answers the generated NRLIBERACAO as a one-row result, and next() moves onto that
    // row.
    q.next();
    const qint64 id = q.value(0).toLongLong();
    audit(c.db, "C", branch, launch, op, supervisor, id, QStringLiteral("ConcedeLiberacao"),
          reason);
    // Reference 6 is cleared so the client reads an empty text as success.
    c.setRef(6, QString());
    return rpc::Value(id);
}

} // namespace nfe::appserver::releases
