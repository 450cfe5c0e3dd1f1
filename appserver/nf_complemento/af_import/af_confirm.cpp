/*
 * Confirms the AF import for one branch. It takes the AFs marked on the screen: the AF-and-invoice
 * list comes first, and the plain AF list is used when that gives nothing. Each marked AF is read
 * again from the database and checked against the branch's parameters, the supplier and the state
 * registration. Expected failures come back as a result key and the rest are refused. It then
 * builds the packets the invoice is made from: open deliveries valued by their open quantity,
 * taxes per AF item from the tax engine spread over those deliveries, charges, received goods and
 * the AFs themselves, and returns them in one 20-slot answer.
 */
#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/af_import/af_import.h"
#include "appserver/nf_complemento/taxes/registry.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <map>

namespace nfe::appserver::nf::af_import {

namespace {

using namespace taxes;

// The arguments of ConfirmaAF, by position.
enum Arg {
    // Positions 3 and 4 are never read by confirmImport; kNextCode is only echoed back through
    // setRef.
    kBranch = 0,
    kSupplier = 1,
    kDelivery = 2,
    kProcessingDate = 5,
    kAfNota = 6,
    kAutoForne = 7,
    kOperationType = 8,
    kFiscalGroup = 9,
    kOrdering = 10,
    kNextCode = 11,
    kRegistration = 12,
};

// result() pads to this size and confirmImport fills every slot but 17, which stays a default
// rpc::Value.
constexpr int kAnswerSize = 20;

// Trims, then refuses when the trimmed text is longer than width. With width 4, "  0012 " passes
// as "0012" and "00123" is refused. An empty argument passes as an empty string.
QString bounded(const CallContext& c, int i, int width, const QString& what) {
    const QString t = c.text(i).trimmed();
    if (t.size() > width)
        refuse(QStringLiteral("%1 com mais de %2 caracteres.").arg(what).arg(width));
    return t;
}

// Trimmed text of a column; a NULL column reads as an empty string.
QString text(QSqlQuery& q, int i) {
    return q.value(i).toString().trimmed();
}

// An AF the screen says it marked, before the server has looked at it.
struct Marked {
    // launching may be empty when the screen's list has no CDFILLANC field; readAf then matches
    // the AF in any launching branch.
    QString launching, number, invoice, series;
};

// The rows marked "C" in one of the screen's lists; only the AF's key (and, in the invoice list,
// the invoice's number and series) is taken: everything else is read again here.
QList<Marked> markedIn(const rpc::Value& v, const QString& what) {
    // A list that was not sent counts as empty, so confirmImport can fall back to the other list.
    if (v.isNull())
        return {};
    if (v.type() != rpc::ValueType::Packet)
        refuse(
            QStringLiteral("A lista de AFs (%1) deve ser enviada como pacote de dados.").arg(what));
    const data::DataPacket& p = v.toPacket();
    // Looks up a field by exact name and gives -1 when it is absent. Only IDCHECK and NRAUTOFORN
    // are required; the other three may be missing and then read as empty.
    const auto at = [&](const char* name) {
        for (int i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name == QLatin1String(name))
                return i;
        return -1;
    };
    const int check = at("IDCHECK"), number = at("NRAUTOFORN"), launching = at("CDFILLANC"),
              invoice = at("NRNOTAFISC"), series = at("CDSERIEENTR");
    // An empty packet returns before the required fields are checked, so an empty list with any
    // layout is accepted.
    if (p.rows.isEmpty())
        return {};
    if (check < 0 || number < 0)
        refuse(QStringLiteral("A lista de AFs (%1) não tem os campos IDCHECK e NRAUTOFORN.")
                   .arg(what));
    QList<Marked> out;
    QSet<QString> seen;
    for (const data::PacketRow& r : p.rows) {
        // Deleted rows and rows whose IDCHECK is anything but "C" are skipped.
        if (r.state == data::RowState::Deleted || r.values.value(check).toString() != u"C")
            continue;
        // A missing field gives an empty string. A value wider than its column is refused, and the
        // message shows at most its first 30 characters.
        const auto field = [&](int i, int width) {
            const QString t = i < 0 ? QString() : r.values.value(i).toString().trimmed();
            if (t.size() > width)
                refuse(QStringLiteral("Valor inválido na lista de AFs: \"%1\".").arg(t.left(30)));
            return t;
        };
        Marked m{field(launching, 4), field(number, 10), field(invoice, 20), field(series, 5)};
        if (m.number.isEmpty())
            refuse(QStringLiteral("AF marcada sem número."));
        // Duplicates are dropped by launching branch plus number, keeping the first row. Two rows
        // of AF 500 at launching "01" with different invoices give one entry. A blank launching
        // and "01" are different keys.
        if (!seen.contains(m.launching + u'|' + m.number)) {
            seen.insert(m.launching + u'|' + m.number);
            out.append(m);
        }
    }
    return out;
}

// An AF as stored.
struct Af {
    // open is true when at least one programmed delivery of the AF still has more than 0.0005 left
    // after what was delivered and written off.
    QString launching, number, supplier, company, situation, pilot;
    bool open = false;
};

Af readAf(QSqlDatabase& db, const QString& branch, const Marked& m) {
    // A blank launching matches every launching branch through "? = ''", which is why the
    // launching value is bound twice.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT A.CDFILLANC, A.NRAUTOFORN, A.CDFORNECED, A.CDEMPRESA, A.IDSITUAF, "
                       "A.IDAFDESTALMOXPIL, CASE WHEN EXISTS (SELECT 1 FROM PROGENTAF P WHERE "
                       "P.CDFILDEST = A.CDFILDEST AND P.CDFILLANC = A.CDFILLANC AND P.NRAUTOFORN = "
                       "A.NRAUTOFORN AND P.QTENTREGUE + P.QTBAIXADA < P.QTPROGENTAF - 0.0005) THEN "
                       "'S' ELSE 'N' END FROM AUTOFORNE A WHERE A.CDFILDEST = ? AND A.NRAUTOFORN = "
                       "? AND (A.CDFILLANC = ? OR ? = '') ORDER BY A.CDFILLANC"),
        {branch, m.number, m.launching, m.launching});
    // No row means the AF is not addressed to this branch, or not under the given launching
    // branch.
    if (!q.next())
        refuse(QStringLiteral("AF %1 não é destinada à filial %2.").arg(m.number, branch));
    Af a{text(q, 0), text(q, 1), text(q, 2),        text(q, 3),
         text(q, 4), text(q, 5), text(q, 6) == u"S"};
    // A second row can only come from a blank launching matching the same number in several
    // launching branches, so the caller must name one.
    if (q.next())
        refuse(QStringLiteral("AF %1 existe em mais de uma filial de lançamento: informe a "
                              "filial de lançamento.")
                   .arg(m.number));
    return a;
}

