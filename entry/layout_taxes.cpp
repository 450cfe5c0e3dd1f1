// The taxes of the "Nota Fiscal" tab: the current item's taxes and the invoice's tax totals,
// both over the work tables the screen edits before they go back to the server.

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"

#include <QBoxLayout>
#include <QGroupBox>

using namespace entry_layout;

void TfrmLancNFEntrada::buildTaxes(QBoxLayout* foot) {
    QWidget* parent = foot->parentWidget();
    // The tax, how it is levied, then base, reduction, rate and value, as on the printed invoice.
    dbgItemProImpos =
        GridOf(parent, "dbgItemProImpos", dtsTrabItProImpos,
               {"SGIMPOSTO", "CDFISCIMPOIT", "CDSTRIBITNFE", "VRBCALCIMPOIT", "VRREDBCIMPOIT",
                "VRALIQIMPOIT", "VRIMPOSVISUIT", "IDMODBCITEMNFE", "IDMODBCSTITENFE", "IDIMAGEM"});
    grbProdEmiss =
        GroupAround(parent, "grbProdEmiss", QStringLiteral("Impostos do Produto"), dbgItemProImpos);
    foot->addWidget(grbProdEmiss, 3);
    dbgImposNFTot = Grid(parent, "dbgImposNFTot", dtsTrabImposNFTot);
    grbImposNFTot =
        GroupAround(parent, "grbImposNFTot", QStringLiteral("Totais dos Impostos"), dbgImposNFTot);
    foot->addWidget(grbImposNFTot, 2);
}
