/*
 * Builds and writes the mirror invoices of a replication and keeps the list of replication lines.
 * writeMirror drives the flow. It asks movesStock whether the line's operation type moves stock
 * and draws a launch number, plus a stock launch when stock moves. It then builds the mirror with
 * mirrorOf, writes it, and posts the stock lines that mirrorStock derives from it. storeLines
 * saves each line in TRABREPLICDOC under the origin's branch and launch, with the launch that line
 * generated. storedLines reads them back in that order so the mirrors can be rewritten later.
 */
#include "appserver/nf_complemento/replication/mirrors.h"

#include "appserver/common/query_packet.h"
#include "appserver/common/stock_sql.h"
#include "appserver/nf_complemento/closing/closing_store.h"

#include <QDateTime>

namespace nfe::appserver::nf::replication {

namespace {

using closing::Row;
using closing::Rows;

// Surrounding whitespace is stripped so that padded codes compare and concatenate as plain text,
// for example in the == "S" checks.
QString textOf(QSqlQuery& q, int i) {
    return q.value(i).toString().trimmed();
}

// Children of the origin under the mirror's key.
Rows rekeyed(Rows rows, const QString& branch, const QString& launch) {
    // The rows arrive by value, so the origin's lists are left untouched; only the two key columns
    // change on each row.
    for (Row& r : rows) {
        r.set(QStringLiteral("CDFILIAL"), branch);
        r.set(QStringLiteral("NRLANCTONF"), launch);
    }
    return rows;
}

// A null value typed as a string, used throughout to write NULL into a column rather than an empty
// text.
const QVariant kNull = QVariant(QMetaType(QMetaType::QString));

} // namespace

// True only when a TIPOOPERAC row exists for the line's direction and type and its IDATUESTTPOP is
// "S"; an unknown type answers false.
bool movesStock(QSqlDatabase& db, const Line& line) {
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT IDATUESTTPOP FROM TIPOOPERAC WHERE IDENTRSAIDOP "
                                          "= ? AND CDTIPOOPER = ?"),
                           {line.direction, line.type});
    return q.next() && textOf(q, 0) == QLatin1String("S");
}

