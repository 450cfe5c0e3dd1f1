// The branch panel above the tabs and the invoice header of the "Nota Fiscal" tab: receiver and
// operation type, counterpart, issue data, carrier, remittance and origin invoices.

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/screens/form_fields.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace entry_layout;
using host::FormFields;
using host::TDBDateEdit;
using host::TDBEdit;
using host::TDBMaskEdit;

namespace {

// A group box whose whole content is one widget.
void Fill(QGroupBox* group, QWidget* content) {
    // The constructor installs the layout on the group, and a widget takes only one layout, so
    // each group is filled once. The 6/2/6/4 margins frame the content inside the box.
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 2, 6, 4);
    box->addWidget(content);
}

// Pages of the stacked widget show one at a time; their indexes follow the order of addWidget,
// starting at 0.
QStackedWidget* Notebook(QWidget* parent, const char* name) {
    auto* book = new QStackedWidget(parent);
    book->setObjectName(QString::fromLatin1(name));
    return book;
}

// Form rows inside a widget with no margins of their own, for pages and group boxes.
QWidget* TightForm(QWidget* parent, FormFields*& fields) {
    // The FormFields is created on the new widget and handed back through the reference. Each
    // caller adds its rows through it and ends with finish(). Zero margins leave the spacing
    // around the form to the enclosing group box.
    auto* form = new QWidget(parent);
    fields = new FormFields(form);
    fields->layout()->setContentsMargins(0, 0, 0, 0);
    fields->layout()->setVerticalSpacing(4);
    return form;
}

} // namespace

void TfrmLancNFEntrada::buildBranchPanel() {
    panFilial = Panel(this, "panFilial");
    panFilial->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(panFilial);
    row->setContentsMargins(8, 4, 8, 4);
    // The mask "9999; " requires four digits and shows blanks as spaces, so a branch code is
    // entered as, for example, "0012".
    medCdFilial = InputBox(panFilial, "medCdFilial", 4);
    medCdFilial->setInputMask(QStringLiteral("9999; "));
    lblFilial = new QLabel(QStringLiteral("&Filial:"), panFilial);
    lblFilial->setObjectName(QStringLiteral("lblFilial"));
    // As the buddy, the code box takes the focus when the "&Filial" label's Alt+F shortcut is
    // pressed.
    lblFilial->setBuddy(medCdFilial);
    btpFilial = SearchButton(panFilial, "btpFilial", QStringLiteral("Filiais|Nenhuma filial"));
    edtNmFilial = LookupBox(panFilial, "edtNmFilial", 40);
    row->addWidget(lblFilial);
    row->addWidget(Strip(panFilial, {medCdFilial, btpFilial, edtNmFilial}));
    // The branch sits above the tabs: it chooses the list and stays in sight on every tab.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, panFilial);
}

// Builds the header as two columns of boxes on the panel pan, each column holding its boxes one
// above the other.
void TfrmLancNFEntrada::buildHeader(QWidget* page) {
    pan = Panel(page, "pan");
    auto* columns = new QHBoxLayout(pan);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(8);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    grbDestReme = Group(pan, "grbDestReme", QStringLiteral("Destinatário"));
    // Filled by TightForm in the next line before any row is added.
    FormFields* receiver;
    Fill(grbDestReme, TightForm(grbDestReme, receiver));
    dbeCdEmpresa = DbEdit<TDBEdit>(pan, "dbeCdEmpresa", dtsPadrao, "CDEMPRESA", 2);
    btpEmpresa = SearchButton(pan, "btpEmpresa", QStringLiteral("Empresas|Nenhuma empresa"));
    dbeNmEmpresa = LookupBox(pan, "dbeNmEmpresa");
    // The object that add returns is named lblEmpresa.
    receiver
        ->add(QStringLiteral("Em&presa:"),
              Strip(pan, {dbeCdEmpresa, btpEmpresa, dbeNmEmpresa}, true))
        ->setObjectName(QStringLiteral("lblEmpresa"));
    dbeCdInscEsta = DbEdit<TDBEdit>(pan, "dbeCdInscEsta", dtsPadrao, "CDINSCESTA", 16);
    receiver->add(QStringLiteral("Insc. Estad&ual:"), dbeCdInscEsta);
    // Puts the operation type on a row of its own, below the company and state registration.
    receiver->nextRow();
    dbeCdTipoOper = DbEdit<TDBEdit>(pan, "dbeCdTipoOper", dtsPadrao, "CDTIPOOPER", 2);
    btpTipoOper = SearchButton(pan, "btpTipoOper",
                               QStringLiteral("Tipos de Operação|Nenhum tipo de operação"));
    receiver->add(QStringLiteral("&Tipo de Operação:"), Strip(pan, {dbeCdTipoOper, btpTipoOper}))
        ->setObjectName(QStringLiteral("lblTipoOper"));
    receiver->finish();
    left->addWidget(grbDestReme);
    // The order of addWidget fixes the order from top to bottom: receiver, counterpart, emission
    // data. The stretch takes any spare height below them.
    left->addWidget(buildCounterpart(pan));
    left->addWidget(buildEmissionData(pan));
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(buildTransport(pan));
    right->addWidget(buildRemittanceAndOrigin(pan));
    right->addStretch(1);

    // The header keeps its natural height; the items and taxes below take the rest.
    pan->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Equal stretch factors give the two columns the same share of the width.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
}

