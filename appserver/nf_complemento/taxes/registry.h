#pragma once

// The SQL edge of the tax engine: what the tax registry and the registers say about one item of
// an incoming invoice, read into the engine's structs. Refuses, with a Portuguese text, what the
// registers do not hold (a product unknown or inactive, a counterpart or operation type unknown,
// a state registration the branch does not receive for) and a tax it does not know how to compute.

#include "appserver/nf_complemento/taxes/engine.h"

#include <QSqlDatabase>
#include <QString>

namespace nfe::appserver::taxes {

// The invoice's side of an item's taxes, as the screen sends it.
struct PurchaseKey {
    QString branch;            // receiving branch (CDFILIRECE)
    QString company;           // CDEMPRESA
    QString stateRegistration; // CDINSCESTA the branch receives for
    QString operationType;
    QString supplier, client, issuingBranch; // the counterpart: one of them
};

struct ProductFacts {
    QString ncm;
    QChar goodsOrigin = QLatin1Char('0');
};

// Checks the company and registration against the branch and reads the states, the supplier's
// regime and the operation type's use-or-consumption mark.
Purchase readPurchase(QSqlDatabase& db, const PurchaseKey& key);

// Refuses a product unknown, inactive, or inactive at the receiving branch.
ProductFacts readProduct(QSqlDatabase& db, const QString& product, const QString& branch);

// The incidences of the entry operation for the fiscal group (or, without one, those without a
// group) and the product: per tax the most specific (the product's over every product's, the
// group's over no group's), with the rates of the product's classification and of the state pair
// laid over it. Sequence names the item in a refusal.
std::vector<TaxRule> readRules(QSqlDatabase& db, const PurchaseKey& key, const Purchase& purchase,
                               const QString& fiscalGroup, const QString& product,
                               const ProductFacts& facts, const QString& sequence);

// The share of a stored invoice's freight, insurance, other expenses and discount that falls on
// the item, apportioned over the stored items by value with the item's value as sent. A new
// invoice has none stored.
struct ChargeShare {
    Cents freight = 0, insurance = 0, otherExpenses = 0, discount = 0;
};
ChargeShare readChargeShare(QSqlDatabase& db, const QString& branch, const QString& launch,
                            const QString& sequence, Cents itemTotal);

} // namespace nfe::appserver::taxes
