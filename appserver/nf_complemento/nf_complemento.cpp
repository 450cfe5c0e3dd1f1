/*
 * Builds the invoice complement module by merging the handler tables of each of its concerns into
 * one table by method name. It gives that table to ContractModule under contract::kNFComplemento.
 * The concerns run from loading, editing and closing to taxes, labels, freight and replication.
 */
#include "appserver/modules.h"
#include "appserver/nf_complemento/af_import/af_import.h"
#include "appserver/nf_complemento/closing/nf_closing.h"
#include "appserver/nf_complemento/closing_aftermath/closing_aftermath.h"
#include "appserver/nf_complemento/deletion/nf_deletion.h"
#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"
#include "appserver/nf_complemento/freight/freight.h"
#include "appserver/nf_complemento/header_lookups/header_lookups.h"
#include "appserver/nf_complemento/item_checks/item_checks.h"
#include "appserver/nf_complemento/items/nf_items.h"
#include "appserver/nf_complemento/labels/nf_labels.h"
#include "appserver/nf_complemento/loaders/nf_loaders.h"
#include "appserver/nf_complemento/nfe_import/nfe_methods.h"
#include "appserver/nf_complemento/nfe_matching/nfe_matching.h"
#include "appserver/nf_complemento/payables/payables.h"
#include "appserver/nf_complemento/related_docs/related_docs.h"
#include "appserver/nf_complemento/replication/replication.h"
#include "appserver/nf_complemento/stock_places/nf_stock_places.h"
#include "appserver/nf_complemento/taxes/tax_handlers.h"

namespace nfe::appserver {

namespace {

// The handlers of every concern of the module, one table.
Handlers handlers() {
    // The loaders' table is the start, and each concern's table is added to it.
    Handlers all = nf::loaderHandlers();
    all.insert(nf::editHandlers());
    all.insert(nf::headerLookupHandlers());
    all.insert(nf::stockPlaceHandlers());
    all.insert(nf::closingHandlers());
    all.insert(nf::payableHandlers());
    all.insert(nf::relatedDocumentHandlers());
    all.insert(nf::taxHandlers());
    all.insert(nf::deletionHandlers());
    all.insert(nf::itemCheckHandlers());
    all.insert(nf::closingAftermathHandlers());
    all.insert(nf::itemHandlers());
    all.insert(nf::nfeImportHandlers());
    all.insert(nf::matching::matchingHandlers());
    all.insert(nf::af_import::afImportHandlers());
    all.insert(nf::labelHandlers());
    all.insert(nf::freightHandlers());
    all.insert(nf::replicationHandlers());
    return all;
}

} // namespace

// The table is built once, when the module is constructed.
RdmNFComplemento::RdmNFComplemento() : ContractModule(contract::kNFComplemento, handlers()) {}

} // namespace nfe::appserver