// Holds three pages in nbkDestino, one per kind of counterpart, inside the "Fornecedor" group.
QWidget* TfrmLancNFEntrada::buildCounterpart(QWidget* parent) {
    grbFornecedor = Group(parent, "grbFornecedor", QStringLiteral("Fornecedor"));
    nbkDestino = Notebook(grbFornecedor, "nbkDestino");
    Fill(grbFornecedor, nbkDestino);

    // Pages in the order the operation type names them: client, supplier, issuing branch.
    dbeNrInsJurClie =
        DbEdit<TDBMaskEdit>(nbkDestino, "dbeNrInsJurClie", dtsPadrao, "NRINSJURNF", 18);
    btpCliente = SearchButton(nbkDestino, "btpCliente", QStringLiteral("Clientes|Nenhum cliente"));
    edtNmCliente = LookupBox(nbkDestino, "edtNmCliente");
    nbkDestino->addWidget(Strip(nbkDestino, {dbeNrInsJurClie, btpCliente, edtNmCliente}, true));

    // The client page and this supplier page bind the same field, NRINSJURNF, so whichever page
    // shows, the same column is edited.
    dbeNrInsJurNF = DbEdit<TDBMaskEdit>(nbkDestino, "dbeNrInsJurNF", dtsPadrao, "NRINSJURNF", 18);
    btpFornecedor =
        SearchButton(nbkDestino, "btpFornecedor", QStringLiteral("Fornecedores|Nenhum fornecedor"));
    edtNmFornecedor = LookupBox(nbkDestino, "edtNmFornecedor");
    auto* supplier = Strip(nbkDestino, {dbeNrInsJurNF, btpFornecedor, edtNmFornecedor}, true);
    supplier->setObjectName(QStringLiteral("Panel9"));
    nbkDestino->addWidget(supplier);

    // The issuing-branch page binds CDFILIEMIT instead of NRINSJURNF.
    dbeCdFilial = DbEdit<TDBEdit>(nbkDestino, "dbeCdFilial", dtsPadrao, "CDFILIEMIT", 4);
    btpFiliEmit = SearchButton(nbkDestino, "btpFiliEmit", QStringLiteral("Filiais|Nenhuma filial"));
    edtNmFiliEmit = LookupBox(nbkDestino, "edtNmFiliEmit");
    nbkDestino->addWidget(Strip(nbkDestino, {dbeCdFilial, btpFiliEmit, edtNmFiliEmit}, true));

    // Index 1 is the supplier page, the second added, which matches the group's "Fornecedor"
    // title.
    nbkDestino->setCurrentIndex(1);
    return grbFornecedor;
}

