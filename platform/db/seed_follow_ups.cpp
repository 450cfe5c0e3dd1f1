#include "platform/db/database.h"
#include "platform/db/seed_context.h"
#include "platform/db/statements.h"
#include "platform/fiscal/inventory_cost.h"

#include <QMap>
#include <QSqlQuery>
#include <cmath>

namespace nfe::db::seeding {

namespace {

QSqlQuery run(SeedContext& c, const QString& sql, const QVariantList& binds = {}) {
    return runQuery(c.db, sql, binds);
}

// The live invoices of a branch, by launch; of one operation type when one is named.
QStringList launchesOf(SeedContext& c, const QString& branch, const QString& type = {}) {
    QSqlQuery q =
        type.isEmpty()
            ? run(c,
                  QStringLiteral("SELECT NRLANCTONF FROM NOTAFISCAL WHERE CDFILIAL = ? AND "
                                 "IDSTATUS <> 'C' ORDER BY NRLANCTONF"),
                  {branch})
            : run(c,
                  QStringLiteral("SELECT NRLANCTONF FROM NOTAFISCAL WHERE CDFILIAL = ? AND "
                                 "IDSTATUS <> 'C' AND CDTIPOOPER = ? ORDER BY NRLANCTONF"),
                  {branch, type});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// SQLite answers a stored date-time as its ISO text, PostgreSQL as a date-time.
QDate dayOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// Labels printed for the goods the Curitiba branch weighs: two per item of its first two
// invoices, one of them already used. A label's bar code is its item's branch, launch and
// sequence and its own five-digit sequence: 23 characters.
void seedLabels(SeedContext& c) {
    const QStringList launches = launchesOf(c, QStringLiteral("0002")).mid(0, 2);
    for (const QString& launch : launches) {
        // Read whole before writing: PostgreSQL drops a result still being read when the
        // connection runs another statement.
        QList<QVariantList> items;
        QSqlQuery q = run(c,
                          QStringLiteral("SELECT NRSEQITPROD, CDPRODUTO, QTITEMPROD FROM "
                                         "ITEMPRODUTO WHERE CDFILIAL = '0002' AND NRLANCTONF = ? "
                                         "ORDER BY NRSEQITPROD"),
                          {launch});
        while (q.next())
            items.append({q.value(0), q.value(1), q.value(2)});
        for (const QVariantList& item : items) {
            const QString seq = item[0].toString();
            const double half = item[2].toDouble() / 2;
            for (int k = 1; k <= 2; ++k) {
                const bool used =
                    launch == launches.last() && seq == QLatin1String("0001") && k == 1;
                run(c,
                    QStringLiteral("INSERT INTO ETIQUETA (CDFILIAL, NRLANCTONF, NRSEQITPROD, "
                                   "NRSEQETIQ, CDPRODUTO, QTETIQPROD, VRPESOETIQ, "
                                   "QTTOTALPRODETIQ, IDSTATUSETIQ, CDCODBARRAETIQ) VALUES "
                                   "('0002', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {launch, seq, pad(k, 5), item[1], 2.0, half, item[2],
                     used ? QStringLiteral("U") : QStringLiteral("A"),
                     QStringLiteral("0002") + launch + seq + pad(k, 5)});
            }
        }
    }
}

// An audited item (its invoice may no longer lose it, nor be deleted) and an invoice whose cost
// is apportioned over two cost centres, both at the third branch.
void seedAuditAndApportionment(SeedContext& c) {
    const QStringList launches = launchesOf(c, QStringLiteral("0003"));
    if (launches.size() < 2)
        return;
    run(c,
        QStringLiteral("INSERT INTO AUDITITEMNF (CDFILIAL, NRLANCTONF, NRSEQITPROD, NRAUDITORIA, "
                       "DTAUDITORIA, CDOPERADOR, DSAUDITORIA) VALUES ('0003', ?, '0001', "
                       "'0000000001', ?, 'DEMO', 'Análise de qualidade: amostra conforme.')"),
        {launches[0], c.at(c.opts.today.addDays(-1), 10, 0)});
    QSqlQuery value = run(c,
                          QStringLiteral("SELECT VRNOTAFISC FROM NOTAFISCAL WHERE CDFILIAL = "
                                         "'0003' AND NRLANCTONF = ?"),
                          {launches[1]});
    value.next();
    const double total = value.value(0).toDouble();
    const double first = std::round(total * 0.6 * 100.0) / 100.0;
    const struct {
        const char* seq;
        const char* centre;
        double percent, amount;
    } shares[] = {{"001", "000101", 60.0, first}, {"002", "000102", 40.0, total - first}};
    for (const auto& s : shares)
        run(c,
            QStringLiteral("INSERT INTO RATEIONF (CDFILIAL, NRLANCTONF, NRSEQRATEIO, "
                           "CDCENTCUSTO, VRPERCRATEIO, VRRATEIO) VALUES ('0003', ?, ?, ?, ?, ?)"),
            {launches[1], QLatin1String(s.seq), QLatin1String(s.centre), s.percent,
             std::round(s.amount * 100.0) / 100.0});
}

// The first purchase of the Curitiba branch received half of an AF delivery of its first item:
// the AF (to the pilot warehouse, as that branch's AFs go) is the invoice's supplier's, programs
// twice the quantity and counts what the invoice brought.
void seedInvoiceFromAf(SeedContext& c) {
    const QStringList purchases = launchesOf(c, QStringLiteral("0002"), QStringLiteral("01"));
    QSqlQuery af = run(c, QStringLiteral("SELECT CDFILLANC, NRAUTOFORN FROM AUTOFORNE WHERE "
                                         "CDFILDEST = '0002' ORDER BY NRAUTOFORN"));
    if (purchases.isEmpty() || !af.next())
        return;
    const QString launching = af.value(0).toString(), number = af.value(1).toString();
    QSqlQuery brand = run(c, QStringLiteral("SELECT MIN(CDMARCA) FROM MARCA"));
    if (!brand.next())
        return;
    const QString launch = purchases.first(), marca = brand.value(0).toString();
    QSqlQuery inv = run(c,
                        QStringLiteral("SELECT N.CDFORNECED, N.DTENTRSAID, I.NRSEQITPROD, "
                                       "I.CDPRODUTO, I.QTITEMPROD, I.VRUNITITEM FROM NOTAFISCAL N "
                                       "JOIN ITEMPRODUTO I ON I.CDFILIAL = N.CDFILIAL AND "
                                       "I.NRLANCTONF = N.NRLANCTONF WHERE N.CDFILIAL = '0002' AND "
                                       "N.NRLANCTONF = ? ORDER BY I.NRSEQITPROD"),
                        {launch});
    if (!inv.next())
        return;
    const QVariant supplier = inv.value(0), seq = inv.value(2), product = inv.value(3);
    const QDateTime day(dayOf(inv.value(1)), QTime(0, 0));
    const double quantity = inv.value(4).toDouble(), unit = inv.value(5).toDouble();
    run(c,
        QStringLiteral("UPDATE AUTOFORNE SET CDFORNECED = ?, VRTOTALAF = VRTOTALAF + ? WHERE "
                       "CDFILDEST = '0002' AND CDFILLANC = ? AND NRAUTOFORN = ?"),
        {supplier, 2 * quantity * unit, launching, number});
    run(c,
        QStringLiteral("INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, "
                       "CDMARCA, QTITEMAF, VRPREUNIAF, VRPERDESAF, VRITEMTOTA, VRITEMDESC, "
                       "VRIMPITMAF) SELECT '0002', ?, ?, ?, ?, ?, ?, 0, ?, 0, 0 WHERE NOT EXISTS "
                       "(SELECT 1 FROM ITEMAUTOFORNE WHERE CDFILDEST = '0002' AND CDFILLANC = ? "
                       "AND NRAUTOFORN = ? AND CDPRODUTO = ? AND CDMARCA = ?)"),
        {launching, number, product, marca, 2 * quantity, unit, 2 * quantity * unit, launching,
         number, product, marca});
    run(c,
        QStringLiteral("INSERT INTO PROGENTAF (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, "
                       "CDMARCA, DTPROGENTAF, QTPROGENTAF, QTENTREGUE, NRENTREGA) VALUES ('0002', "
                       "?, ?, ?, ?, ?, ?, ?, '9000000001')"),
        {launching, number, product, marca, day, 2 * quantity, quantity});
    run(c,
        QStringLiteral("INSERT INTO NFRELACAF (CDFILIAL, CDFILLANC, NRLANCTONF, CDFILDEST, "
                       "NRAUTOFORN, CDPRODUTO, CDMARCA, DTPROGENTAF, QTNFRELACAF, VRNFRELACAF, "
                       "CDFORNECED) VALUES ('0002', ?, ?, '0002', ?, ?, ?, ?, ?, ?, ?)"),
        {launching, launch, number, product, marca, day, quantity, unit, supplier});
    run(c,
        QStringLiteral("UPDATE ITEMPRODUTO SET NRAUTOFORN = ?, CDFILDEST = '0002', CDMARCA = ?, "
                       "DTPROGENTAF = ? WHERE CDFILIAL = '0002' AND NRLANCTONF = ? AND "
                       "NRSEQITPROD = ?"),
        {number, marca, day, launch, seq});
    run(c,
        QStringLiteral("UPDATE NOTAFISCAL SET IDNOTAIMPAF = 'S' WHERE CDFILIAL = '0002' AND "
                       "NRLANCTONF = ?"),
        {launch});
}

// The stock the closed invoices brought, as the closing posts it: one entry movement per item of
// a type that moves stock, at the inventory cost the closing gives it (net value, plus the taxes
// added on top of the price, plus its share of the charges with the last item taking the
// rounding, less the taxes credited), and reversed at once for a cancelled invoice. Balances and
// average costs are the sums of the live movements. A closed invoice whose stock launch had no
// movement could not be altered (LIB00200_5).
void seedStock(SeedContext& c) {
    struct Line {
        QVariantList movement; // without quantity and cost
        QVariant invoiceBranch;
        QString invoice, item, place, costKey;
        QVariantList placeKey;
        double quantity = 0, net = 0, charges = 0, cost = 0;
        bool cancelled = false;
    };
    QList<Line> lines;
    {
        QSqlQuery q = run(
            c, QStringLiteral(
                   "SELECT N.CDFILIRECE, N.NRLANCTONF, N.NRLANCESTQ, I.NRSEQITPROD, "
                   "COALESCE(P.CDPRODESTO, I.CDPRODUTO), COALESCE(I.CDALMOXARIFE, ''), "
                   "COALESCE(I.CDLOCALESTOQ, ''), N.DTENTRSAID, I.QTITEMPROD * "
                   "COALESCE(I.VRFATOCONV, 1), I.VRTOTAITEM - COALESCE(I.VRDESCITEM, 0), "
                   "(SELECT "
                   "SUM(CASE WHEN E.IDENCARGO = 'D' THEN -G.VRITEMENCA ELSE G.VRITEMENCA END) "
                   "FROM ITEMENCARGO G JOIN ENCARGO E ON E.CDENCARGO = G.CDENCARGO WHERE "
                   "G.CDFILIAL = N.CDFILIAL AND G.NRLANCTONF = N.NRLANCTONF), N.IDSTATUS, "
                   "N.DTHRREGISTRO, N.CDFILIAL FROM NOTAFISCAL N JOIN TIPOOPERAC T ON "
                   "T.IDENTRSAIDOP = 'E' AND T.CDTIPOOPER = N.CDTIPOOPER JOIN ITEMPRODUTO I ON "
                   "I.CDFILIAL = N.CDFILIAL AND I.NRLANCTONF = N.NRLANCTONF JOIN PRODUTO P ON "
                   "P.CDPRODUTO = I.CDPRODUTO WHERE T.IDATUESTTPOP = 'S' AND N.NRLANCESTQ IS NOT "
                   "NULL ORDER BY N.CDFILIAL, N.NRLANCTONF, I.NRSEQITPROD"));
        while (q.next()) {
            Line l;
            const QDateTime day(dayOf(q.value(7)), QTime(0, 0));
            l.movement = {q.value(0), q.value(1), q.value(2),  q.value(3),  q.value(4),
                          q.value(5), q.value(6), QString(""), QString(""), day};
            l.placeKey = {q.value(0), q.value(4), q.value(5), q.value(6)};
            l.invoice = q.value(13).toString() + u'|' + q.value(1).toString();
            l.item = l.invoice + u'|' + q.value(3).toString();
            l.place = QStringList{q.value(0).toString(), q.value(4).toString(),
                                  q.value(5).toString(), q.value(6).toString()}
                          .join(u'|');
            l.costKey = q.value(0).toString() + u'|' + q.value(4).toString();
            l.quantity = q.value(8).toDouble();
            l.net = q.value(9).toDouble();
            l.charges = q.value(10).toDouble();
            l.cancelled = q.value(11).toString() == QLatin1String("C");
            l.movement << q.value(12);
            l.invoiceBranch = q.value(13);
            lines.append(l);
        }
    }
    QHash<QString, QList<fiscal::ItemTaxCost>> taxesOf; // branch|launch|item -> its taxes
    {
        QSqlQuery q = run(c, QStringLiteral("SELECT X.CDFILIAL, X.NRLANCTONF, X.NRSEQITPROD, "
                                            "M.IDTRATIMPO, X.CDFISCALIT, X.VRIMPOSTOIT FROM "
                                            "ITEMPROIMPOS X JOIN IMPOSTO M ON M.CDIMPOSTO = "
                                            "X.CDIMPOSTO"));
        while (q.next())
            taxesOf[QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                        .join(u'|')]
                .append({q.value(3).toString().trimmed(), q.value(4).toString().trimmed(),
                         q.value(5).toDouble()});
    }
    // The charges of each invoice apportioned by net value, as the closing does.
    for (qsizetype first = 0; first < lines.size();) {
        qsizetype end = first;
        QList<double> nets;
        while (end < lines.size() && lines[end].invoice == lines[first].invoice)
            nets.append(lines[end++].net);
        const QList<double> shares = fiscal::apportionByValue(nets, lines[first].charges);
        for (qsizetype i = first; i < end; ++i)
            lines[i].cost = fiscal::inventoryCost(lines[i].net, taxesOf.value(lines[i].item),
                                                  shares[i - first]);
        first = end;
    }
    BulkInsert movements(c.db, "MOVESTOQUE",
                         {"CDFILIAL", "NRLANCTONF", "NRLANCESTQ", "NRSEQITPROD", "CDPRODUTO",
                          "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE", "DTMOVESTQ",
                          "DTHRREGISTRO", "QTMOVESTQ", "VRCUSTOMOV", "IDTIPOMOV", "IDESTORNADO",
                          "CDOPERADOR", "CDFILIALNF"});
    QMap<QString, std::pair<QVariantList, double>> balances;
    QMap<QString, std::pair<double, double>> costs; // quantity, cost
    for (const Line& l : lines) {
        movements.add(l.movement + QVariantList{l.quantity, l.cost, "E", l.cancelled ? "S" : "N",
                                                "DEMO", l.invoiceBranch});
        if (l.cancelled) {
            movements.add(l.movement +
                          QVariantList{-l.quantity, -l.cost, "R", "N", "DEMO", l.invoiceBranch});
            continue;
        }
        balances[l.place].first = l.placeKey;
        balances[l.place].second += l.quantity;
        costs[l.costKey].first += l.quantity;
        costs[l.costKey].second += l.cost;
    }
    movements.flush();
    BulkInsert places(c.db, "SALDOESTOQUE",
                      {"CDFILIAL", "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ", "QTSALDO"});
    for (const auto& [key, quantity] : std::as_const(balances))
        places.add(key + QVariantList{quantity});
    places.flush();
    BulkInsert averages(c.db, "CUSTOMEDIO",
                        {"CDFILIAL", "CDPRODUTO", "QTESTOQUE", "VRCUSTOMEDIO", "DTHRREGISTRO"});
    for (auto it = costs.cbegin(); it != costs.cend(); ++it)
        if (it->first > 0)
            averages.add({it.key().section(u'|', 0, 0), it.key().section(u'|', 1), it->first,
                          it->second / it->first, c.at(c.opts.today)});
    averages.flush();
}

} // namespace

void seedFollowUps(SeedContext& c) {
    // The head office keeps fiscal control; the Curitiba branch keeps every fourth product in
    // batches.
    run(c, QStringLiteral("UPDATE PARAMDFE SET IDCONTFISCAL = 'S' WHERE CDFILIAL = '0001'"));
    for (qsizetype i = 0; i < c.products.size(); i += 4)
        run(c,
            QStringLiteral("INSERT INTO PRODFILI (CDFILIAL, CDPRODUTO, IDPRODATIV, IDUTCTRLLOTE) "
                           "VALUES ('0002', ?, 'A', 'S')"),
            {c.products[i].code});
    seedLabels(c);
    seedAuditAndApportionment(c);
    seedInvoiceFromAf(c);
    seedStock(c);
    seedAfImportDemo(c);
    seedMatchingDemo(c);
}

} // namespace nfe::db::seeding
