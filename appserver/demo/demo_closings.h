#pragma once

// The demo's closed invoices, made as a clerk's would be: each item's taxes from GetImpoItem, the
// instalments from CriaVencimentos, the invoice stored by FechaNotaFiscal (with its stock, costs
// and titles) and a cancelled one deleted by DeletaNotaFiscal. The methods run in process, on the
// seed's connection and inside its transaction, as the demo operator.

#include "platform/db/seed.h"

#include <QSqlDatabase>

namespace nfe::appserver::demo {

// Closes the planned invoices in their order; throws (and the seed rolls back) when the server
// refuses one, naming it and the server's reason.
void closeDemoInvoices(QSqlDatabase& db, const QList<db::DemoInvoice>& invoices);

// Seed options whose NF-e files go through the intake and whose invoices go through the closing.
db::SeedOptions withServerPaths(db::SeedOptions options);

} // namespace nfe::appserver::demo
