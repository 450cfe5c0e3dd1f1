#pragma once

// The incoming-invoice entry screen: an MDI child of the host's main window with three tabs, the
// invoice list ("Romaneio"), the current invoice ("Nota Fiscal") and its payables ("Vencimento").
// It owns the invoice records and one data source per dataset; the layout is declared once, by
// area, in the entry/layout_*.cpp files, and the records ask the screen what they need through
// TRecordsHost. It is created once and reused by its creator.

#include "entry/af_import/af_work.h"
#include "entry/lookups.h"
#include "entry/nfe_import/nfe_work.h"
#include "entry/records/lanc_nf_records.h"
#include "entry/records/records_host.h"
#include "platform/host/screens/frm_padrao.h"
#include "remote/call_frame.h"
#include "remote/connections.h"

#include <QDate>
#include <QPointer>
#include <utility>

class QBoxLayout;
class QFrame;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace host {
class TBtnPesquisa;
class TDBComboBox;
class TDBDateEdit;
class TDBEdit;
class TDBMaskEdit;
} // namespace host

class TfrmLancNFEntrada : public host::TfrmPadrao, public TRecordsHost {
    Q_OBJECT
public:
    explicit TfrmLancNFEntrada(QWidget* parent = nullptr);
    ~TfrmLancNFEntrada() override;

    // The invoice list has been opened by a filter (its data source is enabled).
    bool isListOpen() const;
    // Set by the filter screen's "include" button: start a new invoice as soon as the list opens.
    bool insertOnStart() const { return insertOnStart_; }
    void setInsertOnStart(bool on) { insertOnStart_ = on; }
    // After the filter has run: clears its markers and starts the new invoice it asked for.
    void followFilter();

    // The branch typed in the branch box (medCdFilial).
    QString branchCode() const;

    TLancNFEntradaRecords& Records() { return records_; }

    // ---- TRecordsHost: what the records ask of the screen
    QString ActiveControlName() const override;
    QString ActivePageName() const override;
    QString BranchBoxText() const override;
    void FocusControl(const QString& name) override;
    void FocusGridColumn(const QString& grid, const QString& field) override;
    void ShowDiscountColumn(const QString& field) override;
    // Hooks whose answers come with the operation-type and loading logic.
    QString TipoOper(int index) const override;
    std::optional<QString> OpenTipoOperac(const QString& code) override;
    void NewHeaderStarted() override;
    void OpenInscrEstad(const QString& company, const QString& registration) override;
    void GravaVencimento() override;
    void ContaPagarBeforePost() override;
    void ContaPagarBeforeDelete() override;

    // ---- data sources, one per dataset the screen shows
    host::TDataSource *dtsRomaneioNF, *dtsItemProduto, *dtsTrabItProImpos, *dtsTrabImposNFTot,
        *dtsItemEncargo, *dtsContaPagar, *dtsDadosAdic, *dtsItemNotaFisc, *dtsItemNFOrigem,
        *dtsErrosVisual, *dtsNFRelacAF;

    // ---- branch panel, above the tabs
    QFrame* panFilial;
    QLabel* lblFilial;
    QLineEdit* medCdFilial;
    host::TBtnPesquisa* btpFilial;
    QLineEdit* edtNmFilial;

    // ---- tabs beyond the base's two
    QWidget* tshVencimento = nullptr;

    // ---- header of the "Nota Fiscal" tab
    QFrame* pan;
    host::TDBEdit *dbeCdEmpresa, *dbeCdTipoOper, *dbeCdInscEsta;
    QLineEdit *dbeNmEmpresa, *dbeNmModDocFis, *edtNmCliente, *edtNmFornecedor, *edtNmFiliEmit;
    host::TBtnPesquisa *btpEmpresa, *btpTipoOper;
    QGroupBox* grbFornecedor;
    QStackedWidget* nbkDestino;
    host::TDBMaskEdit *dbeNrInsJurClie, *dbeNrInsJurNF;
    host::TDBEdit* dbeCdFilial;
    host::TBtnPesquisa *btpCliente, *btpFornecedor, *btpFiliEmit;
    QGroupBox* grbDestReme;
    QFrame* panEmisData;
    host::TDBEdit *dbeSerie, *dbeNumero, *dbeModDocFis, *dbeVrNotaFisc, *dbeCodiCFOp, *dbeDescCFOp;
    host::TBtnPesquisa *btpSerieNF, *btpModDocFisc;
    host::TDBDateEdit *dbdDtEmissao, *dbdEntrSaid;
    QStackedWidget* ntbChave;
    host::TDBMaskEdit* dbeChaveAcesso;
    host::TDBEdit* dbeChavePServ;
    QGroupBox* grbTransport;
    QStackedWidget* nbkTransport;
    host::TDBMaskEdit* dbeNrInsJurTran;
    host::TBtnPesquisa* btpTransport;
    QLineEdit *edtNmRazSocTrans, *dbeEndeTrans, *dbeMuniTrans, *dbeUFTrans, *dbeInscEstaTrans;
    host::TDBComboBox* cbbFreteConta;
    QFrame* panDadosNFRemessa;
    host::TDBMaskEdit* dbeForneNFRemessa;
    host::TDBEdit* dbeNumNFRemessa;
    host::TBtnPesquisa* btpForneNFRemessa;
    QFrame* panNFOrigem;
    QGroupBox* grbNFOrigem;
    QStackedWidget* nbkNFOrigem;
    QLineEdit *dbeCdSerie, *dbeNrNotaFisc, *dbeSerieSaida, *dbeNumeroSaida;
    host::TBtnPesquisa *btpNotaFiscOrigem, *btpNFSaida;
    QRadioButton *rbtUnica, *rbtLista;
    QToolButton* btpLista;

