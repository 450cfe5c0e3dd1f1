/*
 * Shows a read-only list of the closing errors that concern one product or the whole entry, with
 * texts from its own catalogue. The list is rebuilt from the entry screen's cdsRetornoFecha each
 * time the view is shown. stTipoErro and stCdProduto, stored before showing, choose the lines. The
 * view frees itself when closed.
 */
#include "screens/closing_errors/vis_erro_lanc_entr.h"

#include "entry/lanc_nf_entrada.h"
#include "entry/records/field_text.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "screens/pickers/picker_support.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Cli_dfe99500;

namespace {

QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmVisErroLancEntr"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

} // namespace

TfrmVisErroLancEntr::TfrmVisErroLancEntr(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmVisErroLancEntr"));
    setWindowTitle(QStringLiteral("Visualização dos Erros"));
    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("&Erros:"), panCorpo);
    lsbErros = new QListWidget(panCorpo);
    lsbErros->setObjectName(QStringLiteral("lsbErros"));
    lsbErros->setWordWrap(true);
    lsbErros->setMinimumSize(480, 160);
    caption->setBuddy(lsbErros);
    column->addWidget(caption);
    column->addWidget(lsbErros, 1);
    // Only a view: one button closes it.
    sbtConfirmar->hide();
    sbtCancelar->setText(QStringLiteral("&Fechar"));
    resize(sizeHint().expandedTo(QSize(540, 260)));
}

void TfrmVisErroLancEntr::FormActivate() {
    // Clearing first keeps repeated showings from piling up lines. An inactive answer leaves the
    // list empty.
    lsbErros->clear();
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    if (!entry || !entry->cdsRetornoFecha.Active())
        return;
    auto& result = entry->cdsRetornoFecha;
    for (result.First(); !result.Eof(); result.Next()) {
        const QString code = records::TrimmedText(result, "CDERRO");
        // Type "L" shows at most one line: the first DFE11000_2 row adds the duplicate-document
        // text and ends the scan, and every other row is skipped.
        if (stTipoErro == u"L") {
            if (code == u"DFE11000_2") {
                lsbErros->addItem(msg("Doc_cad"));
                break;
            }
            continue;
        }
        // For other types only rows whose object equals the trimmed product code count. Each
        // EST11000_2 or LIB00200_3 row among them adds its line, and other codes add nothing.
        if (records::TrimmedText(result, "CDOBJETO") != stCdProduto.trimmed())
            continue;
        if (code == u"EST11000_2")
            lsbErros->addItem(msg("Prod_inativo"));
        else if (code == u"LIB00200_3")
            lsbErros->addItem(msg("Oper_Bloq"));
    }
}

void TfrmVisErroLancEntr::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    FormActivate();
}

// deleteLater runs after the base has finished closing, so the object lives until control returns
// to the event loop. A pointer the creator keeps dangles after that.
void TfrmVisErroLancEntr::done(int result) {
    host::TfrmRotiGeral::done(result);
    // The view is built for each showing: closing it frees it.
    deleteLater();
}
