#pragma once

// The cost at which purchased goods enter the inventory. Taxes the company recovers as credits
// are no part of it: what the goods cost is what was paid for them less what comes back.

#include <QList>
#include <QString>

namespace nfe::fiscal {

// One tax of a purchased item as the invoice stores it.
struct ItemTaxCost {
    QString treatment;  // IMPOSTO.IDTRATIMPO: "S" added on top of the price, "R" withheld
    QString fiscalCode; // the item's CDFISCALIT: "1" credited, "2" exempt, "3" without credit
    double value = 0;
};

// Net value (total less the item's discount) plus the taxes added on top of the price (IPI, ICMS
// ST) plus the item's share of the invoice's charges, less the taxes credited on the item (fiscal
// code "1": ICMS, PIS, COFINS, and IPI where credited, which then leaves no trace). A withheld
// tax is paid to the state instead of the supplier: neither added nor credited.
double inventoryCost(double netValue, const QList<ItemTaxCost>& taxes, double chargeShare);

// The amount split over the values in proportion, each share rounded to the cent; the last
// value takes what rounding left, so the shares add up to the amount. Values adding up to zero
// leave everything to the last.
QList<double> apportionByValue(const QList<double>& values, double amount);

} // namespace nfe::fiscal
