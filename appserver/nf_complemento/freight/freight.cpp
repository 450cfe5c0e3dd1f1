/*
 * Serves the freight-bill screen: the two lists of freight bills and purchases at the operator's
 * branches, the lists of what a given launch is linked with, a check for existing links, and the
 * storing of a link. Every query is SQL text built from a kind condition (kFreightBill or
 * kPurchase), the operator-branch clause and optional filters, with binds appended in the order of
 * their placeholders. storeLink takes the marked keys from freight_rules and checks their
 * branches. It locks every marked launch in a fixed order, refuses any that is already linked,
 * then inserts one ITEMNOTAFISC row per purchase and freight bill pair. linkTaken runs the same
 * link check without locking or writing.
 */
#include "appserver/nf_complemento/freight/freight.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/freight/freight_rules.h"
#include "appserver/nf_complemento/header_lookups/lookup_arguments.h"
#include "messages/catalog.h"
#include "platform/db/dialect.h"

#include <QDateTime>
#include <QSet>

namespace nfe::appserver::nf {

namespace {

using freight::LaunchKey;

// The invoices (aliased T) each list offers. A cancelled invoice is neither.
const QString kFreightBill =
    QStringLiteral("T.IDENTRSAIDOP = 'E' AND T.CDMODDOCFISC IN ('57', '08') AND T.IDSTATUS <> 'C'");
// COALESCE makes a purchase with no model pass the NOT IN; a NULL there would make the condition
// unknown and drop the row.
const QString kPurchase =
    QStringLiteral("T.IDENTRSAIDOP = 'E' AND T.CDTIPOOPER = '01' AND COALESCE(T.CDMODDOCFISC, "
                   "'') NOT IN ('57', '08') AND T.IDSTATUS <> 'C'");
// Its one placeholder is the operator code, so every query using it binds operatorOf(c) before the
// placeholders that follow it.
const QString kOwnBranch = QStringLiteral(
    " AND T.CDFILIAL IN (SELECT O.CDFILIAL FROM OPERFILIAL O WHERE O.CDOPERADOR = ?)");

// The live links: a related-document row of a live invoice P naming a live freight bill F. A
// cancelled side frees the other.
const QString kLinks = QStringLiteral(
    " FROM ITEMNOTAFISC R JOIN NOTAFISCAL P ON P.CDFILIAL = R.CDFILIAL AND P.NRLANCTONF = "
    "R.NRLANCTONF JOIN NOTAFISCAL F ON F.CDFILIAL = R.CDFILIALIT AND F.NRLANCTONF = "
    "R.NRLANCTONFIT WHERE P.IDSTATUS <> 'C' AND F.IDSTATUS <> 'C' AND F.CDMODDOCFISC IN ('57', "
    "'08')");

QString screenText(const char* key) {
    return messages::catalog(QStringLiteral("TfrmConheTransp"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

// An empty code is bound when the call has no session.
QString operatorOf(const CallContext& c) {
    return c.session ? c.session->operatorCode : QString();
}

// Columns the list layouts compute rather than read. IDCHECK is always 'U', so every row arrives
// unmarked; markedLaunches takes only "C". The supplier name comes from the launch's supplier
// code, or else from the smallest name among suppliers sharing the launch's tax id.
QHash<QString, QString> listExpressions() {
    return {{"IDCHECK", "'U'"},
            {"NRINSJURFORN", "T.NRINSJURNF"},
            {"IDTPIJURFORN", "T.IDTPIJURNF"},
            {"NMRAZSOCFORN",
             "COALESCE((SELECT F.NMRAZSOCFORN FROM FORNECEDOR F WHERE F.CDFORNECED = "
             "T.CDFORNECED), (SELECT MIN(F.NMRAZSOCFORN) FROM FORNECEDOR F WHERE F.NRINSJURFORN = "
             "T.NRINSJURNF))"}};
}

const QString kListOrder = QStringLiteral(" ORDER BY T.DTENTRSAID, T.CDFILIAL, T.NRLANCTONF");

// Argument 2 is the status letter, 3 and 4 the date texts, 5 and 6 the dates; the tax id and
// supplier come from arguments 0 and 1.
rpc::Value filteredList(CallContext& c, const layouts::Layout& layout, const QString& kind) {
    const QString taxId = taxIdentifier(c, 0, QStringLiteral("Fornecedor"));
    const QString supplier = boundedText(c, 1, 21, QStringLiteral("Código do fornecedor"));
    const std::optional<QString> status = freight::statusFilter(c.text(2));
    // Anything but a DateTime gives an invalid date, which entryPeriod treats as no bound.
    const auto date = [&](int i) {
        return c.arg(i).type() == rpc::ValueType::DateTime ? c.arg(i).toDateTime().date() : QDate();
    };
    const freight::EntryPeriod period =
        freight::entryPeriod(c.text(3), c.text(4), date(5), date(6));

    QString sql = selectOf(layout, QStringLiteral("T"), listExpressions()) +
                  QStringLiteral(" FROM NOTAFISCAL T WHERE ") + kind + kOwnBranch;
    QVariantList binds{operatorOf(c)};
    if (!taxId.isEmpty()) {
        sql += QStringLiteral(" AND T.NRINSJURNF = ?");
        binds << taxId;
    }
    if (!supplier.isEmpty()) {
        sql += QStringLiteral(" AND T.CDFORNECED = ?");
        binds << supplier;
    }
    if (status) {
        sql += QStringLiteral(" AND T.IDSTATUSNFE = ?");
        binds << *status;
    }
    // The start bound is midnight of its day, inclusive.
    if (period.from) {
        sql += QStringLiteral(" AND T.DTENTRSAID >= ?");
        binds << QDateTime(*period.from, QTime(0, 0));
    }
    // The end bound is the next day's midnight, exclusive, so the whole last day counts: with to =
    // 10 March, an entry at 10 March 18:00 is below 11 March 00:00 and is listed.
    if (period.to) {
        sql += QStringLiteral(" AND T.DTENTRSAID < ?");
        binds << QDateTime(period.to->addDays(1), QTime(0, 0));
    }
    return rpc::Value(queryPacket(c.db, sql + kListOrder, binds, layout));
}

// The launch's own row when it is of kind, and the rows of kind linked with it from the other
// side: otherSide names the launch's columns in kLinks (P or F), ownSide the listed ones.
rpc::Value linkedList(CallContext& c, const layouts::Layout& layout, const QString& kind,
                      const char* ownSide, const char* otherSide) {
    // The limits 4 and 10 are the same key lengths markedLaunches enforces.
    const QString branch = boundedText(c, 0, 4, QStringLiteral("Filial"));
    const QString launch = boundedText(c, 1, 10, QStringLiteral("Lançamento"));
    requireInvoice(c, branch, launch);
    // Binds in placeholder order: operator, the launch for its own row, the launch again for the
    // other side. ownSide is tied to T and otherSide to the launch. For linkedFreightBills (F, P),
    // T is a freight bill in a live link whose purchase P is the launch. The launch's own row
    // appears only when it satisfies kind.
    const QString sql =
        selectOf(layout, QStringLiteral("T"), listExpressions()) +
        QStringLiteral(" FROM NOTAFISCAL T WHERE ") + kind + kOwnBranch +
        QStringLiteral(" AND ((T.CDFILIAL = ? AND T.NRLANCTONF = ?) OR EXISTS (SELECT 1") + kLinks +
        QStringLiteral(" AND %1.CDFILIAL = T.CDFILIAL AND %1.NRLANCTONF = T.NRLANCTONF AND "
                       "%2.CDFILIAL = ? AND %2.NRLANCTONF = ?))")
            .arg(QLatin1String(ownSide), QLatin1String(otherSide)) +
        kListOrder;
    return rpc::Value(
        queryPacket(c.db, sql, {operatorOf(c), branch, launch, branch, launch}, layout));
}

// The link the launch already takes part in, as the other side's key; nullopt when none.
// side is the launch's alias in kLinks (P or F).
std::optional<LaunchKey> existingLink(QSqlDatabase& db, const LaunchKey& key, const char* side) {
    // The alias whose key is answered: the opposite side from the launch.
    const char* other = QLatin1String(side) == QLatin1String("P") ? "F" : "P";
    // ORDER BY 1, 2 makes the answer the smallest linked key when several links exist, so the
    // refusal text is the same on each call.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT %1.CDFILIAL, %1.NRLANCTONF").arg(QLatin1String(other)) + kLinks +
            QStringLiteral(" AND %1.CDFILIAL = ? AND %1.NRLANCTONF = ? ORDER BY 1, 2")
                .arg(QLatin1String(side)),
        {key.branch, key.launch});
    if (!q.next())
        return std::nullopt;
    return LaunchKey{q.value(0).toString(), q.value(1).toString()};
}

// The refusal of a link one side of which is linked already, naming the stored link.
[[noreturn]] void refuseTaken(const LaunchKey& freightBill, const LaunchKey& purchase) {
    // The catalogue text takes the freight bill's text first and the purchase's second.
    refuse(messages::Format(screenText("Transp_cad"), {freightBill.text(), purchase.text()}),
           QStringLiteral("Transp_cad"));
}

// Each distinct branch is checked once; the first one refused ends the call.
void requireBranches(CallContext& c, const QList<LaunchKey>& keys) {
    QSet<QString> seen;
    for (const LaunchKey& k : keys)
        if (!seen.contains(k.branch)) {
            seen.insert(k.branch);
            requireBranch(c, k.branch);
        }
}

// What a link row copies of the freight bill it names.
struct FreightBill {
    LaunchKey key;
    QVariant series, number, value, taxId;
};

// Reads and locks a marked launch, refusing one that is missing or not of the expected kind.
// A freight bill's fields come back for the rows that will name it.
FreightBill lockLaunch(CallContext& c, const LaunchKey& key, bool freightBill) {
    // The kind is evaluated as a column rather than filtered in WHERE. A launch of the wrong kind
    // is therefore still found and gets its own refusal, apart from "not found". forUpdate keeps
    // the row locked until the transaction ends.
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral("SELECT T.CDSERIEENTR, T.NRNOTAFISC, T.VRNOTAFISC, T.NRINSJURNF, CASE "
                       "WHEN %1 THEN 1 ELSE 0 END FROM NOTAFISCAL T WHERE T.CDFILIAL = ? AND "
                       "T.NRLANCTONF = ?")
                .arg(freightBill ? kFreightBill : kPurchase) +
            db::SqlDialect::of(c.db).forUpdate(),
        {key.branch, key.launch});
    if (!q.next())
        refuse(QStringLiteral("Lançamento %1/%2 não encontrado.").arg(key.branch, key.launch));
    if (q.value(4).toInt() != 1)
        refuse(freightBill ? QStringLiteral("O lançamento %1/%2 não é um conhecimento de "
                                            "transporte em vigor (modelo 57 ou 08).")
                                 .arg(key.branch, key.launch)
                           : QStringLiteral("O lançamento %1/%2 não é uma nota de compra em vigor.")
                                 .arg(key.branch, key.launch));
    // For purchases the returned fields go unused; only the lock and the checks matter.
    return {key, q.value(0), q.value(1), q.value(2), q.value(3)};
}

// Called once per insert, so it sees the rows this call has already written for the purchase.
QString nextSequence(QSqlDatabase& db, const LaunchKey& purchase) {
    QSqlQuery q =
        runQuery(db,
                 QStringLiteral(
                     "SELECT NRSEQUITNOTA FROM ITEMNOTAFISC WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
                 {purchase.branch, purchase.launch});
    int top = 0;
    // Sequences are trimmed text; a non-numeric one converts to 0 and does not raise the top. With
    // "001" and "007" stored, the answer is "008".
    while (q.next())
        top = std::max(top, q.value(0).toString().trimmed().toInt());
    // 999 is the last value that fits the three padded digits.
    if (top >= 999)
        refuse(QStringLiteral("O lançamento %1 já tem 999 documentos relacionados.")
                   .arg(purchase.text()));
    return QString::number(top + 1).rightJustified(3, QLatin1Char('0'));
}

// The marked launches of both lists, the purchases' (argument 0) and the freight bills'.
std::pair<QList<LaunchKey>, QList<LaunchKey>> markedLists(const CallContext& c) {
    // These names appear in the refusal texts of packetArgument and markedLaunches.
    const QString purchases = QStringLiteral("compras"), bills = QStringLiteral("conhecimentos");
    return {freight::markedLaunches(freight::packetArgument(c, 0, purchases), purchases),
            freight::markedLaunches(freight::packetArgument(c, 1, bills), bills)};
}

} // namespace

rpc::Value freightBills(CallContext& c) {
    return filteredList(c, layouts::nfTransp(), kFreightBill);
}

rpc::Value purchaseInvoices(CallContext& c) {
    return filteredList(c, layouts::nfCompra(), kPurchase);
}

rpc::Value linkedFreightBills(CallContext& c) {
    return linkedList(c, layouts::nfTransp(), kFreightBill, "F", "P");
}

rpc::Value linkedPurchases(CallContext& c) {
    return linkedList(c, layouts::nfCompra(), kPurchase, "P", "F");
}

// Freight bills are checked before purchases; the first link found ends the search. A code is
// answered instead of a refusal, so the screen can ask the operator.
rpc::Value linkTaken(CallContext& c) {
    const auto [purchases, bills] = markedLists(c);
    requireBranches(c, purchases + bills);
    for (const LaunchKey& f : bills)
        if (existingLink(c.db, f, "F"))
            return rpc::Value(QStringLiteral("Transp_cad"));
    for (const LaunchKey& p : purchases)
        if (existingLink(c.db, p, "P"))
            return rpc::Value(QStringLiteral("Transp_cad"));
    return rpc::Value(QString());
}

rpc::Value storeLink(CallContext& c) {
    const auto [purchases, billKeys] = markedLists(c);
    // The freight list is checked before the purchase list, so with both empty the operator reads
    // "Transp_inf".
    if (billKeys.isEmpty())
        refuse(screenText("Transp_inf"), QStringLiteral("Transp_inf"));
    if (purchases.isEmpty())
        refuse(screenText("Comp_inf"), QStringLiteral("Comp_inf"));
    requireBranches(c, purchases + billKeys);

    // Freight bills first, then purchases, each in key order: two links sharing a launch lock
    // it in the same order, so the second waits for the first and then sees its rows.
    QList<FreightBill> bills;
    for (const LaunchKey& f : billKeys)
        bills << lockLaunch(c, f, true);
    for (const LaunchKey& p : purchases)
        lockLaunch(c, p, false);
    // Links are checked only after every marked launch is locked, so a concurrent link on a shared
    // launch has either committed and is seen here or waits behind this call.
    for (const FreightBill& f : bills)
        if (const auto purchase = existingLink(c.db, f.key, "F"))
            refuseTaken(f.key, *purchase);
    for (const LaunchKey& p : purchases)
        if (const auto bill = existingLink(c.db, p, "P"))
            refuseTaken(*bill, p);

    data::DataPacket stored{layouts::itemNotaFisc(), {}};
    // Every purchase gets one row per marked freight bill: 2 purchases and 3 freight bills give 6
    // rows. Each purchase's sequences continue from its own highest.
    for (const LaunchKey& p : purchases) {
        QStringList sequences;
        for (const FreightBill& f : bills) {
            const QString seq = nextSequence(c.db, p);
            runQuery(c.db,
                     QStringLiteral("INSERT INTO ITEMNOTAFISC (CDFILIAL, NRLANCTONF, NRSEQUITNOTA, "
                                    "CDFILIALIT, NRLANCTONFIT, CDSERIEENTR, NRNOTAFISC, "
                                    "VRNOTAFISC, NRINSJURNF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {p.branch, p.launch, seq, f.key.branch, f.key.launch, f.series, f.number,
                      f.value, f.taxId});
            sequences << seq;
        }
        // One placeholder per sequence; there is at least one, since an empty freight list was
        // refused.
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < sequences.size(); ++i)
            marks += QStringLiteral(", ?");
        QVariantList binds{p.branch, p.launch};
        for (const QString& s : sequences)
            binds << s;
        // The rows are read back rather than echoed so the answer carries the layout's computed
        // LANCAMENTO and supplier-name columns.
        const data::DataPacket rows = queryPacket(
            c.db,
            selectOf(layouts::itemNotaFisc(), QStringLiteral("T"),
                     {{"LANCAMENTO", "T.CDFILIALIT || ' - ' || T.NRLANCTONFIT"},
                      {"NMRAZSOCFORN", "(SELECT MIN(F.NMRAZSOCFORN) FROM FORNECEDOR F WHERE "
                                       "F.NRINSJURFORN = T.NRINSJURNF)"}}) +
                QStringLiteral(" FROM ITEMNOTAFISC T WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ? "
                               "AND T.NRSEQUITNOTA IN (%1) ORDER BY T.NRSEQUITNOTA")
                    .arg(marks),
            binds, layouts::itemNotaFisc());
        stored.rows << rows.rows;
    }
    return rpc::Value(stored);
}

// The screen's method names mapped to their handlers.
Handlers freightHandlers() {
    return {
        {"GetNfTransp", freightBills},          {"GetNfCompra", purchaseInvoices},
        {"GetNfTranspAux", linkedFreightBills}, {"GetNfCompraAux", linkedPurchases},
        {"SetConfirma_Altera", linkTaken},      {"SetConfirma_Transp", storeLink},
    };
}

} // namespace nfe::appserver::nf
