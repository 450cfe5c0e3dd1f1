// The list tab ("Romaneio") and the payables tab ("Vencimento"); the invoice tab between them is
// laid out by the header, items, taxes and charges files.

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"

#include <QGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace entry_layout;

void TfrmLancNFEntrada::buildListTab() {
    pgcPadrao->setTabText(pgcPadrao->indexOf(tshFolhaDados), QStringLiteral("Romaneio"));
    pgcPadrao->setTabText(pgcPadrao->indexOf(tshFormulario), QStringLiteral("Nota Fiscal"));
    // The list browses the invoices a filter found; the header is fetched when a row is opened.
    dbgPadrao->SetDataSource(dtsRomaneioNF);
    dbgPadrao->SetColumns(VisibleColumns(records_.cdsRomaneioNF));
    FitColumns(dbgPadrao);
}

void TfrmLancNFEntrada::buildPayablesTab() {
    tshVencimento = new QWidget(pgcPadrao);
    tshVencimento->setObjectName(QStringLiteral("tshVencimento"));
    auto* page = new QVBoxLayout(tshVencimento);
    page->setContentsMargins(6, 6, 6, 6);
    dbgContaPagar = Grid(tshVencimento, "dbgContaPagar", dtsContaPagar);
    page->addWidget(
        GroupAround(tshVencimento, "grbContaPagar", QStringLiteral("Vencimentos"), dbgContaPagar));
    pgcPadrao->addTab(tshVencimento, QStringLiteral("Vencimento"));
}
