/*
 * Answers the AF import screen's lookups: usable operation types, AF numbers, supplier invoices
 * tied to AFs, deliveries and their AFs, and two lists of open AFs to choose from. The AF lookups
 * read the screen's arguments into an AfFilter through filterOf, and whereOf turns that filter
 * into a WHERE on AUTOFORNE A. whereOf appends each value to the bind list in the order of its
 * placeholders, so no placeholder may come before that clause. Both lists share one column list
 * and then rewrite their supplier column with showSuppliers.
 */
#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/af_import/af_import.h"

namespace nfe::appserver::nf::af_import {

namespace {

// An AF delivery still open: neither received nor written off whole.
const QString kOpenDelivery =
    QStringLiteral("P.CDFILDEST = A.CDFILDEST AND P.CDFILLANC = A.CDFILLANC AND P.NRAUTOFORN = "
                   "A.NRAUTOFORN AND P.QTENTREGUE + P.QTBAIXADA < P.QTPROGENTAF - 0.0005");

// Trims the argument and refuses it, naming the field, when it is longer than the given width. An
// empty text passes.
QString bounded(const CallContext& c, int i, int width, const QString& what) {
    const QString t = c.text(i).trimmed();
    if (t.size() > width)
        refuse(QStringLiteral("%1 com mais de %2 caracteres.").arg(what).arg(width));
    return t;
}

// An argument that is not a date-time, or whose date is invalid, reads as no date.
std::optional<QDate> dateArg(const CallContext& c, int i) {
    if (c.arg(i).type() != rpc::ValueType::DateTime)
        return std::nullopt;
    const QDate d = c.arg(i).toDateTime().date();
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// The filter from the screen's arguments: branch, supplier, AF number, start and end dates, the
// all-dates mark and, when given, the situation, the delivery's AF list and the delivery number.
AfFilter filterOf(const CallContext& c, int situationArg, int listArg, int deliveryArg) {
    AfFilter f;
    f.branch = bounded(c, 0, 4, QStringLiteral("Filial"));
    f.supplier = bounded(c, 1, 21, QStringLiteral("Fornecedor"));
    f.number = bounded(c, 2, 10, QStringLiteral("Número da AF"));
    // Argument 5 set to "T" means all dates and leaves both dates unset. Otherwise both dates are
    // required, and a single day (from equal to to) passes.
    if (c.text(5).trimmed() != QLatin1String("T")) {
        f.from = dateArg(c, 3);
        f.to = dateArg(c, 4);
        if (!f.from || !f.to)
            refuse(QStringLiteral("Informe as datas inicial e final, ou nenhuma das duas."));
        if (*f.to < *f.from)
            refuse(QStringLiteral("Data inicial deve ser menor ou igual à data final."));
    }
    // A negative index means the lookup takes no such argument, so the field stays empty and
    // whereOf adds no condition for it.
    if (situationArg >= 0)
        f.situation = c.text(situationArg).trimmed();
    if (listArg >= 0)
        f.afList = parseAfList(c.text(listArg));
    if (deliveryArg >= 0)
        f.delivery = bounded(c, deliveryArg, 10, QStringLiteral("Número da entrega"));
    return f;
}

// The conditions of the filter on AUTOFORNE A, each value bound: only placeholders are written.
QString whereOf(const AfFilter& f, QVariantList& binds) {
    // The branch, AF situation 'A' and at least one still-open delivery always restrict the list.
    // Only the branch is bound here, so it is always the first bind.
    QString w = QStringLiteral(" WHERE A.CDFILDEST = ? AND A.IDSITUAF = 'A' AND EXISTS (SELECT 1 "
                               "FROM PROGENTAF P WHERE ") +
                kOpenDelivery + QLatin1Char(')');
    binds << f.branch;
    if (!f.supplier.isEmpty()) {
        w += QStringLiteral(" AND A.CDFORNECED = ?");
        binds << f.supplier;
    }
    if (!f.number.isEmpty()) {
        w += QStringLiteral(" AND A.NRAUTOFORN = ?");
        binds << f.number;
    }
    if (f.from && f.to) {
        w += QStringLiteral(" AND A.DTAUTOFORN >= ? AND A.DTAUTOFORN < ?");
        // The end date becomes exclusive at the next midnight, so the whole of its day counts
        // whatever time is stored. From the 1st to the 5th binds the 1st at 00:00 and the 6th at
        // 00:00.
        binds << QDateTime(*f.from, QTime(0, 0)) << QDateTime(f.to->addDays(1), QTime(0, 0));
    }
    const QString received = QStringLiteral(
        "EXISTS (SELECT 1 FROM PROGENTAF P WHERE P.CDFILDEST = A.CDFILDEST AND P.CDFILLANC = "
        "A.CDFILLANC AND P.NRAUTOFORN = A.NRAUTOFORN AND P.QTENTREGUE > 0)");
    // "1" keeps AFs with some delivery already received, and "Z" keeps those with nothing
    // received. Any other situation adds no condition.
    if (f.situation == QLatin1String("1"))
        w += QStringLiteral(" AND ") + received;
    else if (f.situation == QLatin1String("Z"))
        w += QStringLiteral(" AND NOT ") + received;
    // Adds one placeholder per AF number, so the list "12", "13" becomes "IN (?, ?)" with both
    // values bound in order.
    if (!f.afList.isEmpty()) {
        QStringList marks;
        for (const QString& n : f.afList) {
            marks << QStringLiteral("?");
            binds << n;
        }
        w += QStringLiteral(" AND A.NRAUTOFORN IN (") + marks.join(QStringLiteral(", ")) +
             QLatin1Char(')');
    }
    if (!f.delivery.isEmpty()) {
        w += QStringLiteral(" AND EXISTS (SELECT 1 FROM PROGENTAF P WHERE P.CDFILDEST = "
                            "A.CDFILDEST AND P.CDFILLANC = A.CDFILLANC AND P.NRAUTOFORN = "
                            "A.NRAUTOFORN AND P.NRENTREGA = ?)");
        binds << f.delivery;
    }
    return w;
}

// %1 takes the open-delivery condition, so DTPROGENTAF is the earliest date among the AF's open
// deliveries. %2 to %4 take the invoice number, launch and series expressions, or '' where the
// list has no invoice. FORNECEDOR starts as the supplier's name. No placeholder appears here, so
// the WHERE binds come first.
const QString kListColumns = QStringLiteral(
    "SELECT 'U' AS IDCHECK, A.NRAUTOFORN, A.DTAUTOFORN, F.IDTPIJURFORN, (SELECT MIN(P.DTPROGENTAF) "
    "FROM PROGENTAF P WHERE %1) AS DTPROGENTAF, F.NRINSJURFORN, A.CDFORNECED, F.NMRAZSOCFORN AS "
    "FORNECEDOR, F.NMRAZSOCFORN, A.CDOPERADOR, A.VRTOTALAF, A.CDFILDEST, A.CDFILLANC, A.CDEMPRESA, "
    "%2 AS NRNOTAFISC, %3 AS NRLANCTONF, %4 AS CDSERIEENTR, A.IDUTILEDINF, A.IDAFDESTALMOXPIL "
    "FROM AUTOFORNE A JOIN FORNECEDOR F ON F.CDFORNECED = A.CDFORNECED");

// The supplier column the list shows: the masked tax id, " - ", the name.
void showSuppliers(data::DataPacket& p) {
    // Columns are found by name, so the layout's column order does not matter here.
    int kind = -1, id = -1, shown = -1;
    for (int i = 0; i < p.fields.size(); ++i) {
        const QString& n = p.fields[i].name;
        if (n == QLatin1String("IDTPIJURFORN"))
            kind = i;
        else if (n == QLatin1String("NRINSJURFORN"))
            id = i;
        else if (n == QLatin1String("FORNECEDOR"))
            shown = i;
    }
    // Each row becomes, for example, "12.345.678/0001-95 - " followed by the name, cut to 64
    // characters.
    for (data::PacketRow& r : p.rows)
        r.values[shown] = (maskedTaxId(r.values[kind].toString(), r.values[id].toString()) +
                           QStringLiteral(" - ") + r.values[shown].toString())
                              .left(64);
}

} // namespace

// Blank text means no list. "_12_13_" loses its outer underscores and splits into "12" and "13".
// "___" splits into two empty parts and is refused, as is any text that is not wrapped in
// underscores or is shorter than three characters.
QStringList parseAfList(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (!t.startsWith(QLatin1Char('_')) || !t.endsWith(QLatin1Char('_')) || t.size() < 3)
        refuse(QStringLiteral("Lista de AFs da entrega inválida."));
    const QStringList parts = t.mid(1, t.size() - 2).split(QLatin1Char('_'));
    for (const QString& n : parts)
        if (n.isEmpty() || n.size() > 10)
            refuse(QStringLiteral("Lista de AFs da entrega inválida."));
    return parts;
}

QString maskedTaxId(const QString& kind, const QString& taxId) {
    const QString t = taxId.trimmed();
    // The mask applies only when kind and length agree. A 13-character id of kind "J" comes back
    // trimmed but unmasked.
    if (kind == QLatin1String("J") && t.size() == 14)
        return QStringLiteral("%1.%2.%3/%4-%5")
            .arg(t.mid(0, 2), t.mid(2, 3), t.mid(5, 3), t.mid(8, 4), t.mid(12, 2));
    if (kind == QLatin1String("F") && t.size() == 11)
        return QStringLiteral("%1.%2.%3-%4")
            .arg(t.mid(0, 3), t.mid(3, 3), t.mid(6, 3), t.mid(9, 2));
    return t;
}

// The branch is argument 0. With no PARAMDFE row for it, the blocking flag reads 'N', so every
// type passing the other conditions is listed.
rpc::Value allowedOperationTypes(CallContext& c) {
    // With the branch blocking invoices without AF, a type the branch lists is usable only when
    // released there; otherwise every usable entry type from a supplier is.
    return rpc::Value(queryPacket(
        c.db,
        QStringLiteral(
            "SELECT T.CDTIPOOPER, T.NMTIPOOPER, COALESCE(T.IDORIGDESTOP, 'F') AS IDORIGDESTOP FROM "
            "TIPOOPERAC T LEFT JOIN PARAMDFE D ON D.CDFILIAL = ? LEFT JOIN PARAMBLOQNFAFIL B ON "
            "B.CDFILIAL = D.CDFILIAL AND B.IDENTRSAIDOP = T.IDENTRSAIDOP AND B.CDTIPOOPER = "
            "T.CDTIPOOPER WHERE T.IDENTRSAIDOP = 'E' AND T.IDUTILOPER <> 'N' AND "
            "COALESCE(T.IDORIGDESTOP, 'F') = 'F' AND (COALESCE(D.IDUTBLOQOPAF, 'N') <> 'S' OR "
            "B.CDTIPOOPER IS NULL OR B.IDLIBERATPOPFIL = 'S') ORDER BY T.CDTIPOOPER"),
        {c.text(0).trimmed()}, layouts::tipoOperLib()));
}

// Reads the situation from argument 6, with no AF list or delivery.
rpc::Value afNumbers(CallContext& c) {
    AfFilter f = filterOf(c, 6, -1, -1);
    if (c.text(5).trimmed() == QLatin1String("T"))
        f.situation.clear(); // all dates: every open AF, whatever it received
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT A.NRAUTOFORN FROM AUTOFORNE A") + whereOf(f, binds) +
                        QStringLiteral(" ORDER BY A.NRAUTOFORN");
    return rpc::Value(queryPacket(c.db, sql, binds, layouts::numeroAF()));
}

// Builds its own query instead of using whereOf. The dates filter the invoice's issue date, and an
// AF relates through an invoice item naming it as the purchase order. Invoices with NF-e status
// 'C', or already in NOTAFISCAL under a status other than 'C', are left out. The invoice number is
// argument 6.
rpc::Value supplierInvoices(CallContext& c) {
    const AfFilter f = filterOf(c, -1, -1, -1);
    const QString number = bounded(c, 6, 20, QStringLiteral("Número da nota fiscal"));
    QVariantList binds{f.branch};
    QString sql = QStringLiteral(
        "SELECT DISTINCT N.NRNOTAFISC, N.CDSERIEENTR, N.NRINSJURNF AS NRINSJURFORN, "
        "F.NMRAZSOCFORN, N.DTEMISSAO AS DTENTRSAID, N.CDFORNECED FROM NOTANFE N JOIN FORNECEDOR F "
        "ON F.CDFORNECED = N.CDFORNECED JOIN ITEMNFE I ON I.NRACESSONFE = N.NRACESSONFE JOIN "
        "AUTOFORNE A ON A.CDFILDEST = N.CDFILIRECE AND A.NRAUTOFORN = I.NRPEDCOMPRA AND "
        "A.CDFORNECED = N.CDFORNECED WHERE N.CDFILIRECE = ? AND A.IDSITUAF = 'A' AND "
        "COALESCE(N.IDSTATUSNFE, '') <> 'C' AND NOT EXISTS (SELECT 1 FROM NOTAFISCAL X WHERE "
        "X.NRACESSONFE = N.NRACESSONFE AND X.IDSTATUS <> 'C')");
    if (!f.supplier.isEmpty()) {
        sql += QStringLiteral(" AND N.CDFORNECED = ?");
        binds << f.supplier;
    }
    if (!f.number.isEmpty()) {
        sql += QStringLiteral(" AND A.NRAUTOFORN = ?");
        binds << f.number;
    }
    if (f.from && f.to) {
        sql += QStringLiteral(" AND N.DTEMISSAO >= ? AND N.DTEMISSAO < ?");
        binds << QDateTime(*f.from, QTime(0, 0)) << QDateTime(f.to->addDays(1), QTime(0, 0));
    }
    if (!number.isEmpty()) {
        sql += QStringLiteral(" AND N.NRNOTAFISC = ?");
        binds << number;
    }
    sql += QStringLiteral(" ORDER BY N.NRNOTAFISC, N.CDSERIEENTR");
    return rpc::Value(queryPacket(c.db, sql, binds, layouts::numNF()));
}

rpc::Value deliveries(CallContext& c) {
    const QString branch = c.text(0).trimmed();
    const QString number = bounded(c, 1, 10, QStringLiteral("Número da entrega"));
    QVariantList binds{branch};
    // Lists only deliveries of AFs in situation 'A' still open at the branch, using the same
    // 0.0005 slack as kOpenDelivery.
    QString sql = QStringLiteral(
        "SELECT DISTINCT P.NRENTREGA FROM PROGENTAF P JOIN AUTOFORNE A ON A.CDFILDEST = "
        "P.CDFILDEST AND A.CDFILLANC = P.CDFILLANC AND A.NRAUTOFORN = P.NRAUTOFORN WHERE "
        "P.CDFILDEST = ? AND A.IDSITUAF = 'A' AND P.NRENTREGA IS NOT NULL AND P.QTENTREGUE + "
        "P.QTBAIXADA < P.QTPROGENTAF - 0.0005");
    if (!number.isEmpty()) {
        sql += QStringLiteral(" AND P.NRENTREGA = ?");
        binds << number;
    }
    return rpc::Value(queryPacket(c.db, sql + QStringLiteral(" ORDER BY P.NRENTREGA"), binds,
                                  layouts::entrega()));
}

rpc::Value deliveryAfs(CallContext& c) {
    const QString number = bounded(c, 1, 10, QStringLiteral("Número da entrega"));
    // A delivery number is required. The delivery's AFs at the branch are then listed whether or
    // not their deliveries are still open.
    if (number.isEmpty())
        refuse(QStringLiteral("Número da entrega não informado."));
    return rpc::Value(queryPacket(
        c.db,
        QStringLiteral("SELECT DISTINCT P.NRAUTOFORN FROM PROGENTAF P JOIN AUTOFORNE A ON "
                       "A.CDFILDEST = P.CDFILDEST AND A.CDFILLANC = P.CDFILLANC AND A.NRAUTOFORN "
                       "= P.NRAUTOFORN WHERE P.CDFILDEST = ? AND P.NRENTREGA = ? AND A.IDSITUAF = "
                       "'A' ORDER BY P.NRAUTOFORN"),
        {c.text(0).trimmed(), number}, layouts::relacEntrega()));
}

rpc::Value openAfs(CallContext& c) {
    const AfFilter f = filterOf(c, 6, 7, 8);
    QVariantList binds;
    const QString where = whereOf(f, binds);
    // This list has no invoice, so the invoice number, launch and series columns are all ''.
    data::DataPacket p = queryPacket(c.db,
                                     kListColumns.arg(kOpenDelivery, QStringLiteral("''"),
                                                      QStringLiteral("''"), QStringLiteral("''")) +
                                         where + QStringLiteral(" ORDER BY A.NRAUTOFORN"),
                                     binds, layouts::autoForne());
    showSuppliers(p);
    return rpc::Value(std::move(p));
}

rpc::Value openAfsWithInvoices(CallContext& c) {
    // Takes the same filter arguments as openAfs, with the invoice number as argument 9.
    const AfFilter f = filterOf(c, 6, 7, 8);
    const QString number = bounded(c, 9, 20, QStringLiteral("Número da nota fiscal"));
    QVariantList binds;
    QString where = whereOf(f, binds);
    where += QStringLiteral(" AND COALESCE(N.IDSTATUSNFE, '') <> 'C' AND NOT EXISTS (SELECT 1 "
                            "FROM NOTAFISCAL X WHERE X.NRACESSONFE = N.NRACESSONFE AND X.IDSTATUS "
                            "<> 'C')");
    if (!number.isEmpty()) {
        where += QStringLiteral(" AND N.NRNOTAFISC = ?");
        binds << number;
    }
    // An AF arrives with an invoice whose items name it as their purchase order.
    const QString joins = QStringLiteral(
        " JOIN NOTANFE N ON N.CDFILIRECE = A.CDFILDEST AND N.CDFORNECED = A.CDFORNECED AND "
        "EXISTS (SELECT 1 FROM ITEMNFE I WHERE I.NRACESSONFE = N.NRACESSONFE AND I.NRPEDCOMPRA = "
        "A.NRAUTOFORN)");
    // Gives one row per AF and matching invoice, so an AF with two invoices appears twice. The
    // joins add no placeholders, and the invoice-number bind follows the whereOf binds, matching
    // its place in the SQL. The launch column stays ''.
    data::DataPacket p =
        queryPacket(c.db,
                    kListColumns.arg(kOpenDelivery, QStringLiteral("N.NRNOTAFISC"),
                                     QStringLiteral("''"), QStringLiteral("N.CDSERIEENTR")) +
                        joins + where + QStringLiteral(" ORDER BY A.NRAUTOFORN, N.NRNOTAFISC"),
                    binds, layouts::afNota());
    showSuppliers(p);
    return rpc::Value(std::move(p));
}

// Maps each method name the screen calls to its handler.
Handlers afImportHandlers() {
    return {{"GetTipoOperLib", allowedOperationTypes},
            {"GetNumeroAF", afNumbers},
            {"GetNumeroNF", supplierInvoices},
            {"GetEntrega", deliveries},
            {"GetRelacEntr", deliveryAfs},
            {"GetAutoForne", openAfs},
            {"GetAFNota", openAfsWithInvoices},
            {"ConfirmaAF", confirmImport},
            {"GetConsisteAFNF", consistencyReport}};
}

} // namespace nfe::appserver::nf::af_import
