#pragma once

// The invoice entry's list and loading methods of "Dfe99000.rdmNFComplemento", answered from
// the database in the layouts of the screen's datasets. Each loader checks that the session's
// operator works at the branch and that the invoice exists before it answers rows.

#include "appserver/common/contract_module.h"
#include "platform/data/packet.h"

namespace nfe::appserver::nf {

// The handlers of the list and loading methods, by name.
Handlers loaderHandlers();

// The packets of one stored invoice, as the single loaders and GetNFDadosGerais answer them.
data::DataPacket loadNotaFiscal(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadItemNotaFisc(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadItemProduto(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadItemEncargo(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadContaPagar(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadDadosAdic(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadImposNFTot(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadItemProImpos(QSqlDatabase& db, const QString& branch, const QString& launch);
data::DataPacket loadItensNFOrig(QSqlDatabase& db, const QString& branch, const QString& launch);

// GetRomaneioNF: the invoice list for the filter's twelve arguments.
rpc::Value listInvoices(CallContext& c);

// GetNFDadosGerais: the whole invoice in one answer.
rpc::Value loadWholeInvoice(CallContext& c);

} // namespace nfe::appserver::nf
