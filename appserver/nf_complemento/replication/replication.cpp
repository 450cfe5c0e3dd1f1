/*
 * Serves the replication RPC calls and rewrites mirrors after a reclosing. replicate first loads
 * and vets the stored origin (requireOrigin) and resolves the default exit series (chosenSeries).
 * It then re-validates every sent line through factsOf and lineProblem (checkedLines). Budget and
 * negative-stock records may stop the call before anything is written. Otherwise the previous
 * mirrors are removed, one mirror is written per line, and the lines are stored with their
 * generated launches. refreshMirrors replays the stored lines through the same remove, write and
 * store sequence.
 */
#include "appserver/nf_complemento/replication/replication.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/common/stock_sql.h"
#include "appserver/nf_complemento/closing/closing_rules.h"
#include "appserver/nf_complemento/closing/closing_store.h"
#include "appserver/nf_complemento/deletion/nf_deletion.h"
#include "appserver/nf_complemento/replication/mirrors.h"
#include "messages/catalog.h"

#include <QSet>

namespace nfe::appserver::nf {

namespace {

using namespace replication;
using closing::ResultRecord;

// More lines than any model holds: one per branch of a large company.
constexpr int kMaxLines = 200;

// Looks up a key's text in the TfrmReplicDoc message catalog; the keys are those lineProblem and
// chosenSeries refuse with.
QString screenText(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmReplicDoc"), QStringLiteral("msgPadrao")).Msg(key);
}

// An empty operator code results when the call has no session.
QString operatorOf(const CallContext& c) {
    return c.session ? c.session->operatorCode : QString();
}

// Trims and left-pads with zeros, e.g. "12" at width 4 gives "0012". A blank code stays empty so
// that the "_Inf" checks still catch it, and longer codes are not cut.
QString padded(const QString& code, int width) {
    const QString t = code.trimmed();
    return t.isEmpty() ? t : t.rightJustified(width, QLatin1Char('0'));
}

bool exists(QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    return runQuery(db, sql, binds).next();
}

// The column name is formatted into the SQL text and the callers pass only fixed names. The answer
// is true only when the branch has a PARAMDFE row whose value is "S".
bool branchFlag(QSqlDatabase& db, const QString& branch, const char* column) {
    QSqlQuery q = runQuery(
        db, QStringLiteral("SELECT %1 FROM PARAMDFE WHERE CDFILIAL = ?").arg(QLatin1String(column)),
        {branch});
    return q.next() && q.value(0).toString().trimmed() == QLatin1String("S");
}

// Gathers every lookup lineProblem consults. Series are checked against SERIEENTR for entries, and
// otherwise against the SERIENF rows of the origin's company and inscription. The warehouse and
// location rules and codes are judged at the mirror branch.
LineFacts factsOf(QSqlDatabase& db, const Line& l) {
    const auto branchKnown = [&](const QString& b) {
        return exists(db, QStringLiteral("SELECT 1 FROM FILIAL WHERE CDFILIAL = ?"), {b});
    };
    LineFacts f;
    f.originKnown = branchKnown(l.origin);
    f.destinationKnown = branchKnown(l.destination);
    f.typeKnown = exists(db,
                         QStringLiteral("SELECT 1 FROM TIPOOPERAC WHERE IDENTRSAIDOP = ? AND "
                                        "CDTIPOOPER = ?"),
                         {l.direction, l.type});
    f.seriesKnown =
        l.isEntry()
            ? exists(db, QStringLiteral("SELECT 1 FROM SERIEENTR WHERE CDSERIEENTR = ?"),
                     {l.series})
            : exists(db,
                     QStringLiteral("SELECT 1 FROM SERIENF S JOIN FILIAL F ON F.CDEMPRESA = "
                                    "S.CDEMPRESA AND F.CDINSCESTA = S.CDINSCESTA WHERE F.CDFILIAL "
                                    "= ? AND S.CDSERIE = ?"),
                     {l.origin, l.series});
    const QString branch = l.mirrorBranch();
    f.usesWarehouse = branchFlag(db, branch, "IDUTILALMOX");
    f.usesLocation = branchFlag(db, branch, "IDUTILLCESTQ");
    f.warehouseKnown = exists(
        db, QStringLiteral("SELECT 1 FROM ALMOXARIFADO WHERE CDFILIAL = ? AND CDALMOXARIFE = ?"),
        {branch, l.warehouse});
    f.locationKnown = exists(db,
                             QStringLiteral("SELECT 1 FROM LOCALESTOQUE WHERE CDFILIAL = ? AND "
                                            "CDALMOXARIFE = ? AND CDLOCALESTOQ = ?"),
                             {branch, l.warehouse, l.location});
    return f;
}

// The lines the screen sent (argument 7), each judged again; refused whole at the first fault.
QList<Line> checkedLines(CallContext& c, const QString& branch, const QString& launch,
                         const QString& exitSeries) {
    // Argument 7 must be a packet, otherwise the call is refused before any row is read.
    if (c.arg(7).type() != rpc::ValueType::Packet)
        refuse(QStringLiteral("Argumento 8 da replicação: as linhas de replicação devem vir como "
                              "pacote de dados."));
    const closing::Rows rows = closing::liveRows(closing::rowsOf(c.arg(7).toPacket()));
    if (rows.isEmpty())
        refuse(QStringLiteral("Nenhuma linha de replicação informada."));
    if (rows.size() > kMaxLines)
        refuse(QStringLiteral("Uma replicação tem no máximo %1 linhas.").arg(kMaxLines));
    // The count in argument 4 must match the rows actually sent, e.g. 3 declared and 2 sent is
    // refused.
    if (c.arg(4).toInteger() != rows.size())
        refuse(QStringLiteral("A replicação informou %1 linhas e enviou %2.")
                   .arg(c.arg(4).toInteger())
                   .arg(rows.size()));
    QList<Line> lines;
    QSet<QString> mirrors;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const closing::Row& r = rows[i];
        // Every row must carry this invoice's branch and launch, so a screen cannot slip in lines
        // of another document.
        if (r.text(QStringLiteral("CDFILIALTRD")) != branch ||
            r.text(QStringLiteral("NRLANCTONFTRD")) != launch)
            refuse(QStringLiteral("Linha %1 da replicação pertence a outro lançamento (%2/%3).")
                       .arg(i + 1)
                       .arg(r.text(QStringLiteral("CDFILIALTRD")),
                            r.text(QStringLiteral("NRLANCTONFTRD"))));
        Line l = lineOf(r);
        // Codes are padded before the lookups so that "1" matches the stored "0001".
        l.origin = padded(l.origin, 4);
        l.destination = padded(l.destination, 4);
        l.type = padded(l.type, 2);
        // The default exit series is applied before factsOf, so the series check judges the value
        // that will be written.
        if (!l.isEntry() && l.series.isEmpty())
            l.series = exitSeries;
        const LineFacts f = factsOf(c.db, l);
        if (const QString key = lineProblem(l, f); !key.isEmpty())
            refuse(QStringLiteral("Linha %1 da replicação: %2").arg(i + 1).arg(screenText(key)),
                   key);
        // Places are normalised only after the check: an unused place sent blank becomes " ".
        l.warehouse = placeValue(l.warehouse, f.usesWarehouse);
        l.location = placeValue(l.location, f.usesLocation);
        // Two documents of one direction at one branch would be the same mirror twice.
        if (mirrors.contains(l.mirrorBranch() + l.direction))
            refuse(QStringLiteral("Linha %1 da replicação repete %2 na filial %3.")
                       .arg(i + 1)
                       .arg(l.isEntry() ? QStringLiteral("a entrada") : QStringLiteral("a saída"),
                            l.mirrorBranch()));
        // The key joins the branch and the direction, so an exit from "0001" ("0001S") and an
        // entry into "0001" ("0001E") may coexist.
        mirrors.insert(l.mirrorBranch() + l.direction);
        lines << l;
    }
    return lines;
}

// The series exit lines without one take: the chosen branch's (arguments 14 to 16).
QString chosenSeries(CallContext& c) {
    // Argument 14 names the branch; when it is blank there is no default, and any exit line
    // without a series then fails Serie_Inf.
    const QString chosen = padded(c.text(14), 4);
    if (chosen.isEmpty())
        return {};
    QSqlQuery q =
        runQuery(c.db, QStringLiteral("SELECT CDSERIE FROM FILIAL WHERE CDFILIAL = ?"), {chosen});
    // The call is refused when the chosen branch is unknown, and also when the branch has no
    // CDSERIE.
    if (!q.next())
        refuse(screenText(QStringLiteral("Filial_Cad")), QStringLiteral("Filial_Cad"));
    if (q.value(0).toString().trimmed().isEmpty())
        refuse(screenText(QStringLiteral("Fil_Ser")), QStringLiteral("Fil_Ser"));
    return q.value(0).toString().trimmed();
}

ResultRecord record(const QString& code, const QString& o1, const QString& o2 = {}) {
    return {code, o1, o2, {}, {}, 0, true};
}

// The budgets of each destination that receives an entry, as the closing judges its own
// branch's; the alerts never block a replication, they travel with the stored answer.
QList<ResultRecord> budgetRecords(QSqlDatabase& db, const closing::Invoice& origin,
                                  const QList<Line>& lines) {
    // Every destination's budgets are judged at the origin's entry/exit date; exit lines are
    // skipped.
    const QDate entry = stock::dateOf(origin.header.value(QStringLiteral("DTENTRSAID")));
    QList<ResultRecord> out;
    for (const Line& l : lines)
        if (l.isEntry()) {
            closing::ClosingFacts f;
            f.branch = l.mirrorBranch();
            closing::readBudgets(db, origin, f, entry);
            out << closing::budgetRecords(origin, f, true);
        }
    return out;
}

// One "LIB00200_3" per stock product a place of which an exit line would leave below zero,
// unless the clerk accepted the list (check off) and the branch allows negative stock.
QList<ResultRecord> irregularStock(QSqlDatabase& db, const closing::Invoice& origin,
                                   const QList<Line>& lines, bool check) {
    QList<ResultRecord> out;
    QSet<QString> named;
    for (const Line& l : lines) {
        // Only exit lines whose operation type moves stock can take a place below zero.
        if (l.isEntry() || !movesStock(db, l))
            continue;
        if (!check && branchFlag(db, l.mirrorBranch(), "IDPERMESTNEG"))
            continue;
        // A throwaway mirror with empty launches and setup is built only to derive its stock
        // moves; nothing is written.
        const QList<closing::StockLine> moves =
            mirrorStock(db, mirrorOf(db, origin, l, {}, {}, {}), l);
        // Current balances plus every move are added up before judging, so two items of one
        // product at one place count together: a balance of 3 and two moves of -2 leaves -1.
        QHash<QString, double> after = closing::balancesOf(db, moves);
        for (const closing::StockLine& m : moves)
            after[m.place.key()] += m.quantity;
        // The -1e-9 margin ignores floating-point residue, and named keeps one record per branch
        // and product even when several places go negative.
        for (const closing::StockLine& m : moves)
            if (after.value(m.place.key()) < -1e-9 &&
                !named.contains(m.place.branch + m.place.product)) {
                named.insert(m.place.branch + m.place.product);
                out << record(QStringLiteral("LIB00200_3"), m.place.product, m.place.branch);
            }
    }
    return out;
}

// Each record becomes one unchanged row of the retornoFecha layout, holding its code and five
// object columns.
data::DataPacket answerOf(const QList<ResultRecord>& records) {
    data::DataPacket p{layouts::retornoFecha(), {}};
    for (const ResultRecord& r : records)
        p.rows.append({data::RowState::Unchanged,
                       {r.code, r.object, r.object2, r.object3, r.object4, r.object5},
                       {}});
    return p;
}

closing::Invoice requireOrigin(CallContext& c, const QString& branch, const QString& launch) {
    requireBranch(c, branch);
    // Mirrors name the origin's launch: a new invoice has none until its closing assigns it.
    if (isNewLaunch(launch) || !invoiceExists(c.db, branch, launch))
        refuse(QStringLiteral("A nota fiscal %1 da filial %2 não está gravada: feche-a antes de "
                              "replicá-la.")
                   .arg(launch, branch));
    // The invoice is loaded from storage, so its mirrors copy what was saved rather than what the
    // screen holds.
    closing::Invoice origin = closing::loadStored(c.db, branch, launch);
    if (!origin.header.text(QStringLiteral("IDDOCREPLIC")).isEmpty())
        refuse(QStringLiteral("A nota fiscal %1 da filial %2 é uma réplica: replique a original.")
                   .arg(launch, branch));
    if (origin.header.text(QStringLiteral("IDSTATUS")) == QLatin1String("C"))
        refuse(QStringLiteral("A nota fiscal %1 da filial %2 está cancelada.").arg(launch, branch));
    return origin;
}

} // namespace

