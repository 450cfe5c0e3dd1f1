#include "appserver/nf_complemento/item_checks/item_checks.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "contract/layouts.h"

namespace nfe::appserver::nf {

namespace {

// A movement branch may still be empty on an item being typed: nothing can be read for it, and
// nothing of another branch is answered instead.
bool requireMovementBranch(CallContext& c, const QString& branch) {
    if (branch.isEmpty())
        return false;
    requireBranch(c, branch);
    return true;
}

void requireProduct(CallContext& c, const QString& product) {
    if (!runQuery(c.db, QStringLiteral("SELECT 1 FROM PRODUTO WHERE CDPRODUTO = ?"), {product})
             .next())
        refuse(QStringLiteral("Produto %1 não cadastrado.").arg(product));
}

data::DataPacket oneRow(const QList<data::FieldDesc>& layout, const QList<QVariant>& values) {
    data::DataPacket p;
    p.fields = layout;
    p.rows.append({data::RowState::Unchanged, values, {}});
    return p;
}

// The net unit cost of the branch's latest purchase of a stock product, in stock units: the
// item's value less its discount over its quantity times its conversion factor (1 when unset).
// Purchases are live entries from a supplier of a type that is neither a return nor an
// adjustment; the item's own movement branch counts, else the invoice's receiving branch. None:
// one row with cost 0, which never warns.
rpc::Value lastPurchaseCost(CallContext& c) {
    const QString branch = c.text(0).trimmed(), product = c.text(1).trimmed();
    if (requireMovementBranch(c, branch)) {
        requireProduct(c, product);
        const data::DataPacket last = queryPacket(
            c.db,
            QStringLiteral(
                "SELECT (I.VRTOTAITEM - COALESCE(I.VRDESCITEM, 0)) / (I.QTITEMPROD * "
                "COALESCE(NULLIF(I.VRFATOCONV, 0), 1)) AS VRLIQCMPPROD, N.DTENTRSAID, N.CDFILIAL, "
                "N.NRLANCTONF FROM ITEMPRODUTO I JOIN NOTAFISCAL N ON N.CDFILIAL = I.CDFILIAL AND "
                "N.NRLANCTONF = I.NRLANCTONF JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO JOIN "
                "TIPOOPERAC T ON T.IDENTRSAIDOP = N.IDENTRSAIDOP AND T.CDTIPOOPER = N.CDTIPOOPER "
                "WHERE COALESCE(I.CDFILIMOVI, N.CDFILIRECE) = ? AND COALESCE(P.CDPRODESTO, "
                "P.CDPRODUTO) = ? AND N.IDENTRSAIDOP = 'E' AND N.IDSTATUS <> 'C' AND "
                "N.IDORIGDESTNF = 'F' AND T.IDOPERDEVONF <> 'S' AND T.IDNFAJUSTE <> 'S' AND "
                "I.QTITEMPROD > 0 AND N.DTENTRSAID IS NOT NULL ORDER BY N.DTENTRSAID DESC, "
                "COALESCE(N.DTHRREGISTRO, N.DTENTRSAID) DESC, N.NRLANCTONF DESC, I.NRSEQITPROD "
                "DESC LIMIT 1"),
            {branch, product}, layouts::custoCmpProd());
        if (!last.rows.isEmpty())
            return rpc::Value(last);
    }
    return rpc::Value(
        oneRow(layouts::custoCmpProd(),
               {0.0, QVariant(QMetaType(QMetaType::QDateTime)), QString(), QString()}));
}

rpc::Value batchControl(CallContext& c) {
    const QString branch = c.text(0).trimmed(), product = c.text(1).trimmed();
    if (!requireMovementBranch(c, branch))
        return rpc::Value(
            oneRow(layouts::verifLote(), {QString(), product, QStringLiteral("N"), QString()}));
    requireProduct(c, product);
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral(
            "SELECT IDUTCTRLLOTE, IDPRODATIV FROM PRODFILI WHERE CDFILIAL = ? AND CDPRODUTO = ?"),
        {branch, product});
    const bool known = q.next();
    return rpc::Value(oneRow(layouts::verifLote(),
                             {branch, product,
                              known && q.value(0).toString().trimmed() == QLatin1String("S")
                                  ? QStringLiteral("S")
                                  : QStringLiteral("N"),
                              known ? q.value(1).toString().trimmed() : QStringLiteral("A")}));
}

rpc::Value labels(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    requireInvoice(c, branch, launch);
    static const QString sql =
        selectOf(layouts::etiqRegera(), QStringLiteral("E")) +
        QStringLiteral(" FROM ETIQUETA E WHERE E.CDFILIAL = ? AND E.NRLANCTONF = ? ORDER BY "
                       "E.NRSEQITPROD, E.NRSEQETIQ");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::etiqRegera()));
}

