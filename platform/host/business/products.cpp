/*
 * Validates products and looks up fiscal groups, each through a single call to the product module.
 * It also builds the product search's SQL and opens the rural-producer invoice screen. A server
 * refusal during validation becomes an error message; any other failure propagates to the caller.
 */
#include "platform/host/business/products.h"

#include "platform/host/business/host_link.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "platform/host/module_codes.h"

namespace host {

namespace {

const QString kInfoProd = QStringLiteral("Est.rdmInfoProd");

// The branch is bound as a parameter by the caller, never spliced into the text.
ProductSearchSql productSearch(bool hideInactiveAtBranch, const QString& idBlPrComEst) {
    // Example: hideInactiveAtBranch false with IDBLPRCOMEST "N" gives the select, this WHERE alone
    // and the ORDER BY. IDBLPRCOMEST "S" adds the stock-product test, and hideInactiveAtBranch
    // true adds the branch subquery.
    QString where = QStringLiteral("WHERE P.CDNVPRODUTO = :P_CDNVPRODUTO AND P.IDPRODATIVPR = 'S'");
    if (idBlPrComEst == QLatin1String("S"))
        where += QStringLiteral(" AND P.CDPRODESTO IS NOT NULL");
    if (hideInactiveAtBranch)
        where += QStringLiteral(
            " AND NOT EXISTS (SELECT 1 FROM PRODFILI F WHERE F.CDFILIAL = :P_CDFILIAL "
            "AND F.CDPRODUTO = P.CDPRODUTO AND F.IDPRODATIV = 'I')");
    const QString select =
        QStringLiteral("SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO, P.CDNVPRODUTO, P.SGUNIDADE, "
                       "P.CDPRODESTO FROM PRODUTO P ");
    // Nothing differs between the dialects yet; the caller still sets both texts.
    const QString order = QStringLiteral(" ORDER BY P.CDARVPROD");
    return {select + where + order, select + where + order};
}

} // namespace

void Validacao_Produto(const QString& branch, const QString& product, const QString& idBlPrComEst) {
    const auto refused = business::refusalOf([&] {
        business::callHost(kInfoProd, QStringLiteral("ValidaProduto"),
                           {branch, product, idBlPrComEst});
    });
    // MensErro with its default second argument stops the operation, so a refused product never
    // returns normally.
    if (refused)
        MensErro(*refused);
}

QString Consulta_GrupoFiscal(const QString& idOrigDestNF, const QString& participante,
                             const QString& branch, const QString& entrSaid,
                             const QString& tipoOper, const QString& grupoPadrao) {
    const nfe::rpc::Value group =
        business::callHost(kInfoProd, QStringLiteral("ConsultaGrupoFiscal"),
                           {idOrigDestNF, participante, branch, entrSaid, tipoOper, grupoPadrao});
    // Any answer that is not a string yields an empty group rather than a converted value.
    return group.type() == nfe::rpc::ValueType::String ? group.toString() : QString();
}

// The branch is not read here; only the cached search binds :P_CDFILIAL.
ProductSearchSql SQL_Pesquisa_Produto(const QString&, const QString& idBlPrComEst) {
    return productSearch(false, idBlPrComEst);
}

ProductSearchSql SQL_Pesquisa_ProdutoCache(const QString&, const QString& idBlPrComEst) {
    return productSearch(true, idBlPrComEst);
}

bool CriaNFProdRural(const QString& branch, const QString& nrLanctoNF) {
    // The temporary list binds to the const overload of LoadBPL, which copies it, so anything the
    // screen writes back is discarded.
    return LoadBPL(modules::NFProdRural, QVariantList{branch, nrLanctoNF});
}

} // namespace host
