/*
 * Builds the consistency report of an invoice against the AFs it relates. It lays the screen's
 * pending header, item, AF-relation and instalment changes over the stored invoice (or over an
 * empty one for a new launch), then returns seven packets in a fixed order: header, item
 * comparison, instalments, receipts, AFs, AF items and delivery dates. The item comparison hands
 * each product's related quantity out to that product's items in sequence order. The last four
 * packets come from queries that share one WHERE clause and one bind list, built from the
 * deduplicated AF relations.
 */
#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/af_import/af_import.h"
#include "appserver/nf_complemento/closing/closing_store.h"

#include <QSet>
#include <cmath>

namespace nfe::appserver::nf::af_import {

namespace {

using closing::Row;
using closing::Rows;

// Slack for comparing quantities and prices held as doubles: a difference of at most 0.0005 counts
// as none, and a related total no larger than this counts as nothing related.
constexpr double kTolerance = 0.0005;

// A null argument means the screen has no pending changes for that part, so the stored rows stand.
// Any other value that is not a packet is refused, with a message naming the part.
std::optional<Rows> changesOf(const CallContext& c, int i, const QString& what) {
    const rpc::Value& v = c.arg(i);
    if (v.isNull())
        return std::nullopt;
    if (v.type() != rpc::ValueType::Packet)
        refuse(QStringLiteral("As alterações de %1 devem ser enviadas como pacote de dados.")
                   .arg(what));
    return closing::rowsOf(v.toPacket());
}

data::PacketRow rowOf(QList<QVariant> values) {
    data::PacketRow r;
    r.values = std::move(values);
    return r;
}

// Joins destination branch, launching branch and AF number with the unit separator. Without a
// separator, "1"+"23" and "12"+"3" would give the same key.
QString relationKey(const Row& r) {
    return r.text(QStringLiteral("CDFILDEST")) + u'\x1f' + r.text(QStringLiteral("CDFILLANC")) +
           u'\x1f' + r.text(QStringLiteral("NRAUTOFORN"));
}

} // namespace

rpc::Value consistencyReport(CallContext& c) {
    const QString branch = c.text(4).trimmed();
    const QString launch = c.text(5).trimmed();
    if (launch.size() > 10)
        refuse(QStringLiteral("Número de lançamento inválido."));
    requireInvoice(c, branch, launch);

    // The invoice as the clerk sees it: what is stored with the screen's pending changes on top.
    closing::ClosingArgs changes;
    changes.headerDelta = changesOf(c, 0, QStringLiteral("cabeçalho"));
    changes.itemDelta = changesOf(c, 1, QStringLiteral("itens"));
    changes.afDelta = changesOf(c, 2, QStringLiteral("relações com AF"));
    changes.payableDelta = changesOf(c, 3, QStringLiteral("vencimentos"));
    // A new launch has nothing stored yet, so the pending changes are built over an empty invoice
    // instead of a loaded one.
    const closing::Invoice stored =
        isNewLaunch(launch) ? closing::Invoice{} : closing::loadStored(c.db, branch, launch);
    const closing::Invoice inv = closing::buildInvoice(changes, stored, branch, launch);
    const Row& h = inv.header;

    // The invoice.
    QSqlQuery names = runQuery(
        c.db,
        QStringLiteral("SELECT (SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = ?), (SELECT "
                       "CDFORNECED FROM FORNECEDOR WHERE NRINSJURFORN = ? AND IDTPIJURFORN = ?), "
                       "(SELECT NMRAZSOCFORN FROM FORNECEDOR WHERE NRINSJURFORN = ? AND "
                       "IDTPIJURFORN = ?), (SELECT VRPETOLEENTR FROM PARAMDFE WHERE CDFILIAL = ?)"),
        {branch, h.text(QStringLiteral("NRINSJURNF")), h.text(QStringLiteral("IDTPIJURNF")),
         h.text(QStringLiteral("NRINSJURNF")), h.text(QStringLiteral("IDTPIJURNF")), branch});
    const bool named = names.next();
    // The branch's entry tolerance, a percentage of the AF price, since priceOk divides it by 100.
    // With no row it is 0, and the names fall back to the header's values or to empty text.
    const double tolerance = named ? names.value(3).toDouble() : 0.0;
    data::DataPacket body{layouts::consisteCorpo(), {}};
    body.rows << rowOf(
        {branch, named ? names.value(0).toString() : QString(), launch,
         h.text(QStringLiteral("IDTPIJURNF")), h.text(QStringLiteral("NRINSJURNF")),
         named ? names.value(1).toString() : h.text(QStringLiteral("CDFORNECED")),
         named ? names.value(2).toString() : QString(),
         closing::columnValue(QStringLiteral("DTENTRSAID"), h.value(QStringLiteral("DTENTRSAID"))),
         h.text(QStringLiteral("NRNOTAFISC"))});

    // Each item against what it relates to the AFs: the relations of its product are handed to
    // the product's items in sequence order, each taking at most its own quantity.
    QHash<QString, double> relatedLeft, relatedValue, relatedTotal;
    // Three sums per product: relatedLeft is the quantity still to hand out, relatedTotal the full
    // related quantity, and relatedValue the quantity times the AF price. Take relations of 10 at
    // 2.00 and 30 at 3.00: the total is 40 and the value is 110, so the weighted AF price below is
    // 110 / 40 = 2.75.
    for (const Row& r : inv.afRelations) {
        const QString p = r.text(QStringLiteral("CDPRODUTO"));
        const double q = r.number(QStringLiteral("QTNFRELACAF"));
        relatedLeft[p] += q;
        relatedTotal[p] += q;
        relatedValue[p] += q * r.number(QStringLiteral("VRNFRELACAF"));
    }
    Rows items = inv.items;
    // Sequence numbers are compared as text. The stable sort keeps items with equal numbers in
    // their invoice order.
    std::stable_sort(items.begin(), items.end(), [](const Row& a, const Row& b) {
        return a.text(QStringLiteral("NRSEQITPROD")) < b.text(QStringLiteral("NRSEQITPROD"));
    });
    data::DataPacket compared{layouts::consisteItens(), {}};
    for (const Row& item : items) {
        const QString product = item.text(QStringLiteral("CDPRODUTO"));
        QSqlQuery p = runQuery(
            c.db, QStringLiteral("SELECT CDARVPROD, NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = ?"),
            {product});
        const bool known = p.next();
        const double qty = item.number(QStringLiteral("QTITEMPROD"));
        const double unit = item.number(QStringLiteral("VRUNITITEM"));
        // Each item takes at most its own quantity from what is left for its product. With 15
        // related and items of 10 and 8 in that order, the first takes 10 and leaves 5, and the
        // second takes the remaining 5. Any later item of that product takes 0.
        const double related = std::min(qty, relatedLeft.value(product));
        relatedLeft[product] -= related;
        // An item counts as from an AF whenever its product has any related quantity, even when
        // earlier items used all of it up.
        const bool fromAf = relatedTotal.value(product) > kTolerance;
        // The AF price of a product related at several prices is their weighted mean.
        const double afPrice =
            fromAf ? relatedValue.value(product) / relatedTotal.value(product) : 0.0;
        // The quantity deviation in percent. The second item above gives (8 − 5) / 5 × 100 = 60.
        // An AF product's item that took nothing shows 100, and an item of a product without
        // relations shows 0.
        const double qtyPerc =
            related > kTolerance ? (qty - related) / related * 100.0 : (fromAf ? 100.0 : 0.0);
        // A unit price of 2.86 against 2.75 gives 4 percent. When there is no AF price the
        // deviation is 0.
        const double unitPerc = afPrice > kTolerance ? (unit - afPrice) / afPrice * 100.0 : 0.0;
        // With a tolerance of 2 and an AF price of 2.75, the unit price may reach 2.805 plus
        // kTolerance. Items of products without relations pass both this check and the quantity
        // check.
        const bool priceOk = !fromAf || unit <= afPrice * (1 + tolerance / 100.0) + kTolerance;
        // Passes only when the item took all of its quantity from the relations: the first item
        // above does, the second does not.
        const bool qtyOk = !fromAf || std::abs(qty - related) <= kTolerance;
        // The product's tree code and name come from PRODUTO when the product is found there, else
        // from the item row. The AF flag fills two consecutive columns.
        compared.rows << rowOf(
            {item.text(QStringLiteral("NRSEQITPROD")), product,
             known ? p.value(0).toString() : item.text(QStringLiteral("CDARVPROD")),
             known ? p.value(1).toString() : item.text(QStringLiteral("NMPRODUTO")), qty, unit,
             tolerance, QString::fromLatin1(fromAf ? "S" : "N"),
             QString::fromLatin1(fromAf ? "S" : "N"), qtyPerc, unitPerc, related, afPrice,
             QString::fromLatin1(priceOk ? "S" : "N"), QString::fromLatin1(qtyOk ? "S" : "N")});
    }

    data::DataPacket instalments{layouts::consisteVencimentos(), {}};
    Rows payables = inv.payables;
    std::stable_sort(payables.begin(), payables.end(), [](const Row& a, const Row& b) {
        return a.text(QStringLiteral("NRSEQVENPAG")) < b.text(QStringLiteral("NRSEQVENPAG"));
    });
    for (const Row& r : payables)
        instalments.rows << rowOf({r.text(QStringLiteral("NRPARCELAPAG")),
                                   closing::columnValue(QStringLiteral("DTORIGVENPAG"),
                                                        r.value(QStringLiteral("DTORIGVENPAG"))),
                                   r.number(QStringLiteral("VRORIGPAG"))});

    // The AFs the invoice relates, each once; only those destined to the receiving branch (the
    // invoice's own branch may be another, the processing one) are reported.
    const QString receiving = h.text(QStringLiteral("CDFILIRECE")).isEmpty()
                                  ? branch
                                  : h.text(QStringLiteral("CDFILIRECE"));
    QStringList afMarks;
    QVariantList afBinds;
    QSet<QString> seen;
    // Relations to other destinations are skipped. The seen set makes each AF add its three
    // placeholders and three binds once, however many items relate to it. Marks and binds grow
    // together, so their orders match.
    for (const Row& r : inv.afRelations) {
        if (seen.contains(relationKey(r)) || r.text(QStringLiteral("CDFILDEST")) != receiving)
            continue;
        seen.insert(relationKey(r));
        afMarks << QStringLiteral("(A.CDFILDEST = ? AND A.CDFILLANC = ? AND A.NRAUTOFORN = ?)");
        afBinds << r.text(QStringLiteral("CDFILDEST")) << r.text(QStringLiteral("CDFILLANC"))
                << r.text(QStringLiteral("NRAUTOFORN"));
    }
    // With no AF left, the clause becomes " 1 = 0": every query below still runs and returns no
    // rows, and the empty bind list matches.
    const QString afWhere =
        afMarks.isEmpty() ? QStringLiteral(" 1 = 0")
                          : QStringLiteral(" (") + afMarks.join(QStringLiteral(" OR ")) + u')';
    // Each of the four queries below reuses afWhere and afBinds unchanged. This works because none
    // of them adds a placeholder of its own and each aliases AUTOFORNE as A. This one sums the
    // received quantity per product and brand.
    data::DataPacket receipts = queryPacket(
        c.db,
        QStringLiteral("SELECT R.CDPRODUTO, R.CDMARCA, SUM(R.QTENTRMERC) AS QTENTRMERC FROM "
                       "RECEBMERC R JOIN AUTOFORNE A ON A.CDFILDEST = R.CDFILDEST AND A.CDFILLANC "
                       "= R.CDFILLANC AND A.NRAUTOFORN = R.NRAUTOFORN WHERE") +
            afWhere + QStringLiteral(" GROUP BY R.CDPRODUTO, R.CDMARCA ORDER BY R.CDPRODUTO"),
        afBinds, layouts::consisteRecebMerc());
    data::DataPacket afs = queryPacket(
        c.db,
        QStringLiteral("SELECT A.NRAUTOFORN, A.DTAUTOFORN, A.CDFORNECED, F.NMRAZSOCFORN, "
                       "A.VRTOTALAF, A.IDSITUAF FROM AUTOFORNE A JOIN FORNECEDOR F ON "
                       "F.CDFORNECED = A.CDFORNECED WHERE") +
            afWhere + QStringLiteral(" ORDER BY A.NRAUTOFORN"),
        afBinds, layouts::consisteAF());
    // An AF item's delivered quantity is the sum over its schedule rows with the same product and
    // brand, or 0 when there are none.
    data::DataPacket afItems = queryPacket(
        c.db,
        QStringLiteral("SELECT I.NRAUTOFORN, I.CDPRODUTO, I.CDMARCA, P.NMPRODUTO, I.QTITEMAF, "
                       "(SELECT COALESCE(SUM(E.QTENTREGUE), 0) FROM PROGENTAF E WHERE "
                       "E.CDFILDEST = I.CDFILDEST AND E.CDFILLANC = I.CDFILLANC AND E.NRAUTOFORN "
                       "= I.NRAUTOFORN AND E.CDPRODUTO = I.CDPRODUTO AND E.CDMARCA = I.CDMARCA) AS "
                       "QTENTREGUE, I.VRPREUNIAF, I.VRITEMTOTA FROM ITEMAUTOFORNE I JOIN "
                       "AUTOFORNE A ON A.CDFILDEST = I.CDFILDEST AND A.CDFILLANC = I.CDFILLANC "
                       "AND A.NRAUTOFORN = I.NRAUTOFORN JOIN PRODUTO P ON P.CDPRODUTO = "
                       "I.CDPRODUTO WHERE") +
            afWhere + QStringLiteral(" ORDER BY I.NRAUTOFORN, I.CDPRODUTO, I.CDMARCA"),
        afBinds, layouts::consisteAutoForn());
    data::DataPacket dates{layouts::consisteDtEntrega(), {}};
    {
        // Yields each distinct AF and scheduled date, with the AF number trimmed, the date as
        // dd/MM/yyyy and the third column left empty.
        QSqlQuery q = runQuery(
            c.db,
            QStringLiteral("SELECT DISTINCT A.NRAUTOFORN, P.DTPROGENTAF FROM PROGENTAF P JOIN "
                           "AUTOFORNE A ON A.CDFILDEST = P.CDFILDEST AND A.CDFILLANC = "
                           "P.CDFILLANC AND A.NRAUTOFORN = P.NRAUTOFORN WHERE") +
                afWhere + QStringLiteral(" ORDER BY A.NRAUTOFORN, P.DTPROGENTAF"),
            afBinds);
        while (q.next()) {
            const QDateTime d =
                closing::columnValue(QStringLiteral("DTPROGENTAF"), q.value(1)).toDateTime();
            dates.rows << rowOf({q.value(0).toString().trimmed(),
                                 d.date().toString(QStringLiteral("dd/MM/yyyy")), QString()});
        }
    }
    return rpc::Value(QList<rpc::Value>{
        rpc::Value(std::move(body)), rpc::Value(std::move(compared)),
        rpc::Value(std::move(instalments)), rpc::Value(std::move(receipts)),
        rpc::Value(std::move(afs)), rpc::Value(std::move(afItems)), rpc::Value(std::move(dates))});
}

} // namespace nfe::appserver::nf::af_import