rpc::Value itemAudits(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    requireInvoice(c, branch, launch);
    // The screen's sequences are four characters with leading zeros.
    QString item = c.text(2).trimmed();
    if (!item.isEmpty() && item.size() < 4)
        item = item.rightJustified(4, QLatin1Char('0'));
    static const QString sql =
        selectOf(layouts::vdProdAudit(), QStringLiteral("A")) +
        QStringLiteral(" FROM AUDITITEMNF A WHERE A.CDFILIAL = ? AND A.NRLANCTONF = ? AND "
                       "A.NRSEQITPROD = ? ORDER BY A.DTAUDITORIA, A.NRAUDITORIA");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch, item}, layouts::vdProdAudit()));
}

rpc::Value toPilotWarehouse(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    requireInvoice(c, branch, launch);
    return rpc::Value(
        runQuery(c.db,
                 QStringLiteral("SELECT 1 FROM NFRELACAF R JOIN AUTOFORNE A ON A.CDFILDEST = "
                                "R.CDFILDEST AND A.CDFILLANC = R.CDFILLANC AND A.NRAUTOFORN = "
                                "R.NRAUTOFORN WHERE R.CDFILIAL = ? AND R.NRLANCTONF = ? AND "
                                "A.IDAFDESTALMOXPIL = 'S'"),
                 {branch, launch})
            .next());
}

// The items of every AF the invoice relates; the EXISTS keeps an AF item once however many of the
// invoice's items it was received on.
const QString kInvoiceAFItems = QStringLiteral(
    " FROM ITEMAUTOFORNE I JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO WHERE EXISTS (SELECT 1 "
    "FROM NFRELACAF R WHERE R.CDFILIAL = ? AND R.NRLANCTONF = ? AND R.CDFILDEST = I.CDFILDEST AND "
    "R.CDFILLANC = I.CDFILLANC AND R.NRAUTOFORN = I.NRAUTOFORN)");

rpc::Value afProducts(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    requireInvoice(c, branch, launch);
    static const QString sql =
        selectOf(layouts::verifNFImpAF(), QStringLiteral("I"),
                 {{"CDARVPROD", "P.CDARVPROD"}, {"NMPRODUTO", "P.NMPRODUTO"}}) +
        kInvoiceAFItems +
        QStringLiteral(" ORDER BY I.CDFILDEST, I.CDFILLANC, I.NRAUTOFORN, P.CDARVPROD, I.CDMARCA");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::verifNFImpAF()));
}

// The AF products an item may be said to stand for: each product and brand once, however many of
// the invoice's AFs hold it, none marked yet.
rpc::Value afProductChoices(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    requireInvoice(c, branch, launch);
    static const QString sql =
        QStringLiteral("SELECT DISTINCT 'N' AS IDCHECK, P.CDARVPROD, I.CDMARCA, P.NMPRODUTO") +
        kInvoiceAFItems + QStringLiteral(" ORDER BY P.CDARVPROD, I.CDMARCA");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::prodAF()));
}

// The screen fills the one row itself, from the item it is posting.
rpc::Value nfProductStructure(CallContext&) {
    data::DataPacket p;
    p.fields = layouts::prodNF();
    return rpc::Value(p);
}

rpc::Value fiscalControl(CallContext& c) {
    QSqlQuery q =
        runQuery(c.db, QStringLiteral("SELECT IDCONTFISCAL FROM PARAMDFE WHERE CDFILIAL = ?"),
                 {c.text(0).trimmed()});
    return rpc::Value(q.next() && q.value(0).toString().trimmed() == QLatin1String("S")
                          ? QStringLiteral("S")
                          : QStringLiteral("N"));
}

} // namespace

Handlers itemCheckHandlers() {
    return {{"GetCustoCmpProd", lastPurchaseCost},
            {"GetProdFili", batchControl},
            {"GetVerifEtiq", labels},
            {"GetProdAudit", itemAudits},
            {"GetVerifAfPiloto", toPilotWarehouse},
            {"GetVerifNFImpAF", afProducts},
            {"GetProdAF", afProductChoices},
            {"GetProdNF", nfProductStructure},
            {"Utiliza_ControleFiscal", fiscalControl}};
}

} // namespace nfe::appserver::nf
