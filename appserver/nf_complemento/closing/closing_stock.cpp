#include "appserver/nf_complemento/closing/closing_stock.h"

#include "appserver/common/query_packet.h"
#include "platform/db/bulk_insert.h"
#include "platform/db/dialect.h"
#include "platform/fiscal/inventory_cost.h"

#include <QDateTime>
#include <QSet>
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
    QList<double> nets;
    for (const Row& item : inv.items)
        nets.append(net(item));
    double charges = 0;
    for (const Row& c : inv.charges) {
        const double v = c.number(QStringLiteral("VRITEMENCA"));
        charges += setup.chargeKind.value(c.text(QStringLiteral("CDENCARGO"))) == QLatin1String("D")
                       ? -v
                       : v;
    }
    QHash<QString, QList<fiscal::ItemTaxCost>> taxesOf; // item -> its taxes
    for (const Row& t : inv.itemTaxes)
        taxesOf[t.text(QStringLiteral("NRSEQITPROD"))].append(
            {setup.taxTreatment.value(t.text(QStringLiteral("CDIMPOSTO"))),
             t.text(QStringLiteral("CDFISCALIT")), t.number(QStringLiteral("VRIMPOSTOIT"))});
    // The last item takes what rounding left, so the charges enter the stock whole.
    const QList<double> shares = fiscal::apportionByValue(nets, charges);

    QList<StockLine> lines;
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
        line.cost = fiscal::inventoryCost(nets[i], taxesOf.value(line.item), shares[i]);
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
                       "CDFILIALNF = ? AND NRLANCTONF = ? AND IDTIPOMOV = 'E' AND "
                       "IDESTORNADO = 'N' "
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

namespace {

// Placeholders for an IN list of n bound values.
QString marks(qsizetype n) {
    return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
}

// The products of the lines, per branch, each once and in a stable order.
std::map<QString, QStringList> productsByBranch(const QList<StockLine>& lines) {
    std::map<QString, QStringList> out;
    QSet<QString> seen;
    for (const StockLine& l : lines)
        if (!seen.contains(l.place.branch + QChar(0x1f) + l.place.product)) {
            seen.insert(l.place.branch + QChar(0x1f) + l.place.product);
            out[l.place.branch] << l.place.product;
        }
    return out;
}

// Runs sql once per chunk of a branch's products: the first bind is the branch, then the IN list
// the sql's %1 stands for. One statement per few hundred products instead of one per place.
// Rows read to be changed are locked (PostgreSQL; SQLite's write transaction holds the file).
enum class Lock { None, ForUpdate };
template <class OnRow>
void perProductChunk(QSqlDatabase& db, Lock lock, QString sql, const QString& branch,
                     const QStringList& products, OnRow onRow) {
    if (lock == Lock::ForUpdate)
        sql += db::SqlDialect::of(db).forUpdate();
    constexpr qsizetype kChunk = 400;
    for (qsizetype at = 0; at < products.size(); at += kChunk) {
        const QStringList chunk = products.mid(at, kChunk);
        QVariantList binds{branch};
        for (const QString& p : chunk)
            binds << p;
        QSqlQuery q = runQuery(db, sql.arg(marks(chunk.size())), binds);
        while (q.next())
            onRow(q);
    }
}

} // namespace

QHash<QString, double> balancesOf(QSqlDatabase& db, const QList<StockLine>& lines) {
    QHash<QString, double> stored;
    for (const auto& [branch, products] : productsByBranch(lines))
        perProductChunk(db, Lock::ForUpdate,
                        QStringLiteral("SELECT CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, "
                                       "NRSUBLOTE, QTSALDO FROM SALDOESTOQUE WHERE CDFILIAL = ? "
                                       "AND CDPRODUTO IN (%1)"),
                        branch, products, [&, b = branch](QSqlQuery& q) {
                            stored.insert(StockPlace{b, q.value(0).toString(),
                                                     q.value(1).toString(), q.value(2).toString(),
                                                     q.value(3).toString(), q.value(4).toString()}
                                              .key(),
                                          q.value(5).toDouble());
                        });
    QHash<QString, double> out;
    for (const StockLine& l : lines)
        out.insert(l.place.key(), stored.value(l.place.key(), 0.0));
    return out;
}

