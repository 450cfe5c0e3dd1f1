#include "appserver/common/query_packet.h"
#include "appserver/common/stock_sql.h"
#include "appserver/modules.h"

namespace nfe::appserver {

namespace {

// Dates from the first day of the branch's processing month up to the processing date itself,
// both included, move stock freely; anything earlier touches a month already closed and anything
// later a day not yet reached, so both need a supervisor's release.
rpc::Value needsRelease(CallContext& c) {
    const QDate date = stock::dayOf(c.arg(1));
    if (!date.isValid())
        return rpc::Value(false); // no date typed yet: nothing to release
    const QDate p = stock::processingDate(c.db, c.text(0));
    const QDate firstDay(p.year(), p.month(), 1);
    return rpc::Value(date < firstDay || date > p);
}

// The start of a count under way at the branch that covers the date, null when none does.
rpc::Value openInventory(CallContext& c) {
    const QDate date = stock::dayOf(c.arg(1));
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral(
            "SELECT DTINVENTARIO FROM INVENTARIO WHERE CDFILIAL = ? AND IDSITUINVENT = 'A' "
            "ORDER BY DTINVENTARIO"),
        {c.text(0)});
    while (q.next()) {
        const QDate start = stock::dateOf(q.value(0));
        if (!date.isValid() || start <= date)
            return rpc::Value(QDateTime(start, QTime(0, 0)));
    }
    return {};
}

bool exists(CallContext& c, const QString& sql, const QVariantList& binds) {
    return runQuery(c.db, sql, binds).next();
}

// The operator works at the branch, the warehouse and location exist there, and an operator
// limited to some warehouses of the branch chose one of them.
rpc::Value enableOperator(CallContext& c) {
    const QString branch = c.text(0), op = c.text(1).trimmed(), place = c.text(2).trimmed(),
                  store = c.text(3).trimmed();
    if (!exists(c,
                QStringLiteral(
                    "SELECT 1 FROM OPERFILIAL F JOIN OPERADOR O ON O.CDOPERADOR = F.CDOPERADOR "
                    "WHERE F.CDOPERADOR = ? AND F.CDFILIAL = ? AND O.IDATIVO = 'S'"),
                {op, branch}))
        refuse(QStringLiteral("O operador %1 não tem acesso à filial %2.").arg(op, branch));
    if (store.isEmpty())
        return rpc::Value(true);
    if (!exists(
            c, QStringLiteral("SELECT 1 FROM ALMOXARIFADO WHERE CDFILIAL = ? AND CDALMOXARIFE = ?"),
            {branch, store}))
        refuse(QStringLiteral("Almoxarifado %1 não cadastrado na filial %2.").arg(store, branch));
    if (!place.isEmpty() && !exists(c,
                                    QStringLiteral("SELECT 1 FROM LOCALESTOQUE WHERE CDFILIAL = ? "
                                                   "AND CDALMOXARIFE = ? AND CDLOCALESTOQ = ?"),
                                    {branch, store, place}))
        refuse(QStringLiteral("Local de estoque %1 não cadastrado no almoxarifado %2.")
                   .arg(place, store));
    const bool limited =
        exists(c, QStringLiteral("SELECT 1 FROM OPERALMOX WHERE CDOPERADOR = ? AND CDFILIAL = ?"),
               {op, branch});
    if (limited && !exists(c,
                           QStringLiteral("SELECT 1 FROM OPERALMOX WHERE CDOPERADOR = ? AND "
                                          "CDFILIAL = ? AND CDALMOXARIFE = ?"),
                           {op, branch, store}))
        refuse(QStringLiteral("O operador %1 não está habilitado a movimentar o almoxarifado %2.")
                   .arg(op, store));
    return rpc::Value(true);
}

// An item can move stock when its product and the product whose stock it moves are both
// registered and active at the branch.
rpc::Value checkItemStock(CallContext& c) {
    const QString branch = c.text(0), product = c.text(1).trimmed();
    QSqlQuery q =
        runQuery(c.db,
                 QStringLiteral("SELECT P.CDPRODESTO, E.IDPRODATIVPR, "
                                "(SELECT F.IDPRODATIV FROM PRODFILI F WHERE F.CDFILIAL = ? AND "
                                "F.CDPRODUTO = E.CDPRODUTO) "
                                "FROM PRODUTO P LEFT JOIN PRODUTO E ON E.CDPRODUTO = P.CDPRODESTO "
                                "WHERE P.CDPRODUTO = ?"),
                 {branch, product});
    if (!q.next())
        refuse(QStringLiteral("Produto %1 não cadastrado.").arg(product));
    const QString stockProduct = q.value(0).toString();
    if (stockProduct.isEmpty() || q.value(1).toString() != QLatin1String("S") ||
        q.value(2).toString() == QLatin1String("I"))
        refuse(QStringLiteral("O produto %1 não movimenta estoque ativo na filial %2.")
                   .arg(product, branch));
    return rpc::Value(true);
}

rpc::Value stockParameters(CallContext& c) {
    static const QString sql = QStringLiteral(
        "SELECT CDFILIAL, IDCTRLESTQ, IDUTILALMOX, IDUTILLCESTQ FROM PARAMDFE WHERE CDFILIAL = ?");
    return rpc::Value(queryPacket(c.db, sql, {c.text(0)}, layouts::paramEstoque()));
}

} // namespace

RdmEstoque::RdmEstoque()
    : ContractModule(contract::kEstoque, {
                                             {"VerificaLiberacao", needsRelease},
                                             {"VerificaInventario", openInventory},
                                             {"GetParamEstoque", stockParameters},
                                             {"HabilitaOperador", enableOperator},
                                             {"VerificaEstoqueProduto", checkItemStock},
                                         }) {}

} // namespace nfe::appserver
