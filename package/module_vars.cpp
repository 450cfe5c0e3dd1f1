/*
 * Defines the module variables that the invoice-entry screens share, one namespace per screen
 * unit, and sets and releases them over the library's lifetime. A static object's constructor
 * calls initializeUnits when the library loads, and its destructor calls finalizeUnits when it
 * unloads. A load counter lets only the first load initialize and only the last unload finalize.
 * Initialization gives the entry unit's flags, counters and texts their starting values and clears
 * the secondary screens' created flags. Finalization empties texts, lists and variants.
 */
#include "package/module_vars.h"

#include "entry/lanc_nf_entrada.h"
#include "imports/import_screens.h"
#include "imports/info_nfe/info_nfe.h"
#include "screens/secondary_screens.h"

namespace Cli_dfe99000 {
// QPointer becomes null when the form object is destroyed, so testing this pointer tells whether
// the entry screen still exists.
QPointer<TfrmLancNFEntrada> frmLancNFEntrada;
bool boIdCriado, boChange, boAlteraNF, boTotaItem, boInsert, boBloqueia;
bool boAtuaRoma, boManipStatus, boAtuaNovoCod, boProdInsert, boImportaAF, boImporta, boVencAF,
    boAlteraLib, boCancela, boAltLiberacao, boImpAFParaXML, boAFFornBran, boAvisDtEmis,
    boIncluiFiltro, boGeraVenc, boNFImpNFe, boCanlcelNfe, boAlteraNumNF, boBloqAltChAcs, boConsEtiq;
bool boVerifQuali, boModDocFis, boCodBar, boBlqNFRelFoAF, boLote, boAjustaNr, boSeqItProd;
bool boPertFili;
int inCodigo, inCodiItem, inCodiItemNF, inContSequencial;
double reDiferenca;
QString stTodos, stIdNFImpAF, stShowInfoNFE, stAuxiliaEntr, stFiltro, stLista, stIDTPIJURFORN,
    stNRINSJURFORN, stCdCli;
QDateTime dtDataProc;
QString dbpProduto;
QVariant astLancamento;
QDateTime dtEvolEstoq, dtInicial, dtFinal;
QString stChaveAcesso, stNRINSJURAF, stIDTPIJURAF, stCdProdEmiss, stDsProdEmiss, stTpOper,
    stModDocFisc, stNFOrig, stFili, stNr, stTp, stColunaDesc, stList, stListDevol, stValidQuant,
    stContaPagar;
QStringList stlItemNF, stlErrosNF;
bool dbImp, boHabEtiq, boImportaNFe, boRetornoInscEsta, boReplic, boVenc;

// Not every variable is named here. On the first load the unnamed ones hold their static defaults
// (false, zero, empty), but a later initialization leaves them as the previous session left them.
static void initialization() {
    boIdCriado = false;
    boChange = true;
    boAlteraNF = true;
    boTotaItem = boInsert = boBloqueia = false;
    for (bool* b :
         {&boAtuaRoma,     &boManipStatus, &boAtuaNovoCod, &boProdInsert,   &boImportaAF,
          &boImporta,      &boVencAF,      &boAlteraLib,   &boCancela,      &boAltLiberacao,
          &boImpAFParaXML, &boAFFornBran,  &boAvisDtEmis,  &boIncluiFiltro, &boGeraVenc,
          &boNFImpNFe,     &boCanlcelNfe,  &boAlteraNumNF, &boBloqAltChAcs, &boConsEtiq})
        *b = false;
    for (bool* b : {&boVerifQuali, &boModDocFis, &boCodBar, &boBlqNFRelFoAF, &boLote, &boAjustaNr,
                    &boSeqItProd})
        *b = true;
    inCodigo = inCodiItem = inCodiItemNF = 0;
    reDiferenca = 0;
    // The option texts start as single letters, "N" or "S", rather than as booleans.
    stTodos = QStringLiteral("N");
    stIdNFImpAF = QStringLiteral("N");
    stShowInfoNFE = QStringLiteral("N");
    stAuxiliaEntr = QStringLiteral("S");
    stFiltro.clear();
    stLista.clear();
    stIDTPIJURFORN.clear();
    stNRINSJURFORN.clear();
    stCdCli.clear();
}

// Releases only the values that hold memory: texts, string lists and the variant. Flags, numbers
// and dates keep their values, so a later load relies on initialization to reset the ones it
// names.
static void finalization() {
    for (QString* s :
         {&stTodos,      &stIdNFImpAF,    &stShowInfoNFE,  &stAuxiliaEntr, &stFiltro,
          &stLista,      &stIDTPIJURFORN, &stNRINSJURFORN, &stCdCli,       &stChaveAcesso,
          &stNRINSJURAF, &stIDTPIJURAF,   &stCdProdEmiss,  &stDsProdEmiss, &stTpOper,
          &stModDocFisc, &stNFOrig,       &stFili,         &stNr,          &stTp,
          &stColunaDesc, &stList,         &stListDevol,    &stValidQuant,  &stContaPagar,
          &dbpProduto})
        s->clear();
    stlItemNF.clear();
    stlErrosNF.clear();
    astLancamento.clear();
}
} // namespace Cli_dfe99000

namespace Cli_dfe99100 {
QPointer<TfrmErros> frmErros;
QChar chResult;
bool boFecha;
} // namespace Cli_dfe99100