closing::Invoice mirrorOf(QSqlDatabase& db, const closing::Invoice& origin, const Line& line,
                          const MirrorSetup& setup, const QString& launch,
                          const QString& stockLaunch) {
    // mirrorBranch is the destination for an entry line and the origin for an exit, so the mirror
    // is written where the goods arrive or leave.
    const QString branch = line.mirrorBranch();
    closing::Invoice m;
    m.header = origin.header;
    Row& h = m.header;
    const auto set = [&](const char* f, const QVariant& v) { h.set(QLatin1String(f), v); };
    // The company and state inscription come from the mirror branch's own FILIAL row, not from the
    // origin's header copied above.
    QSqlQuery own =
        runQuery(db, QStringLiteral("SELECT CDEMPRESA, CDINSCESTA FROM FILIAL WHERE CDFILIAL = ?"),
                 {branch});
    own.next();
    // The counterpart's legal registration number becomes the mirror's NRINSJURNF, with IDTPIJURNF
    // set to "J".
    QSqlQuery other =
        runQuery(db, QStringLiteral("SELECT NRINSJURFILI FROM FILIAL WHERE CDFILIAL = ?"),
                 {line.counterpart()});
    other.next();
    // Origin branch followed by its launch, e.g. "0001" and "000123" give "0001000123";
    // requireOrigin refuses any invoice whose IDDOCREPLIC is filled, so a mirror cannot itself be
    // replicated.
    const QString originKey = origin.header.text(QStringLiteral("CDFILIAL")) +
                              origin.header.text(QStringLiteral("NRLANCTONF"));
    set("CDFILIAL", branch);
    set("NRLANCTONF", launch);
    set("CDFILIRECE", branch);
    set("CDEMPRESA", textOf(own, 0));
    set("CDINSCESTA", textOf(own, 1));
    set("IDENTRSAIDOP", line.direction);
    set("CDTIPOOPER", line.type);
    // An exit's series is an output series (SERIENF), which the entry series column cannot hold:
    // the line keeps it.
    set("CDSERIEENTR",
        line.isEntry() ? (line.series.isEmpty() ? origin.header.value(QStringLiteral("CDSERIEENTR"))
                                                : QVariant(line.series))
                       : kNull);
    // The counterpart is the other branch of the line; the supplier's access key and NF-e
    // status belong to the supplier's document, not to the mirror.
    set("IDORIGDESTNF", QStringLiteral("L"));
    set("CDFILIEMIT", line.counterpart());
    set("CDFORNECED", kNull);
    set("CDCLIENTE", kNull);
    set("IDTPIJURNF", QStringLiteral("J"));
    set("NRINSJURNF", textOf(other, 0));
    // These seven fields are cleared so the mirror carries none of the origin's
    // electronic-document identity or protocol.
    for (const char* f : {"NRACESSONFE", "IDSTATUSNFE", "NRPROTOCOLONFE", "DTHRPROTOCOLNFE",
                          "IDNFGERADAVIAXML", "IDSTATUSMANIF", "NRNOTAFISCALELE"})
        set(f, kNull);
    set("CDALMOXARIFE", line.warehouse.trimmed().isEmpty() ? kNull : QVariant(line.warehouse));
    set("CDLOCALESTOQ", line.location.trimmed().isEmpty() ? kNull : QVariant(line.location));
    set("NRLANCESTQ", stockLaunch.isEmpty() ? kNull : QVariant(stockLaunch));
    set("IDDOCREPLIC", originKey);
    set("CDOPERADOR", setup.operatorCode);
    set("DTLANCAMENNF", QDateTime::currentDateTime());
    set("DTHRREGISTRO", QDateTime::currentDateTime());
    // Items take the mirror's key first; the loop below then overrides their place and clears
    // per-item routing.
    m.items = rekeyed(origin.items, branch, launch);
    // A blank or single-space place (the " " placeValue stores for branches without warehouses)
    // becomes NULL on each item, exactly as on the header. CDFILIMOVI, CDFILDEST and NRAUTOFORN
    // are cleared on every item.
    for (Row& item : m.items) {
        item.set(QStringLiteral("CDALMOXARIFE"),
                 line.warehouse.trimmed().isEmpty() ? kNull : QVariant(line.warehouse));
        item.set(QStringLiteral("CDLOCALESTOQ"),
                 line.location.trimmed().isEmpty() ? kNull : QVariant(line.location));
        for (const char* f : {"CDFILIMOVI", "CDFILDEST", "NRAUTOFORN"})
            item.set(QLatin1String(f), kNull);
    }
    m.itemTaxes = rekeyed(origin.itemTaxes, branch, launch);
    m.taxTotals = rekeyed(origin.taxTotals, branch, launch);
    m.charges = rekeyed(origin.charges, branch, launch);
    m.notes = rekeyed(origin.notes, branch, launch);
    return m;
}

// Builds the StockSetup that closing::stockLines needs at the mirror branch: each product is
// mapped to its CDPRODESTO, or to itself when that column is null or the product row is missing.
// Every IMPOSTO treatment and every ENCARGO kind is loaded as well.
QList<closing::StockLine> mirrorStock(QSqlDatabase& db, const closing::Invoice& mirror,
                                      const Line& line) {
    closing::StockSetup setup;
    setup.branch = line.mirrorBranch();
    for (const Row& item : mirror.items) {
        const QString p = item.text(QStringLiteral("CDPRODUTO"));
        // Each distinct product is looked up once, however many items repeat it.
        if (setup.stockProductOf.contains(p))
            continue;
        QSqlQuery q =
            runQuery(db,
                     QStringLiteral(
                         "SELECT COALESCE(CDPRODESTO, CDPRODUTO) FROM PRODUTO WHERE CDPRODUTO = ?"),
                     {p});
        setup.stockProductOf.insert(p, q.next() ? textOf(q, 0) : p);
    }
    QSqlQuery t = runQuery(db, QStringLiteral("SELECT CDIMPOSTO, IDTRATIMPO FROM IMPOSTO"));
    while (t.next())
        setup.taxTreatment.insert(textOf(t, 0), textOf(t, 1));
    QSqlQuery k = runQuery(db, QStringLiteral("SELECT CDENCARGO, IDENCARGO FROM ENCARGO"));
    while (k.next())
        setup.chargeKind.insert(textOf(k, 0), textOf(k, 1));
    QList<closing::StockLine> lines = closing::stockLines(mirror, setup);
    // An exit takes goods out, so both values are negated, e.g. 5 units costing 10.0 become -5 and
    // -10.0.
    if (!line.isEntry())
        for (closing::StockLine& l : lines) {
            l.quantity = -l.quantity;
            l.cost = -l.cost;
        }
    return lines;
}

