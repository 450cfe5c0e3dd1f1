/*
 * Computes a delivery's open quantity and spreads an invoice item's quantity over AF deliveries,
 * earliest first.
 */
#include "contract/af_relation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace nfe::contract::af {

double OpenDelivery::open() const {
    const double rest = programmed - delivered - writtenOff;
    // A non-finite difference counts as 0, as does anything up to the 0.0005 tolerance: 10 −
    // 9.9996 − 0 gives 0.0004, so 0.
    return std::isfinite(rest) && rest > kQuantityTolerance ? rest : 0.0;
}

QList<double> relateQuantities(double itemQuantity, const QList<OpenDelivery>& deliveries) {
    QList<double> out(deliveries.size(), 0.0);
    if (!std::isfinite(itemQuantity) || itemQuantity <= kQuantityTolerance)
        return out;
    QList<qsizetype> order(deliveries.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Sorting indices instead of copies keeps out in the callers' order, and stable_sort keeps
    // deliveries with equal dates in their given order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return deliveries[a].date < deliveries[b].date;
    });
    double left = itemQuantity;
    for (qsizetype i : order) {
        if (left <= kQuantityTolerance)
            break;
        const double take = std::min(left, deliveries[i].open());
        out[i] = take;
        left -= take;
    }
    return out;
}

} // namespace nfe::contract::af