namespace Cli_dfe99200 {
QPointer<TfrmImportaAF> frmImportaAF;
bool boIdCriado, boConfirma;
QString stFiliOrigem, stNrEntrega, stListAf, stListaAF, stObriFor, stDtTodas, stIdBaixaAF,
    stFornecedor;
QVariant astLancamento;
} // namespace Cli_dfe99200

namespace Cli_dfe99220 {
QPointer<TfrmImportaNFe> frmImportaNFe;
bool boIdCriado, boConfirma;
QVariant astLancNFE;
} // namespace Cli_dfe99220

namespace Cli_dfe99230 {
QPointer<TfrmRelProAFNFe> frmRelProAFNFe;
QVariant oleItNFe, oleItAF, astLancamento;
bool boIdCriado, boPrimVez, boControleFecha;
} // namespace Cli_dfe99230

namespace Cli_dfe99240 {
QPointer<TfrmInfoNFE> frmInfoNFE;
bool boIdCriado, boConfirma;
QVariant astInfoNFE;
} // namespace Cli_dfe99240

namespace Cli_dfe99250 {
QPointer<TfrmInscEsta> frmInscEsta;
bool boIdCriado, boImpAf, boRetorno, boConfirma;
} // namespace Cli_dfe99250

namespace Cli_dfe99300 {
QPointer<TfrmFiltroNFEntrada> frmFiltroNFEntrada;
bool boConfirma, boActive;
} // namespace Cli_dfe99300

namespace Cli_dfe99400 {
QPointer<TfrmReplicDoc> frmReplicDoc;
QString stFilial, stFiliLanc, stLancamento, stFiliProc, stCodigo;
QDateTime dtInicial, dtFinal;
bool boShow, boAposFechamento, boExclusao, boCancelado;
} // namespace Cli_dfe99400

namespace Cli_dfe99500 {
QPointer<TfrmVisErroLancEntr> frmVisErroLancEntr;
bool boIdCriado;
QString stTipoErro, stCdProduto;
} // namespace Cli_dfe99500

namespace Cli_dfe99600 {
QPointer<TfrmConsisteAF> frmConsisteAF;
} // namespace Cli_dfe99600

namespace Cli_dfe99700 {
QPointer<TfrmConheTransp> frmConheTransp;
bool boAlteraDoc;
} // namespace Cli_dfe99700

namespace Cli_dfe99800 {
QPointer<TfrmAlmoLocal> frmAlmoLocal;
bool boConfirma;
} // namespace Cli_dfe99800

namespace Cli_dfe99900 {
QPointer<TfrmProdNFAF> frmProdNFAF;
bool boStCriado;
QString stProd, stMarca;
} // namespace Cli_dfe99900

namespace Cli_dfe99010 {
QPointer<TfrmCpfCnpj> frmCpfCnpj;
QString stCaption, stCPFCNPJ;
QPoint ptPosicao;
} // namespace Cli_dfe99010

namespace Cli_dfe99950 {
QPointer<TfrmGeraEtiqueta> frmGeraEtiqueta;
bool boIdCriado, boGeraEtiq, boScroll, boIteracao;
QString stProduto, stNrseqitprod, idEtiqueta;
int intIdent;
double fltDelEtqGer, fltTotalAc;
} // namespace Cli_dfe99950

namespace package {

namespace {
// Guards initialization and finalization as the package's units do: a second load of the package
// must not reset the state of screens that are open.
int loadCount = 0;
} // namespace

// Example: the first load sees 0, runs the initializations and leaves 1. A second load sees 1,
// only raises the count to 2 and returns, so screens already open keep their state.
void initializeUnits() {
    if (loadCount++ > 0)
        return;
    Cli_dfe99000::initialization();
    // The form-created flags of the secondary screens start false.
    Cli_dfe99200::boIdCriado = Cli_dfe99220::boIdCriado = Cli_dfe99230::boIdCriado = false;
    Cli_dfe99240::boIdCriado = Cli_dfe99250::boIdCriado = Cli_dfe99500::boIdCriado = false;
    Cli_dfe99950::boIdCriado = Cli_dfe99900::boStCriado = false;
}

void finalizeUnits() {
    // The zero test makes an unmatched call do nothing instead of driving the count negative.
    // Otherwise the count drops, and only the call that takes it from 1 to 0 releases the
    // variables.
    if (loadCount == 0 || --loadCount > 0)
        return;
    Cli_dfe99000::finalization();
    // The other units' held values are released here directly, because the entry unit's
    // finalization covers only its own namespace.
    Cli_dfe99200::astLancamento.clear();
    Cli_dfe99220::astLancNFE.clear();
    Cli_dfe99230::oleItNFe.clear();
    Cli_dfe99230::oleItAF.clear();
    Cli_dfe99230::astLancamento.clear();
    Cli_dfe99240::astInfoNFE.clear();
    Cli_dfe99400::stCodigo.clear();
}

} // namespace package

namespace {
// The units' initialization runs when the library is loaded and their finalization when it is
// unloaded. Defined after the variables so that they already exist when it runs.
struct UnitLifetime {
    UnitLifetime() { package::initializeUnits(); }
    // Destroyed before the variables above, in reverse order of definition, so finalization still
    // finds them alive.
    ~UnitLifetime() { package::finalizeUnits(); }
} unitLifetime;
} // namespace
