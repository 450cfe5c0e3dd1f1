#include "appserver/nf_complemento/closing/closing_stock.h"

#include "appserver/common/query_packet.h"
#include "platform/db/bulk_insert.h"
#include "platform/db/dialect.h"

#include <QDateTime>
#include <map>

namespace nfe::appserver::nf::closing {

QString StockPlace::key() const {
    return QStringList{branch, product, warehouse, location, batch, subBatch}.join(QChar(0x1f));
}

QList<StockLine> stockLines(const Invoice& inv, const StockSetup& setup) {
    const auto net = [](const Row& item) {
        return item.number(QStringLiteral("VRTOTAITEM")) -
               item.number(QStringLiteral("VRDESCITEM"));
    };
    double netTotal = 0;
    for (const Row& item : inv.items)
        netTotal += net(item);
    double charges = 0;
    for (const Row& c : inv.charges) {
        const double v = c.number(QStringLiteral("VRITEMENCA"));
        charges += setup.chargeKind.value(c.text(QStringLiteral("CDENCARGO"))) == QLatin1String("D")
                       ? -v
                       : v;
    }
    QHash<QString, double> addedTaxes; // item -> taxes added to its price
    for (const Row& t : inv.itemTaxes)
        if (setup.taxTreatment.value(t.text(QStringLiteral("CDIMPOSTO"))) == QLatin1String("S"))
            addedTaxes[t.text(QStringLiteral("NRSEQITPROD"))] +=
                t.number(QStringLiteral("VRIMPOSTOIT"));

    QList<StockLine> lines;
    double apportioned = 0;
    for (qsizetype i = 0; i < inv.items.size(); ++i) {
        const Row& item = inv.items[i];
        const QString product = item.text(QStringLiteral("CDPRODUTO"));
        const QString own = item.text(QStringLiteral("CDPRODESTO"));
        StockLine line;
        line.item = item.text(QStringLiteral("NRSEQITPROD"));
        line.place.branch = setup.branch;
        line.place.product = !own.isEmpty() ? own : setup.stockProductOf.value(product, product);
        const QString warehouse = item.text(QStringLiteral("CDALMOXARIFE"));
        line.place.warehouse = warehouse.isEmpty() ? setup.warehouse : warehouse;
        const QString location = item.text(QStringLiteral("CDLOCALESTOQ"));
        line.place.location = location.isEmpty() && warehouse.isEmpty() ? setup.location : location;
        line.place.batch = item.text(QStringLiteral("NRLOTEESTQ"));
        line.place.subBatch = item.text(QStringLiteral("NRSUBLOTE"));
        const double factor = item.number(QStringLiteral("VRFATOCONV"));
        line.quantity = item.number(QStringLiteral("QTITEMPROD")) * (factor > 0 ? factor : 1.0);
        // The last item takes what rounding left, so the charges enter the stock whole.
        const double share =
            i + 1 == inv.items.size()
                ? charges - apportioned
                : (netTotal != 0 ? std::round(charges * net(item) / netTotal * 100.0) / 100.0 : 0);
        apportioned += share;
        line.cost = net(item) + addedTaxes.value(line.item) + share;
        lines.append(line);
    }
    return lines;
}

AverageCost afterEntry(AverageCost before, double quantity, double cost) {
    const double q = before.quantity + quantity;
    if (q <= 0 || before.quantity <= 0)
        return {q, quantity > 0 ? cost / quantity : before.unitCost};
    return {q, (before.quantity * before.unitCost + cost) / q};
}

AverageCost afterReversal(AverageCost before, double quantity, double cost) {
    const double q = before.quantity - quantity;
    if (q <= 1e-9)
        return {q, before.unitCost};
    return {q, std::max(0.0, (before.quantity * before.unitCost - cost) / q)};
}

QList<StockLine> storedMovements(QSqlDatabase& db, const QString& branch, const QString& launch) {
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT NRSEQITPROD, CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
                       "NRLOTEESTQ, NRSUBLOTE, QTMOVESTQ, VRCUSTOMOV FROM MOVESTOQUE WHERE "
                       "CDFILIAL = ? AND NRLANCTONF = ? AND IDTIPOMOV = 'E' AND IDESTORNADO = 'N' "
                       "ORDER BY NRMOVESTQ"),
        {branch, launch});
    QList<StockLine> lines;
    while (q.next())
        lines.append({q.value(0).toString(),
                      {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString(), q.value(6).toString()},
                      q.value(7).toDouble(),
                      q.value(8).toDouble()});
    return lines;
}

QHash<QString, double> balancesOf(QSqlDatabase& db, const QList<StockLine>& lines) {
    QHash<QString, double> out;
    for (const StockLine& l : lines) {
        if (out.contains(l.place.key()))
            continue;
        QSqlQuery q = runQuery(
            db,
            QStringLiteral(
                "SELECT QTSALDO FROM SALDOESTOQUE WHERE CDFILIAL = ? AND CDPRODUTO = ? "
                "AND CDALMOXARIFE = COALESCE(?, '') AND CDLOCALESTOQ = COALESCE(?, '') AND "
                "NRLOTEESTQ = COALESCE(?, '') AND NRSUBLOTE = COALESCE(?, '')") +
                db::SqlDialect::of(db).forUpdate(),
            {l.place.branch, l.place.product, l.place.warehouse, l.place.location, l.place.batch,
             l.place.subBatch});
        out.insert(l.place.key(), q.next() ? q.value(0).toDouble() : 0.0);
    }
    return out;
}

