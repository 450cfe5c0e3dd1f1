/*
 * Registers every method of the invoice-entry module from one constant table, passing each row's
 * name, signature text and access to add, which parses the signatures. Each name's handler is
 * looked up first among the loaders and then among the edit-lock handlers. The table alone decides
 * which methods exist and with which argument kinds; the lookups only supply behaviour.
 */
#include "platform/appserver/modules/modules.h"
#include "platform/appserver/modules/nf_edit_lock.h"
#include "platform/appserver/modules/nf_loaders.h"

namespace nfe::appserver {

namespace {

// Plain pointers and an enum let the whole table be constexpr. The texts are converted to QString
// only when the module is built.
struct Entry {
    // This must be the exact remote method name the screen sends, since find compares names
    // exactly and with case, as in getVdCAcesso beside GetVdLote.
    const char* name;
    // Space-separated kind letters, with '&' marking by-reference and '/' between alternatives.
    // For example, CriaVencimentos gives two six-argument signatures, the first with S& and F&,
    // the second with only F&. An empty string yields one signature with no arguments.
    const char* signatures;
    Access access;
};

// Every method the invoice entry calls on this module, with its argument kinds in the order the
// server receives them (two signatures where call sites differ only in by-value or
// by-reference). The methods that store (closing, deletion, replication, imports, sequences,
// the edit lock) run in a read-write transaction; the rest read. BloqueiaLancto and
// LiberaLancto are this server's own: the screen takes the invoice's edit lock with them.
constexpr Entry kMethods[] = {
    {"BaseCalcMensal", "S S", Access::Read},
    {"BloqueiaLancto", "S S", Access::Write},
    {"ConfirmaAF", "S S S S S D V V S S& S S& S&", Access::Write},
    {"ConfirmaNFE", "S D S& S S", Access::Read},
    {"CriaVencimentos", "S S& F& D D S / S S F& D D S", Access::Read},
    {"DeletaNotaFiscal", "S S S S D D& D& S S& S S B S S S V S", Access::Write},
    {"FechaNotaFiscal", "V& V& V& V& V& V& V& V& V& V& S D S D& D& S F S& S S S S S B F V B S V S& S& V S S& S&", Access::Write},
    {"GeraArqExp", "S D", Access::Write},
    {"GeraBaixaTotal", "V V B S S", Access::Write},
    {"GeraReplicDoc", "V& S& S& S& I S& V V D& D& S S S B S S S", Access::Write},
    {"GetAFNota", "S S S D D S& S& S& S& S", Access::Read},
    {"GetAutoForne", "S S S D D S& S& S& S&", Access::Read},
    {"GetConsisteAFNF", "V& V& V& V& S S", Access::Read},
    {"GetContAF", "S S", Access::Read},
    {"GetContaPagar", "S& S& / S S", Access::Read},
    {"GetCountNFOrig", "S S", Access::Read},
    {"GetCustoCmpProd", "S S", Access::Read},
    {"GetDadosAdic", "S& S&", Access::Read},
    {"GetDevolucao", "S S", Access::Read},
    {"GetEmpreRelac", "S S", Access::Read},
    {"GetEnquadramentoLegal", "", Access::Read},
    {"GetEntrega", "S S", Access::Read},
    {"GetEtiqueta", "S S", Access::Read},
    {"GetGrpImpFili", "S S&", Access::Read},
    {"GetGrpImpInscEsta", "S S S S S&", Access::Read},
    {"GetImpFili", "S& / S", Access::Read},
    {"GetImpImpo", "", Access::Read},
    {"GetImpInscEsta", "S S S S", Access::Read},
    {"GetImpoItem", "S S S S S& S S S D F S V S& S S F S S& S& S& F F& S& S& S S& S S F& F S S& S", Access::Read},
    {"GetImposNFTot", "S& S& S&", Access::Read},
    {"GetInfoImpXML", "S", Access::Read},
    {"GetItemEncargo", "S& S&", Access::Read},
    {"GetItemNF", "S S& S& S& S& S S", Access::Read},
    {"GetItemNFOrigem", "S& S& S&", Access::Read},
    {"GetItemNotaFisc", "S& S& S& S& S& / S S S& S& S&", Access::Read},
    {"GetItemProduto", "S& S& S& S& V V", Access::Read},
    {"GetItemProImpos", "S& S&", Access::Read},
    {"GetItensNFOrig", "S S", Access::Read},
    {"GetManifestacao", "S S S S S", Access::Read},
    {"GetModDoc", "S S S", Access::Read},
    {"GetModDocFis", "S S S S", Access::Read},
    {"GetModFiscEle", "S S S S", Access::Read},
    {"GetMovOcorr", "S S", Access::Read},
    {"GetNfCompra", "S S S S S D D", Access::Read},
    {"GetNfCompraAux", "S S", Access::Read},
    {"GetNFDadosGerais", "S S S S S S& V V S V S& S&", Access::Read},
    {"GetNFOrigem", "S S S S S S& S& S&", Access::Read},
    {"GetNFOrigLista", "S S& S& S& S& S& S V", Access::Read},
    {"GetNFOrigSaid", "S& S& S& S& S S S& S& S V V S S", Access::Read},
    {"GetNFRelacAF", "S S", Access::Read},
    {"GetNfTransp", "S S S S S D D", Access::Read},
    {"GetNfTranspAux", "S S", Access::Read},
    {"GetNotaFiscal", "S& S& / S S", Access::Read},
    {"GetNrClie", "S S S S S S B S", Access::Read},
    {"GetNrFilial", "S S S S S S B S", Access::Read},
    {"GetNrForn", "S S S S S S B S S", Access::Read},
    {"GetNrSeqItProd", "S S S S", Access::Read},
    {"GetNumeroAF", "S S S D D S& S&", Access::Read},
    {"GetNumeroNF", "S S S D D S& S", Access::Read},
    {"GetOcorrAtend", "S S S S S S S S S S S", Access::Write},
    {"GetParamForn", "S", Access::Read},
    {"GetParamIntegra", "", Access::Read},
    {"GetPrimDigCfop", "S S S", Access::Read},
    {"GetProdAF", "S S", Access::Read},
    {"GetProdAlmoLoca", "S S", Access::Read},
    {"GetProdAudit", "S S S", Access::Read},
    {"GetProdFili", "S S", Access::Read},
    {"GetProdNF", "", Access::Read},
    {"GetProdutoOL", "", Access::Read},
    {"GetProxCodProd", "S", Access::Write},
    {"GetQualifForn", "S S D", Access::Read},
    {"GetRateioNF", "S S", Access::Read},
    {"GetRelacEntr", "S S", Access::Read},
    {"GetRelacItenNfe", "V V S S", Access::Read},
    {"GetReplicDoc", "S& S S S", Access::Read},
    {"GetRomaneioNF", "S& S& S& S& S& D& D& D& D& S& S& S&", Access::Read},
    {"GetTipoOperLib", "S", Access::Read},
    {"GetTrabReplicDoc", "S& S& S&", Access::Read},
    {"GetValidCntPagar", "S S", Access::Read},
    {"GetValidItNF", "S S", Access::Read},
    {"GetVd_QuantDev", "S S S F S& S S", Access::Read},
    {"getVdCAcesso", "S S", Access::Read},
    {"GetVdLote", "S", Access::Read},
    {"GetVdNrAcessoNFE", "S S", Access::Read},
    {"GetVerifAfPiloto", "S S", Access::Read},
    {"GetVerifEtiq", "S S", Access::Read},
    {"GetVerifNFImpAF", "S S", Access::Read},
    {"GetVerifReplic", "S S", Access::Read},
    {"LiberaLancto", "S S", Access::Write},
    {"SetConfirma_Altera", "V V", Access::Write},
    {"SetConfirma_Transp", "V", Access::Write},
    {"setEtiquetaProdOl", "V", Access::Write},
    {"Utiliza_ControleFiscal", "S", Access::Read},
    {"Verif_Liberacao", "S D", Access::Read},
    {"VerifFornEDI", "S", Access::Read},
};

} // namespace

// Registers methods in table order. add throws on a repeated name or an unknown kind letter, so a
// bad row fails when the module is constructed, not when the method is called.
RdmNFComplemento::RdmNFComplemento() : DataModule(QStringLiteral("Dfe99000.rdmNFComplemento")) {
    for (const Entry& e : kMethods) {
        const QString name = QString::fromLatin1(e.name);
        // Loader handlers take precedence: a name known to both lookups gets the loader's handler.
        Handler handler = nf::loaderHandler(name);
        // An empty handler from the loaders falls through to the edit-lock lookup. If that is
        // empty too, the method is still registered with its signature and an empty handler.
        if (!handler)
            handler = nf::editHandler(name);
        add(name, QString::fromLatin1(e.signatures), e.access, std::move(handler));
    }
}

} // namespace nfe::appserver
