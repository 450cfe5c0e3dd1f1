// The three modes of the screen (browse, insert, edit) and the commands that move between them.

#include "entry/lanc_nf_entrada.h"

#include <QAction>
#include <QTabWidget>

void TfrmLancNFEntrada::sbtIncluirClick() {}

void TfrmLancNFEntrada::AtualizaMenus() {
    if (!tshVencimento)
        return; // still being built
    const std::pair<QAction*, QWidget*> tabs[] = {{mnuFolhaDados, tshFolhaDados},
                                                  {mnuFormulario, tshFormulario},
                                                  {mnuVencimentos, tshVencimento}};
    for (const auto& [item, page] : tabs) {
        item->setEnabled(pgcPadrao->isTabEnabled(pgcPadrao->indexOf(page)));
        item->setChecked(pgcPadrao->currentWidget() == page);
    }
}
