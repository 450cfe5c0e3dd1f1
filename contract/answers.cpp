/*
 * Holds the contract's table of built remote methods and their answers, and reads it two ways: all
 * entries as a span, or one entry found by module and method. An entry names the layout of the
 * packet the method answers, or describes a value in words starting with its kind letter, or does
 * both when the packet's rows need saying. The table is a constexpr array of string_views fixed at
 * compile time. Both readers hand out views of it and never allocate.
 */
#include "contract/answers.h"

#include "contract/methods.h"

#include <algorithm>

namespace nfe::contract {

namespace {

// Shared wording for the methods whose only answers are true or a refusal, so those entries read
// alike.
constexpr std::string_view kTrue = "B true, or refused";

// A layout name does not identify a method: cdsRetornoFecha serves FechaNotaFiscal and
// DeletaNotaFiscal, and cdsModDocFisc serves GetModDocFis and GetModFiscEle. Some values come in
// two kinds. CriaVencimentos answers a V array or an S error string. GetNFDadosGerais answers 11
// elements whose first, "S" or "N", says whether the rest hold packets or a message and 9 nulls.
// GetImpoItem's element 1 holds the invoice's tax totals. Where an entry has both a layout and a
// result, the result only says which rows the packet holds.
constexpr MethodAnswer kAnswers[] = {
    {kNFComplemento, nf::BloqueiaLancto, {}, "B true: the lock is taken or kept; or refused"},
    {kNFComplemento,
     nf::CriaVencimentos,
     {},
     "V array of 3 arrays (days, due dates, values), one element per instalment; or S "
     "\"ERROR_FPAFND\" when the AF and the supplier have no payment form"},
    {kNFComplemento, nf::GetContAF, "cdsContAF", {}},
    {kNFComplemento, nf::GetContaPagar, "cdsContaPagar", {}},
    {kNFComplemento, nf::GetCountNFOrig, {}, "I the number of related documents"},
    {kNFComplemento, nf::GetDadosAdic, "cdsDadosAdic", {}},
    {kNFComplemento, nf::GetDevolucao, "cdsDevolucao", "one row per product of the origin"},
    {kNFComplemento, nf::GetImpFili, "cdsGrupoImpFili", {}},
    {kNFComplemento, nf::GetImpImpo, "cdsImpImpoXML", {}},
    {kNFComplemento, nf::GetImpInscEsta, "cdsGrupoImpInscEsta", {}},
    {kNFComplemento,
     nf::GetInfoImpXML,
     {},
     "V array of 6: cdsNotaNFe, cdsItemNFe, cdsImposNFe, cdsEncargoNFe, cdsVencNFe, S the "
     "manifestation digit (\"0\" for none); empty packets when the key is not held"},
    {kNFComplemento, nf::ConfirmaNFE, {}, "V array of 6, as GetInfoImpXML"},
    {kNFComplemento, nf::GetEmpreRelac, "cdsEmpreRelac", {}},
    {kNFComplemento, nf::GetPrimDigCfop, {}, "I 1 same state, 2 another state, 3 abroad"},
    {kNFComplemento, nf::GetVdLote, "cdsVd_Lote", {}},
    {kNFComplemento, nf::GetRelacItenNfe, "cdsItensNFe",
     "the items with the product proposed for each (docs/nfe-matching.md)"},
    {kNFComplemento, nf::GetParamIntegra, "cdsParamIntegra", {}},
    {kNFComplemento, nf::GetProdutoOL, "cdsProdutoOL", {}},
    {kNFComplemento, nf::SetRelacProdForne, {}, "I the number of supplier codes remembered"},
    {kNFComplemento, nf::GetVdNrAcessoNFE, "cdsChAcesso", "no row when the key is not held"},
    {kNFComplemento, nf::GetImposNFTot, "cdsImposNFTot", {}},
    {kNFComplemento,
     nf::GetImpoItem,
     {},
     "V array of 3: the item's taxes (cdsImpoItemAF), the invoice's tax totals (cdsImpoNFAF), "
     "\"S\""},
    {kNFComplemento, nf::GetEnquadramentoLegal, "cdsEnqLegalIPI", {}},
    {kNFComplemento, nf::GetGrpImpFili, "cdsGrupoImpFili", {}},
    {kNFComplemento, nf::GetGrpImpInscEsta, "cdsGrpImpInscEsta", {}},
    {kNFComplemento,
     nf::GetNrSeqItProd,
     {},
     "S the item sequence of the product at that price, or \"\""},
    {kNFComplemento, nf::GetProxCodProd, {}, "V array of 2: the branch, the next product code"},
    {kNFComplemento, nf::GetItemEncargo, "cdsItemEncargo", {}},
    {kNFComplemento, nf::GetItemNotaFisc, "cdsItemNotaFisc", {}},
    {kNFComplemento, nf::GetItemNF, "cdsItemNF", "documents no other invoice relates yet"},
    {kNFComplemento, nf::GetItemNFOrigem, "cdsItemNFOrigem", "by item sequence"},
    {kNFComplemento, nf::GetItemProduto, "cdsItemProduto", {}},
    {kNFComplemento, nf::GetItemProImpos, "cdsItemProImpos", {}},
    {kNFComplemento, nf::GetItensNFOrig, "cdsItensNFOrig", {}},
    {kNFComplemento, nf::GetManifestacao, {}, "S the manifestation digit, or \"\""},
    {kNFComplemento, nf::GetModDoc, "cdsModDoc", "the proposed model first"},
    {kNFComplemento, nf::GetModDocFis, "cdsModDocFisc", {}},
    {kNFComplemento, nf::GetModFiscEle, "cdsModDocFisc", "electronic models only"},
    {kNFComplemento,
     nf::GetNFDadosGerais,
     {},
     "V array of 11: \"S\", \"\", then the packets of GetNotaFiscal, GetItemNotaFisc, "
     "GetItemProduto, GetItemEncargo, GetContaPagar, GetDadosAdic, GetImposNFTot, "
     "GetItemProImpos, GetItensNFOrig; or \"N\", the message, then 9 nulls"},
    {kNFComplemento, nf::GetNFRelacAF, "cdsNFRelacAF", {}},
    {kNFComplemento, nf::GetNFOrigem, "cdsNFOrigem", {}},
    {kNFComplemento, nf::GetNFOrigLista, "cdsNFOrigLista", "fully returned origins left out"},
    {kNFComplemento, nf::GetNFOrigSaid, "cdsNFOrigSaid", "fully returned origins left out"},
    {kNFComplemento, nf::GetNotaFiscal, "cdsNotaFiscal", "one row"},
    {kNFComplemento, nf::GetNrClie, "cdsConfNumClie", "empty when the number is free"},
    {kNFComplemento, nf::GetNrFilial, "cdsConfNumFil", "empty when the number is free"},
    {kNFComplemento, nf::GetNrForn, "cdsConForn", "empty when the number is free"},
    {kNFComplemento, nf::GetParamForn, "cdsParamForne", {}},
    {kNFComplemento, nf::GetQualifForn, "cdsQualifForn", "empty when not qualified"},
    {kNFComplemento, nf::GetProdAlmoLoca, "ProdAlmoLoca", {}},
    {kNFComplemento, nf::FechaNotaFiscal, "cdsRetornoFecha",
     "NRLANCTONF and NRLANCESTQ records on success; the errors and OCORR_ERRO otherwise"},
    {kNFComplemento, nf::GetRomaneioNF, "cdsRomaneioNF", {}},
    {kNFComplemento, nf::GetVerifReplic, "cdsVerifReplic", {}},
    {kNFComplemento, nf::getVdCAcesso, "cdsVdCAcesso", "empty when the key is free"},
    {kNFComplemento, nf::GetValidCntPagar, "cdsValidCntPagar", {}},
    {kNFComplemento, nf::GetValidItNF, "cdsValidItNF", "one row, or none when not stored"},
    {kNFComplemento, nf::GetVd_QuantDev, "cdsVd_QuantDev", "one row"},
    {kNFComplemento, nf::LiberaLancto, {}, "B true: the lock is gone; or refused"},
    {kNFComplemento, nf::Verif_Liberacao, "Verif_Liberacao", "one row or none"},
    {kNFComplemento, nf::VerifFornEDI, {}, "S \"S\" for an EDI supplier, else \"N\""},
    {kDocFiscEntrada, dfe::GetParamDFE, "cdsParamDFE", "one row or none"},
    {kEstoque, estoque::VerificaLiberacao, {}, "B true when the date is outside the period"},
    {kEstoque, estoque::VerificaInventario, {}, "D the start of a count under way, or null"},
    {kEstoque, estoque::GetParamEstoque, "ParamEstoque", "one row or none"},
    {kEstoque, estoque::HabilitaOperador, {}, kTrue},
    {kEstoque, estoque::VerificaEstoqueProduto, {}, kTrue},
    {kInfoProd, infoprod::ValidaProduto, {}, kTrue},
    {kInfoProd, infoprod::ConsultaGrupoFiscal, {}, "S the fiscal group, or \"\""},
    {kAutoriza, autoriza::ConfirmaLiberacao, {}, kTrue},
    {kAutoriza,
     autoriza::ConcedeLiberacao,
     {},
     "I the release's id; or 0 with the reason in the last argument"},
    {kNFComplemento, nf::DeletaNotaFiscal, "cdsRetornoFecha",
     "no record when deleted; LIB00200_3 per product, LIB00200_2, or OCORR_ERRO with the reason"},
    {kNFComplemento, nf::GetMovOcorr, "cdsMovOcorr", "empty when the invoice has none"},
    {kNFComplemento, nf::BaseCalcMensal, {}, "B true when a monthly basis took the invoice in"},
    {kNFComplemento, nf::GetCustoCmpProd, "cdsCustoCmpProd",
     "one row; VRLIQCMPPROD 0 when the branch never bought the product"},
    {kNFComplemento, nf::GetProdFili, "cdsVerifLote", "one row"},
    {kNFComplemento, nf::GetVerifEtiq, "cdsEtiqRegera", "by item and label; empty when none"},
    {kNFComplemento,
     nf::GetEtiqueta,
     {},
     "V array of 2: the labelled items (cdsProdEtiq) and their stored labels (cdsInsEtiqueta)"},
    {kNFComplemento,
     nf::setEtiquetaProdOl,
     {},
     "S the number of available labels the invoice now has; or refused, nothing stored"},
    {kNFComplemento, nf::GetProdAudit, "cdsVd_ProdAudit", "empty when the item has no audit"},
    {kNFComplemento,
     nf::GetVerifAfPiloto,
     {},
     "B true when an AF of the invoice goes to the pilot warehouse"},
    {kNFComplemento, nf::GetVerifNFImpAF, "cdsVerifNFImpAF",
     "the AF items the invoice received from; empty when none"},
    {kNFComplemento, nf::GetProdNF, "cdsProdNF", "no rows: the structure the screen fills"},
    {kNFComplemento, nf::GetProdAF, "cdsProdAF",
     "one unmarked row per AF product and brand the invoice received from; empty when none"},
    {kNFComplemento,
     nf::Utiliza_ControleFiscal,
     {},
     "S \"S\" when the branch keeps fiscal control, else \"N\""},
    {kNFComplemento, nf::GetRateioNF, "cdsRateioNF", "by sequence; empty when not apportioned"},
    {kNFComplemento, nf::GeraArqExp, {}, "I the number of invoices in the day's file"},
    {kNFComplemento,
     nf::GeraBaixaTotal,
     {},
     "I the number of programmed deliveries the invoice wrote off (0 without the flag)"},
    {kNFComplemento, nf::GetOcorrAtend, {}, "S the number of the return's service occurrence"},
    {kNFComplemento, nf::GetTipoOperLib, "cdsTipoOper", "by code"},
    {kNFComplemento, nf::GetNumeroAF, "cdsNumeroAF", "open AFs only; empty when none matches"},
    {kNFComplemento, nf::GetNumeroNF, "cdsNumNF",
     "held NF-e not yet entered whose items name an open AF as purchase order"},
    {kNFComplemento, nf::GetEntrega, "cdsEntrega", "deliveries with something still open"},
    {kNFComplemento, nf::GetRelacEntr, "cdsRelacEntrega", "the open AFs of the delivery"},
    {kNFComplemento, nf::GetAutoForne, "cdsAutoForne", "open AFs, all unmarked (\"U\")"},
    {kNFComplemento, nf::GetAFNota, "cdsAFNota", "one row per open AF and held NF-e naming it"},
    {kNFComplemento,
     nf::ConfirmaAF,
     {},
     "V array of 20 read from element 1: \"OK\" and the import (see the protocol), or one of "
     "Almox_Cad, Local_Cad, AF_Inf, Nota_Import, Forn_Ina, Permi_Forn, DescLote_Inf, Empr_Rel"},
    {kNFComplemento,
     nf::GetConsisteAFNF,
     {},
     "V array of 7: cdsCorpo, cdsItens, cdsVencimentos, cdsRecebMerc, cdsAF, cdsAutoForn, "
     "cdsDtEntrega"},
};

} // namespace

// The span views kAnswers itself, so its entries keep the table's order and live for the whole
// program.
std::span<const MethodAnswer> allAnswers() {
    return kAnswers;
}

// A linear scan, so a lookup costs one comparison per entry up to the match. If the same module
// and method appeared twice, the earlier entry would win.
const MethodAnswer* findAnswer(std::string_view module, std::string_view method) {
    const auto it = std::find_if(std::begin(kAnswers), std::end(kAnswers), [&](const auto& a) {
        // string_view equality compares characters, not addresses, so callers may pass views of
        // any string with the same text. Both module and method must match.
        return a.module == module && a.method == method;
    });
    // Over a built-in array, find_if's iterator is a pointer, so it is returned as the entry's
    // address. The end pointer becomes null, which is the planned-method case.
    return it == std::end(kAnswers) ? nullptr : it;
}

} // namespace nfe::contract