namespace {

void moveBalance(QSqlDatabase& db, const StockPlace& p, double quantity) {
    runQuery(db,
             QStringLiteral(
                 "INSERT INTO SALDOESTOQUE (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
                 "NRLOTEESTQ, NRSUBLOTE, QTSALDO) VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), "
                 "COALESCE(?, ''), COALESCE(?, ''), ?) ON CONFLICT "
                 "(CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE) DO "
                 "UPDATE SET QTSALDO = SALDOESTOQUE.QTSALDO + EXCLUDED.QTSALDO"),
             {p.branch, p.product, p.warehouse, p.location, p.batch, p.subBatch, quantity});
}

AverageCost averageOf(QSqlDatabase& db, const QString& branch, const QString& product) {
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT QTESTOQUE, VRCUSTOMEDIO FROM CUSTOMEDIO WHERE "
                                          "CDFILIAL = ? AND CDPRODUTO = ?") +
                               db::SqlDialect::of(db).forUpdate(),
                           {branch, product});
    if (q.next())
        return {q.value(0).toDouble(), q.value(1).toDouble()};
    // A product without a cost yet: its stock counts at the cost of the first entry seen.
    QSqlQuery s =
        runQuery(db,
                 QStringLiteral(
                     "SELECT SUM(QTSALDO) FROM SALDOESTOQUE WHERE CDFILIAL = ? AND CDPRODUTO = ?"),
                 {branch, product});
    return {s.next() ? s.value(0).toDouble() : 0.0, -1.0};
}

} // namespace

void postStock(QSqlDatabase& db, const QString& branch, const QString& launch,
               const QString& stockLaunch, const QDate& date, const QList<StockLine>& previous,
               const QList<StockLine>& lines, const QString& operatorCode) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime day(date.isValid() ? date : now.date(), QTime(0, 0));
    // Costs move per branch and product, in the order reversals first, entries after.
    std::map<std::pair<QString, QString>, AverageCost> costs;
    const auto costOf = [&](const StockPlace& p) -> AverageCost& {
        const auto k = std::make_pair(p.branch, p.product);
        auto it = costs.find(k);
        if (it == costs.end())
            it = costs.emplace(k, averageOf(db, p.branch, p.product)).first;
        return it->second;
    };
    // Movements go in multi-row statements and each place's balance moves once by the sum of
    // its lines: one statement per line made a large invoice wait on thousands of round trips.
    db::BulkInsert movements(db, QStringLiteral("MOVESTOQUE"),
                             {"CDFILIAL", "NRLANCTONF", "NRLANCESTQ", "NRSEQITPROD", "CDPRODUTO",
                              "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ", "NRSUBLOTE",
                              "DTMOVESTQ", "QTMOVESTQ", "VRCUSTOMOV", "IDTIPOMOV", "IDESTORNADO",
                              "CDOPERADOR", "DTHRREGISTRO"});
    std::map<QString, std::pair<StockPlace, double>> moved; // by place key
    const auto move = [&](const StockLine& l, double quantity, double cost, const char* kind) {
        // A place without warehouse, location or batch is keyed by empty texts, never nulls.
        const auto key = [](const QString& part) {
            return part.isNull() ? QStringLiteral("") : part;
        };
        movements.add({l.place.branch, launch, stockLaunch, l.item, l.place.product,
                       key(l.place.warehouse), key(l.place.location), key(l.place.batch),
                       key(l.place.subBatch), day, quantity, cost, QString::fromLatin1(kind),
                       QStringLiteral("N"), operatorCode, now});
        auto [it, fresh] = moved.try_emplace(l.place.key(), l.place, 0.0);
        it->second.second += quantity;
    };
    if (!previous.isEmpty())
        runQuery(db,
                 QStringLiteral("UPDATE MOVESTOQUE SET IDESTORNADO = 'S' WHERE CDFILIAL = ? AND "
                                "NRLANCTONF = ? AND IDTIPOMOV = 'E' AND IDESTORNADO = 'N'"),
                 {branch, launch});
    // Costs are read before any balance moves: an unknown cost takes the stock on hand.
    for (const StockLine& l : previous) {
        move(l, -l.quantity, -l.cost, "R");
        AverageCost& c = costOf(l.place);
        c = afterReversal(c.unitCost < 0 ? AverageCost{c.quantity, 0} : c, l.quantity, l.cost);
    }
    for (const StockLine& l : lines) {
        move(l, l.quantity, l.cost, "E");
        AverageCost& c = costOf(l.place);
        if (c.unitCost < 0) // unknown cost: the stock on hand is valued at this entry's cost
            c.unitCost = l.quantity > 0 ? l.cost / l.quantity : 0;
        c = afterEntry(c, l.quantity, l.cost);
    }
    movements.flush();
    for (const auto& [key, placeAndQuantity] : moved)
        moveBalance(db, placeAndQuantity.first, placeAndQuantity.second);
    for (const auto& [key, c] : costs)
        runQuery(db,
                 QStringLiteral("INSERT INTO CUSTOMEDIO (CDFILIAL, CDPRODUTO, QTESTOQUE, "
                                "VRCUSTOMEDIO, DTHRREGISTRO) VALUES (?, ?, ?, ?, ?) ON CONFLICT "
                                "(CDFILIAL, CDPRODUTO) DO UPDATE SET QTESTOQUE = "
                                "EXCLUDED.QTESTOQUE, VRCUSTOMEDIO = EXCLUDED.VRCUSTOMEDIO, "
                                "DTHRREGISTRO = EXCLUDED.DTHRREGISTRO"),
                 {key.first, key.second, c.quantity, std::max(0.0, c.unitCost), now});
}

} // namespace nfe::appserver::nf::closing
