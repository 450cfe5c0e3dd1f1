// What the operation type in force changes on the screen: the counterpart page, the items
// notebook, the panels and their captions, and the commands and tabs that depend on it.

#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTabWidget>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::TrimmedText;

void TfrmLancNFEntrada::ShowOperationPanels(const QString& type) {
    // Items: related invoices for transfers, the origin's products for returns against them.
    const bool isReturn = TipoOper(0) == u"S";
    if (type == u"05") {
        nbkItensNF->setCurrentIndex(1);
        grbDadosProd->setTitle(msg("NF_SR"));
    } else {
        grbDadosProd->setTitle(msg("Dad_Prod"));
        nbkItensNF->setCurrentIndex(isReturn && DevolucaoOrigem() && TipoOper(14) != u"S" ? 2 : 0);
    }
    nbkNFOrigem->setCurrentIndex(isReturn ? 1 : 0);

    // A reversal says so in its fiscal-operation description.
    const bool reversal = TipoOper(8) == u"S";
    QPalette palette = dbeDescCFOp->palette();
    palette.setColor(QPalette::Base, reversal ? palette.color(QPalette::ToolTipBase)
                                              : QApplication::palette().color(QPalette::Base));
    dbeDescCFOp->setPalette(palette);
    if (reversal && records_.cdsNotaFiscal.Editing())
        records_.cdsNotaFiscal.SetFieldValue(QStringLiteral("DSCDFISOPENF"),
                                             msg("mensEstor", "msgPadrao2"));

    // An entry without invoice lists its items where the carrier would be.
    const bool withoutInvoice = type == u"11";
    nbkTransport->setCurrentIndex(withoutInvoice ? 1 : 0);
    grbTransport->setTitle(msg(withoutInvoice ? "E_SN" : "Transportadora"));
}

void TfrmLancNFEntrada::SwitchForOperationType() {
    const QString type = currentOperType;
    const entry_edit::InvoiceView v(records_);
    const auto& types = lookups.qryTipoOperac;
    const auto typeField = [&types](const char* field) {
        return types.Active() && !types.IsEmpty()
                   ? types.FieldByName(QString::fromLatin1(field)).AsString().trimmed()
                   : QString();
    };

    // The origin quantity column belongs to types that return part of an origin.
    if (const int column = host::IndiceCol(*dbgItemProduto, QStringLiteral("QTITEMORIG"));
        column >= 0) {
        dbgItemProduto->Column(column).Visible = TipoOper(14) == u"S";
        dbgItemProduto->ColumnsChanged();
    }

    const bool payables = typeField("IDUTILVENC") != u"N" && v.param("IDTRATAVENC") != u"N";
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshVencimento), payables);
    mnuVencimentos->setEnabled(payables);
    dbgContaPagar->SetReadOnlyGrid(v.param("IDTRATAVENC") == u"M" ||
                                   v.header("IDDOCFINANC") == u"L");
    dbgItemEncargo->setEnabled(type != u"09");
    grbProdEmiss->setEnabled(type != u"05");

    // Transfers, returns and entries without invoice name their documents from an empty row.
    if ((type == u"03" || type == u"05" || type == u"11") && HeaderEditing()) {
        auto& related = records_.cdsItemNotaFisc;
        related.Close();
        related.CreateDataSet();
        related.Append();
    }
    ShowOperationPanels(type);

    const QString kind = typeField("IDORIGDESTOP");
    const int page = kind == u"C" ? 0 : kind == u"L" ? 2 : 1;
    nbkDestino->setCurrentIndex(page);
    grbFornecedor->setTitle(msg(page == 0 ? "Cliente" : "Fornecedor"));
    mnuConheTransp->setEnabled(type == u"01" && page == 1 &&
                               records::HasCurrentRow(records_.cdsRomaneioNF));
    AjustaPanels();
}

void TfrmLancNFEntrada::dbeCdTipoOperExit() {
    stTodos = QStringLiteral("N");
    if (!HeaderEditing())
        return;
    Vd_TpOper();
    SwitchForOperationType();
}
