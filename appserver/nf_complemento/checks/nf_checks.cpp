#include "appserver/nf_complemento/checks/nf_checks.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"

#include <QDateTime>

namespace nfe::appserver::nf {

rpc::Value replicationsOf(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    static const QString sql =
        selectOf(layouts::verifReplic(), QStringLiteral("T")) +
        QStringLiteral(" FROM TRABREPLICDOC T WHERE T.CDFILIALTRD = ? AND T.NRLANCTONFTRD = ? "
                       "ORDER BY T.NRSEQITREPL");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::verifReplic()));
}

namespace {

// The recipient is named by company and state registration, not by branch: the operator must
// work at a branch of that company (with that registration, when one is given).
void requireRecipient(CallContext& c, const QString& company, const QString& registration) {
    const QString op = c.session ? c.session->operatorCode : QString();
    if (!runQuery(c.db,
                  QStringLiteral("SELECT 1 FROM FILIAL F JOIN OPERFILIAL O ON O.CDFILIAL = "
                                 "F.CDFILIAL WHERE O.CDOPERADOR = ? AND F.CDEMPRESA = ? AND "
                                 "(? = '' OR F.CDINSCESTA = ?)"),
                  {op, company, registration, registration})
             .next())
        refuse(QStringLiteral("O operador %1 não tem acesso a filiais da empresa %2.")
                   .arg(op, company));
}

QString firstStatus(QSqlQuery q) {
    while (q.next()) {
        const QString status = q.value(0).toString().trimmed();
        if (!status.isEmpty())
            return status;
    }
    return {};
}

} // namespace

// The NF-e store records the recipient's manifestation; an invoice entered from a key the store
// no longer holds keeps its own copy in the header. The environment narrows the search when
// given (a test-environment document is not the production one); the emission type is part of
// the access key already, so it adds nothing.
rpc::Value manifestationOf(CallContext& c) {
    const QString company = c.text(0).trimmed(), registration = c.text(1).trimmed();
    const QString environment = c.text(2).trimmed(), key = c.text(4).trimmed();
    requireRecipient(c, company, registration);
    if (key.isEmpty())
        return rpc::Value(QString());
    QString status = firstStatus(
        runQuery(c.db,
                 QStringLiteral("SELECT IDSTATUSMANIF FROM NOTANFE WHERE NRACESSONFE = ? AND "
                                "(CDEMPRESA IS NULL OR CDEMPRESA = ?) AND "
                                "(? = '' OR IDTPAMBNFE IS NULL OR IDTPAMBNFE = ?)"),
                 {key, company, environment, environment}));
    if (status.isEmpty())
        status = firstStatus(runQuery(
            c.db,
            QStringLiteral("SELECT IDSTATUSMANIF FROM NOTAFISCAL WHERE NRACESSONFE = ? AND "
                           "CDEMPRESA = ? AND (? = '' OR IDTPAMBNFE IS NULL OR IDTPAMBNFE = ?) "
                           "ORDER BY CDFILIAL, NRLANCTONF"),
            {key, company, environment, environment}));
    return rpc::Value(status);
}

rpc::Value implantationCheckOf(CallContext& c) {
    const QString branch = c.text(0).trimmed();
    requireBranch(c, branch);
    data::DataPacket answer;
    answer.fields = layouts::verifLiberacao();
    const QDate day =
        c.arg(1).type() == rpc::ValueType::DateTime ? c.arg(1).toDateTime().date() : QDate();
    if (!day.isValid())
        return rpc::Value(answer);
    // Both bounds as timestamps, so the comparison is the same on every database.
    QSqlQuery q =
        runQuery(c.db,
                 QStringLiteral("SELECT 1 FROM IMPLANTESTQ WHERE CDFILIAL = ? AND "
                                "DTIMPLANT >= ? AND DTIMPLANT < ?"),
                 {branch, QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))});
    if (q.next())
        answer.rows.append({data::RowState::Unchanged, {QStringLiteral("Lib00200_2")}, {}});
    return rpc::Value(answer);
}

} // namespace nfe::appserver::nf
