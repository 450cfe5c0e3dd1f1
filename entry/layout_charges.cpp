// The charges (freight, insurance and other costs added to the invoice) and the additional-data
// messages printed with it, at the foot of the "Nota Fiscal" tab.

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "platform/host/dbctrls/db_grid.h"

#include <QBoxLayout>
#include <QGroupBox>

using namespace entry_layout;

void TfrmLancNFEntrada::buildCharges(QBoxLayout* foot) {
    QWidget* parent = foot->parentWidget();
    dbgItemEncargo = Grid(parent, "dbgItemEncargo", dtsItemEncargo);
    grbItemEncargo =
        GroupAround(parent, "grbItemEncargo", QStringLiteral("Encargos"), dbgItemEncargo);
    foot->addWidget(grbItemEncargo, 2);
    dbgDadosAdic = Grid(parent, "dbgDadosAdic", dtsDadosAdic);
    // A message is typed or chosen from the registry with the cell's button.
    dbgDadosAdic->Column(0).ButtonStyle = host::cbsEllipsis;
    dbgDadosAdic->ColumnsChanged();
    grbDadosAdic =
        GroupAround(parent, "grbDadosAdic", QStringLiteral("Dados Adicionais"), dbgDadosAdic);
    foot->addWidget(grbDadosAdic, 3);
}
