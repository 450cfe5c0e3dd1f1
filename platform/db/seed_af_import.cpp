/*
 * Adds the AF-import demo for branch 0001: an inactive supplier, four AFs with items, delivery
 * schedules and charges, goods already counted in the warehouse, and a batch setting. It relies on
 * SeedContext already holding products, brands and a branch, and it returns without writing
 * anything when the branch's state has no active supplier, fewer than four products exist or no
 * brand does. All dates are offsets from opts.today. Every row is written through runQuery with
 * positional binds.
 */
#include "platform/db/seed_context.h"
#include "platform/db/statements.h"
#include "platform/fiscal/brazil_ids.h"

#include <QSqlQuery>
#include <cmath>

// The AFs the demo's head office imports invoices from, laid out so that every path of the
// import can be tried: one supplier's two AFs (with a product at the same price in both, a free
// sample, several deliveries, one delivery partly received and its goods in the warehouse),
// a pilot-warehouse AF of the same supplier, and an AF of an inactive supplier.

namespace nfe::db::seeding {

namespace {

QSqlQuery run(SeedContext& c, const QString& sql, const QVariantList& binds = {}) {
    return runQuery(c.db, sql, binds);
}

// Returns the first column of the first row, or a null string when there is no row.
QString first(SeedContext& c, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q = run(c, sql, binds);
    return q.next() ? q.value(0).toString() : QString();
}

// product indexes c.products; discount is an amount, not a percent. In Slot, day is an offset from
// today, quantity is the amount scheduled, delivered is the amount already delivered and delivery
// is the delivery number.
struct DemoItem {
    int product;
    double quantity, price, discount;
    struct Slot {
        int day;
        double quantity, delivered;
        const char* delivery;
    };
    QList<Slot> slots;
};

// pilot writes IDAFDESTALMOXPIL 'S'; inactiveSupplier swaps in the inactive supplier's code;
// charges pairs a charge code with its value.
struct DemoAf {
    const char* number;
    bool pilot;
    bool inactiveSupplier;
    QList<DemoItem> items;
    QList<std::pair<const char*, double>> charges;
};

} // namespace

void seedAfImportDemo(SeedContext& c) {
    const QString branch = QStringLiteral("0001");
    const QString state =
        first(c, QStringLiteral("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = ?"), {branch});
    const QString supplier = first(c,
                                   QStringLiteral("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE "
                                                  "SGESTADO = ? AND IDSITUCADA = 'A'"),
                                   {state});
    // The AFs use product indexes 0 to 3, hence the minimum of four products.
    if (supplier.isEmpty() || c.products.size() < 4 || c.brands.isEmpty())
        return;
    // A supplier that stopped selling to the company, with an AF still open.
    const QString inactive = QStringLiteral("900001");
    run(c,
        QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, IDTPIJURFORN, NRINSJURFORN, "
                       "NMRAZSOCFORN, NMFANTFORN, IDSITUCADA, IDTPFORPGTFO, CDFORMAPAGTO, CDPAIS, "
                       "SGESTADO) VALUES (?, 'J', ?, 'Distribuidora Encerrada Ltda', "
                       "'Encerrada', 'I', '1', '002', '1058', ?)"),
        {inactive, fiscal::completeCnpj(QStringLiteral("776655440001")), state});
    run(c,
        QStringLiteral("INSERT INTO PARAMFORNE (CDFORNECED, IDFORNEHOMO, IDBLQNFRELAFOAF, "
                       "IDOBRIMPXMLNF, IDOBRCHAVACESFO, IDVERINSFORCHNFE, IMPVENCXML, "
                       "IDSIMPLESNACIONAL) VALUES (?, 'S', 'N', 'N', 'N', 'N', 'N', 'N')"),
        {inactive});

