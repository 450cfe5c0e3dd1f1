#pragma once

// Taking a deleted invoice's entries out of the stock: its places lose the quantities it brought
// (the movements are reversed, as an alteration reverses them), and the branch's average cost of
// each product becomes what it would be had the invoice never been closed: the movements after
// the invoice's are valued again without it.

#include "appserver/nf_complemento/closing/closing_stock.h"

#include <QList>
#include <QSqlDatabase>

namespace nfe::appserver::nf::deletion {

// One movement of a product at a branch, in the order it was posted. Quantity and cost are
// negative on a reversal.
struct Movement {
    double quantity = 0, cost = 0;
    bool dropped = false; // the deleted invoice's
};

// The average after every movement but the dropped ones, from the average after all of them:
// the history is undone back to the first dropped movement and replayed without the dropped
// ones. Where the stock was empty the average it had is not recoverable; the one reached at that
// point is kept, as an entry into empty stock sets a new one anyway.
closing::AverageCost withoutDropped(closing::AverageCost now, const QList<Movement>& history);

// Reverses the invoice's live entries (balances and movements) and re-values the average cost of
// every product they moved. Earlier deleted invoices are no part of any product's history.
void reverseStock(QSqlDatabase& db, const QString& branch, const QString& launch,
                  const QString& stockLaunch, const QDate& date,
                  const QList<closing::StockLine>& entries, const QString& operatorCode);

} // namespace nfe::appserver::nf::deletion