// Uses a local FormFields on panEmisData with the same spacing as TightForm, but with a top margin
// of 2.
QWidget* TfrmLancNFEntrada::buildEmissionData(QWidget* parent) {
    panEmisData = Panel(parent, "panEmisData");
    FormFields fields(panEmisData);
    fields.layout()->setContentsMargins(0, 2, 0, 0);
    fields.layout()->setVerticalSpacing(4);

    dbeSerie = DbEdit<TDBEdit>(panEmisData, "dbeSerie", dtsPadrao, "CDSERIEENTR", 5);
    btpSerieNF = SearchButton(panEmisData, "btpSerieNF", QStringLiteral("Séries|Nenhuma série"));
    fields.add(QStringLiteral("&Série:"), Strip(panEmisData, {dbeSerie, btpSerieNF}))
        ->setObjectName(QStringLiteral("lblSerie"));
    dbeNumero = DbEdit<TDBEdit>(panEmisData, "dbeNumero", dtsPadrao, "NRNOTAFISC", 10);
    fields.add(QStringLiteral("&Número:"), dbeNumero);
    dbeModDocFis = DbEdit<TDBEdit>(panEmisData, "dbeModDocFis", dtsPadrao, "CDMODDOCFISC", 2);
    btpModDocFisc = SearchButton(panEmisData, "btpModDocFisc",
                                 QStringLiteral("Modelos de Documento Fiscal|Nenhum modelo"));
    dbeNmModDocFis = LookupBox(panEmisData, "dbeNmModDocFis");
    fields.add(QStringLiteral("Mo&delo:"),
               Strip(panEmisData, {dbeModDocFis, btpModDocFisc, dbeNmModDocFis}, true));
    fields.nextRow();

    dbdDtEmissao = DbEdit<TDBDateEdit>(panEmisData, "dbdDtEmissao", dtsPadrao, "DTEMISSAO", 10);
    fields.add(QStringLiteral("Em&issão:"), dbdDtEmissao);
    dbdEntrSaid = DbEdit<TDBDateEdit>(panEmisData, "dbdEntrSaid", dtsPadrao, "DTENTRSAID", 10);
    fields.add(QStringLiteral("Ent&rada:"), dbdEntrSaid);
    dbeVrNotaFisc = DbEdit<TDBEdit>(panEmisData, "dbeVrNotaFisc", dtsPadrao, "VRNOTAFISC", 0);
    // Right alignment lines up the invoice value the way numbers are usually shown.
    dbeVrNotaFisc->setAlignment(Qt::AlignRight);
    fields.add(QStringLiteral("&Valor NF:"), dbeVrNotaFisc);
    fields.nextRow();

    dbeCodiCFOp = DbEdit<TDBEdit>(panEmisData, "dbeCodiCFOp", dtsPadrao, "CDFISOPENTF", 5);
    dbeDescCFOp = DbEdit<TDBEdit>(panEmisData, "dbeDescCFOp", dtsPadrao, "DSCDFISOPENF", 0);
    fields.add(QStringLiteral("&CFOP:"), Strip(panEmisData, {dbeCodiCFOp, dbeDescCFOp}, true), 5)
        ->setObjectName(QStringLiteral("lblCFOp"));
    fields.nextRow();

    // The NF-e access key, or the verification code of a service invoice.
    ntbChave = Notebook(panEmisData, "ntbChave");
    // Page 0 holds the masked NF-e key and page 1 the service-invoice code. Both are 54 wide, and
    // each binds its own field.
    dbeChaveAcesso = DbEdit<TDBMaskEdit>(ntbChave, "dbeChaveAcesso", dtsPadrao, "NRACESSONFE", 54);
    dbeChavePServ = DbEdit<TDBEdit>(ntbChave, "dbeChavePServ", dtsPadrao, "CDCHAVEACESNFPS", 54);
    ntbChave->addWidget(Strip(ntbChave, {dbeChaveAcesso}));
    ntbChave->addWidget(Strip(ntbChave, {dbeChavePServ}));
    // The first page added becomes current in a QStackedWidget, so the NF-e key shows until
    // something changes the page.
    fields.add(QStringLiteral("C&have NF-e:"), ntbChave, 5)
        ->setObjectName(QStringLiteral("lblChave"));
    fields.finish();
    return panEmisData;
}