    // The first AF schedules 100 of product 0 as 60 on day 7 (20 already delivered) and 40 on day
    // 21. Product 2 at price 0 is the free sample, and product 0 costs 12.5 in both of the
    // supplier's AFs.
    const QList<DemoAf> afs = {
        {"0000009001",
         false,
         false,
         {{0, 100, 12.5, 0, {{7, 60, 20, "0000090001"}, {21, 40, 0, "0000090002"}}},
          {1, 40, 7.345, 14.69, {{7, 40, 0, "0000090001"}}},
          {2, 10, 0, 0, {{7, 10, 0, "0000090001"}}}},
         {{"01", 35.0}, {"04", 10.0}}},
        {"0000009002",
         false,
         false,
         {{0, 50, 12.5, 0, {{7, 50, 0, "0000090003"}}},
          {3, 20, 3.2, 0, {{21, 20, 0, "0000090003"}}}},
         {{"01", 15.0}}},
        {"0000009003", true, false, {{1, 10, 7.345, 0, {{14, 10, 0, "0000090004"}}}}, {}},
        {"0000009004", false, true, {{0, 5, 12.0, 0, {{7, 5, 0, "0000090005"}}}}, {}},
    };
    const QString brand = c.brands.first();
    for (const DemoAf& af : afs) {
        double total = 0;
        for (const DemoItem& i : af.items)
            total += std::round(i.quantity * i.price * 100) / 100 - i.discount;
        run(c,
            QStringLiteral("INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, DTAUTOFORN, "
                           "CDFORNECED, CDEMPRESA, CDOPERADOR, CDTIPOOPER, CDFORMAPAGTO, "
                           "VRTOTALAF, IDSITUAF, IDUTILEDINF, IDAFDESTALMOXPIL) VALUES (?, ?, ?, "
                           "?, ?, ?, 'DEMO', '01', '002', ?, 'A', 'N', ?)"),
            {branch, branch, QLatin1String(af.number), c.at(c.opts.today.addDays(-10)),
             af.inactiveSupplier ? inactive : supplier, c.companyCode, total,
             QLatin1String(af.pilot ? "S" : "N")});
        for (const DemoItem& i : af.items) {
            const QString product = c.products[i.product].code;
            run(c,
                QStringLiteral("INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, "
                               "CDPRODUTO, CDMARCA, QTITEMAF, VRPREUNIAF, VRPERDESAF, VRITEMTOTA, "
                               "VRITEMDESC, VRIMPITMAF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                {branch, branch, QLatin1String(af.number), product, brand, i.quantity, i.price,
                 i.quantity * i.price > 0 ? i.discount * 100 / (i.quantity * i.price) : 0.0,
                 std::round(i.quantity * i.price * 100) / 100, i.discount});
            for (const DemoItem::Slot& s : i.slots)
                run(c,
                    QStringLiteral("INSERT INTO PROGENTAF (CDFILDEST, CDFILLANC, NRAUTOFORN, "
                                   "CDPRODUTO, CDMARCA, DTPROGENTAF, QTPROGENTAF, QTENTREGUE, "
                                   "NRENTREGA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {branch, branch, QLatin1String(af.number), product, brand,
                     c.at(c.opts.today.addDays(s.day)), s.quantity, s.delivered,
                     QLatin1String(s.delivery)});
        }
        for (const auto& [code, value] : af.charges)
            run(c,
                QStringLiteral("INSERT INTO ENCARGOAF (CDFILDEST, CDFILLANC, NRAUTOFORN, "
                               "CDENCARGO, VRENCARGOAF) VALUES (?, ?, ?, ?, ?)"),
                {branch, branch, QLatin1String(af.number), QLatin1String(code), value});
    }
    // The warehouse already counted part of the first delivery: 30 of the 40 still expected of
    // the first product, and the whole of the second.
    const struct {
        int product;
        double quantity;
        const char* place;
    } received[] = {{0, 18, "000001"}, {0, 12, "000002"}, {1, 40, "000001"}};
    // All receipts are for delivery 0000090001 of AF 0000009001 in warehouse 000001: product 0 is
    // split 18 + 12 across two stock places.
    for (const auto& r : received)
        run(c,
            QStringLiteral("INSERT INTO RECEBMERC (CDFILIAL, NRENTREGA, CDFILDEST, CDFILLANC, "
                           "NRAUTOFORN, CDPRODUTO, CDMARCA, CDALMOXARIFE, CDLOCALESTOQ, "
                           "QTENTRMERC) VALUES (?, '0000090001', ?, ?, '0000009001', ?, ?, "
                           "'000001', ?, ?)"),
            {branch, branch, branch, c.products[r.product].code, brand, QLatin1String(r.place),
             r.quantity});
    // The Curitiba branch keeps batches: its numbers are the supplier's.
    run(c, QStringLiteral("UPDATE PARAMDFE SET DSNUMELOTE = 'Lote do fornecedor' WHERE "
                          "IDUTILLOTE = 'S'"));
}

} // namespace nfe::db::seeding