namespace {

using CostKey = std::pair<QString, QString>; // branch, product

// A place without warehouse, location or batch is keyed by empty texts, never nulls.
QString placePart(const QString& part) {
    return part.isNull() ? QStringLiteral("") : part;
}

// The average cost of every branch and product the lines name, read before any balance moves.
// A product without a cost yet has its stock on hand counted at the cost of the first entry seen
// (unit cost -1 marks it).
std::map<CostKey, AverageCost> averagesOf(QSqlDatabase& db, const QList<StockLine>& lines) {
    std::map<CostKey, AverageCost> out;
    for (const auto& [branch, products] : productsByBranch(lines)) {
        perProductChunk(
            db, Lock::ForUpdate,
            QStringLiteral("SELECT CDPRODUTO, QTESTOQUE, VRCUSTOMEDIO FROM CUSTOMEDIO "
                           "WHERE CDFILIAL = ? AND CDPRODUTO IN (%1)"),
            branch, products, [&, b = branch](QSqlQuery& q) {
                out[{b, q.value(0).toString()}] = {q.value(1).toDouble(), q.value(2).toDouble()};
            });
        QStringList withoutCost;
        for (const QString& p : products)
            if (!out.count({branch, p}))
                withoutCost << p;
        for (const QString& p : withoutCost)
            out[{branch, p}] = {0.0, -1.0};
        perProductChunk(db, Lock::None,
                        QStringLiteral("SELECT CDPRODUTO, SUM(QTSALDO) FROM SALDOESTOQUE WHERE "
                                       "CDFILIAL = ? AND CDPRODUTO IN (%1) GROUP BY CDPRODUTO"),
                        branch, withoutCost, [&, b = branch](QSqlQuery& q) {
                            out[{b, q.value(0).toString()}].quantity = q.value(1).toDouble();
                        });
    }
    return out;
}

} // namespace

void postStock(QSqlDatabase& db, const QString& branch, const QString& launch,
               const QString& stockLaunch, const QDate& date, const QList<StockLine>& previous,
               const QList<StockLine>& lines, const QString& operatorCode) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime day(date.isValid() ? date : now.date(), QTime(0, 0));
    // Costs move per branch and product, in the order reversals first, entries after; they are
    // read before any balance moves (an unknown cost takes the stock on hand).
    std::map<CostKey, AverageCost> costs = averagesOf(db, previous + lines);
    const auto costOf = [&](const StockPlace& p) -> AverageCost& {
        return costs[{p.branch, p.product}];
    };
    // Movements go in multi-row statements and each place's balance moves once by the sum of
    // its lines: one statement per line made a large invoice wait on thousands of round trips.
    db::BulkInsert movements(db, QStringLiteral("MOVESTOQUE"),
                             {"CDFILIAL", "CDFILIALNF", "NRLANCTONF", "NRLANCESTQ", "NRSEQITPROD",
                              "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ",
                              "NRSUBLOTE", "DTMOVESTQ", "QTMOVESTQ", "VRCUSTOMOV", "IDTIPOMOV",
                              "IDESTORNADO", "CDOPERADOR", "DTHRREGISTRO"});
    std::map<QString, std::pair<StockPlace, double>> moved; // by place key
    const auto move = [&](const StockLine& l, double quantity, double cost, const char* kind) {
        movements.add({l.place.branch, branch, launch, stockLaunch, l.item, l.place.product,
                       placePart(l.place.warehouse), placePart(l.place.location),
                       placePart(l.place.batch), placePart(l.place.subBatch), day, quantity, cost,
                       QString::fromLatin1(kind), QStringLiteral("N"), operatorCode, now});
        auto [it, fresh] = moved.try_emplace(l.place.key(), l.place, 0.0);
        it->second.second += quantity;
    };
    if (!previous.isEmpty())
        runQuery(db,
                 QStringLiteral("UPDATE MOVESTOQUE SET IDESTORNADO = 'S' WHERE CDFILIALNF = ? AND "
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
    // Each place's balance moves once by the sum of its lines, and each cost is written once, in
    // multi-row upserts.
    db::BulkInsert balances(db, QStringLiteral("SALDOESTOQUE"),
                            {"CDFILIAL", "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ",
                             "NRSUBLOTE", "QTSALDO"});
    balances.setConflictClause(QStringLiteral(
        "ON CONFLICT (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE) DO "
        "UPDATE SET QTSALDO = SALDOESTOQUE.QTSALDO + EXCLUDED.QTSALDO"));
    for (const auto& [key, placeAndQuantity] : moved) {
        const StockPlace& p = placeAndQuantity.first;
        balances.add({p.branch, p.product, placePart(p.warehouse), placePart(p.location),
                      placePart(p.batch), placePart(p.subBatch), placeAndQuantity.second});
    }
    balances.flush();
    db::BulkInsert averages(db, QStringLiteral("CUSTOMEDIO"),
                            {"CDFILIAL", "CDPRODUTO", "QTESTOQUE", "VRCUSTOMEDIO", "DTHRREGISTRO"});
    averages.setConflictClause(QStringLiteral(
        "ON CONFLICT (CDFILIAL, CDPRODUTO) DO UPDATE SET QTESTOQUE = EXCLUDED.QTESTOQUE, "
        "VRCUSTOMEDIO = EXCLUDED.VRCUSTOMEDIO, DTHRREGISTRO = EXCLUDED.DTHRREGISTRO"));
    for (const auto& [key, c] : costs)
        averages.add({key.first, key.second, c.quantity, std::max(0.0, c.unitCost), now});
    averages.flush();
}

} // namespace nfe::appserver::nf::closing
