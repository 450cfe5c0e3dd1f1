/*
 * Each module's methods are written once, as an X-macro list of (name, signatures, access, branch
 * argument, state). The list is expanded twice: in methods.cpp into the RemoteMethod table, and
 * here into name constants, one namespace per module. Adding or renaming a method in a list
 * therefore changes the table and the client's constant together. toQString turns the table's
 * string views into QStrings for the Qt-facing code.
 */
#pragma once

// Every remote method both tiers know: the data module that serves it, its name, its argument
// kinds in the order the server receives them ("S S& F& D V": string, date, float, integer,
// boolean, variant; "&" by reference; two signatures separated by " / " where call sites differ
// only in passing by value or by reference), whether it reads or writes, which argument is the
// branch whose ownership the server checks before the method runs (-1: none), and whether the
// server has built it yet. The server registers its methods from these tables and the client
// names the methods it calls through the constants below, so the two cannot drift apart.

#include <QString>
#include <QStringView>
#include <span>
#include <string_view>

namespace nfe::contract {

// Read or Write, as each list entry declares it; the table only records the value and sets no rule
// of its own here.
enum class Access { Read, Write };
// Every entry in the lists below is Built, so Planned is only reached by an entry added with that
// state.
enum class State { Built, Planned }; // Planned: declared, refused as not built yet

// One row of the contract, filled by the NFE_* macros in methods.cpp. It holds only string views
// into string literals and plain enums, so the whole table can be constexpr and has static
// storage.
struct RemoteMethod {
    // Always one of the k* module constants below, because each NFE_* macro fixes it per list.
    std::string_view module;
    std::string_view name;
    // May be empty for a method that takes no arguments (GetEnquadramentoLegal, GetImpImpo,
    // GetParamIntegra). Where two forms are given, both have the same number of kinds.
    std::string_view signatures;
    Access access;
    // Zero-based position in the signature's kinds. Example: CriaVencimentos "S S& F& D D S" with
    // 5 counts S(0) S&(1) F&(2) D(3) D(4) S(5), so the last string is checked; in the second form
    // "S S F& D D S" position 5 is also the last S. GetNrForn's 8 is the ninth and last S, and
    // GetRelacItenNfe's 2 is the first S after "V V".
    int branchArg;
    // Built or Planned. The server refuses a Planned method as not built yet.
    State state;
};

// The remote data modules, by the names the connections bind to.
inline constexpr char kNFComplemento[] = "Dfe99000.rdmNFComplemento";
// These strings are the module value stored in every entry of the matching list, and findMethod
// compares against them. Changing one changes the key the server registers that list under and the
// key clients must send.
inline constexpr char kDocFiscEntrada[] = "Dfe00000.rdmDocFiscEntrada";
inline constexpr char kEstoque[] = "Est00000.rdmEstoque";
inline constexpr char kInfoProd[] = "Est.rdmInfoProd";
inline constexpr char kAutoriza[] = "Est.rdmAutoriza";

// X(name, signatures, access, branch argument, state)
#define NFE_CONTRACT_NF_COMPLEMENTO(X)                                                             \
    X(BaseCalcMensal, "S S", Read, 0, Built)                                                       \
    X(BloqueiaLancto, "S S", Write, 0, Built)                                                      \
    X(ConfirmaAF, "S S S S S D V V S S& S S& S&", Write, 0, Built)                                 \
    X(ConfirmaNFE, "S D S& S S", Read, -1, Built)                                                  \
    X(CriaVencimentos, "S S& F& D D S / S S F& D D S", Read, 5, Built)                             \
    X(DeletaNotaFiscal, "S S S S D D& D& S S& S S B S S S V S", Write, 0, Built)                   \
    X(FechaNotaFiscal,                                                                             \
      "V& V& V& V& V& V& V& V& V& V& S D S D& D& S F S& S S S S S B F V B S V S& S& V S S& S&",    \
      Write, -1, Built)                                                                            \
    X(GeraArqExp, "S D", Write, 0, Built)                                                          \
    X(GeraBaixaTotal, "V V B S S", Write, 3, Built)                                                \
    X(GeraReplicDoc, "V& S& S& S& I S& V V D& D& S S S B S S S", Write, -1, Built)                 \
    X(GetAFNota, "S S S D D S& S& S& S& S", Read, 0, Built)                                        \
    X(GetAutoForne, "S S S D D S& S& S& S&", Read, 0, Built)                                       \
    X(GetConsisteAFNF, "V& V& V& V& S S", Read, 4, Built)                                          \
    X(GetContAF, "S S", Read, 0, Built)                                                            \
    X(GetContaPagar, "S& S& / S S", Read, 0, Built)                                                \
    X(GetCountNFOrig, "S S", Read, 0, Built)                                                       \
    X(GetCustoCmpProd, "S S", Read, -1, Built)                                                     \
    X(GetDadosAdic, "S& S&", Read, 0, Built)                                                       \
    X(GetDevolucao, "S S", Read, 0, Built)                                                         \
    X(GetEmpreRelac, "S S", Read, 1, Built)                                                        \
    X(GetEnquadramentoLegal, "", Read, -1, Built)                                                  \
    X(GetEntrega, "S S", Read, 0, Built)                                                           \
    X(GetEtiqueta, "S S", Read, 0, Built)                                                          \
    X(GetGrpImpFili, "S S&", Read, 0, Built)                                                       \
    X(GetGrpImpInscEsta, "S S S S S&", Read, 0, Built)                                             \
    X(GetImpFili, "S& / S", Read, 0, Built)                                                        \
    X(GetImpImpo, "", Read, -1, Built)                                                             \
    X(GetImpInscEsta, "S S S S", Read, -1, Built)                                                  \
    X(GetImpoItem, "S S S S S& S S S D F S V S& S S F S S& S& S& F F& S& S& S S& S S F& F S S& S", \
      Read, 0, Built)                                                                              \
    X(GetImposNFTot, "S& S& S&", Read, 0, Built)                                                   \
    X(GetInfoImpXML, "S", Read, -1, Built)                                                         \
    X(GetItemEncargo, "S& S&", Read, 0, Built)                                                     \
    X(GetItemNF, "S S& S& S& S& S S", Read, 0, Built)                                              \
    X(GetItemNFOrigem, "S& S& S&", Read, 0, Built)                                                 \
    X(GetItemNotaFisc, "S& S& S& S& S& / S S S& S& S&", Read, 0, Built)                            \
    X(GetItemProduto, "S& S& S& S& V V", Read, 0, Built)                                           \
    X(GetItemProImpos, "S& S&", Read, 0, Built)                                                    \
    X(GetItensNFOrig, "S S", Read, 0, Built)                                                       \
    X(GetManifestacao, "S S S S S", Read, -1, Built)                                               \
    X(GetModDoc, "S S S", Read, -1, Built)                                                         \
    X(GetModDocFis, "S S S S", Read, -1, Built)                                                    \
    X(GetModFiscEle, "S S S S", Read, -1, Built)                                                   \
    X(GetMovOcorr, "S S", Read, 0, Built)                                                          \
    X(GetNfCompra, "S S S S S D D", Read, -1, Built)                                               \
    X(GetNfCompraAux, "S S", Read, 0, Built)                                                       \
    X(GetNFDadosGerais, "S S S S S S& V V S V S& S&", Read, 0, Built)                              \
    X(GetNFOrigem, "S S S S S S& S& S&", Read, 4, Built)                                           \
    X(GetNFOrigLista, "S S& S& S& S& S& S V", Read, 0, Built)                                      \
    X(GetNFOrigSaid, "S& S& S& S& S S S& S& S V V S S", Read, -1, Built)                           \
    X(GetNFRelacAF, "S S", Read, 0, Built)                                                         \
    X(GetNfTransp, "S S S S S D D", Read, -1, Built)                                               \
    X(GetNfTranspAux, "S S", Read, 0, Built)                                                       \
    X(GetNotaFiscal, "S& S& / S S", Read, 0, Built)                                                \
    X(GetNrClie, "S S S S S S B S", Read, 7, Built)                                                \
    X(GetNrFilial, "S S S S S S B S", Read, 7, Built)                                              \
    X(GetNrForn, "S S S S S S B S S", Read, 8, Built)                                              \
    X(GetNrSeqItProd, "S S S S", Read, -1, Built)                                                  \
    X(GetNumeroAF, "S S S D D S& S&", Read, 0, Built)                                              \
    X(GetNumeroNF, "S S S D D S& S", Read, 0, Built)                                               \
    X(GetOcorrAtend, "S S S S S S S S S S S", Write, 9, Built)                                     \
    X(GetParamForn, "S", Read, -1, Built)                                                          \
    X(GetParamIntegra, "", Read, -1, Built)                                                        \
    X(GetPrimDigCfop, "S S S", Read, -1, Built)                                                    \
    X(GetProdAF, "S S", Read, 0, Built)                                                            \
    X(GetProdAlmoLoca, "S S", Read, 0, Built)                                                      \
    X(GetProdAudit, "S S S", Read, 0, Built)                                                       \
    X(GetProdFili, "S S", Read, -1, Built)                                                         \
    X(GetProdNF, "", Read, -1, Built)                                                              \
    X(GetProdutoOL, "", Read, -1, Built)                                                           \
    X(GetProxCodProd, "S", Write, 0, Built)                                                        \
    X(GetQualifForn, "S S D", Read, -1, Built)                                                     \
    X(GetRateioNF, "S S", Read, 0, Built)                                                          \
    X(GetRelacEntr, "S S", Read, 0, Built)                                                         \
    X(GetRelacItenNfe, "V V S S", Read, 2, Built)                                                  \
    X(GetReplicDoc, "S& S S S", Read, -1, Built)                                                   \
    X(GetRomaneioNF, "S& S& S& S& S& D& D& D& D& S& S& S&", Read, 0, Built)                        \
    X(GetTipoOperLib, "S", Read, 0, Built)                                                         \
    X(GetTrabReplicDoc, "S& S& S&", Read, -1, Built)                                               \
    X(GetValidCntPagar, "S S", Read, 0, Built)                                                     \
    X(GetValidItNF, "S S", Read, 0, Built)                                                         \
    X(GetVd_QuantDev, "S S S F S& S S", Read, 0, Built)                                            \
    X(getVdCAcesso, "S S", Read, -1, Built)                                                        \
    X(GetVdLote, "S", Read, 0, Built)                                                              \
    X(GetVdNrAcessoNFE, "S S", Read, 1, Built)                                                     \
    X(GetVerifAfPiloto, "S S", Read, 0, Built)                                                     \
    X(GetVerifEtiq, "S S", Read, 0, Built)                                                         \
    X(GetVerifNFImpAF, "S S", Read, 0, Built)                                                      \
    X(GetVerifReplic, "S S", Read, 0, Built)                                                       \
    X(LiberaLancto, "S S", Write, 0, Built)                                                        \
    X(SetConfirma_Altera, "V V", Read, -1, Built)                                                  \
    X(SetConfirma_Transp, "V V", Write, -1, Built)                                                 \
    X(SetRelacProdForne, "V S", Write, 1, Built)                                                   \
    X(setEtiquetaProdOl, "V", Write, -1, Built)                                                    \
    X(Utiliza_ControleFiscal, "S", Read, 0, Built)                                                 \
    X(Verif_Liberacao, "S D", Read, 0, Built)                                                      \
    X(VerifFornEDI, "S", Read, -1, Built)

// A list of one entry, written on one line. A second method needs the backslash-continued form the
// other lists use.
#define NFE_CONTRACT_DOC_FISC_ENTRADA(X) X(GetParamDFE, "S& / S", Read, 0, Built)

// VerificaLiberacao here and Verif_Liberacao in the NF complement list are separate entries with
// different names and modules, though both take "S D" and check argument 0.
#define NFE_CONTRACT_ESTOQUE(X)                                                                    \
    X(VerificaLiberacao, "S D", Read, 0, Built)                                                    \
    X(VerificaInventario, "S D", Read, 0, Built)                                                   \
    X(GetParamEstoque, "S", Read, 0, Built)                                                        \
    X(HabilitaOperador, "S S S S", Read, 0, Built)                                                 \
    X(VerificaEstoqueProduto, "S S", Read, 0, Built)

// Both product-info methods have branch argument -1, so no branch ownership check runs before
// them.
#define NFE_CONTRACT_INFO_PROD(X)                                                                  \
    X(ValidaProduto, "S S S", Read, -1, Built)                                                     \
    X(ConsultaGrupoFiscal, "S S S S S S", Read, -1, Built)

// Both authorisation methods write and have their first argument checked as the branch.
// ConcedeLiberacao also returns a string through its last, by-reference argument.
#define NFE_CONTRACT_AUTORIZA(X)                                                                   \
    X(ConfirmaLiberacao, "S S S D S", Write, 0, Built)                                             \
    X(ConcedeLiberacao, "S S S S D S S&", Write, 0, Built)

// The method names as the client passes them to a connection: contract::nf::GetNotaFiscal.
#define NFE_CONTRACT_NAME(name, ...) inline constexpr char name[] = #name;
namespace nf {
// Each X(...) becomes, for example, inline constexpr char GetNotaFiscal[] = "GetNotaFiscal";, and
// the variadic parameter swallows the other four fields. Being inline, the constants may be
// defined in this header and included from many files without clashing. The namespace tells which
// module a constant belongs to, so client code writes contract::nf::GetNotaFiscal rather than a
// bare string.
NFE_CONTRACT_NF_COMPLEMENTO(NFE_CONTRACT_NAME)
}
namespace dfe {
// The same expansion for each of the other modules, one namespace apiece, matching the module
// constant the table pairs with that list.
NFE_CONTRACT_DOC_FISC_ENTRADA(NFE_CONTRACT_NAME)
}
namespace estoque {
NFE_CONTRACT_ESTOQUE(NFE_CONTRACT_NAME)
}
namespace infoprod {
NFE_CONTRACT_INFO_PROD(NFE_CONTRACT_NAME)
}
namespace autoriza {
NFE_CONTRACT_AUTORIZA(NFE_CONTRACT_NAME)
}
#undef NFE_CONTRACT_NAME

// Every method of every module, in module order.
std::span<const RemoteMethod> allMethods();

// The method of a module by name; null when the contract has none.
const RemoteMethod* findMethod(QStringView module, QStringView name);

// Passes the view's size explicitly, so the text need not end in a terminator. The bytes are read
// as Latin-1, which keeps the plain ASCII names, module strings and signatures here unchanged.
inline QString toQString(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace nfe::contract