    // ---- items, taxes, charges and additional data
    QGroupBox* grbDadosProd;
    QStackedWidget* nbkItensNF;
    host::TDBGrid *dbgItemProduto, *dbgItemNotaFisc, *dbgItemsNFForn, *dbgItemSemNF;
    QGroupBox *grbProdEmiss, *grbImposNFTot, *grbItemEncargo, *grbDadosAdic;
    host::TDBGrid *dbgItemProImpos, *dbgImposNFTot, *dbgItemEncargo, *dbgDadosAdic;

    // ---- payables
    host::TDBGrid* dbgContaPagar;

    // ---- the screen's own commands
    QMenu *mnuExibir, *mnuOperacoes, *pmnImprimir;
    QAction *mnuFolhaDados, *mnuFormulario, *mnuVencimentos;
    QAction *mnuImportaAF, *mnuImportaNFe, *mnuConsisteAF, *mnuFiltro, *mnuReplicDoc, *mnuRateio,
        *mnuConheTransp, *mnuAlmoLocal, *mnuNFProdRural, *mnuErros, *mnuErrosLanc, *mnuErrosItem,
        *mnuEspNFEnt, *mnuEtiquetaProd;
    QToolButton *sbtImportaAF, *sbtImportaNFe, *sbtConsisteAF, *sbtFiltro, *sbtReplicDoc,
        *sbtRateio, *sbtConheTransp, *sbtAlmoLocal, *sbtNFProdRural, *sbtErros, *sbtImprimir;

    // ---- command handlers (the edit-mode commands are in their section below). The commands
    // whose screens are not part of this version say so rather than doing nothing.
    // The AF import (entry/af_import/): the AF screen, then the header from its answer.
    void sbtImportaAFClick();
    void sbtImportaNFeClick();
    // The AF consistency report of the invoice shown.
    void sbtConsisteAFClick();
    void sbtReplicDocClick();
    void sbtRateioClick();
    // The freight-bill toggle (entry/documents/freight_link.cpp): down, link freight bills;
    // released while the invoice is only shown, view its link (the toggle stays down); released
    // while it is typed, drop the current related document without opening the screen.
    void sbtConheTranspClick();
    // What the freight-bill screen reads of this screen and hands back to it.
    std::pair<QString, QString> CurrentRelatedDocument() const; // CDFILIALIT, NRLANCTONFIT
    std::pair<QDate, QDate> ListEntryPeriod() const; // the invoice list filter's entry period
    // After a link was stored: the related documents read again and the toggle set by them.
    void FreightLinked();
    // The invoice has related documents naming a launch: the toggle stays down while it has.
    bool HasRelatedDocuments();
    void sbtAlmoLocalClick();
    void sbtNFProdRuralClick();
    void sbtImprimirClick();
    // Tells the operator the command's work is not in this version; nothing changes.
    static void NotAvailableYet();
    void mnuEspNFEntClick();
    void mnuEtiquetaProdClick();
    void mnuFolhaDadosClick();
    void mnuFormularioClick();
    void mnuVencimentosClick();

    // ==== lifecycle, browsing and loading (entry/loading*.cpp, entry/lookups*.cpp)
    // Loads the branch parameters unless they are already those of branch.
    void GetParamDFE(const QString& branch);
    // The reference lookups (receiving branch, company, operation types, counterparts, state
    // registration, carrier); TipoOper reads the attribute flags through them.
    mutable TEntryLookups lookups;
    // The current operation type code: the list row's while browsing, the validated one while
    // an invoice is typed. TipoOper answers for it when the type box holds nothing typed.
    QString currentOperType;
    // Reopens qryTipoOperac for code ("" lists every type) with the branch and its parameters.
    void ReopenTipoOperac(const QString& code);

    // Datasets the screen keeps beside the records: the branch's tax groups, the taxes an NF-e
    // file may carry, the items of the origin documents and the supplier's parameters.
    nfe::data::TClientDataSet cdsGrupoImpFili{QStringLiteral("cdsGrupoImpFili")};
    nfe::data::TClientDataSet cdsImpImpoXML{QStringLiteral("cdsImpImpoXML")};
    nfe::data::TClientDataSet cdsItensNFOrig{QStringLiteral("cdsItensNFOrig")};
    nfe::data::TClientDataSet cdsParamForne{QStringLiteral("cdsParamForne")};