// What the branch's parameters say about the import.
struct BranchParams {
    // The use flags hold "S" when the feature is on; the two bools say whether the configured
    // warehouse and location exist for the branch.
    QString useWarehouse, warehouse, useLocation, location, useBatch, batchDescription, qualify,
        fiscalGroup;
    bool warehouseExists = false, locationExists = false;
};

// Both existence flags are computed by the same query, so one round trip answers everything; a
// branch without a PARAMDFE row is refused.
BranchParams readParams(QSqlDatabase& db, const QString& branch) {
    QSqlQuery q = runQuery(
        db,
        QStringLiteral(
            "SELECT D.IDUTILALMOX, D.CDALMOXARIFE, D.IDUTILLCESTQ, D.CDLOCALESTOQ, D.IDUTILLOTE, "
            "D.DSNUMELOTE, D.IDPERFORNECO, D.CDGRUPOFISC, CASE WHEN EXISTS (SELECT 1 FROM "
            "ALMOXARIFADO W WHERE W.CDFILIAL = D.CDFILIAL AND W.CDALMOXARIFE = D.CDALMOXARIFE) "
            "THEN 'S' ELSE 'N' END, CASE WHEN EXISTS (SELECT 1 FROM LOCALESTOQUE L WHERE "
            "L.CDFILIAL = D.CDFILIAL AND L.CDALMOXARIFE = D.CDALMOXARIFE AND L.CDLOCALESTOQ = "
            "D.CDLOCALESTOQ) THEN 'S' ELSE 'N' END FROM PARAMDFE D WHERE D.CDFILIAL = ?"),
        {branch});
    BranchParams p;
    if (!q.next())
        refuse(QStringLiteral("Filial %1 sem parâmetros de entrada de notas fiscais.").arg(branch));
    p.useWarehouse = text(q, 0);
    p.warehouse = text(q, 1);
    p.useLocation = text(q, 2);
    p.location = text(q, 3);
    p.useBatch = text(q, 4);
    p.batchDescription = text(q, 5);
    p.qualify = text(q, 6);
    p.fiscalGroup = text(q, 7);
    p.warehouseExists = text(q, 8) == u"S";
    p.locationExists = text(q, 9) == u"S";
    return p;
}

struct Supplier {
    QString code, kind, taxId, name, situation;
    bool edi = false, grouped = false;
};

