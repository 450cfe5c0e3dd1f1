#pragma once

// The body of an invoice imported from AFs alone: its items, their AF relations, its charges and
// its value, built from what ConfirmaAF answered (cdsItemAutF, cdsTotaItem, cdsEncargoAF). Pure:
// the entry screen turns the result into item, relation and charge rows.
//
// Every open AF delivery and every AF charge is taken once, however many AFs were imported.
// Items come either from the AF items (each AF item's open deliveries; free items skipped; the
// same product and brand at the same price, to three decimals, merged into one item) or, when the
// goods of a delivery were received, from the received quantities (one item per product and
// brand, at the AF's price and discount rate). Each item is then related to the deliveries it
// came from by the shared rule (contract/af_relation.h).

#include "contract/af_relation.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace entry_af {

// One row of cdsItemAutF: an open programmed delivery of an AF item.
struct AfDelivery {
    QString product, brand, tree, name, unit, af, launching, destination, batch, subBatch;
    QDateTime date;
    double programmed = 0, delivered = 0, writtenOff = 0;
    double price = 0;
    double total = 0, discount = 0; // of the delivery's open quantity
    double taxOnTop = 0;            // its share of the taxes added to the goods (IPI, ST)
    double open() const;
};

// What the warehouse received of a product and brand (cdsTotaItem, summed).
struct Received {
    QString product, brand;
    double quantity = 0;
};

// One row of cdsEncargoAF. A kind "D" charge is a discount; every other kind adds.
struct AfCharge {
    QString code, name, kind;
    double value = 0;
};

struct BuiltRelation {
    int delivery = -1; // index in the deliveries given
    double quantity = 0;
};

struct BuiltItem {
    QString product, brand, tree, name, unit, af, batch, subBatch;
    QDateTime date;
    double quantity = 0, unitPrice = 0, total = 0, discount = 0, discountPercent = 0;
    double taxOnTop = 0;
    QList<BuiltRelation> relations;
};

struct BuiltCharge {
    QString code, name, kind;
    double value = 0;
};

struct AfBody {
    QList<BuiltItem> items;
    QList<BuiltCharge> charges;
    // The goods less discounts, with the charges added or subtracted: without the item taxes.
    double runningTotal = 0;
    // The invoice's value: the running total plus each item's taxes on top, rounded per item to
    // `decimals` as the invoice total rounds them.
    double invoiceValue(int decimals) const;
};

AfBody BuildAfBody(const QList<AfDelivery>& deliveries, const QList<Received>& received,
                   const QList<AfCharge>& charges, bool byDelivered);

// The supplier's tax id of ConfirmaAF's element 12 without the kind letter an older server puts
// before it ("J12345678000195"): only a leading letter equal to the kind of element 14, and only
// when what follows has the length of that kind's id (14 for a CNPJ, 11 for a CPF). An
// alphanumeric CNPJ may itself begin with J, F, I or O and keeps that letter; a foreign id,
// whose length says nothing, is left whole.
QString TaxIdWithoutKind(const QString& taxId, const QString& kind);

} // namespace entry_af
