#include "appserver/common/query_packet.h"
#include "appserver/common/release_grants.h"
#include "appserver/common/stock_sql.h"
#include "appserver/modules.h"
#include "platform/rpcserver/sessions.h"

#include <QDateTime>

namespace nfe::appserver {

namespace {

// Checks the password like the login does, with the login's one answer for every failure.
void checkPassword(CallContext& c, const QString& op, const QString& password) {
    if (!rpcserver::operatorPasswordMatches(c.db, op, password))
        refuse(rpcserver::kOperatorOrPasswordInvalid);
}

// A release is granted by an active supervisor, with his own password, who works at the branch;
// it is recorded with the operator who asked for it.
rpc::Value confirmRelease(CallContext& c) {
    const QString branch = c.text(0), supervisor = c.text(1).trimmed().toUpper();
    checkPassword(c, supervisor, c.text(2));
    if (!runQuery(
             c.db,
             QStringLiteral("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = ? AND IDSUPERVISOR = 'S'"),
             {supervisor})
             .next())
        refuse(QStringLiteral("O operador %1 não é supervisor e não pode liberar a operação.")
                   .arg(supervisor));
    if (!runQuery(c.db,
                  QStringLiteral("SELECT 1 FROM OPERFILIAL WHERE CDOPERADOR = ? AND CDFILIAL = ?"),
                  {supervisor, branch})
             .next())
        refuse(
            QStringLiteral("O supervisor %1 não tem acesso à filial %2.").arg(supervisor, branch));
    const QDate date = stock::dayOf(c.arg(3));
    runQuery(c.db,
             QStringLiteral("INSERT INTO LIBERACAOESTQ (CDFILIAL, DTLIBERADA, CDOPERADOR, "
                            "CDOPERSUPER, DSMOTIVO, DTHRREGISTRO) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {branch,
              date.isValid() ? QVariant(QDateTime(date, QTime(0, 0)))
                             : QVariant(QMetaType(QMetaType::QDateTime)),
              c.session ? c.session->operatorCode : QString(), supervisor, c.text(4).left(60),
              QDateTime::currentDateTime()});
    return rpc::Value(true);
}

} // namespace

RdmAutoriza::RdmAutoriza()
    : ContractModule(contract::kAutoriza, {
                                              {"ConfirmaLiberacao", confirmRelease},
                                              {"ConcedeLiberacao", releases::grantRelease},
                                          }) {}

} // namespace nfe::appserver
