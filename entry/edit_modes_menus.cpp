// The commands of the screen's menus that only open another screen: the rural producer's
// referenced invoice, the warehouse and location picker and the two print-outs of the print
// button.

#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "package/creators.h"
#include "platform/host/business/products.h"
#include "platform/host/context.h"
#include "platform/host/module_codes.h"

#include <QMenu>
#include <QToolButton>

void TfrmLancNFEntrada::sbtNFProdRuralClick() {
    const entry_edit::InvoiceView v(records_);
    host::CriaNFProdRural(v.row("CDFILIAL"), v.row("NRLANCTONF"));
}

void TfrmLancNFEntrada::sbtAlmoLocalClick() {
    // The command stays ticked while its picker is open; the picker releases it on closing.
    mnuAlmoLocal->setCheckable(true);
    mnuAlmoLocal->setChecked(true);
    Cli_dfe99800::CriaAlmoLocal();
}

void TfrmLancNFEntrada::sbtImprimirClick() {
    // Just below the button's top edge, where the operator's pointer already is.
    pmnImprimir->popup(sbtImprimir->mapToGlobal(QPoint(0, 21)));
}

void TfrmLancNFEntrada::mnuEspNFEntClick() {
    host::LoadBPL(host::modules::EspelhoNFEntrada, QVariantList{QStringLiteral("M")});
}

void TfrmLancNFEntrada::mnuEtiquetaProdClick() {
    host::LoadBPL(host::modules::EtiquetaProduto, QVariantList{QStringLiteral("M")});
}