// Page 0 of nbkTransport is the carrier form; page 1 is the grid that takes its place.
QWidget* TfrmLancNFEntrada::buildTransport(QWidget* parent) {
    grbTransport = Group(parent, "grbTransport", QStringLiteral("Transportadora"));
    nbkTransport = Notebook(grbTransport, "nbkTransport");
    Fill(grbTransport, nbkTransport);

    FormFields* fields;
    QWidget* carrier = TightForm(nbkTransport, fields);
    dbeNrInsJurTran =
        DbEdit<TDBMaskEdit>(carrier, "dbeNrInsJurTran", dtsPadrao, "NRINSJURTRAN", 18);
    btpTransport = SearchButton(carrier, "btpTransport",
                                QStringLiteral("Transportadoras|Nenhuma transportadora"));
    edtNmRazSocTrans = LookupBox(carrier, "edtNmRazSocTrans");
    fields
        ->add(QStringLiteral("CNPJ/CPF:"),
              Strip(carrier, {dbeNrInsJurTran, btpTransport, edtNmRazSocTrans}, true), 5)
        ->setObjectName(QStringLiteral("lblNrInsJurTran"));
    fields->nextRow();
    dbeEndeTrans = LookupBox(carrier, "dbeEndeTrans");
    fields->add(QStringLiteral("Endereço:"), dbeEndeTrans, 3);
    dbeInscEstaTrans = LookupBox(carrier, "dbeInscEstaTrans", 14);
    fields->add(QStringLiteral("Insc. Est.:"), dbeInscEstaTrans);
    fields->nextRow();
    dbeMuniTrans = LookupBox(carrier, "dbeMuniTrans");
    fields->add(QStringLiteral("Município:"), dbeMuniTrans);
    dbeUFTrans = LookupBox(carrier, "dbeUFTrans", 2);
    fields->add(QStringLiteral("UF:"), dbeUFTrans);
    // Captions and stored codes pair up by position, so "Terceiros" writes "2" and "Sem Frete"
    // writes "9" into IDPGTOFRETE. The two lists must keep the same order and length.
    cbbFreteConta = new host::TDBComboBox(carrier);
    cbbFreteConta->setObjectName(QStringLiteral("cbbFreteConta"));
    cbbFreteConta->SetItems(
        {QStringLiteral("Emitente"), QStringLiteral("Destinatário"), QStringLiteral("Terceiros"),
         QStringLiteral("Sem Frete")},
        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9")});
    cbbFreteConta->SetDataSource(dtsPadrao);
    cbbFreteConta->SetDataField(QStringLiteral("IDPGTOFRETE"));
    fields->add(QStringLiteral("Frete p/ Conta:"), cbbFreteConta);
    fields->finish();
    nbkTransport->addWidget(carrier);

    // Entries without an invoice take the carrier's place for operation type "11".
    dbgItemSemNF = Grid(nbkTransport, "dbgItemSemNF", dtsItemNotaFisc);
    // The first column gets an ellipsis button, followed by ColumnsChanged, as is done for
    // dbgDadosAdic.
    dbgItemSemNF->Column(0).ButtonStyle = host::cbsEllipsis;
    dbgItemSemNF->ColumnsChanged();
    nbkTransport->addWidget(dbgItemSemNF);
    return grbTransport;
}

// Stacks the remittance panel above the origin panel in one holder widget with no margins.
QWidget* TfrmLancNFEntrada::buildRemittanceAndOrigin(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    // The group sits alone in a panel with a zero-margin layout, so the panel, not the group, is
    // what the stack holds.
    panDadosNFRemessa = Panel(holder, "panDadosNFRemessa");
    auto* remittance =
        Group(panDadosNFRemessa, "grbDadosNFRemessa", QStringLiteral("Nota Fiscal de Remessa"));
    FormFields* remit;
    QWidget* remittanceForm = TightForm(remittance, remit);
    Fill(remittance, remittanceForm);
    dbeForneNFRemessa =
        DbEdit<TDBMaskEdit>(remittanceForm, "dbeForneNFRemessa", dtsPadrao, "NRINSJURFORREME", 18);
    btpForneNFRemessa = SearchButton(remittanceForm, "btpForneNFRemessa",
                                     QStringLiteral("Fornecedores|Nenhum fornecedor"));
    remit
        ->add(QStringLiteral("Remetente:"),
              Strip(remittanceForm, {dbeForneNFRemessa, btpForneNFRemessa}))
        ->setObjectName(QStringLiteral("lblForneNFRemessa"));
    dbeNumNFRemessa =
        DbEdit<TDBEdit>(remittanceForm, "dbeNumNFRemessa", dtsPadrao, "NRNFREMESSA", 10);
    remit->add(QStringLiteral("Nº NF:"), dbeNumNFRemessa);
    remit->finish();
    auto* remittanceBox = new QVBoxLayout(panDadosNFRemessa);
    remittanceBox->setContentsMargins(0, 0, 0, 0);
    remittanceBox->addWidget(remittance);
    stack->addWidget(panDadosNFRemessa);

    panNFOrigem = Panel(holder, "panNFOrigem");
    grbNFOrigem = Group(panNFOrigem, "grbNFOrigem", QStringLiteral("Nota Fiscal de Origem"));
    nbkNFOrigem = Notebook(grbNFOrigem, "nbkNFOrigem");
    Fill(grbNFOrigem, nbkNFOrigem);
    auto* originBox = new QVBoxLayout(panNFOrigem);
    originBox->setContentsMargins(0, 0, 0, 0);
    originBox->addWidget(grbNFOrigem);

    // Page 1: the origin invoice of operation types "03" and "14".
    FormFields* single;
    // These are InputBox controls, not DbEdit, so none of them is bound to dtsPadrao here.
    QWidget* byInvoice = TightForm(nbkNFOrigem, single);
    dbeCdSerie = InputBox(byInvoice, "dbeCdSerie", 5);
    single->add(QStringLiteral("Série:"), dbeCdSerie);
    dbeNrNotaFisc = InputBox(byInvoice, "dbeNrNotaFisc", 10);
    btpNotaFiscOrigem = SearchButton(byInvoice, "btpNotaFiscOrigem",
                                     QStringLiteral("Notas Fiscais de Origem|Nenhuma nota fiscal"));
    single->add(QStringLiteral("Número:"), Strip(byInvoice, {dbeNrNotaFisc, btpNotaFiscOrigem}))
        ->setObjectName(QStringLiteral("lblNrNotaFisc"));
    single->finish();
    nbkNFOrigem->addWidget(byInvoice);

    // Page 2: the outgoing invoices a return goes back to, one or a list.
    FormFields* returns;
    QWidget* byReturn = TightForm(nbkNFOrigem, returns);
    rbtUnica = new QRadioButton(QStringLiteral("Única"), byReturn);
    rbtUnica->setObjectName(QStringLiteral("rbtUnica"));
    rbtLista = new QRadioButton(QStringLiteral("Lista"), byReturn);
    rbtLista->setObjectName(QStringLiteral("rbtLista"));
    auto* originKind = new QButtonGroup(byReturn);
    originKind->addButton(rbtUnica);
    originKind->addButton(rbtLista);
    // A QButtonGroup is exclusive by default, so checking one radio button unchecks the other. The
    // page starts on "Única".
    rbtUnica->setChecked(true);
    btpLista = new QToolButton(byReturn);
    btpLista->setObjectName(QStringLiteral("btpLista"));
    btpLista->setText(QStringLiteral("..."));
    btpLista->setToolTip(QStringLiteral("Escolher as notas fiscais da lista"));
    // NoFocus keeps the list button out of the tab order.
    btpLista->setFocusPolicy(Qt::NoFocus);
    // Disabled to match the "Única" choice it starts with; no connection here enables it.
    btpLista->setEnabled(false);
    returns->add(QStringLiteral("Origem:"), Strip(byReturn, {rbtUnica, rbtLista, btpLista}), 3)
        ->setObjectName(QStringLiteral("lblOrigem"));
    returns->nextRow();
    // Serie and number of the outgoing invoice, again unbound InputBox controls, with a search
    // button beside the number.
    dbeSerieSaida = InputBox(byReturn, "dbeSerieSaida", 5);
    returns->add(QStringLiteral("Série:"), dbeSerieSaida);
    dbeNumeroSaida = InputBox(byReturn, "dbeNumeroSaida", 10);
    btpNFSaida = SearchButton(byReturn, "btpNFSaida",
                              QStringLiteral("Notas Fiscais de Saída|Nenhuma nota fiscal"));
    returns->add(QStringLiteral("Número:"), Strip(byReturn, {dbeNumeroSaida, btpNFSaida}))
        ->setObjectName(QStringLiteral("lblNumeroSaida"));
    returns->finish();
    nbkNFOrigem->addWidget(byReturn);
    // The remittance panel was added first, so the origin panel sits below it.
    stack->addWidget(panNFOrigem);
    return holder;
}