    // The loaders of one section of the stored invoice, each one remote call (entry/loading.cpp).
    void GetNotaFiscal(const QString& branch, const QString& launch);
    void GetItemNotaFisc(const QString& branch, const QString& launch);
    void GetItemProduto(const QString& branch, const QString& launch);
    void GetItemEncargo(const QString& branch, const QString& launch);
    void GetContaPagar(const QString& branch, const QString& launch);
    void GetDadosAdic(const QString& branch, const QString& launch);
    void GetImposNFTot(const QString& branch, const QString& launch, const QString& supplier);
    void GetItemProImpos(const QString& branch, const QString& launch);
    void GetImpImpo();
    // The whole invoice of the list row in one call; false (with the server's text shown) when
    // the server refused it, and then nothing was loaded.
    bool GetNFDadosGerais();
    // The counterpart lookup brought in line with the header (supplier, client or branch).
    void RefreshCounterpart();
    // The carrier boxes from the carrier lookup of the header's carrier.
    void RefreshCarrier();
    // The company lookup brought to company code, its name shown beside the code.
    void ShowCompany(const QString& code);
    // The supplier lookup, its parameters and its AF relations read again for the header.
    void RefreshSupplierParameters();
    // The work tables rebuilt from the server's tax rows, without counting as an alteration.
    void RebuildWorkTables();
    // Set by the AF and NF-e imports for the invoice they built; a new header clears it.
    bool importedDocument = false;

    // Reconfigures the screen for the list row: lock, captions, pages, commands
    // (entry/browse.cpp). Runs after the list opens and after every scroll.
    void cdsRomaneioNFAfterOpen();
    // Sizes and orders the shipment and origin panels for the operation type.
    void AjustaPanels();
    // The text the list grid shows in field's column for a row whose values rowValue reads;
    // nullopt: the field as it stands.
    std::optional<QString>
    ListCellText(const QString& field,
                 const std::function<QVariant(const QString&)>& rowValue) const;
    // Leaving the branch panel: the branch is checked, its parameters loaded, the filter opened.
    void panFilialExit();
    // Leaving the tab at index for newIndex: false when the focused control's check refused.
    bool pgcPadraoChanging(int newIndex);
    void pgcPadraoChange();
    // Shows page through pgcPadraoChanging, as a click on its tab would.
    void ChangeTab(QWidget* page);
    // Runs the leaving check of a header box or grid (throws when it refuses); the validation
    // installs it. Without one, leaving a tab checks nothing.
    std::function<void(QWidget*)> RunExitCheck;
    // Reloads the list (list tab: through ReRunList, which confirms the filter screen's last
    // choice again) or the invoice shown.
    void sbtVerificarClick() override;
    std::function<void()> ReRunList;
    // Key-down messages the host forwards while this screen is the active one.
    bool OnMessage(QObject* target, QEvent* event);
    void FormActivate() override;
    void FormDeactivate() override;

    // ==== edit modes and commands (entry/edit_modes*.cpp)
    // The base's commands, the list and the replication command together.
    void Habilita(bool enable) override;
    // Every command, the tabs, the entry-date limit and the header colours for the state of
    // dataSource (the header's or the list's).
    void ControlaBotoes(host::TDataSource* dataSource) override;
    // Check marks and enabling of the tab menu items follow the tabs.
    void AtualizaMenus() override;
    // A branch without invoices: only a new invoice (or another branch) is left to the operator.
    void DisableForInsert();
    // A child entering edit or insert puts a browsing header into edit, once.
    void EditaTabela(host::TDataSource* dataSource, bool enable);
    // Read-only state of the invoice's controls: lock for dates, blocks and returns; an invoice
    // that must equal its NF-e file keeps only its item quantities and entry date open.
    void BloqueiaNF(bool lock);
    void sbtIncluirClick() override;
    void sbtAlterarClick() override;
    void sbtConfirmarClick() override;
    void sbtCancelarClick() override;
    // Abandons the invoice being typed: every pending change is dropped, the list row is shown.
    void Cancela();
    // The header checks run before the invoice is closed (entry/validation/header_checks.cpp):
    // every field in the closing's order, then ValidaCampos.
    void CheckHeaderForClosing();
    void ValidaCampos();
    // Gives back the server's edit lock of the invoice this screen is changing, if any; the
    // screen calls it when an edit ends, and closing the screen must call it too.
    void releaseEditLock();
    // Set by insert and cancel: the supplier lookup, its parameters and AF relations are read
    // again when the tabs next change.
    bool supplierRefreshPending = false;
    // Set by the NF-e import's access-key check; a manual insert clears it.
    bool nfeKeyChecked = false;
    // The replication command stays down while the invoice is to be replicated on closing.
    nfe::data::TClientDataSet cdsVerifReplic{QStringLiteral("cdsVerifReplic")};
    // The supervisor's release (entry/release.cpp): an entry date outside the branch's window
    // asks for a supervisor's password; a day whose stock implantation ran asks the clerk to
    // confirm. Both stop the action silently when refused.
    void SenhaLiberacao();
    void Verif_Liberacao();
    // The stock release of every branch the invoice's replication lines reach.
    void Libera_Alteracao_Replicacao();
    nfe::data::TClientDataSet cdsVerifLiberacao{QStringLiteral("cdsVerifLiberacao")};
    // The entry date Verif_Liberacao last asked about: leaving the date box asks again only
    // for another date.
    QDate verifiedEntryDate_;
    // The grant the supervisor's last release recorded for this invoice (0: none). The server
    // lets a closing or deletion that needs a release through only with it named in the
    // release list, and spends it there.
    qint64 supervisorGrant = 0;
    // list with the grant named in it ("0#LIBSUP=17#"); list itself while there is none.
    QString WithSupervisorGrant(const QString& list) const;
    // The grant went with a stored closing or deletion: the next change asks again.
    void SupervisorGrantSpent();
    // The invoice a release is granted for: the header's launch, "NOVOCODIGO" while unnumbered.
    QString launchForRelease() const;

