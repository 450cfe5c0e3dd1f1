#include "platform/db/database.h"
#include "platform/db/seed_context.h"
#include "platform/db/statements.h"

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
    seedAfImportDemo(c);
    seedMatchingDemo(c);
}

} // namespace nfe::db::seeding
