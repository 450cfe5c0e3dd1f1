#pragma once

// The closing's SQL: reading a stored invoice into the closing's structs, handing out launch
// numbers and writing the whole invoice back.

#include "appserver/nf_complemento/closing/closing_input.h"
#include "appserver/nf_complemento/closing/closing_rules.h"

#include <QSqlDatabase>

namespace nfe::appserver::nf::closing {

// The stored invoice, empty header when the branch has no such launch.
Invoice loadStored(QSqlDatabase& db, const QString& branch, const QString& launch);

// The next number of a branch's series ("NF" launches, "ES" stock launches), ten digits. The
// counter row is updated inside the caller's transaction: a closing that rolls back gives its
// number back, and a concurrent closing waits on the row until this one ends.
QString nextNumber(QSqlDatabase& db, const QString& branch, const QString& series);

// Writes the invoice: its header (inserted or updated) and every child table replaced by the
// invoice's rows. Labels printed for items the invoice keeps survive the replacement.
void writeInvoice(QSqlDatabase& db, const Invoice& invoice, bool exists);

// The budgets of facts.branch for the month of entry that the invoice's instalment accounts
// touch, with what the branch's other live invoices of the month already consumed.
void readBudgets(QSqlDatabase& db, const Invoice& invoice, ClosingFacts& facts, const QDate& entry);

// A value as the column stores it: empty texts become null, dates and numbers their types.
QVariant columnValue(const QString& column, const QVariant& v);

} // namespace nfe::appserver::nf::closing