// edi is true when the supplier has an active EDI row. grouped is true when another supplier
// shares its relation root, meaning CDFORNERELAC or, when that is NULL, the supplier's own code.
Supplier readSupplier(QSqlDatabase& db, const QString& code) {
    QSqlQuery q = runQuery(
        db,
        QStringLiteral(
            "SELECT F.CDFORNECED, F.IDTPIJURFORN, F.NRINSJURFORN, F.NMRAZSOCFORN, F.IDSITUCADA, "
            "CASE WHEN EXISTS (SELECT 1 FROM FORNECEDI E WHERE E.CDFORNECED = F.CDFORNECED AND "
            "E.IDATIVOEDI = 'S') THEN 'S' ELSE 'N' END, CASE WHEN EXISTS (SELECT 1 FROM "
            "FORNECEDOR G WHERE COALESCE(G.CDFORNERELAC, G.CDFORNECED) = "
            "COALESCE(F.CDFORNERELAC, F.CDFORNECED) AND G.CDFORNECED <> F.CDFORNECED) THEN 'S' "
            "ELSE 'N' END FROM FORNECEDOR F WHERE F.CDFORNECED = ?"),
        {code});
    if (!q.next())
        refuse(QStringLiteral("Fornecedor %1 não cadastrado.").arg(code));
    return {text(q, 0), text(q, 1),         text(q, 2),        text(q, 3),
            text(q, 4), text(q, 5) == u"S", text(q, 6) == u"S"};
}

// An approved qualification counts when its validity overlaps the day. It must start before the
// next midnight and end, if it ends at all, at or after this midnight. One that starts at 15:00 on
// the day qualifies that day.
bool qualified(QSqlDatabase& db, const QString& supplier, const QDate& day) {
    const QDateTime start(day, QTime(0, 0)), end(day.addDays(1), QTime(0, 0));
    return runQuery(db,
                    QStringLiteral("SELECT 1 FROM QUALIFFORN WHERE CDFORNECED = ? AND "
                                   "IDSITUQUALIF = 'A' AND DTINIVALQUAL < ? AND (DTFIMVALQUAL IS "
                                   "NULL OR DTFIMVALQUAL >= ?)"),
                    {supplier, end, start})
        .next();
}

// The state registration the invoice is received under: the one chosen, which must be the
// company's at the branch, or the branch's own for its company, or the company's only one there.
// Empty when the company does not receive at the branch.
QString registrationOf(QSqlDatabase& db, const QString& branch, const QString& company,
                       const QString& chosen) {
    // Collects the branch's own registration, when the company is the branch's, together with the
    // registrations the company holds at the branch through EMPRCNTRFIL.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT CDINSCESTA FROM FILIAL WHERE CDFILIAL = ? AND CDEMPRESA = ? UNION "
                       "ALL SELECT CDINSCESTA FROM EMPRCNTRFIL WHERE CDFILIAL = ? AND CDEMPRESA = "
                       "?"),
        {branch, company, branch, company});
    QStringList all;
    while (q.next())
        all << text(q, 0);
    if (all.isEmpty())
        return {};
    // With nothing chosen, the first row returned is used.
    if (chosen.isEmpty())
        return all.first();
    // A chosen registration outside the collected list is refused rather than replaced.
    if (!all.contains(chosen))
        refuse(QStringLiteral("Inscrição estadual %1 não é da empresa %2 na filial %3.")
                   .arg(chosen, company, branch));
    return chosen;
}

// One programmed delivery still open, as cdsItemAutF answers it, with the AF item it belongs to.
struct DeliveryRow {
    QString itemKey;
    QString product, brand;
    double open = 0, price = 0, itemQuantity = 0, itemDiscount = 0;
    data::PacketRow row;
};

// Indexes of the cdsItemAutF layout the computation fills.
int fieldIndex(const layouts::Layout& l, const char* name) {
    // Gives -1 when the name is absent. confirmImport indexes rows with the result directly, so
    // the itemAutF layout must hold every name asked for.
    for (int i = 0; i < l.size(); ++i)
        if (l[i].name == QLatin1String(name))
            return i;
    return -1;
}

// Rounds through Cents, so the packet's values match the cent sums the tax step adds up later.
double round2(double v) {
    return reaisOf(roundCents(v));
}

// The answer of one of the eight business results: the screen shows the text of the key.
rpc::Value result(const QString& key) {
    // The key goes in slot 0 and an empty text in slot 1, followed by nulls up to kAnswerSize, the
    // same shape as the OK answer.
    QList<rpc::Value> out{rpc::Value(key), rpc::Value(QString())};
    while (out.size() < kAnswerSize)
        out << rpc::Value();
    return rpc::Value(out);
}

// Only IPI and ICMS ST are added on top of the goods; the other taxes are not apportioned to the
// deliveries.
bool addsToInvoice(const TaxLine& l) {
    return l.kind == TaxKind::Ipi || l.kind == TaxKind::IcmsSt;
}

} // namespace