    // ==== deletion (entry/deletion/): the checks, the one remote call and its result records.
    void sbtExcluirClick() override;
    void Exclui_NF(const QString& releaseList);
    // The invoice's service occurrences, which forbid its deletion.
    nfe::data::TClientDataSet cdsMovOcorr{QStringLiteral("cdsMovOcorr")};
    // Back to the list row as stored: every pending change of the invoice is dropped.
    void DropPendingChanges();

public:
    // ==== closing (entry/closing/)
    // Closes the invoice being typed: the checks, the confirmation, the one remote call and what
    // its answer says. releaseList names the result codes the closing-errors dialog let through
    // ("0": none).
    void FechaNotaFiscal(const QString& releaseList);
    // The header editors' texts into the invoice, and the invoice totals of taxes no item has.
    void Atualiza_Valores();
    // The tax work tables rebuilt from the loaded tax rows when they hold nothing.
    void AtualizaTabTrab();
    // The last closing answered with errors ("OCORR_ERRO"); an unexpected server error is shown
    // and stops the action.
    bool Existe_Erro();
    // Applies the current result record's corrections to the invoice's records.
    void Atualiza_ErrosAvisos();
    // Leads the operator to the field of a visible error class.
    void PosicionaErro(const QString& code);
    // As the records ask it: true while the product is not among those whose stock the last
    // closing found would turn irregular (the item grid marks the others).
    bool ResultErroItem(const QString& product) const override;
    void ResultIrreg(QString& text) const;
    void ConfereErros(bool show);
    void sbtErrosClick();
    void mnuErrosLancClick();
    void mnuErrosItemClick();
    // The closing's answer, its visible errors and the products whose stock would turn irregular.
    nfe::data::TClientDataSet cdsRetornoFecha{QStringLiteral("cdsRetornoFecha")};
    nfe::data::TClientDataSet cdsProdIrreg{QStringLiteral("cdsProdIrreg")};
    nfe::data::TClientDataSet cdsRateioNF{QStringLiteral("cdsRateioNF")};
    nfe::data::TClientDataSet cdsItemNFe{QStringLiteral("cdsItemNFe")};
    nfe::data::TClientDataSet cdsEntrega{QStringLiteral("cdsEntrega")};
    // What the closing-errors dialog leaves for the next closing: the answer ('F' close again,
    // 'C' cancel, 'A' check the AF, 'V' view an error) and the codes it releases.
    QChar closingAnswer = QLatin1Char(' ');
    QString releaseList;
    // The closing-errors dialog is the active step of the closing.
    bool closingDialogActive = false;
    // Set by a successful closing: changing the invoice again asks for the supervisor's release.
    bool closedOnce = false;
    // "N" from the confirm until the closing has run to its end.
    QString pendingClosing = QStringLiteral("S");
    // The last answer asked for the monthly calculation basis; the module it opens may set the
    // cancel flag.
    bool monthlyBasisAsked = false, monthlyBasisCancel = false;
    // Chosen in the closing-errors dialog: close as a return, or writing the AF off in full.
    bool returnChosen = false, totalWriteOff = false;
    // The confirm command's path into the closing, once the edit-mode checks have run.
    void ConfirmClosing();