// The branch, type and model codes are padded to 4, 2 and 4 digits before the lookup.
rpc::Value replicationModel(CallContext& c) {
    const QString branch = padded(c.text(0), 4);
    requireBranch(c, branch);
    return rpc::Value(queryPacket(
        c.db,
        selectOf(layouts::replicDoc(), QStringLiteral("R")) +
            QStringLiteral(" FROM REPLICDOC R WHERE R.CDFILIAL = ? AND R.CDTIPOOPER = ? AND "
                           "R.NRREPLICDOC = ?"),
        {branch, padded(c.text(1), 2), padded(c.text(2), 4)}, layouts::replicDoc()));
}

// Only the processing branch is padded; the invoice's branch and launch are just trimmed. The
// names map adds computed description columns, and the warehouse and location descriptions are
// read at the destination for entries and at the origin otherwise.
rpc::Value replicationLines(CallContext& c) {
    const QString processing = padded(c.text(0), 4);
    const QString branch = c.text(1).trimmed(), launch = c.text(2).trimmed();
    requireBranch(c, processing);
    requireInvoice(c, branch, launch);
    const QHash<QString, QString> names{
        {"NMFILIORIG", "(SELECT F.NMFILIAL FROM FILIAL F WHERE F.CDFILIAL = T.CDFILIORIGTRD)"},
        {"NMFILIDEST", "(SELECT F.NMFILIAL FROM FILIAL F WHERE F.CDFILIAL = T.CDFILIDESTTRD)"},
        {"NMTIPOOPER", "(SELECT O.NMTIPOOPER FROM TIPOOPERAC O WHERE O.IDENTRSAIDOP = "
                       "T.IDENTRSAIDTRD AND O.CDTIPOOPER = T.CDTIPOOPERTRD)"},
        {"DSALMOXARIFE", "(SELECT A.DSALMOXARIFE FROM ALMOXARIFADO A WHERE A.CDFILIAL = CASE "
                         "T.IDENTRSAIDTRD WHEN 'E' THEN T.CDFILIDESTTRD ELSE T.CDFILIORIGTRD END "
                         "AND A.CDALMOXARIFE = T.CDALMOXARTRD)"},
        {"DSLOCALESTOQ", "(SELECT L.DSLOCALESTOQ FROM LOCALESTOQUE L WHERE L.CDFILIAL = CASE "
                         "T.IDENTRSAIDTRD WHEN 'E' THEN T.CDFILIDESTTRD ELSE T.CDFILIORIGTRD END "
                         "AND L.CDALMOXARIFE = T.CDALMOXARTRD AND L.CDLOCALESTOQ = "
                         "T.CDLOCESTQTRD)"}};
    data::DataPacket answer = queryPacket(
        c.db,
        selectOf(layouts::trabReplicDoc(), QStringLiteral("T"), names) +
            QStringLiteral(" FROM TRABREPLICDOC T WHERE T.CDFILIALTRD = ? AND T.NRLANCTONFTRD = ? "
                           "ORDER BY T.NRSEQITREPL"),
        {branch, launch}, layouts::trabReplicDoc());
    // Model rows reuse the same layout with NULL in the invoice key columns and are appended after
    // the invoice's stored lines.
    QHash<QString, QString> modelNames = names;
    modelNames.insert(
        {{"CDFILIALTRD", "NULL"}, {"NRLANCTONFTRD", "NULL"}, {"IDDOCREPLIC", "NULL"}});
    const data::DataPacket models = queryPacket(
        c.db,
        selectOf(layouts::trabReplicDoc(), QStringLiteral("T"), modelNames) +
            QStringLiteral(" FROM ITREPLICDOC T WHERE T.CDFILIAL = ? ORDER BY T.NRREPLICDOC, "
                           "T.CDTIPOOPER, T.NRSEQITREPL"),
        {processing}, layouts::trabReplicDoc());
    answer.rows << models.rows;
    return rpc::Value(answer);
}

