#pragma once

// The SQL side of closing_checks: what the database says about the values a client sent (the
// operation type's kind, the registered taxes, charges and types of payable, the counterpart,
// the branch's processing date and windows).

#include "appserver/nf_complemento/closing/closing_checks.h"

#include <QSqlDatabase>

namespace nfe::appserver::nf::closing {

// isNew: the invoice has no stored version (stored is then empty).
SentFacts readSentFacts(QSqlDatabase& db, const Invoice& invoice, const Invoice& stored, bool isNew,
                        const ClosingArgs& args);

// The earliest day a client's stock date may name: the earliest of the entry dates (the one the
// invoice now has and, for an alteration, the stored one) and the branch's processing day.
QDate earliestStockDay(QSqlDatabase& db, const QString& branch, const QList<QDate>& entries);

} // namespace nfe::appserver::nf::closing
