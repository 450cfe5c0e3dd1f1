#include "entry/lanc_nf_entrada.h"

#include "package/module_vars.h"
#include "screens/secondary_screens.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Cli_dfe99000;

TfrmLancNFEntrada::TfrmLancNFEntrada(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmLancNFEntrada"));
    setWindowTitle(QStringLiteral("Lançamento NF Complemento/Importação"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* placeholder = new QLabel(this);
    placeholder->setAlignment(Qt::AlignCenter);
    layout->addWidget(placeholder);
    resize(1000, 640);
    FormCreate();
}

TfrmLancNFEntrada::~TfrmLancNFEntrada() = default;

QString TfrmLancNFEntrada::branchCode() const {
    return host::FiliProc();
}

void TfrmLancNFEntrada::FormCreate() {
    // Creation resets the screen's working state, as a fresh screen must not see the last one's.
    boChange = false;
    boIdCriado = false;
    boAlteraNF = true;
    boTotaItem = false;
    boInsert = false;
    boAtuaNovoCod = false;
    boCodBar = true;
    boLote = true;
    boPertFili = true;
    inCodigo = inCodiItem = inCodiItemNF = inContSequencial = 0;
    reDiferenca = 0;
    stTodos = QStringLiteral("N");
    stFiltro = QStringLiteral("J");
    stCdCli.clear();
    boChange = true;
}

void TfrmLancNFEntrada::FormClose() {
    boChange = false;
    boIdCriado = false;
    host::SetMsgEventForm({});
    // The filter and replication screens belong to this screen's life.
    delete Cli_dfe99300::frmFiltroNFEntrada.data();
    delete Cli_dfe99400::frmReplicDoc.data();
    Cli_dfe99400::stCodigo.clear();
    boChange = true;
}

void TfrmLancNFEntrada::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmLancNFEntrada::GetParamDFE(const QString&) {}

void TfrmLancNFEntrada::sbtIncluirClick() {}
