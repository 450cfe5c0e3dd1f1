#include "platform/appserver/modules/modules.h"

#include "platform/appserver/modules/stock_sql.h"
#include "platform/db/password.h"

#include <QDateTime>

namespace nfe::appserver {

using stock::run;

namespace {

// Checks the password like the login does: an unknown operator costs the same work, and an
// unknown operator, a wrong password and an inactive operator get the same answer.
void checkPassword(CallContext& c, const QString& op, const QString& password) {
    QSqlQuery q = run(c.db,
                      QStringLiteral("SELECT DSSENHAHASH, DSSENHASAL, NRITERSENHA, IDATIVO FROM OPERADOR WHERE CDOPERADOR = ?"),
                      {op});
    bool ok = false;
    if (q.next())
        ok = db::verifyPassword(password, q.value(1).toString(), q.value(2).toInt(), q.value(0).toString()) &&
             q.value(3).toString() == QLatin1String("S");
    else
        db::verifyPassword(password, QStringLiteral("00000000000000000000000000000000"), db::kPasswordIterations,
                           QString(64, QLatin1Char('0')));
    if (!ok)
        stock::refuse(QStringLiteral("Operador ou senha inválidos."));
}

// A release is granted by an active supervisor, with his own password, who works at the branch;
// it is recorded with the operator who asked for it.
rpc::Value confirmRelease(CallContext& c) {
    const QString branch = c.text(0), supervisor = c.text(1).trimmed().toUpper();
    checkPassword(c, supervisor, c.text(2));
    if (!run(c.db, QStringLiteral("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = ? AND IDSUPERVISOR = 'S'"), {supervisor}).next())
        stock::refuse(QStringLiteral("O operador %1 não é supervisor e não pode liberar a operação.").arg(supervisor));
    if (!run(c.db, QStringLiteral("SELECT 1 FROM OPERFILIAL WHERE CDOPERADOR = ? AND CDFILIAL = ?"), {supervisor, branch}).next())
        stock::refuse(QStringLiteral("O supervisor %1 não tem acesso à filial %2.").arg(supervisor, branch));
    const QDate date = stock::dayOf(c.arg(3));
    run(c.db,
        QStringLiteral("INSERT INTO LIBERACAOESTQ (CDFILIAL, DTLIBERADA, CDOPERADOR, CDOPERSUPER, DSMOTIVO, DTHRREGISTRO) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {branch, date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime)),
         c.session ? c.session->operatorCode : QString(), supervisor, c.text(4).left(60),
         QDateTime::currentDateTime()});
    return rpc::Value(true);
}

} // namespace

RdmAutoriza::RdmAutoriza() : DataModule(QStringLiteral("Est.rdmAutoriza")) {
    add(QStringLiteral("ConfirmaLiberacao"), QStringLiteral("S S S D S"), Access::Write, confirmRelease);
}

} // namespace nfe::appserver