    // The answer of the closing read as errors: visible errors, stops, the dialog.
    void ReadClosingErrors();

private:
    // The answer of a successful closing: numbers written back, reloads, the list row.
    void ClosingSucceeded();
    // The common end of a closing, whichever way it went.
    void FinishClosing();
    void undoPendingDeletions();
    QString apportionMark2_;

public:
protected:
    void dtsPadraoStateChange(host::TDataSource& sender) override;

private:
    // Hooks the header's edit events and the child data sources, once the layout is complete.
    void installEditModes();
    bool editModesInstalled_ = false;
    void cdsNotaFiscalBeforeEdit();
    void cdsNotaFiscalAfterEdit();
    // Takes the server's edit lock of the stored invoice on screen; a refusal stops the edit.
    void takeEditLock();
    // Whether the invoice on screen came from an NF-e file its branch says it must equal.
    bool xmlInvoiceLocked(bool inserting) const;
    // Applies the counterpart box's read-only state from the locks and the operation type.
    void applyCounterpartLock();
    void paintHeaderBoxes();
    void cancelEditFailure();
    void reconfigureForListRow();
    bool xmlLock_ = false, xmlKeyLock_ = false, locked_ = false;
    // The invoice whose server edit lock this screen holds (empty: none).
    QString lockedBranch_, lockedLaunch_;

public:
    // ==== header validation (entry/validation/*.cpp). Each Vd_ routine checks one header field
    // as the clerk leaves it (required false: an empty field passes) or in bulk before closing
    // (required true); a refusal shows its catalogue text on the form tab, puts the focus on the
    // field at fault when it is enabled, and aborts silently. Nothing it filled is rolled back.
    void Vd_Empresa(bool required);
    void Vd_Filial(bool required);
    void Vd_FiliInat();
    void Vd_TpOper();
    void Vd_BloqueiaNfCMP();
    // Splits the operation type's origin operations into stListaOrigEntr and stListaOrigSaid.
    void TipoOrigem();
    QString stListaOrigEntr, stListaOrigSaid;
    void Vd_DataEmiss(bool required);
    // fetchParameters: the branch parameters (and the processing date) come from the server.
    void Vd_DataEntr(bool required, bool fetchParameters);
    void Vd_Serie();
    void Vd_Numero();
    void Vd_ModDocFisc(bool required);
    void Vd_ValorNF();
    void Vd_ChaveAcesso();
    void Vd_ForneNFRemessa(bool required);
    void Vd_NumeroNFRemessa(bool required);
    void vd_Transpor();
    // The counterpart (entry/validation/counterpart_checks.cpp): the code of the invoice's
    // client, supplier or issuing branch, and the check of the page shown.
    QString CodigoOrigemNF() const;
    void Vd_Origem();
    void Vd_Cliente();
    void Vd_FiliEmit();
    void Vd_Fornecedor(bool required);
    // The operation type's default fiscal model, into the header.
    void ModeloPadrao();
    // A new invoice starts with one charge of value 0 per charge of the registry.
    void AddDefaultCharges();
    // The state registration chosen in its dialog; empty while none was chosen.
    QString stInscEsta;
    // The DANFE's date and time confirmed in the NF-e information dialog, "dd/mm/yyyy hh:nn".
    QString stDtHrDanfe;
    // ---- the AF import (entry/af_import/)
    // The operation type chosen in the AF screen.
    QString stTipoOperImport;
    // ConfirmaAF's answer and the work datasets loaded from it.
    entry_af::AfWork afWork;
    // Set while GetNFE builds: both leaving the emission data and entering the item grid ask for
    // the body, and the one may arrive while the other waits for the server.
    bool buildingAFBody_ = false;
    // The header of a new invoice from the AF answer (no NF-e involved).
    void PlainAFHeader();
    // The answer's packets into the AF work datasets.
    void LoadAFWork();
    // The header's supplier from the AF answer (kind from element 14), or left for the clerk.
    void TakeAFSupplier(const QString& taxId);
    // Builds the invoice body from the AF import when the emission data are left with no item
    // yet; true when it ran.
    bool GetNFE();
    // The body from the AFs alone: items, relations, charges, batches and the invoice value.
    void BuildBodyFromAF();
    // What every imported body ends with: the payables tab as the operation type wants it, the
    // header panel's exit handling, and "Import_ok" unless the import was cancelled meanwhile.
    void FinishImportedBody();
    // ---- the NF-e import (entry/nfe_import/)
    entry_nfe::NfeWork nfeWork;
    // Whether the server holds the NF-e of the header's supplier, series, number and emission
    // date (ConfirmaNFE); its answer is kept in nfeWork.
    bool AskHeldNFe();
    // The header from the held document; startNew begins a new invoice first.
    void NFeHeader(const QString& registration, bool startNew);
    // Refuses a document addressed to another branch or state registration.
    void CheckNFeAddressee();
    // The body from the held document, matched to the system's products (and to the AFs' when
    // withAF): items with their taxes, tax totals, charges, instalments and the document's value.
    void BuildBodyFromNFe(bool withAF);
    // The field the last refused check sent the clerk to, since ForgetRefusedField.
    QWidget* LastRefusedField() const { return refusedField_; }
    void ForgetRefusedField() { refusedField_ = nullptr; }
    // The handlers of leaving a field or a group of the header.
    void dbeCdEmpresaExit();
    void dbeCdTipoOperExit();
    void dbeCdFilialExit();
    void dbeNrInsJurClieExit();
    void dbeNrInsJurNFExit();
    void dbeSerieExit();
    void dbeNumeroExit();
    void dbdDtEmissaoExit();
    void dbdEntrSaidExit();
    void dbeVrNotaFiscExit();
    void dbeModDocFisExit();
    void dbeChaveAcessoExit();
    void dbeForneNFRemessaExit();
    void dbeNumNFRemessaExit();
    void dbeNrInsJurTranExit();
    void grbFornecedorExit();
    void grbDestRemeExit();
    void panExit();
    void panEmisDataExit();
    // The screen follows the operation type in force: counterpart page, item notebook, panels,
    // captions and the commands that depend on it.
    void SwitchForOperationType();
    // The part of it the list row shows too: items, origin, CFOP description and transport.
    void ShowOperationPanels(const QString& type);
    // True when the invoice returns goods against an origin document of its own.
    bool DevolucaoOrigem() const override;
    bool NFeKeyFlag() const override { return nfeKeyChecked; }
    // Server answers the checks keep: models, duplicate numbers and keys, qualification.
    nfe::data::TClientDataSet cdsModDocFisc{QStringLiteral("cdsModDocFisc")};
    nfe::data::TClientDataSet cdsModDoc{QStringLiteral("cdsModDoc")};
    nfe::data::TClientDataSet cdsConForn{QStringLiteral("cdsConForn")};
    nfe::data::TClientDataSet cdsConfNumClie{QStringLiteral("cdsConfNumClie")};
    nfe::data::TClientDataSet cdsConfNumFil{QStringLiteral("cdsConfNumFil")};
    nfe::data::TClientDataSet cdsVdCAcesso{QStringLiteral("cdsVdCAcesso")};
    nfe::data::TClientDataSet cdsQualifForn{QStringLiteral("cdsQualifForn")};
    // The origin invoices a return or a delivery on another's account may name.
    nfe::data::TClientDataSet cdsNFOrigem{QStringLiteral("cdsNFOrigem")};