// The numbers are drawn before mirrorOf because it writes them into the header. Without stock
// movement no ES number is drawn and NRLANCESTQ stays NULL.
QString writeMirror(QSqlDatabase& db, const closing::Invoice& origin, const Line& line,
                    const MirrorSetup& setup) {
    const QString branch = line.mirrorBranch();
    const bool stock = movesStock(db, line);
    const QString launch = closing::nextNumber(db, branch, QStringLiteral("NF"));
    const QString stockLaunch = stock ? closing::nextNumber(db, branch, QStringLiteral("ES")) : "";
    const closing::Invoice m = mirrorOf(db, origin, line, setup, launch, stockLaunch);
    closing::writeInvoice(db, m, false);
    // Stock is posted only after the invoice is written, dated by the origin's DTENTRSAID and
    // using the mirror's own launches.
    if (stock)
        closing::postStock(db, branch, launch, stockLaunch,
                           stock::dateOf(origin.header.value(QStringLiteral("DTENTRSAID"))), {},
                           mirrorStock(db, m, line), setup.operatorCode);
    // The launch is returned so that storeLines can record which document each line generated.
    return launch;
}

void storeLines(QSqlDatabase& db, const QString& branch, const QString& launch,
                const QList<Line>& lines, const QStringList& generated) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // Blank optional fields are stored as NULL; a single-space place is not empty and is kept.
        const auto orNull = [](const QString& v) { return v.isEmpty() ? kNull : QVariant(v); };
        runQuery(db,
                 QStringLiteral("INSERT INTO TRABREPLICDOC (CDFILIALTRD, NRLANCTONFTRD, "
                                "NRSEQITREPL, CDFILIORIGTRD, CDFILIDESTTRD, IDENTRSAIDTRD, "
                                "CDTIPOOPERTRD, CDSERIETRD, DSITREPLDOC, NRREPLICDOC, IDDOCREPLIC, "
                                "CDALMOXARTRD, CDLOCESTQTRD, NRLANCTONFGER) VALUES (?, ?, ?, ?, ?, "
                                "?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {branch, launch, QString::number(i + 1).rightJustified(3, QLatin1Char('0')),
                  l.origin, l.destination, l.direction, l.type, orNull(l.series),
                  orNull(l.description), orNull(l.model), branch + launch, orNull(l.warehouse),
                  orNull(l.location), generated.value(i)});
    }
}

// Rows are read in NRSEQITREPL order, so the pairs come back in the order storeLines wrote them,
// each with the launch it generated.
QList<std::pair<Line, QString>> storedLines(QSqlDatabase& db, const QString& branch,
                                            const QString& launch) {
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT CDFILIORIGTRD, CDFILIDESTTRD, IDENTRSAIDTRD, CDTIPOOPERTRD, "
                       "CDSERIETRD, DSITREPLDOC, NRREPLICDOC, CDALMOXARTRD, CDLOCESTQTRD, "
                       "NRLANCTONFGER FROM TRABREPLICDOC WHERE CDFILIALTRD = ? AND NRLANCTONFTRD "
                       "= ? ORDER BY NRSEQITREPL"),
        {branch, launch});
    QList<std::pair<Line, QString>> out;
    while (q.next()) {
        // A stored single-space place (a branch without warehouses) keeps its space.
        const auto raw = [&](int i) { return q.value(i).toString(); };
        out.append({Line{textOf(q, 0), textOf(q, 1), textOf(q, 2), textOf(q, 3), textOf(q, 4),
                         textOf(q, 5), textOf(q, 6), raw(7), raw(8)},
                    textOf(q, 9)});
    }
    return out;
}

} // namespace nfe::appserver::nf::replication
