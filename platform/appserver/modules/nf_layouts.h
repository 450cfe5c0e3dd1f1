#pragma once

// The field layouts of the entry screen's datasets that the invoice loaders fill: names, kinds
// and sizes in the order the screen declares them. The client refuses a packet that lacks a
// declared field, so calculated fields are the only ones left out.

#include "platform/data/packet.h"

#include <QList>

namespace nfe::appserver::layouts {

using Layout = QList<data::FieldDesc>;

const Layout& romaneioNF();   // cdsRomaneioNF: the invoice list
const Layout& notaFiscal();   // cdsNotaFiscal: the header
const Layout& itemProduto();  // cdsItemProduto: product items
const Layout& itemProImpos(); // cdsItemProImpos: taxes of each item
const Layout& imposNFTot();   // cdsImposNFTot: tax totals
const Layout& itemEncargo();  // cdsItemEncargo: charges
const Layout& contaPagar();   // cdsContaPagar: payable instalments
const Layout& dadosAdic();    // cdsDadosAdic: additional-data messages
const Layout& itemNotaFisc(); // cdsItemNotaFisc: related documents
const Layout& itemNFOrigem(); // cdsItemNFOrigem: items of an origin document
const Layout& itensNFOrig();  // cdsItensNFOrig: the items of every origin document of an invoice
const Layout& nfRelacAF();    // cdsNFRelacAF: invoice items related to AF items
const Layout& paramForne();   // cdsParamForne: supplier parameters
const Layout& grupoImpFili(); // cdsGrupoImpFili: the branch's fiscal group per tax
const Layout& impImpoXML();   // cdsImpImpoXML: taxes taken from the NF-e document

} // namespace nfe::appserver::layouts