    // ==== charges, related documents and additional data (entry/documents/)
    QString TipoOperCode() const override;
    void Vd_ItemNotaFisc() override;
    void RelatedEntryColumnEditable(bool editable) override;
    void dbgItemEncargoColExit();
    // Entering the charge, tax-total or item-tax grid: its first row and value column; the
    // tax totals are made again from the item taxes when the server sent none.
    void dbgItemEncargoEnter(host::TDBGrid* grid);
    void dbgItemNotaFiscEditButtonClick();
    void dbgDadosAdicEditButtonClick();
    void dbeCdSerieEnter();
    void dbeCdSerieExit();
    void dbeNrNotaFiscExit();
    void dbeSerieSaidaEnter();
    void dbeSerieSaidaExit();
    void dbeNumeroSaidaExit();
    void rbtUnicaClick();
    void rbtListaClick();
    void btpListaClick();
    // A return that requires its origin has one, single or in a list.
    void Vd_NFOrigObrig();
    void grbNFOrigemExit();
    // The candidate documents a remittance billing or an entry without invoice may cite, the
    // outgoing invoices a return may go back to, and a list of them.
    nfe::data::TClientDataSet cdsItemNF{QStringLiteral("cdsItemNF")};
    nfe::data::TClientDataSet cdsNFOrigSaid{QStringLiteral("cdsNFOrigSaid")};
    nfe::data::TClientDataSet cdsNFOrigLista{QStringLiteral("cdsNFOrigLista")};

    // ==== payables (entry/payables/payables.cpp): the amount the server splits into instalments
    // and the rules of an instalment typed by hand.
    double TotalVencimentos();
    double TotalImpoRetido();
    double TotalBrutoVenc();
    void Vd_TpCtPag();
    // Before closing: no due date before the issue date.
    void Vd_DataVenc();
    // The purchase authorisations the invoice is tied to (GetContAF).
    nfe::data::TClientDataSet cdsContAF{QStringLiteral("cdsContAF")};

private:
    // Shows text as a refusal of the field in control: the form tab, the focus, the abort.
    [[noreturn]] void RefuseField(QWidget* control, const QString& text);
    QPointer<QWidget> refusedField_;
    // The header is being typed (insert or edit).
    bool HeaderEditing() const;
    // Wires the exits and searches of the header (entry/validation/field_exits.cpp).
    void installHeaderExits();
    void installHeaderSearches();
    void installPayables();
    void installDocuments();
    // The related-document row takes the candidate cdsItemNF is on.
    void fillFromCandidate();
    // Sets stTp, stNr and stFili for an origin lookup; answers the branch text it names.
    QString OriginCounterpart(bool forExitSearch, bool operTypeMatters);
    void LoadNFOrigem(const QString& number, const QString& allNumbers, const QString& series,
                      const QString& allSeries);
    void LoadNFOrigSaid(QString branchText, const QString& series, const QString& number,
                        const QString& allSeries, const QString& allNumbers);
    void LoadItemNotaFisc(const QString& branch, const QString& launch);
    void ReloadItemsFromOrigin();
    nfe::data::TClientDataSet& RelatedRowForEdit();
    // Shows text as a refusal of the instalment's column: the payables tab, the column, the abort.
    [[noreturn]] void RefuseInstalment(const char* column, const QString& text);
    // The supplier's parameters read again when they are another supplier's.
    void RefreshParamForne(const QString& supplier);
    // Set when the supplier identifier changed since it was last left.
    bool supplierChanged_ = false;
    QString lastSupplierTyped_;
    // The supplier identifier the supplier's box was last left with.
    QString supplierLeft_;

public:
    // ==== items and taxes (entry/items/, entry/taxes/)
    // The item rules, run by the item dataset's events; a refusal shows its text with the
    // item grid on the column at fault and aborts silently.
    void ItemProdutoBeforeInsert() override;
    void ItemProdutoAfterInsert() override;
    void ItemProdutoBeforePost() override;
    void ItemProdutoAfterPost() override;
    void ItemProdutoAfterCancel() override;
    void ItemProdutoBeforeDelete() override;
    void ItemProdutoAfterScroll() override;
    // The typed product code: complete, registered and active (clear: the values restart).
    void Vd_Produto(bool clear);
    // Chooses the product validation query by the branch's product cache parameter.
    void CacheProdFil();
    // A purchase may not name a product that is its own stock product when the branch says so.
    void Vd_VerifProdEst();
    // A return's quantity against what is left of its origin.
    void Vd_Quantidade();
    // Batch and sub-batch of the items from the current one to the last.
    void PreencheLote();
    // Copies every item into cdsItemProdutoAux.
    void AtualizaItemProdutoLocal();
    // Leaving a column of an item being typed checks that column at once.
    void dbgItemProdutoColExit();
    // The product search of the item grid's code column.
    void dbgItemProdutoEditButtonClick();
    // A key typed in the item grid; false drops it (labels already printed for the item block a
    // new quantity, or the clerk chose not to regenerate them).
    bool dbgItemProdutoKeyPress(QChar key);
    // The grid keys of an item: Ctrl+Delete, Insert, and Enter on its last column; true when the
    // key was taken.
    bool dbgItemProdutoKeyDown(host::TDBGrid& grid, const QKeyEvent& key);
    void dbgItemProdutoColEnter(host::TDBGrid& grid);
    // Entering the item grid: the remittance and origin the invoice still lacks, the release its
    // entry date needs, and the first item started on an invoice without any.
    void dbgItemProdutoEnter();
    // What entering the item or the instalment grid checks first; true when the header is being
    // typed and the entry date is released.
    bool EnterBodyGrid();
    // What the server answers about the items: the last purchase cost, the batch control, the
    // invoice's labels, an item's audits, the AF items the invoice came from, and the AF item in
    // hand while an AF is imported.
    nfe::data::TClientDataSet cdsCustoCmpProd{QStringLiteral("cdsCustoCmpProd")};
    nfe::data::TClientDataSet cdsVerifLote{QStringLiteral("cdsVerifLote")};
    nfe::data::TClientDataSet cdsEtiqRegera{QStringLiteral("cdsEtiqRegera")};
    nfe::data::TClientDataSet cdsVd_ProdAudit{QStringLiteral("cdsVd_ProdAudit")};
    nfe::data::TClientDataSet cdsVerifNFImpAF{QStringLiteral("cdsVerifNFImpAF")};
    nfe::data::TClientDataSet cdsItemAutF{QStringLiteral("cdsItemAutF")};
    nfe::data::TClientDataSet cdsItemProdutoAux{QStringLiteral("cdsItemProdutoAux")};
    nfe::data::TClientDataSet cdsVd_QuantDev{QStringLiteral("cdsVd_QuantDev")};
    nfe::data::TClientDataSet cdsEnqLegalIPI{QStringLiteral("cdsEnqLegalIPI")};
    // Product validation (qrySemCache or qryProdCache), the branch's general parameters, the
    // purchase-of-stock-product check and the branch's AF requirement per product-tree node.
    nfe::db::TADOIBQuery qryValidProd, qryParamGeral, qryVerifProdEst, qryParamCMPProd;

