#pragma once

// The base field layouts of every dataset that travels between the tiers: names, kinds and sizes
// in the order the screen declares them. The server answers rows in them; the client's records
// put titles, formats and visibility on top. The client refuses a packet that lacks a declared
// field, so calculated fields, which only the client has, are left out.

#include "platform/data/packet.h"

#include <QList>
#include <span>
#include <string_view>

namespace nfe::contract::layouts {

using Layout = QList<data::FieldDesc>;

const Layout& romaneioNF();     // cdsRomaneioNF: the invoice list
const Layout& notaFiscal();     // cdsNotaFiscal: the header
const Layout& itemProduto();    // cdsItemProduto: product items
const Layout& itemProImpos();   // cdsItemProImpos: taxes of each item
const Layout& imposNFTot();     // cdsImposNFTot: tax totals
const Layout& itemEncargo();    // cdsItemEncargo: charges
const Layout& contaPagar();     // cdsContaPagar: payable instalments
const Layout& dadosAdic();      // cdsDadosAdic: additional-data messages
const Layout& itemNotaFisc();   // cdsItemNotaFisc: related documents
const Layout& itemNFOrigem();   // cdsItemNFOrigem: items of an origin document
const Layout& itensNFOrig();    // cdsItensNFOrig: the items of every origin document of an invoice
const Layout& nfRelacAF();      // cdsNFRelacAF: invoice items related to AF items
const Layout& paramForne();     // cdsParamForne: supplier parameters
const Layout& grupoImpFili();   // cdsGrupoImpFili: the branch's fiscal group per tax
const Layout& impImpoXML();     // cdsImpImpoXML: taxes taken from the NF-e document
const Layout& replicDoc();      // cdsReplicDoc: the replication models of a branch
const Layout& trabReplicDoc();  // cdsTrabReplicDoc: the replication lines the screen edits
const Layout& verifReplic();    // cdsVerifReplic: the replication lines made of an invoice
const Layout& paramDFE();       // cdsParamDFE: the branch's fiscal-entry parameters
const Layout& paramEstoque();   // the branch's stock parameters the host's stock routines read
const Layout& verifLiberacao(); // the stock implantation check: one row "Lib00200_2" or none
const Layout& modDocFisc();     // cdsModDocFisc, cdsModDoc: fiscal document models
const Layout& confNum();        // cdsConForn, cdsConfNumClie, cdsConfNumFil: same-number invoices
const Layout& nfOrigem();       // cdsNFOrigem: origin invoices of a counterpart
const Layout& qualifForn();     // cdsQualifForn: a supplier's valid qualifications
const Layout& vdCAcesso();      // cdsVdCAcesso: invoices that already carry an access key
const Layout& prodAlmoLoca();   // where each item of an invoice is kept: warehouse, location, batch
const Layout& contAF();         // cdsContAF: the AFs an invoice is tied to
const Layout& itemNF();         // cdsItemNF: documents an invoice may relate (remittances...)
const Layout& nfOrigSaid();     // cdsNFOrigSaid: origin invoices of a return
const Layout& nfOrigLista();    // cdsNFOrigLista: origin invoices offered for a list of origins
const Layout& validCntPagar();  // cdsValidCntPagar: instalments of a related launch
const Layout& validItNF();      // cdsValidItNF: a related launch, when stored
const Layout& devolucao();      // cdsDevolucao: what is left to return of each origin product
const Layout& vdQuantDev();     // cdsVd_QuantDev: what was returned of a product against origins
const Layout& retornoFecha();   // cdsRetornoFecha: the closing's result records
const Layout& movOcorr();       // cdsMovOcorr: the service occurrences of an invoice
const Layout& impoItemAF();     // cdsImpoItemAF: the taxes GetImpoItem computed for an item
const Layout& impoNFAF(); // cdsImpoNFAF: the invoice's tax totals, as cdsTrabImposNFTot holds them
const Layout& trabItProImpos(); // cdsTrabItProImpos: the item taxes the closing takes (argument 7)
const Layout& enqLegalIPI();    // cdsEnqLegalIPI: the IPI legal frameworks
const Layout&
grpImpInscEsta(); // cdsGrpImpInscEsta: the fiscal groups with incidences for a registration
const Layout& custoCmpProd(); // cdsCustoCmpProd: a stock product's last purchase cost at a branch
const Layout& etiqRegera();   // cdsEtiqRegera: the labels printed for an invoice's items
const Layout& vdProdAudit();  // cdsVd_ProdAudit: the audits of one item
const Layout& verifNFImpAF(); // cdsVerifNFImpAF: the AF products an invoice was imported from
const Layout& verifLote();    // cdsVerifLote: whether a product is kept in batches at a branch
const Layout& prodNF();       // cdsProdNF: the invoice's product an AF product is chosen for
const Layout& prodAF();       // cdsProdAF: the AF products an invoice's product may stand for
const Layout& rateioNF();     // cdsRateioNF: an invoice's cost apportionment

// The label screen's datasets (label_layouts.cpp).
const Layout& prodEtiq();    // cdsProdEtiq: the invoice's items that are labelled
const Layout& insEtiqueta(); // cdsInsEtiqueta: one row per label of those items

// The NF-e import's datasets (nfe_layouts.cpp).
const Layout& notaNFe();          // cdsNotaNFe: the held NF-e's header
const Layout& itemNFe();          // cdsItemNFe: its items
const Layout& imposNFe();         // cdsImposNFe: its item taxes
const Layout& encargoNFe();       // cdsEncargoNFe: its charges
const Layout& vencNFe();          // cdsVencNFe: its instalments
const Layout& chAcesso();         // cdsChAcesso: whether a held NF-e was imported, and where
const Layout& vdLote();           // cdsVd_Lote: the branch's batch, warehouse and location defaults
const Layout& grupoImpInscEsta(); // cdsGrupoImpInscEsta: fiscal group per tax of a registration
const Layout& empreRelac();       // cdsEmpreRelac: the company behind a registration at a branch
const Layout& itensNFe();         // cdsItensNFe: the NF-e items with the product proposed for each
const Layout& paramIntegra();     // cdsParamIntegra: whether NF-e items must take the AF's products
const Layout& produtoOL();        // cdsProdutoOL: the products an "O" branch may receive

// The AF import's datasets (af_layouts.cpp).
const Layout& autoForne();           // cdsAutoForne: open AFs of the selection screen
const Layout& afNota();              // cdsAFNota: open AFs with the supplier invoice each came with
const Layout& numeroAF();            // cdsNumeroAF: AF numbers
const Layout& entrega();             // cdsEntrega: delivery numbers
const Layout& relacEntrega();        // cdsRelacEntrega: the AF numbers of a delivery
const Layout& numNF();               // cdsNumNF: supplier invoices that came with AFs
const Layout& tipoOperLib();         // cdsTipoOper: operation types allowed at a branch
const Layout& itemAutF();            // cdsItemAutF: open deliveries of the imported AF items
const Layout& impItmAF();            // cdsImpItmAF: tax rates of each AF item
const Layout& impItmAFTot();         // cdsImpItmAFTot: tax totals of the AF items
const Layout& encargoAF();           // cdsEncargoAF: charges of the imported AFs
const Layout& totaItem();            // cdsTotaItem: goods received by warehouse, location and batch
const Layout& consisteCorpo();       // cdsCorpo: the consistency report's invoice
const Layout& consisteItens();       // cdsItens: its items compared with the AFs
const Layout& consisteVencimentos(); // cdsVencimentos: its instalments
const Layout& consisteRecebMerc();   // cdsRecebMerc: goods received of each product
const Layout& consisteAF();          // cdsAF: the AFs the invoice relates
const Layout& consisteAutoForn();    // cdsAutoForn: their items
const Layout& consisteDtEntrega();   // cdsDtEntrega: their programmed delivery dates

// The freight-bill screen's lists (freight_layouts.cpp).
const Layout& nfTransp(); // cdsNfTransp, cdsNfTranspAux: freight bills (CT-e, model 57 or 08)
const Layout& nfCompra(); // cdsNfCompra, cdsNfCompraAux: purchases a freight bill carried (same)

// Every layout by the name its answers go by (the dataset's, where a screen holds one), in the
// order above, for whoever lists them without naming each.
struct NamedLayout {
    std::string_view name;
    const Layout& (*fields)();
};
std::span<const NamedLayout> allLayouts();

// The tax work tables the entry screen edits, against the stored rows they come from and become:
// (work field, stored field) pairs, one list for the screen's loading and the server's closing so
// the two can never read a column under different names.
using FieldPairs = QList<std::pair<const char*, const char*>>;
const FieldPairs& itemTaxWorkFields();  // cdsTrabItProImpos <-> ITEMPROIMPOS
const FieldPairs& taxTotalWorkFields(); // cdsTrabImposNFTot <-> IMPOSNFTOT

} // namespace nfe::contract::layouts
