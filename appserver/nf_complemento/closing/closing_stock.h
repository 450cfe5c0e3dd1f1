#pragma once

// The stock effects of a closed invoice: one entry movement per item into its branch's
// warehouse, location and batch, the balances and the branch's weighted average cost. The cost
// of an item is the inventory cost of platform/fiscal/inventory_cost.h: net value, plus the taxes
// added on top of the price, plus its share of the charges apportioned by net value (a discount
// charge lowers it), less the taxes credited on it.

#include "appserver/nf_complemento/closing/closing_input.h"

#include <QHash>
#include <QSqlDatabase>

namespace nfe::appserver::nf::closing {

struct StockPlace {
    QString branch, product, warehouse, location, batch, subBatch;
    QString key() const;
};

struct StockLine {
    QString item; // NRSEQITPROD
    StockPlace place;
    double quantity = 0; // in the stock product's unit
    double cost = 0;     // the whole line's cost
};

// What the lines are computed from besides the invoice.
struct StockSetup {
    QString branch;                         // the branch whose stock moves
    QString warehouse, location;            // the branch's defaults for items without their own
    QHash<QString, QString> stockProductOf; // product -> the product whose stock it moves
    QHash<QString, QString> taxTreatment;   // tax -> IDTRATIMPO ("S": added to the price)
    QHash<QString, QString> chargeKind;     // charge -> IDENCARGO ("D": discount)
};

QList<StockLine> stockLines(const Invoice& invoice, const StockSetup& setup);

struct AverageCost {
    double quantity = 0;
    double unitCost = 0;
};
AverageCost afterEntry(AverageCost before, double quantity, double cost);
// Taking back an entry: the cost it brought leaves with it; stock that falls to zero or below
// keeps the last unit cost, since nothing remains to average.
AverageCost afterReversal(AverageCost before, double quantity, double cost);

// The invoice's live entry movements (not yet reversed), as lines.
QList<StockLine> storedMovements(QSqlDatabase& db, const QString& branch, const QString& launch);

// The balance of each place named by the lines.
QHash<QString, double> balancesOf(QSqlDatabase& db, const QList<StockLine>& lines);

// Reverses the previous movements and posts the new ones: movements, balances and average cost.
void postStock(QSqlDatabase& db, const QString& branch, const QString& launch,
               const QString& stockLaunch, const QDate& date, const QList<StockLine>& previous,
               const QList<StockLine>& lines, const QString& operatorCode);

} // namespace nfe::appserver::nf::closing
