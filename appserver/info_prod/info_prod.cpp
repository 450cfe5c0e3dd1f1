#include "appserver/common/query_packet.h"
#include "appserver/common/stock_sql.h"
#include "appserver/modules.h"

namespace nfe::appserver {

namespace {

// The product, by its code or its product-tree code, must exist, be active, be a last-level
// product, be active at the branch, and, when the branch blocks products without stock control
// (IDBLPRCOMEST "S"), move the stock of some product.
rpc::Value validateProduct(CallContext& c) {
    const QString branch = c.text(0), code = c.text(1).trimmed();
    const bool needsStock = c.text(2) == QLatin1String("S");
    QSqlQuery q =
        runQuery(c.db,
                 QStringLiteral("SELECT P.CDPRODUTO, P.IDPRODATIVPR, P.CDPRODESTO, "
                                "(SELECT COUNT(*) FROM PRODUTO K WHERE K.CDPRODPAI = P.CDPRODUTO), "
                                "(SELECT F.IDPRODATIV FROM PRODFILI F WHERE F.CDFILIAL = ? AND "
                                "F.CDPRODUTO = P.CDPRODUTO) "
                                "FROM PRODUTO P WHERE P.CDPRODUTO = ? OR P.CDARVPROD = ?"),
                 {branch, code, code});
    if (code.isEmpty() || !q.next())
        refuse(QStringLiteral("Produto %1 não cadastrado.").arg(code));
    if (q.value(1).toString() != QLatin1String("S"))
        refuse(QStringLiteral("Produto %1 inativo.").arg(code));
    if (q.value(3).toLongLong() > 0)
        refuse(QStringLiteral("Produto %1 não é do último nível da árvore de produtos.").arg(code));
    if (q.value(4).toString() == QLatin1String("I"))
        refuse(QStringLiteral("Produto %1 inativo na filial %2.").arg(code, branch));
    if (needsStock && q.value(2).toString().isEmpty())
        refuse(QStringLiteral("Produto %1 não controla estoque e a filial %2 bloqueia sua compra.")
                   .arg(code, branch));
    return rpc::Value(true);
}

// The counterpart's own group for the operation type, else its group for every type of the
// direction, else the default group when it is registered, else none.
rpc::Value fiscalGroup(CallContext& c) {
    const QString kind = c.text(0), party = c.text(1).trimmed(), branch = c.text(2),
                  direction = c.text(3), type = c.text(4), fallback = c.text(5).trimmed();
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral(
            "SELECT CDGRUPOFISC FROM GRUPOFISCPART WHERE IDORIGDEST = ? AND CDPARTICIP = ? "
            "AND CDFILIAL = ? AND IDENTRSAIDOP = ? AND (CDTIPOOPER = ? OR CDTIPOOPER = '') "
            "ORDER BY CDTIPOOPER DESC"),
        {kind, party, branch, direction, type});
    if (q.next())
        return rpc::Value(q.value(0).toString());
    if (!fallback.isEmpty() &&
        runQuery(c.db, QStringLiteral("SELECT 1 FROM GRUPOFISC WHERE CDGRUPOFISC = ?"), {fallback})
            .next())
        return rpc::Value(fallback);
    return rpc::Value(QString());
}

} // namespace

RdmInfoProd::RdmInfoProd()
    : ContractModule(contract::kInfoProd, {
                                              {"ValidaProduto", validateProduct},
                                              {"ConsultaGrupoFiscal", fiscalGroup},
                                          }) {}

} // namespace nfe::appserver
