#pragma once

// The module variables of the package's units. Screens hand arguments and results to each other
// through them; each unit's initialization sets them to their values at load.

#include "platform/host/context.h"
#include "platform/host/dialogs.h"

#include <QChar>
#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>

class TfrmLancNFEntrada;
class TfrmErros;
class TfrmImportaAF;
class TfrmImportaNFe;
class TfrmRelProAFNFe;
class TfrmInfoNFE;
class TfrmInscEsta;
class TfrmFiltroNFEntrada;
class TfrmReplicDoc;
class TfrmVisErroLancEntr;
class TfrmConsisteAF;
class TfrmConheTransp;
class TfrmAlmoLocal;
class TfrmProdNFAF;
class TfrmCpfCnpj;
class TfrmGeraEtiqueta;

namespace Cli_dfe99000 {
extern QPointer<TfrmLancNFEntrada> frmLancNFEntrada;
extern bool boIdCriado, boChange, boAlteraNF, boTotaItem, boInsert, boBloqueia;
extern bool boAtuaRoma, boManipStatus, boAtuaNovoCod, boProdInsert, boImportaAF, boImporta,
    boVencAF, boAlteraLib, boCancela, boAltLiberacao, boImpAFParaXML, boAFFornBran, boAvisDtEmis,
    boIncluiFiltro, boGeraVenc, boNFImpNFe, boCanlcelNfe, boAlteraNumNF, boBloqAltChAcs, boConsEtiq;
extern bool boVerifQuali, boModDocFis, boCodBar, boBlqNFRelFoAF, boLote, boAjustaNr, boSeqItProd;
extern bool boPertFili;
extern int inCodigo, inCodiItem, inCodiItemNF, inContSequencial;
extern double reDiferenca;
extern QString stTodos, stIdNFImpAF, stShowInfoNFE, stAuxiliaEntr, stFiltro, stLista,
    stIDTPIJURFORN, stNRINSJURFORN, stCdCli;
extern QDateTime dtDataProc;
extern QString dbpProduto; // the host's product-code picture
// Set and read only by the entry screen's own methods.
extern QVariant astLancamento;
extern QDateTime dtEvolEstoq, dtInicial, dtFinal;
extern QString stChaveAcesso, stNRINSJURAF, stIDTPIJURAF, stCdProdEmiss, stDsProdEmiss, stTpOper,
    stModDocFisc, stNFOrig, stFili, stNr, stTp, stColunaDesc, stList, stListDevol, stValidQuant,
    stContaPagar;
extern QStringList stlItemNF, stlErrosNF;
extern bool dbImp, boHabEtiq, boImportaNFe, boRetornoInscEsta, boReplic, boVenc;
} // namespace Cli_dfe99000

namespace Cli_dfe99100 {
extern QPointer<TfrmErros> frmErros;
extern QChar chResult;
extern bool boFecha;
} // namespace Cli_dfe99100

namespace Cli_dfe99200 {
extern QPointer<TfrmImportaAF> frmImportaAF;
extern bool boIdCriado, boConfirma;
extern QString stFiliOrigem, stNrEntrega, stListAf, stListaAF, stObriFor, stDtTodas, stIdBaixaAF,
    stFornecedor;
extern QVariant astLancamento;
} // namespace Cli_dfe99200

namespace Cli_dfe99220 {
extern QPointer<TfrmImportaNFe> frmImportaNFe;
// boConfirma: the screen was closed by a confirmation that passed its checks.
extern bool boIdCriado, boConfirma;
extern QVariant astLancNFE;
} // namespace Cli_dfe99220

namespace Cli_dfe99230 {
extern QPointer<TfrmRelProAFNFe> frmRelProAFNFe;
extern QVariant oleItNFe, oleItAF, astLancamento;
extern bool boIdCriado, boPrimVez, boControleFecha;
} // namespace Cli_dfe99230

namespace Cli_dfe99240 {
extern QPointer<TfrmInfoNFE> frmInfoNFE;
extern bool boIdCriado, boConfirma;
extern QVariant astInfoNFE;
} // namespace Cli_dfe99240

namespace Cli_dfe99250 {
extern QPointer<TfrmInscEsta> frmInscEsta;
extern bool boIdCriado, boImpAf, boRetorno, boConfirma;
} // namespace Cli_dfe99250

namespace Cli_dfe99300 {
extern QPointer<TfrmFiltroNFEntrada> frmFiltroNFEntrada;
extern bool boConfirma, boActive;
} // namespace Cli_dfe99300

namespace Cli_dfe99400 {
extern QPointer<TfrmReplicDoc> frmReplicDoc;
extern QString stFilial, stFiliLanc, stLancamento, stFiliProc, stCodigo;
extern QDateTime dtInicial, dtFinal;
extern bool boShow;
// Opened from the entry screen's confirm path: the lines are collected, and replicated only
// after the closing stored the invoice.
extern bool boAposFechamento;
// Opened from the delete command: the lines are shown read-only and confirming agrees that the
// mirrors go with the invoice; boCancelado is set when the clerk closed the screen instead.
extern bool boExclusao, boCancelado;
} // namespace Cli_dfe99400

namespace Cli_dfe99500 {
extern QPointer<TfrmVisErroLancEntr> frmVisErroLancEntr;
extern bool boIdCriado;
extern QString stTipoErro, stCdProduto;
} // namespace Cli_dfe99500

namespace Cli_dfe99600 {
extern QPointer<TfrmConsisteAF> frmConsisteAF;
} // namespace Cli_dfe99600

namespace Cli_dfe99700 {
extern QPointer<TfrmConheTransp> frmConheTransp;
extern bool boAlteraDoc;
} // namespace Cli_dfe99700

namespace Cli_dfe99800 {
extern QPointer<TfrmAlmoLocal> frmAlmoLocal;
extern bool boConfirma;
} // namespace Cli_dfe99800

namespace Cli_dfe99900 {
extern QPointer<TfrmProdNFAF> frmProdNFAF;
extern bool boStCriado;
extern QString stProd, stMarca;
} // namespace Cli_dfe99900

namespace Cli_dfe99010 {
extern QPointer<TfrmCpfCnpj> frmCpfCnpj;
extern QString stCaption, stCPFCNPJ;
extern QPoint ptPosicao;
} // namespace Cli_dfe99010

namespace Cli_dfe99950 {
extern QPointer<TfrmGeraEtiqueta> frmGeraEtiqueta;
extern bool boIdCriado, boGeraEtiq, boScroll, boIteracao;
extern QString stProduto, stNrseqitprod, idEtiqueta;
extern int intIdent;
extern double fltDelEtqGer, fltTotalAc;
} // namespace Cli_dfe99950

namespace package {
// Runs every unit's initialization once per load of the package (a second call does nothing
// until finalize() has run), setting the module variables to their values at load.
void initializeUnits();
// Releases the units' texts and variants; the next initializeUnits() starts afresh.
void finalizeUnits();
} // namespace package
