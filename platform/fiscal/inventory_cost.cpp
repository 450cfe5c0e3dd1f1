/*
 * Computes the inventory cost of a purchased item from its net value, its taxes and its share of
 * the invoice's charges. apportionByValue splits an invoice-level amount across items in
 * proportion to their values, so that the shares add up exactly to the amount.
 */
#include "platform/fiscal/inventory_cost.h"

#include <cmath>

namespace nfe::fiscal {

double inventoryCost(double netValue, const QList<ItemTaxCost>& taxes, double chargeShare) {
    double cost = netValue + chargeShare;
    for (const ItemTaxCost& t : taxes) {
        // A withheld tax skips both the addition and the credit, even when its fiscal code is "1".
        if (t.treatment == QLatin1String("R"))
            continue;
        if (t.treatment == QLatin1String("S"))
            cost += t.value;
        // This test does not depend on the "S" test, so a tax that is both added and credited
        // cancels out.
        if (t.fiscalCode == QLatin1String("1"))
            cost -= t.value;
    }
    return cost;
}

QList<double> apportionByValue(const QList<double>& values, double amount) {
    double whole = 0;
    for (double v : values)
        whole += v;
    QList<double> shares;
    double given = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Example: values 1, 1 and 1 with amount 10.00 give shares of 3.33 and 3.33, and the last
        // share takes 3.34.
        const double share = i + 1 == values.size() ? amount - given
                             : whole != 0 ? std::round(amount * values[i] / whole * 100.0) / 100.0
                                          : 0;
        given += share;
        shares.append(share);
    }
    return shares;
}

} // namespace nfe::fiscal
