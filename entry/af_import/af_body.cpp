#include "entry/af_import/af_body.h"

#include "platform/host/numbers_dates.h"

#include <QHash>
#include <cmath>

namespace entry_af {

namespace {

double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Prices are compared as the AF writes them: to three decimals.
qint64 price3(double v) {
    return qint64(std::llround(v * 1000.0));
}

QString itemKey(const QString& product, const QString& brand) {
    return product + u'\x1f' + brand;
}

// A new item of the delivery's product, brand, names and price; its quantities are the caller's.
BuiltItem startedFrom(const AfDelivery& row) {
    BuiltItem item;
    item.product = row.product;
    item.brand = row.brand;
    item.tree = row.tree;
    item.name = row.name;
    item.unit = row.unit;
    item.af = row.af;
    item.batch = row.batch;
    item.subBatch = row.subBatch;
    item.date = row.date;
    item.unitPrice = row.price;
    return item;
}

} // namespace

double AfDelivery::open() const {
    return nfe::contract::af::OpenDelivery{date, programmed, delivered, writtenOff}.open();
}

double AfBody::invoiceValue(int decimals) const {
    double value = runningTotal;
    for (const BuiltItem& i : items)
        value += host::RoundDec(i.taxOnTop, decimals);
    return round2(value);
}

AfBody BuildAfBody(const QList<AfDelivery>& deliveries, const QList<Received>& received,
                   const QList<AfCharge>& charges, bool byDelivered) {
    AfBody body;
    QList<QList<int>> sources; // per item, the deliveries it came from

    if (byDelivered) {
        QHash<QString, double> got;
        for (const Received& r : received)
            got[itemKey(r.product, r.brand)] += r.quantity;
        QHash<QString, int> itemOf;
        for (int d = 0; d < deliveries.size(); ++d) {
            const AfDelivery& row = deliveries[d];
            const QString key = itemKey(row.product, row.brand);
            if (!got.contains(key))
                continue;
            if (itemOf.contains(key)) {
                sources[itemOf[key]].append(d);
                continue;
            }
            BuiltItem item = startedFrom(row);
            item.quantity = got[key];
            // What was received at the AF's price and discount rate: the delivery's own total
            // would bill what was programmed, not what arrived. A delivery worth nothing has no
            // rate to take.
            item.total = round2(item.quantity * row.price);
            item.discountPercent = row.total > 0 ? row.discount * 100.0 / row.total : 0.0;
            item.discount = round2(item.total * item.discountPercent / 100.0);
            itemOf.insert(key, int(body.items.size()));
            body.items.append(item);
            sources.append(QList<int>{d});
        }
        // The taxes on top follow the share of each delivery the item takes.
        for (int i = 0; i < body.items.size(); ++i) {
            BuiltItem& item = body.items[i];
            QList<nfe::contract::af::OpenDelivery> open;
            for (int d : sources[i])
                open.append({deliveries[d].date, deliveries[d].programmed, deliveries[d].delivered,
                             deliveries[d].writtenOff});
            const QList<double> taken = nfe::contract::af::relateQuantities(item.quantity, open);
            for (int k = 0; k < sources[i].size(); ++k) {
                const AfDelivery& row = deliveries[sources[i][k]];
                if (row.open() > 0)
                    item.taxOnTop += row.taxOnTop * taken[k] / row.open();
            }
        }
    } else {
        for (int d = 0; d < deliveries.size(); ++d) {
            const AfDelivery& row = deliveries[d];
            if (price3(row.price) == 0)
                continue; // a free item is not invoiced
            int at = -1;
            for (int i = 0; i < body.items.size(); ++i)
                if (body.items[i].product == row.product && body.items[i].brand == row.brand &&
                    price3(body.items[i].unitPrice) == price3(row.price))
                    at = i;
            if (at >= 0) {
                BuiltItem& item = body.items[at];
                item.quantity += row.open();
                item.total += row.total;
                item.discount += row.discount;
                const double gross = item.quantity * item.unitPrice;
                item.discountPercent = gross > 0 ? item.discount * 100.0 / gross : 0.0;
                item.taxOnTop += row.taxOnTop;
                sources[at].append(d);
                continue;
            }
            BuiltItem item = startedFrom(row);
            item.quantity = row.open();
            item.total = row.total;
            item.discount = row.discount;
            item.discountPercent = row.total > 0 ? row.discount * 100.0 / row.total : 0.0;
            item.taxOnTop = row.taxOnTop;
            body.items.append(item);
            sources.append(QList<int>{d});
        }
    }

    // Each item related to its deliveries by the one rule the closing agrees with.
    for (int i = 0; i < body.items.size(); ++i) {
        QList<nfe::contract::af::OpenDelivery> open;
        for (int d : sources[i])
            open.append({deliveries[d].date, deliveries[d].programmed, deliveries[d].delivered,
                         deliveries[d].writtenOff});
        const QList<double> taken =
            nfe::contract::af::relateQuantities(body.items[i].quantity, open);
        for (int k = 0; k < sources[i].size(); ++k)
            if (taken[k] > 0)
                body.items[i].relations.append({sources[i][k], taken[k]});
        body.runningTotal += body.items[i].total - body.items[i].discount;
    }

    for (const AfCharge& c : charges) {
        int at = -1;
        for (int i = 0; i < body.charges.size(); ++i)
            if (body.charges[i].code == c.code)
                at = i;
        if (at < 0) {
            body.charges.append({c.code, c.name, c.kind, 0});
            at = int(body.charges.size()) - 1;
        }
        body.charges[at].value += c.value;
        body.runningTotal += c.kind == u"D" ? -c.value : c.value;
    }
    body.runningTotal = round2(body.runningTotal);
    return body;
}

QString TaxIdWithoutKind(const QString& taxId, const QString& kind) {
    const QString t = taxId.trimmed();
    if (t.isEmpty() || kind.size() != 1 || t.at(0) != kind.at(0))
        return t;
    const QString rest = t.mid(1);
    if (kind == u"J")
        return rest.size() == 14 ? rest : t;
    if (kind == u"F")
        return rest.size() == 11 ? rest : t;
    return t; // a foreign id has no length to tell a kind letter from its own first character
}

} // namespace entry_af