    // The item taxes (entry/taxes/): the server computes the posted item's taxes and the
    // screen merges them into its work tables.
    void CriaImpostos();
    void CriaImpostosServ();
    // Resolves the invoice's fiscal group; true when the group has entry incidences.
    bool GrupoFisc_Incidencia();
    // The header-level taxes (qryInciCorpNota) of the invoice's company, type, state
    // registration and fiscal group.
    void qryInciCorpNotaBeforeOpen();
    void OpenInciCorpNota();
    void TrabItProImposBeforePost() override;
    void TrabImposNFTotBeforePost() override;
    void TrabImposNFTotAfterPost() override;
    void dbgItemProImposColExit();
    void dbgItemProImposEditButtonClick();
    void Vd_Imposto();
    void Vd_CodigoFiscal(bool required);
    void Vd_EnqLegalIPI(bool required, const QString& field);
    // Every live item has a CST (three digits) / a CFOP (four); run before closing.
    void Vd_CstItem();
    void Vd_CfopItem();
    // A total for every tax the items carry and every header-level tax, keeping the values
    // already typed.
    void RebuildTaxTotalsFromItems();
    // Taxes may be typed by hand: type "03" and import invoices.
    bool ManualTaxes() const;
    // The two packets GetImpoItem answers: the item's taxes and the invoice's totals.
    nfe::data::TClientDataSet cdsImpoItemAF{QStringLiteral("cdsImpoItemAF")};
    nfe::data::TClientDataSet cdsImpoNFAF{QStringLiteral("cdsImpoNFAF")};
    // The tax registry's taxes an item may carry (by P_CDIMPOSTO, or all with P_TCDIMPOSTO "T").
    nfe::db::TADOIBQuery qryImpostoCo, qryIncidGrupoFisc, qryInciCorpNota;
    // The invoice's fiscal group and the invoice it was resolved for (branch, launch, type,
    // counterpart): another invoice resolves it again.
    QString stGrupoFisc, stGrupoFiscKey;
    // "NOVOCODIGO" or the next product code the server handed out.
    QString stProxCodProd = QStringLiteral("NOVOCODIGO");

private:
    void installItems();
    void installItemGrids();
    void installTaxes();
    // The post's checks of a typed item: the host's stock check, the AF a product requires at
    // the branch, the CST and CFOP the operation type requires.
    void stockCheck();
    void requireAFWhenBlocked();
    // The CST and CFOP of the current item (or only one of them, as a column is left): a typed
    // code of the wrong length, or none where the branch's fiscal control requires it.
    enum class CodeChecks { Both, Cst, Cfop };
    void checkCstAndCfop(CodeChecks which = CodeChecks::Both, const char* grid = "dbgItemProduto");
    // The server's answers that hold for the whole invoice (or branch) are asked once; another
    // invoice, or the same one once stored under its number, asks again.
    void followInvoiceForItemChecks();
    bool VerifAfPiloto();
    bool UtilizaControleFiscal();
    // The AF flag the host's stock routine is told: the screen's own on a new invoice, else
    // whether an AF the invoice came from goes to the pilot warehouse.
    bool ItemAFFlag();
    // The branch the item's stock moves at: its own, else the invoice's receiving branch.
    QString MovementBranch();
    // The price-irregularity warning; false when the clerk abandons the item.
    bool ConfirmPrice();
    // Asks which AF product the item stands for when the invoice came from AFs (the products-of-AF
    // dialog); true when one was chosen (cdsVerifNFImpAF is then on it). While a new item is
    // posted it asks only when the item neither is nor already names an AF product, and a choice
    // writes the formatted code into CDPRODEMIS and cancels the post, so the clerk posts again.
    bool ChooseAFProduct();
    // The labels of the current item: fetched once per invoice; "none", "some still available"
    // or "all used".
    enum class ItemLabels { None, Available, Used };
    ItemLabels CurrentItemLabels();
    bool LabelsAtBranch();
    QString itemChecksKey_;
    std::optional<bool> afPiloto_;
    QString controleFiscalBranch_, controleFiscal_;
    bool afItemsLoaded_ = false;
    // Removes the current item's work tax rows and takes their values out of the totals.
    void RemoveItemTaxes();
    void installTaxGrids();
    // Inserts the current item's rows of cdsImpoItemAF that it has no work row for yet; with
    // fromServer false (an AF's taxes) only the tax, rate, code and values are copied.
    void mergeItemTaxes(bool fromServer);
    // Shows text as a refusal of the column of an item (or of its tax, in dbgItemProImpos) in
    // grid: the form tab, the column, the abort.
    [[noreturn]] void RefuseItem(const char* column, const QString& text,
                                 const char* grid = "dbgItemProduto");
    // The item's taxes before a new answer: taken out of the totals sent, then removed.
    nfe::data::DataPacket TotalsWithoutItem();

public:
    // ==== the list filter's side of the screen (entry/filter_link.cpp)
    void sbtFiltroClick();
    void mnuFiltroClick() { sbtFiltroClick(); }
    // The operator is on the branch box.
    bool FiltroAtivo() const;
    // Loads the invoice list, the arguments in the filter's order (dates without one are null).
    void GetRomaneioNF(QString branch, QString series, QString operTypes, QString taxId,
                       QString fromBranch, QString kind, const QDate& entryFrom,
                       const QDate& entryTo, const QDate& issueFrom, const QDate& issueTo,
                       QString noIssuePeriod, QString customer);
    // After a load: the list opens and the commands and tabs follow what it holds.
    void showFilteredList();
    // A list without invoices: only its tab, and of the commands only insert and the filter.
    void MostraListaVazia();
    // An empty list, open, for the filter's "include" button to start a new invoice on.
    void openEmptyList();
    // The start and end boxes of a period: an end without a start, a start without an end or an
    // end before the start stops with the catalogue's text, on the box to correct.
    void Vd_Periodo(QLineEdit* start, QLineEdit* end);
    // Set by the filter when it loaded a list or asked for a new invoice; the branch box clears
    // it once it has seen it.
    bool filterConfirmed() const { return filterConfirmed_; }
    void setFilterConfirmed(bool on) { filterConfirmed_ = on; }
    // The series and operation types chosen in the filter's lists (",001,002"), shared with it.
    QString stListaSerie, stListaTipoOper;

private:
    bool filterConfirmed_ = false;

protected:
    // On the list tab the status line counts the invoices of the list.
    host::TDataSource* StatusSource() override;
    // F12 takes the operator back to the branch box, unless an invoice is being typed.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormShow() override;
    void FormClose() override;

private:
    void FormCreate();
    // The layout, one builder per area (entry/layout_*.cpp).
    void buildDataSources();
    void buildBranchPanel();
    void buildListTab();
    void buildHeader(QWidget* page);
    QWidget* buildCounterpart(QWidget* parent);
    QWidget* buildEmissionData(QWidget* parent);
    QWidget* buildTransport(QWidget* parent);
    QWidget* buildRemittanceAndOrigin(QWidget* parent);
    QWidget* buildItems(QWidget* parent);
    void buildTaxes(QBoxLayout* foot);
    void buildCharges(QBoxLayout* foot);
    void buildPayablesTab();
    void buildCommands();
    void declareTabOrder();
    void detachDataSources();

    TLancNFEntradaRecords records_{this};
    bool insertOnStart_ = false;

    // The remote side: the call frame with its connection counts and the five connections.
    nfe::remote::CallFrame frame_{this};
    nfe::remote::EntryConnections connections_;
};
