/*
 * Answers GetNrSeqItProd. It checks the invoice, the product and the price first, then walks the
 * invoice's items of that product in sequence order. It returns the sequence of the first item
 * whose stored unit price is the same, in whole cents, as the price sent.
 */
#include "appserver/nf_complemento/items/nf_items.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/common/refusal.h"
#include "appserver/nf_complemento/header_lookups/lookup_arguments.h"

#include <cmath>

namespace nfe::appserver::nf {

namespace {

rpc::Value itemSequence(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    const QString product = boundedText(c, 2, 10, QStringLiteral("Produto"));
    bool ok = false;
    // A comma is read as the decimal mark, so "12,50" gives 12.5. "1.234,50" becomes "1.234.50",
    // which does not parse and is refused.
    const double price = c.text(3).trimmed().replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(price))
        refuse(QStringLiteral("Valor unitário inválido: \"%1\".").arg(c.text(3).left(20)));
    // The price is validated even here, but a new launch or a blank product has no stored item to
    // match, so the answer is empty.
    if (isNewLaunch(launch) || product.isEmpty())
        return rpc::Value(QString());
    // Prices are compared in whole cents, as the screen sends them.
    auto q = runQuery(c.db,
                      QStringLiteral("SELECT NRSEQITPROD, VRUNITITEM FROM ITEMPRODUTO WHERE "
                                     "CDFILIAL = ? AND NRLANCTONF = ? AND CDPRODUTO = ? ORDER BY "
                                     "NRSEQITPROD"),
                      {branch, launch, product});
    // Both sides are rounded to cents, so a stored 12.4999 and a sent "12,50" both give 1250.
    const qint64 wanted = std::llround(price * 100.0);
    while (q.next())
        if (std::llround(q.value(1).toDouble() * 100.0) == wanted)
            return rpc::Value(q.value(0).toString());
    return rpc::Value(QString());
}

} // namespace

Handlers itemHandlers() {
    return {{"GetNrSeqItProd", itemSequence}};
}

} // namespace nfe::appserver::nf