// The checks run in a fixed order. Arguments come first, then the branch parameters, the marked
// lists, each AF, supplier consistency, the supplier's status, qualification, the batch
// description, company and registration. The first failing check decides the answer.
rpc::Value confirmImport(CallContext& c) {
    const QString branch = bounded(c, kBranch, 4, QStringLiteral("Filial"));
    const QString filterSupplier = bounded(c, kSupplier, 21, QStringLiteral("Fornecedor"));
    const QString delivery = bounded(c, kDelivery, 10, QStringLiteral("Número da entrega"));
    const QString type = bounded(c, kOperationType, 2, QStringLiteral("Tipo de operação"));
    const QString ordering = c.text(kOrdering).trimmed();
    const QString chosen = bounded(c, kRegistration, 16, QStringLiteral("Inscrição estadual"));
    // A processing date sent as anything but a DateTime becomes an invalid date and is refused.
    QDate day = c.arg(kProcessingDate).type() == rpc::ValueType::DateTime
                    ? c.arg(kProcessingDate).toDateTime().date()
                    : QDate();
    if (!day.isValid())
        refuse(QStringLiteral("Data de processamento não informada."));

    const BranchParams params = readParams(c.db, branch);
    // Warehouse and location problems answer before the marked lists are even read.
    if (params.useWarehouse == u"S" && (params.warehouse.isEmpty() || !params.warehouseExists))
        return result(QStringLiteral("Almox_Cad"));
    if (params.useLocation == u"S" && (params.location.isEmpty() || !params.locationExists))
        return result(QStringLiteral("Local_Cad"));

    QList<Marked> marked = markedIn(c.arg(kAfNota), QStringLiteral("AF e nota fiscal"));
    // Invoice mode means the AF-and-invoice list had at least one marked row. The AF list is then
    // ignored.
    const bool invoiceMode = !marked.isEmpty();
    if (!invoiceMode)
        marked = markedIn(c.arg(kAutoForne), QStringLiteral("AF"));
    if (marked.isEmpty())
        return result(QStringLiteral("AF_Inf"));
    // Every marked row must carry the invoice number and series of the first one, so all AFs go
    // into a single invoice.
    if (invoiceMode)
        for (const Marked& m : marked)
            if (m.invoice != marked.first().invoice || m.series != marked.first().series)
                refuse(QStringLiteral("Não é possível selecionar notas fiscais distintas."),
                       QStringLiteral("NumeroNF_Dif"));

    QList<Af> afs;
    // Each AF must be in situation "A" and still have an open delivery. When a delivery number is
    // given, the AF must also have a programmed delivery with that number.
    for (const Marked& m : marked) {
        const Af a = readAf(c.db, branch, m);
        if (a.situation != u"A" || !a.open)
            refuse(QStringLiteral("AF %1 não está em aberto.").arg(a.number));
        if (!delivery.isEmpty() &&
            !runQuery(c.db,
                      QStringLiteral("SELECT 1 FROM PROGENTAF WHERE CDFILDEST = ? AND CDFILLANC "
                                     "= ? AND NRAUTOFORN = ? AND NRENTREGA = ?"),
                      {branch, a.launching, a.number, delivery})
                 .next())
            refuse(QStringLiteral("AF %1 não faz parte da entrega %2.").arg(a.number, delivery));
        afs.append(a);
    }
    // Every AF is compared with the first one, so one mismatch anywhere gives Forn_Dif or
    // div_Piloto.
    for (const Af& a : afs) {
        if (a.supplier != afs.first().supplier)
            refuse(QStringLiteral("Não é possível selecionar AF de fornecedores distintos."),
                   QStringLiteral("Forn_Dif"));
        if ((a.pilot == u"S") != (afs.first().pilot == u"S"))
            refuse(QStringLiteral("Não é possível selecionar AF piloto junto com AF não piloto."),
                   QStringLiteral("div_Piloto"));
    }
    if (!filterSupplier.isEmpty() && filterSupplier != afs.first().supplier)
        refuse(QStringLiteral("As AFs marcadas não são do fornecedor %1.").arg(filterSupplier));

    // An EDI supplier's AFs are imported only together with an invoice; from the plain AF list the
    // answer is Nota_Import.
    const Supplier supplier = readSupplier(c.db, afs.first().supplier);
    if (supplier.edi && !invoiceMode)
        return result(QStringLiteral("Nota_Import"));
    if (supplier.situation != u"A")
        return result(QStringLiteral("Forn_Ina"));
    if (params.qualify == u"S" && !qualified(c.db, supplier.code, day))
        return result(QStringLiteral("Permi_Forn"));
    if (params.useBatch == u"S" && params.batchDescription.isEmpty())
        return result(QStringLiteral("DescLote_Inf"));
    // All AFs must belong to the first AF's company, since the registration and the taxes are
    // resolved for that company.
    QString company = afs.first().company;
    for (const Af& a : afs)
        if (a.company != company)
            refuse(QStringLiteral("As AFs marcadas são de empresas distintas."));
    const QString registration = registrationOf(c.db, branch, company, chosen);
    if (registration.isEmpty())
        return result(QStringLiteral("Empr_Rel"));

    // ---- everything the invoice is built from
    QStringList afMarks;
    // afBinds begins with the branch and then holds one launching/number pair per AF, in
    // placeholder order. Two AFs give {branch, l1, n1, l2, n2} for "A.CDFILDEST = ? AND ((…) OR
    // (…))".
    QVariantList afBinds{branch};
    for (const Af& a : afs) {
        afMarks << QStringLiteral("(A.CDFILLANC = ? AND A.NRAUTOFORN = ?)");
        afBinds << a.launching << a.number;
    }
    const QString afWhere =
        QStringLiteral(" A.CDFILDEST = ? AND (") + afMarks.join(QStringLiteral(" OR ")) + u')';

    const layouts::Layout& itemLayout = layouts::itemAutF();
    const int fQuantity = fieldIndex(itemLayout, "QTPROGENTAF"),
              fTotal = fieldIndex(itemLayout, "VRITEMTOTA"),
              fDiscount = fieldIndex(itemLayout, "VRITEMDESC"),
              fTax = fieldIndex(itemLayout, "VRIMPITMAF");
    // The delivery number is bound after the AF pairs because " AND P.NRENTREGA = ?" comes after
    // afWhere in the SQL.
    QVariantList itemBinds = afBinds;
    QString deliveryWhere;
    if (!delivery.isEmpty()) {
        deliveryWhere = QStringLiteral(" AND P.NRENTREGA = ?");
        itemBinds << delivery;
    }
    // Ordering "1" sorts by product name; any other value sorts by product code.
    const QString order = ordering == u"1" ? QStringLiteral("R.NMPRODUTO, I.CDPRODUTO")
                                           : QStringLiteral("I.CDPRODUTO");
    // Only deliveries still open beyond the 0.0005 tolerance are read. VRIMPITMAF comes out as 0
    // and is filled below. The layout gets QTITEMAF appended so each row also carries the AF
    // item's total quantity.
    data::DataPacket items = queryPacket(
        c.db,
        QStringLiteral(
            "SELECT I.CDPRODUTO, I.CDMARCA, P.QTPROGENTAF, M.NMMARCA, I.VRPREUNIAF, I.VRPERDESAF, "
            "I.VRITEMTOTA, I.VRITEMDESC, I.CDFILDEST, I.CDFILLANC, I.NRAUTOFORN, P.DTPROGENTAF, "
            "R.CDARVPROD, R.NMPRODUTO, R.SGUNIDADE, P.NRLOTEESTQ, P.NRSUBLOTE, I.CDPRODPRODAF, "
            "0 AS VRIMPITMAF, R.CDPRODEAN, P.QTENTREGUE, P.QTBAIXADA, I.QTITEMAF FROM "
            "ITEMAUTOFORNE I JOIN AUTOFORNE A ON A.CDFILDEST = I.CDFILDEST AND A.CDFILLANC = "
            "I.CDFILLANC AND A.NRAUTOFORN = I.NRAUTOFORN JOIN PROGENTAF P ON P.CDFILDEST = "
            "I.CDFILDEST AND P.CDFILLANC = I.CDFILLANC AND P.NRAUTOFORN = I.NRAUTOFORN AND "
            "P.CDPRODUTO = I.CDPRODUTO AND P.CDMARCA = I.CDMARCA JOIN PRODUTO R ON R.CDPRODUTO = "
            "I.CDPRODUTO LEFT JOIN MARCA M ON M.CDMARCA = I.CDMARCA WHERE") +
            afWhere + deliveryWhere +
            QStringLiteral(" AND P.QTENTREGUE + P.QTBAIXADA < P.QTPROGENTAF - 0.0005 ORDER BY ") +
            order + QStringLiteral(", I.NRAUTOFORN, I.CDMARCA, P.DTPROGENTAF"),
        itemBinds, [&] {
            layouts::Layout l = itemLayout;
            l.append({QStringLiteral("QTITEMAF"), data::FieldKind::Float, 0});
            return l;
        }());
    // Each delivery brings its open quantity's share of the AF item's value and discount.
    const int fItemQty = int(itemLayout.size());
    const int fDelivered = fieldIndex(itemLayout, "QTENTREGUE"),
              fWrittenOff = fieldIndex(itemLayout, "QTBAIXADA"),
              fPrice = fieldIndex(itemLayout, "VRPREUNIAF");
    const QStringList keyFields{QStringLiteral("CDFILLANC"), QStringLiteral("NRAUTOFORN"),
                                QStringLiteral("CDPRODUTO"), QStringLiteral("CDMARCA")};
    QList<int> keyAt;
    for (const QString& k : keyFields)
        keyAt << fieldIndex(itemLayout, k.toLatin1().constData());
    // AF items in the order of their first delivery, with the rows of each.
    std::vector<QString> itemOrder;
    QHash<QString, QList<int>> rowsOfItem;
    // VRITEMTOTA is replaced by open quantity times price. VRITEMDESC is replaced by the item's
    // discount scaled by open over item quantity. Programmed 10, delivered 3, written off 2 gives
    // open 5; at price 4.00 the total is 20.00, and an item discount of 6.00 over 30 units gives
    // 1.00.
    for (int i = 0; i < items.rows.size(); ++i) {
        QList<QVariant>& v = items.rows[i].values;
        const double programmed = v[fQuantity].toDouble();
        const double open = programmed - v[fDelivered].toDouble() - v[fWrittenOff].toDouble();
        const double itemQty = v[fItemQty].toDouble();
        const double price = v[fPrice].toDouble();
        v[fTotal] = round2(open * price);
        v[fDiscount] = itemQty > 0 ? round2(v[fDiscount].toDouble() * open / itemQty) : 0.0;
        // The key joins launching branch, AF number, product and brand with a unit separator, so
        // rows of one AF item land under one key.
        QString key;
        for (int k : keyAt)
            key += v[k].toString() + u'\x1f';
        // itemOrder records each key on its first row, following the query's ORDER BY; the QHash
        // alone would lose that order.
        if (!rowsOfItem.contains(key))
            itemOrder.push_back(key);
        rowsOfItem[key].append(i);
    }

    // ---- taxes of each AF item over what it still brings, from the tax engine
    PurchaseKey purchaseKey;
    purchaseKey.branch = branch;
    purchaseKey.company = company;
    purchaseKey.stateRegistration = registration;
    // The tax registry knows the branch's own company only: an AF of a company related to the
    // branch is taxed as the branch receives it, as the invoice will be.
    {
        // A branch row whose company differs from the AFs' company swaps in the branch's company
        // and registration for the tax key only; the answer keeps the AF company's registration.
        QSqlQuery own = runQuery(
            c.db, QStringLiteral("SELECT CDEMPRESA, CDINSCESTA FROM FILIAL WHERE CDFILIAL = ?"),
            {branch});
        if (own.next() && text(own, 0) != company) {
            purchaseKey.company = text(own, 0);
            purchaseKey.stateRegistration = text(own, 1);
        }
    }
    purchaseKey.operationType = type;
    purchaseKey.supplier = supplier.code;
    // A fiscal group sent by the screen wins over the branch parameter; either one longer than 3
    // characters is refused.
    const QString group = c.text(kFiscalGroup).trimmed().isEmpty() ? params.fiscalGroup
                                                                   : c.text(kFiscalGroup).trimmed();
    if (group.size() > 3)
        refuse(QStringLiteral("Grupo fiscal inválido."));
    const Purchase purchase = readPurchase(c.db, purchaseKey);
    struct TaxSum {
        QString product, brand, code, acronym, treatment;
        double rate = 0;
        Cents value = 0, base = 0, accounting = 0;
        TaxLine line;
    };
    // Keyed by product, brand and tax code, not by AF. The same product and brand in two AFs is
    // therefore summed into one entry, and line keeps the last item's tax line. std::map makes the
    // output packets come out sorted by key.
    std::map<QString, TaxSum> byItemTax; // product, brand, tax
    std::map<QString, TaxSum> byTax;
    QHash<QString, ProductFacts> facts;
    int sequence = 0;
    for (const QString& key : itemOrder) {
        const QList<int>& rows = rowsOfItem[key];
        const QList<QVariant>& first = items.rows[rows.first()].values;
        const QString product = first[fieldIndex(itemLayout, "CDPRODUTO")].toString();
        const QString brand = first[fieldIndex(itemLayout, "CDMARCA")].toString();
        ItemInput in;
        // The sequence is numbered before the free-item check, so a skipped item still uses a
        // number. The third item gets "0003".
        in.sequence = QString::number(++sequence).rightJustified(4, u'0');
        in.unitPrice = first[fPrice].toDouble();
        std::vector<Cents> weights;
        for (int r : rows) {
            const QList<QVariant>& v = items.rows[r].values;
            // The item's quantity, total, discount and weights are sums over its deliveries.
            // weights keeps the rows' order, so shares[i] later belongs to rows[i].
            in.quantity +=
                v[fQuantity].toDouble() - v[fDelivered].toDouble() - v[fWrittenOff].toDouble();
            in.total += roundCents(v[fTotal].toDouble());
            in.discount += roundCents(v[fDiscount].toDouble());
            weights.push_back(roundCents(v[fTotal].toDouble()));
        }
        // A free item keeps VRIMPITMAF at 0 and adds nothing to the tax packets.
        if (in.total <= 0)
            continue; // a free item brings no tax
        // Product facts are read once per product and reused by every brand and AF of that
        // product.
        if (!facts.contains(product))
            facts.insert(product, readProduct(c.db, product, branch));
        const ProductFacts& f = facts[product];
        in.goodsOrigin = f.goodsOrigin;
        std::vector<TaxLine> lines;
        // A tax engine failure becomes a refusal carrying the engine's message.
        try {
            lines =
                computeItem(purchase, in,
                            readRules(c.db, purchaseKey, purchase, group, product, f, in.sequence));
        } catch (const TaxError& e) {
            refuse(e.message());
        }
        Cents onTop = 0;
        for (const TaxLine& l : lines) {
            if (addsToInvoice(l))
                onTop += l.value;
            TaxSum& s = byItemTax[product + u'\x1f' + brand + u'\x1f' + l.code];
            s.product = product;
            s.brand = brand;
            s.code = l.code;
            s.acronym = l.acronym;
            s.treatment = l.treatment;
            s.rate = percentOf(l.rate);
            s.value += l.value;
            s.base += l.base;
            s.accounting += l.accountingValue;
            s.line = l;
            TaxSum& t = byTax[l.code];
            t.code = l.code;
            t.acronym = l.acronym;
            t.treatment = l.treatment;
            t.value += l.value;
            t.base += l.base;
        }
        // Each delivery carries its share of the taxes added on top of the goods, so that what
        // an invoice takes of the AF item adds what it owes.
        const std::vector<Cents> shares = apportion(weights, onTop);
        for (qsizetype i = 0; i < rows.size(); ++i)
            items.rows[rows[i]].values[fTax] = reaisOf(shares[size_t(i)]);
    }
    // Dropping the last value removes QTITEMAF, so each row matches itemLayout again before the
    // fields are reset to it.
    for (data::PacketRow& r : items.rows)
        r.values.removeLast(); // QTITEMAF only served the shares
    items.fields = itemLayout;

    // rates and itemTaxes get one row per product, brand and tax; rateTotals and totals get one
    // row per tax code.
    data::DataPacket rates{layouts::impItmAF(), {}}, rateTotals{layouts::impItmAFTot(), {}},
        itemTaxes{layouts::impoItemAF(), {}}, totals{layouts::impoNFAF(), {}};
    for (const auto& [k, s] : byItemTax) {
        data::PacketRow r;
        r.values = {s.product, s.brand, s.code, s.rate};
        rates.rows << r;
        data::PacketRow t;
        const TaxLine& l = s.line;
        const bool st = l.kind == TaxKind::IcmsSt;
        const bool icms = l.kind == TaxKind::Icms || st;
        // A null fiscal code is sent as "1". For ICMS and ICMS ST the second CST column carries
        // only the CST's last two digits; for other taxes it repeats the full CST.
        t.values = {s.product,
                    s.brand,
                    s.code,
                    s.acronym,
                    s.treatment,
                    QStringLiteral("N"),
                    s.rate,
                    reaisOf(s.value),
                    reaisOf(s.accounting),
                    reaisOf(s.base),
                    0.0,
                    percentOf(l.baseReduction),
                    QString::fromLatin1(st ? "S" : "N"),
                    l.fiscalCode.isNull() ? QStringLiteral("1") : QString(l.fiscalCode),
                    l.cst,
                    l.cfop,
                    QString(),
                    icms ? l.cst.right(2) : l.cst,
                    l.baseMode,
                    l.stBaseMode,
                    QString(),
                    QString()};
        itemTaxes.rows << t;
    }
    // byTax adds up value and base per tax code across all items, free items excluded.
    for (const auto& [code, s] : byTax) {
        data::PacketRow r;
        r.values = {code, reaisOf(s.value)};
        rateTotals.rows << r;
        data::PacketRow t;
        t.values = {s.acronym,
                    reaisOf(s.value),
                    branch,
                    QStringLiteral("NOVOCODIGO"),
                    code,
                    QString(),
                    QString(),
                    s.treatment,
                    reaisOf(s.base),
                    QStringLiteral("P")};
        totals.rows << t;
    }

    // The charges of the marked AFs use the same afWhere and binds as the item query, minus the
    // delivery filter.
    data::DataPacket charges = queryPacket(
        c.db,
        QStringLiteral("SELECT E.CDENCARGO, E.VRENCARGOAF, G.NMENCARGO, G.IDENCARGO FROM "
                       "ENCARGOAF E JOIN AUTOFORNE A ON A.CDFILDEST = E.CDFILDEST AND A.CDFILLANC "
                       "= E.CDFILLANC AND A.NRAUTOFORN = E.NRAUTOFORN JOIN ENCARGO G ON "
                       "G.CDENCARGO = E.CDENCARGO WHERE") +
            afWhere + QStringLiteral(" ORDER BY A.NRAUTOFORN, E.CDENCARGO"),
        afBinds, layouts::encargoAF());

    // received stays an empty totaItem packet without a delivery number. With one, the number is
    // prepended to the binds because R.NRENTREGA = ? comes before afWhere.
    data::DataPacket received{layouts::totaItem(), {}};
    if (!delivery.isEmpty()) {
        QVariantList binds = afBinds;
        binds.prepend(delivery);
        received = queryPacket(
            c.db,
            QStringLiteral("SELECT R.CDMARCA, R.CDPRODUTO, R.CDALMOXARIFE, R.CDLOCALESTOQ, "
                           "R.NRLOTEESTQ, R.NRSUBLOTE, SUM(R.QTENTRMERC) AS QTENTRMERC FROM "
                           "RECEBMERC R JOIN AUTOFORNE A ON A.CDFILDEST = R.CDFILDEST AND "
                           "A.CDFILLANC = R.CDFILLANC AND A.NRAUTOFORN = R.NRAUTOFORN WHERE "
                           "R.NRENTREGA = ? AND R.CDFILIAL = A.CDFILDEST AND") +
                afWhere +
                QStringLiteral(" GROUP BY R.CDMARCA, R.CDPRODUTO, R.CDALMOXARIFE, R.CDLOCALESTOQ, "
                               "R.NRLOTEESTQ, R.NRSUBLOTE ORDER BY R.CDPRODUTO, R.CDMARCA"),
            binds, layouts::totaItem());
    }

    // One row per marked AF, pre-checked "C", with blank invoice fields. DTPROGENTAF is its
    // earliest still-open delivery.
    data::DataPacket imported = queryPacket(
        c.db,
        QStringLiteral(
            "SELECT 'C' AS IDCHECK, A.NRAUTOFORN, A.DTAUTOFORN, F.IDTPIJURFORN, (SELECT "
            "MIN(P.DTPROGENTAF) FROM PROGENTAF P WHERE P.CDFILDEST = A.CDFILDEST AND P.CDFILLANC "
            "= A.CDFILLANC AND P.NRAUTOFORN = A.NRAUTOFORN AND P.QTENTREGUE + P.QTBAIXADA < "
            "P.QTPROGENTAF - 0.0005) AS DTPROGENTAF, F.NRINSJURFORN, A.CDFORNECED, "
            "F.NMRAZSOCFORN AS FORNECEDOR, F.NMRAZSOCFORN, A.CDOPERADOR, A.VRTOTALAF, "
            "A.CDFILDEST, A.CDFILLANC, A.CDEMPRESA, '' AS NRNOTAFISC, '' AS NRLANCTONF, '' AS "
            "CDSERIEENTR, A.IDUTILEDINF, A.IDAFDESTALMOXPIL FROM AUTOFORNE A JOIN FORNECEDOR F "
            "ON F.CDFORNECED = A.CDFORNECED WHERE") +
            afWhere + QStringLiteral(" ORDER BY A.NRAUTOFORN"),
        afBinds, layouts::afNota());
    // In invoice mode, every AF row gets the first marked row's invoice and series, which the
    // check above made common to all.
    if (invoiceMode) {
        const int fInvoice = fieldIndex(layouts::afNota(), "NRNOTAFISC"),
                  fSeries = fieldIndex(layouts::afNota(), "CDSERIEENTR");
        for (data::PacketRow& r : imported.rows) {
            r.values[fInvoice] = marked.first().invoice;
            r.values[fSeries] = marked.first().series;
        }
    }

    // The entry model marked as the default for the operation type; with none, slots 15 and 16 go
    // out empty.
    QSqlQuery model = runQuery(
        c.db,
        QStringLiteral("SELECT T.CDMODDOCFISC, M.DSMODDOCFISC FROM TPOPERMODDOC T JOIN MODDOCFISC "
                       "M ON M.CDMODDOCFISC = T.CDMODDOCFISC WHERE T.IDENTRSAIDOP = 'E' AND "
                       "T.CDTIPOOPER = ? AND T.IDMODDOCPADR = 'S'"),
        {type});
    const bool hasModel = model.next();

    // The resolved fiscal group, the next code as received and the registration as chosen, not as
    // resolved, are written back to the by-reference arguments.
    c.setRef(kFiscalGroup, rpc::Value(group));
    c.setRef(kNextCode, rpc::Value(c.text(kNextCode)));
    c.setRef(kRegistration, rpc::Value(chosen));

    // The screen is told to work from received goods only when a delivery was given and RECEBMERC
    // returned rows for it.
    const bool byDelivered = !delivery.isEmpty() && !received.rows.isEmpty();
    QList<rpc::Value> out(kAnswerSize);
    out[0] = rpc::Value(QStringLiteral("OK"));
    out[1] = rpc::Value(QString());
    out[2] = rpc::Value(QString::fromLatin1(supplier.grouped ? "S" : "N"));
    // Slot 3 always carries an empty nfRelacAF packet.
    out[3] = rpc::Value(data::DataPacket{layouts::nfRelacAF(), {}});
    out[4] = rpc::Value(std::move(imported));
    out[5] = rpc::Value(byDelivered);
    out[6] = rpc::Value(std::move(items));
    out[7] = rpc::Value(std::move(rates));
    out[8] = rpc::Value(std::move(rateTotals));
    out[9] = rpc::Value(std::move(charges));
    out[10] = rpc::Value(std::move(received));
    out[11] = rpc::Value(supplier.taxId);
    out[12] = rpc::Value(supplier.name);
    out[13] = rpc::Value(supplier.kind);
    // A blank batch flag is sent as "N".
    out[14] = rpc::Value(params.useBatch.isEmpty() ? QStringLiteral("N") : params.useBatch);
    out[15] = rpc::Value(hasModel ? text(model, 0) : QString());
    out[16] = rpc::Value(hasModel ? text(model, 1) : QString());
    out[18] = rpc::Value(std::move(itemTaxes));
    out[19] = rpc::Value(std::move(totals));
    return rpc::Value(out);
}

} // namespace nfe::appserver::nf::af_import