rpc::Value replicate(CallContext& c) {
    const QString branch = c.text(2).trimmed(), launch = c.text(3).trimmed();
    const closing::Invoice origin = requireOrigin(c, branch, launch);
    const MirrorSetup setup{chosenSeries(c), operatorOf(c)};
    const QList<Line> lines = checkedLines(c, branch, launch, setup.exitSeries);
    // check stays on unless argument 13 is the boolean false; any other type counts as on.
    const bool check = c.arg(13).type() != rpc::ValueType::Boolean || c.arg(13).toBool();

    QList<ResultRecord> budgets = budgetRecords(c.db, origin, lines);
    QList<ResultRecord> blocking, alerts;
    for (const ResultRecord& r : budgets)
        (r.blocking ? blocking : alerts) << r;
    // Stock is judged only when no budget blocks, so a refusal answers one kind of record.
    if (blocking.isEmpty())
        blocking = irregularStock(c.db, origin, lines, check);
    // A blocked call answers its records and writes nothing.
    if (!blocking.isEmpty())
        return rpc::Value(answerOf(blocking));

    // A second replication of the invoice takes the place of the first.
    const QDate day = stock::dateOf(origin.header.value(QStringLiteral("DTENTRSAID")));
    // Removing first lets a repeated replication replace the earlier mirrors instead of adding a
    // second set.
    removeMirrors(c, branch, launch, day);
    QStringList generated;
    for (const Line& l : lines)
        generated << writeMirror(c.db, origin, l, setup);
    storeLines(c.db, branch, launch, lines, generated);
    c.setRef(0, rpc::Value());
    // With no alerts the answer is an empty packet. Otherwise REPLIC_OK with the line count closes
    // the list, e.g. one alert and 3 lines give the alert plus REPLIC_OK "3".
    if (!alerts.isEmpty())
        alerts << record(QStringLiteral("REPLIC_OK"), QString::number(lines.size()));
    return rpc::Value(answerOf(alerts));
}

// An invoice never replicated has no stored lines and is left alone. The stored lines are not
// checked again, and they already carry the exit series applied when they were first stored, so
// the empty exitSeries is not consulted.
void refreshMirrors(CallContext& c, const QString& branch, const QString& launch,
                    const QDate& day) {
    const QList<std::pair<Line, QString>> stored = storedLines(c.db, branch, launch);
    if (stored.isEmpty())
        return;
    const closing::Invoice origin = closing::loadStored(c.db, branch, launch);
    removeMirrors(c, branch, launch, day);
    QList<Line> lines;
    QStringList generated;
    const MirrorSetup setup{{}, operatorOf(c)};
    for (const auto& [line, was] : stored) {
        lines << line;
        generated << writeMirror(c.db, origin, line, setup);
    }
    storeLines(c.db, branch, launch, lines, generated);
}

// Maps each RPC name to its handler; refreshMirrors is not among them.
Handlers replicationHandlers() {
    return {{"GetReplicDoc", replicationModel},
            {"GetTrabReplicDoc", replicationLines},
            {"GeraReplicDoc", replicate}};
}

} // namespace nfe::appserver::nf
