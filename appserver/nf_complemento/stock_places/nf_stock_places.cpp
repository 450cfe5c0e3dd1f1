/*
 * Answers GetProdAlmoLoca: the first two arguments are the branch and launch, passed to
 * requireInvoice, and the invoice's items come back in the ProdAlmoLoca layout.
 */
#include "appserver/nf_complemento/stock_places/nf_stock_places.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "contract/layouts.h"

namespace nfe::appserver::nf {

namespace {

rpc::Value itemPlaces(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    // Built once: the layout's columns over ITEMPRODUTO, plus the product's CDARVPROD and
    // NMPRODUTO through a left join that keeps an item whose product row is missing.
    static const QString sql =
        selectOf(layouts::prodAlmoLoca(), QStringLiteral("T"),
                 {{"CDARVPROD", "P.CDARVPROD"}, {"NMPRODUTO", "P.NMPRODUTO"}}) +
        QStringLiteral(" FROM ITEMPRODUTO T LEFT JOIN PRODUTO P ON P.CDPRODUTO = T.CDPRODUTO "
                       "WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ? ORDER BY T.NRSEQITPROD");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::prodAlmoLoca()));
}

} // namespace

Handlers stockPlaceHandlers() {
    return {{"GetProdAlmoLoca", itemPlaces}};
}

} // namespace nfe::appserver::nf
