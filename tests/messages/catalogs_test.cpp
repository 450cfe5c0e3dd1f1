/*
 * Checks the compiled-in message catalogues that the screens look up by a screen name and a
 * catalogue name. The tests cover which catalogues exist and that an unknown pair throws
 * std::logic_error. They also check each catalogue's keys in their exact order, a sample of texts
 * compared character for character, and the keys the screens build from numbers and digits. The
 * last tests count the severity-coded entries of the entry screen and check that lookups whose
 * case differs from the stored key still find the text. Every expected key and text passes through
 * q() before it is compared with the catalogue's QString values.
 */
#include "messages/catalog.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iterator>

using messages::catalog;
using messages::catalogNames;

namespace {

// Decodes a UTF-8 literal so that accented expected texts, such as "Série" or "Nº", compare equal
// to the catalogue's QString rather than being read byte by byte.
QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Taking the array by reference with N deduced means only real arrays bind, not decayed pointers.
// The result keeps the array's order, which HoldTheirKeysInCatalogueOrder compares position by
// position.
template <std::size_t N> QStringList listOf(const char* const (&keys)[N]) {
    QStringList out;
    for (const char* k : keys)
        out.append(q(k));
    return out;
}

// Keys of each catalogue in catalogue order, as the screens' documentation lists them.
const char* const kEntryMsgPadrao[] = {
    "Filial_Cad",
    "Filial_Inf",
    "I",
    "J",
    "F",
    "O",
    "Forn_Cad",
    "Forn_Inf",
    "Oper_Cad",
    "Empr_Cad",
    "Insc_Cad",
    "Serie_Cad",
    "Fili_Ins",
    "Excl",
    "Item_Cad",
    "Serie_Inf",
    "Insc_Inf",
    "Vr_Inv",
    "Vr_Diferente",
    "Cancel",
    "Confirma",
    "Prod_Inf",
    "Prod_Cad",
    "Prod_Incomp",
    "Serie_Inv",
    "Oper_Inf",
    "Mensagem",
    "PerTab<>PerInf",
    "PerItem<>VrItem",
    "CodFisc_Inv",
    "CST_Inv",
    "CFOP_Inv",
    "Imp_Inv",
    "PerInf<>Tabela",
    "AliqNF<>AliqForn",
    "TotNF<>+Items",
    "VrVenc<>VrTotNF",
    "Item_CST_Inv",
    "Item_CFOP_Inv",
    "ItensSNF<>VrTotNF",
    "DataEntr > DataEmiss",
    "Doc_Inf",
    "Nº_Inf",
    "Fili_Inf_Inv",
    "Oper_Bloq",
    "Irr_Est",
    "Sim",
    "Nao",
    "OK",
    "Lanc_Bloq",
    "Atu_NotaFiscal",
    "Atu_ItProd",
    "Atu_LancEst",
    "Atu_ItLancEst",
    "Atu_ItEncargo",
    "Atu_Venc",
    "Atu_DadosAdic",
    "Atu_Imp",
    "Conf_Erros",
    "Atu_Estoque",
    "Grava_NF",
    "Nota",
    "Itens_Inf",
    "Atu_ItenNF",
    "Nume_Inf",
    "Lanc_Inf",
    "Lanc_Cad",
    "NF_SR",
    "Dad_Prod",
    "Transportadora",
    "E_SN",
    "DtEmiss",
    "DtEnt_Inv",
    "Data_Mai",
    "Data_Men",
    "Forn_Ina",
    "Situ",
    "UltCom",
    "VrProd",
    "Btn1",
    "Btn2",
    "Inscr_Serie",
    "SerieOrigem_Inf",
    "SerieOrigem_Cad",
    "NFOrigem_Cad",
    "NFOrigem_Inf",
    "ProdNFOrigem_Cad",
    "Venc_Cad_Forn",
    "CGC_inv",
    "CPF_inv",
    "Empr_Inf",
    "DtFinal_inv",
    "VrNota_zero",
    "depEmisIni",
    "depEntrIni",
    "DtInicial_Inf",
    "DtFinal_Inf",
    "Data_M",
    "DtEntr_Inf",
    "DtEmis_Inf",
    "ValorUnit_Inf",
    "ValorUnit_Inv",
    "ValorTotal_Inv",
    "ValorTotal_Inf",
    "Quant_Inf",
    "Quant_Inv",
    "ValorOrig_Inf",
    "ValorOrig_Inv",
    "QuantDia_Inv",
    "ItemSemNF_Inf",
    "Filial_Dest",
    "L",
    "C",
    "Cliente_Cad",
    "Lanc_JCad",
    "Lanc_Inv05",
    "Lanc_Inv11",
    "Lanc_CVenc",
    "ItemEncargo_inv",
    "Forn_Vista",
    "Replic_NF",
    "Excl_Lanc",
    "Excl_Items",
    "cdsItemProduto",
    "cdsDadosAdic",
    "cdsContaPagar",
    "cdsItemNotaFisc",
    "NFnaoOriunda",
    "Clie_inf",
    "VrImp_m_zero",
    "VrImp_inf",
    "VrNF_inf",
    "VrNF_menor",
    "Valor_m",
    "Valor_inf",
    "ItEncargo_inf",
    "Prod_inativo",
    "NF_NRepli",
    "Almox_cad",
    "Almox_inf",
    "Loca_cad",
    "Loca_inf",
    "Prod_Est",
    "Abe",
    "Lib",
    "Bai",
    "GetNF",
    "FechaNF",
    "Fecha_NF",
    "Irreg_Prod_Est",
    "Excl_Item",
    "Cancel_Item",
    "Exc_msg",
    "OpcExc",
    "opc_exc1",
    "opc_exc2",
    "BtnExc1",
    "BtnExc2",
    "Exc_Bloqueada",
    "Del_Est_Irreg",
    "Err_Conex",
    "DsErro",
    "Reestab_Conex",
    "GetParamFili",
    "Corpo",
    "Itens",
    "Encargos",
    "CtPagar",
    "DadosAdic",
    "ImpostNFTot",
    "ImpostNFProd",
    "GetItemEntrSemNF",
    "ItemNotaFisc",
    "GetItemNFOrigem",
    "GetItensNF",
    "GetImpItmAF",
    "GetItemImposOrig",
    "GetImpItmAFTot",
    "GetItemAutF",
    "Qualif_Forn",
    "Produto",
    "Empr_Rel",
    "PercDesc_Inf",
    "PercDesc_Inv",
    "DocFisc_Cad",
    "Implan_Rea",
    "Import_ok",
    "GetAF",
    "Bloq_men",
    "Bloq_mai",
    "Blq_NF_CMP",
    "Prod_Inat",
    "Prod_LancAF",
    "Inf_Fil_Per",
    "Ocorr_Atend",
    "Quant_Inv_<0",
    "Quant_Devo_Inv",
    "DtVenc_Inf",
    "DtVenc_Inv",
    "TpCtPag",
    "N_TpCtPag",
    "TpCtPag_N",
    "DocFisc_Inf",
    "AtuaServ",
    "Nao_Excl",
    "Amostra_Cad",
    "Empr_Relac",
    "Erro",
    "Serie_NCad",
    "Est_Atu",
    "Nota_Emit",
    "Permi_Forn",
    "Fornecedor",
    "Cliente",
    "Said_Inf",
    "Valid_Dt_Lote",
    "Lote_Inf",
    "Num_Inv",
    "Lanc_Bloq_Impl",
    "Forne_Edi",
    "Nota_Import",
    "QuantDia_Inf",
    "Verific_AF_Clie",
    "Lanc_Aprov",
    "Prod_NEst",
    "Inve_Pend",
    "Forn_CadRelac",
    "NLanc",
    "NFCanc",
    "NFBloq",
    "NF_DevOL",
    "GeraVenc",
    "Indice_Fin",
    "Bloq_NF_For",
    "DtEmis_Avis",
    "DtEmis_Bloq",
    "Filial_Inat",
    "DtInteg",
    "TOper_NLib",
    "Blq_NF_TOPER",
    "Prod_Audit",
    "CPFCNPJ_Inf",
    "Forn_N_Per",
    "Prod_NOriAF",
    "LancC_Bloq",
    "LancD_Bloq",
    "Alert_Cons",
    "Alert_Desp",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    "11",
    "12",
    "Blq_NFe_For",
};

// Holds 69 keys, matching the size checked below. Quant_Devo_Inv also appears in kEntryMsgPadrao,
// because each catalogue keeps its own text for it. The Manif keys cover only the digits 2, 3, 4,
// 5, 6 and 8 that KeysBuiltFromDataAreAllPresent asks for. Keys here can differ from the first
// catalogue's only by case, as Almox_Cad does against Almox_cad.
const char* const kEntryMsgPadrao2[] = {
    "Sem_Imposto",
    "GetImpoItem",
    "Chave_Inf",
    "Chave_Menor",
    "Sem_ImpoObrig",
    "Chave_Inv",
    "OpBloq_NFOff",
    "Chave_Cad",
    "mens_Log",
    "ChavePS_Inf",
    "transpInv",
    "Desc_Men",
    "Local_Cad",
    "Almox_Cad",
    "Rat_Aut",
    "justInf",
    "Estor_Aprov",
    "mensEstor",
    "Mens_Adic",
    "CSTINVALID",
    "CSTEMPTINV",
    "CSTVRIMP",
    "Cfop_Inf",
    "Cfop_Inv",
    "1CFOPINV",
    "Cst_Inf",
    "Cst_Inv",
    "Sem_CstIcmsSt",
    "NF_N_PERT_FIL",
    "CorpoNf_Obrig",
    "Blq_NFe_ForXML",
    "Doc_Inf_P",
    "Data_Ent",
    "NF_REPLICADA",
    "BLOQ_DEL_ITEM_ORIGEM",
    "Quant_Devo_Inv",
    "PROD_DUP",
    "FormaPgto_AF_N_Def",
    "Etiq_Usad",
    "Etiq_Conf",
    "BloqManif_Exc",
    "Manif4",
    "Manif8",
    "BloqManif_Inc",
    "Manif5",
    "Manif6",
    "BloqManif_Alt",
    "Bloq_Inc",
    "Manif2",
    "Manif3",
    "FORNE_NF_REMESSA_DEVE_INF",
    "FORNE_NF_REMESSA_NAO_CAD",
    "NUM_NF_REMESSA_DEVE_INF",
    "NF_N_APROV",
    "AGENTE_TERCE_EMPTY",
    "Imposto",
    "VrImpos_Inv",
    "Valor_Inv",
    "ModBcIcms_Inv",
    "ModBcIcmsST_Inv",
    "CF_Inf",
    "CF_NCad",
    "Imp_Cad",
    "Imp_Inf",
    "EnqLegalIPI",
    "EnqLegalIPI_Vazio",
    "ENQLEGALIPI_INF",
    "ENQLEGALIPI_N_CAD",
    "ValorTotal_Dif",
};

const char* const kAlmoLocal[] = {
    "Almox_Inf", "Almox_Cad", "Local_Inf", "Local_Cad", "GetProduto", "Almoxarifado", "Localização",
};

const char* const kConheTransp[] = {
    "Forn_Cad", "Dt_Inf", "DtFinal_inv", "Transp_cad", "Transp_inf", "Comp_inf",
};

const char* const kCpfCnpj[] = {
    "CPFCNPJ_Inf",
    "CPFCNPJ_Inv",
    "Forn_Cad",
};

const char* const kFiltroNFEntrada[] = {
    "Clie_Cad", "Forn_Cad", "Filial_Cad", "Serie_inf", "TipoOper_inf", "Serie",
    "TipoOper", "Cliente",  "Fornecedor", "Clie_emp",  "Forn_emp",
};

const char* const kGeraEtiqueta[] = {
    "Prod_NEtiq",      "Qtde_dev",        "Peso_dev",           "Qtde_maior",
    "Peso_maior",      "Etiq_Peso_maior", "Etiquetas_Lancadas", "Exist_Pedido",
    "Nao_Possui_Etiq", "Etiquetas_Insuf", "GeraEtiqueta",       "AtuServi",
};

const char* const kImportaAF[] = {
    "Fili_Inf",   "Fili_Cad",    "TipoOper_Inf", "NTipoOper_Cad", "Forn_Inf",
    "Forn_Cad",   "DtIn_Inf",    "DtFin_Inf",    "Data_Inv",      "Num_Cad",
    "NumNF_Cad",  "Entrega_Cad", "Forn_Dif",     "NumeroNF_Dif",  "AF_Selecionada",
    "div_Piloto", "Almox_Cad",   "Local_Cad",    "AF_Inf",        "Nota_Import",
    "Forn_Ina",   "Permi_Forn",  "DescLote_Inf", "Empr_Rel",      "GetAutoForne",
    "GetNumAF",   "GetNumNF",    "Verific_AF",   "Buscando",
};

const char* const kImportaNFe[] = {
    "Ch_Inf",        "Ch_NCad",        "Chave_Inv",       "ch_JaUtil", "lan_Manu",   "tipoOper_Inf",
    "NTipoOper_Cad", "Fornecedor_Inf", "NFornecedor_Cad", "Serie_Inf", "Numero_Inf", "NF_Invalida",
    "obrigaAF",      "Almox_Cad",      "Local_Cad",       "Verif_NFe",
};

const char* const kInfoNFE[] = {
    "PROT_INF", "DataHora_Inf", "Hora_Inf", "HOR_INV", "VAL_INV",
};

const char* const kInscEsta[] = {
    "Insc_Inf",
    "Insc_N_cad",
};

const char* const kProdNFAF[] = {
    "ProdAF_Inf",
    "Prod_Inv",
};

// The catalogue of the NF-e/AF product matching screen.
const char* const kRelProAFNFe[] = {
    "Prod_Inf",   "Prod_NCad",    "prodNAF",     "Prod_JInfXML", "VProd_OL",
    "Prod_Empty", "ProdOL_Empty", "ProdImp_Inf", "aborta",       "Produto",
};

// Like kEntryMsgPadrao, this list ends with the month keys "1" to "12", which
// KeysBuiltFromDataAreAllPresent looks up in both screens.
const char* const kReplicDoc[] = {
    "Codigo_Cad",
    "CDFILIORIGTRD_Inf",
    "CDFILIORIGTRD_Cad",
    "CDFILIDESTTRD_Inf",
    "CDFILIDESTTRD_Cad",
    "Filial_Inv",
    "E/S_Inf",
    "TipoOper_Inf",
    "TipoOper_Cad",
    "Serie_Inf",
    "Serie_Cad",
    "Almox_Inf",
    "Almox_NCad",
    "Local_Inf",
    "Local_NCad",
    "Filial_Cad",
    "Fil_Ser",
    "LancC_Bloq",
    "LancD_Bloq",
    "Alert_Cons",
    "Alert_Desp",
    "CarReplicDoc",
    "ValidReplic",
    "GravaReplicDoc",
    "Replic_Ok",
    "Filial",
    "TipoOper",
    "SerieEntr",
    "SerieSaid",
    "Almoxarifado",
    "Localização",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    "11",
    "12",
    // Ours: a replication the server still refuses after the clerk accepted irregular stock.
    "Replic_NOk",
};

// The shortest catalogue listed. Its Doc_cad text is also checked verbatim in
// TextsAreStoredExactly.
const char* const kVisErroLancEntr[] = {
    "Doc_cad",
    "Prod_inativo",
    "Oper_Bloq",
};

} // namespace

// The names must come in exactly this order, which is ascending by the whole "screen.catalogue"
// string: "Tdtm" sorts before "Tfrm", and msgMensagensPadroes before msgPadrao before msgPadrao2.
// TdtmRotiFiscal.msgPadrao is listed here but gets no key-order case below.
TEST(Catalogs, EveryCatalogueIsCompiledIn) {
    EXPECT_EQ(
        catalogNames(),
        QStringList({"TdtmRotiFiscal.msgPadrao", "TfrmAlmoLocal.msgPadrao",
                     "TfrmConheTransp.msgPadrao", "TfrmCpfCnpj.msgPadrao",
                     "TfrmFiltroNFEntrada.msgPadrao", "TfrmGeraEtiqueta.msgPadrao",
                     "TfrmImportaAF.msgPadrao", "TfrmImportaNFe.msgPadrao", "TfrmInfoNFE.msgPadrao",
                     "TfrmInscEsta.msgPadrao", "TfrmLancNFEntrada.msgMensagensPadroes",
                     "TfrmLancNFEntrada.msgPadrao", "TfrmLancNFEntrada.msgPadrao2",
                     "TfrmProdNFAF.msgPadrao", "TfrmRelProAFNFe.msgPadrao",
                     "TfrmReplicDoc.msgPadrao", "TfrmVisErroLancEntr.msgPadrao"}));
    // A known screen with an unknown catalogue name and an unknown screen both throw, so a caller
    // never silently gets an empty catalogue.
    EXPECT_THROW(catalog("TfrmLancNFEntrada", "msgPadrao3"), std::logic_error);
    EXPECT_THROW(catalog("TfrmInexistente", "msgPadrao"), std::logic_error);
}

// Each case compares the whole Keys() list, so an added, dropped or reordered key fails.
// TfrmLancNFEntrada.msgMensagensPadroes must exist but hold no keys at all.
TEST(Catalogs, HoldTheirKeysInCatalogueOrder) {
    const struct {
        const char* screen;
        const char* name;
        QStringList keys;
    } cases[] = {
        {"TfrmLancNFEntrada", "msgPadrao", listOf(kEntryMsgPadrao)},
        {"TfrmLancNFEntrada", "msgPadrao2", listOf(kEntryMsgPadrao2)},
        {"TfrmLancNFEntrada", "msgMensagensPadroes", {}},
        {"TfrmAlmoLocal", "msgPadrao", listOf(kAlmoLocal)},
        {"TfrmConheTransp", "msgPadrao", listOf(kConheTransp)},
        {"TfrmCpfCnpj", "msgPadrao", listOf(kCpfCnpj)},
        {"TfrmFiltroNFEntrada", "msgPadrao", listOf(kFiltroNFEntrada)},
        {"TfrmGeraEtiqueta", "msgPadrao", listOf(kGeraEtiqueta)},
        {"TfrmImportaAF", "msgPadrao", listOf(kImportaAF)},
        {"TfrmImportaNFe", "msgPadrao", listOf(kImportaNFe)},
        {"TfrmInfoNFE", "msgPadrao", listOf(kInfoNFE)},
        {"TfrmInscEsta", "msgPadrao", listOf(kInscEsta)},
        {"TfrmProdNFAF", "msgPadrao", listOf(kProdNFAF)},
        {"TfrmRelProAFNFe", "msgPadrao", listOf(kRelProAFNFe)},
        {"TfrmReplicDoc", "msgPadrao", listOf(kReplicDoc)},
        {"TfrmVisErroLancEntr", "msgPadrao", listOf(kVisErroLancEntr)},
    };
    // SCOPED_TRACE tags each failure with "screen.catalogue", because the loop alone would not
    // show which case failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + "." + c.name);
        EXPECT_EQ(catalog(c.screen, c.name).Keys(), c.keys);
    }
    // Counted in the catalogues themselves, not in the lists above: a key lost from both a
    // catalogue and its list is still noticed.
    EXPECT_EQ(catalog("TfrmLancNFEntrada", "msgPadrao").Keys().size(), 261);
    // 69 matches the count of kEntryMsgPadrao2 above, so the list and the catalogue must change
    // together.
    EXPECT_EQ(catalog("TfrmLancNFEntrada", "msgPadrao2").Keys().size(), 69);
}

// Texts are compared exactly as stored, so doubled spaces, leading and trailing spaces, a space
// before a full stop, the "|" between a title and its body, and the %s placeholders all have to
// stay as they are. Some keys here, such as "L", "C" and "DsErro", are fragments with surrounding
// spaces that the screens join into longer messages.
TEST(Catalogs, TextsAreStoredExactly) {
    const struct {
        const char* screen;
        const char* name;
        const char* key;
        const char* text;
    } cases[] = {
        {"TfrmLancNFEntrada", "msgPadrao", "Nota",
         "Notas Fiscais|Não há notas fiscais cadastradas."},
        {"TfrmLancNFEntrada", "msgPadrao", "TOper_NLib",
         "Operação bloqueada| Tipo de Operação não liberada. Operações permitidas: %s"},
        {"TfrmLancNFEntrada", "msgPadrao", "L", " (Filial) "},
        {"TfrmLancNFEntrada", "msgPadrao", "C", " (Cliente) "},
        {"TfrmLancNFEntrada", "msgPadrao", "DsErro", "Erro: "},
        {"TfrmLancNFEntrada", "msgPadrao", "NLanc", "Nº Lanç: "},
        {"TfrmLancNFEntrada", "msgPadrao", "NF_DevOL", " (Nota Fiscal de Devolução do OL)"},
        {"TfrmLancNFEntrada", "msgPadrao", "Num_Inv", " não é um número válido."},
        {"TfrmLancNFEntrada", "msgPadrao", "Reestab_Conex", "Deseja reestabelecer essa conexão?"},
        {"TfrmLancNFEntrada", "msgPadrao", "Vr_Inv", "Valor do inválido."},
        {"TfrmLancNFEntrada", "msgPadrao", "DtFinal_inv",
         "Data de %s inicial deve ser menor ou igual a data  de %s final."},
        {"TfrmLancNFEntrada", "msgPadrao", "Prod_NEst",
         "O produto  %s  possui  produto de estoque inativo para filial."},
        {"TfrmLancNFEntrada", "msgPadrao", "Insc_Inf", "Inscrição estadual deve ser infomada."},
        {"TfrmLancNFEntrada", "msgPadrao", "DtEnt_Inv",
         "Data de entrada deve ser maior ou igual a data emissão ."},
        {"TfrmLancNFEntrada", "msgPadrao", "Permi_Forn",
         "Fornecedor não tem permissão para realizar \"Cotação e Compra\"."},
        {"TfrmLancNFEntrada", "msgPadrao", "Bloq_men",
         "Operação Bloqueada!Lançamento anterior a data de processamento."},
        {"TfrmLancNFEntrada", "msgPadrao", "TotNF<>+Items",
         "3/ (Erro)Total nota fiscal difere soma dos itens."},
        {"TfrmLancNFEntrada", "msgPadrao", "Quant_Inv_<0",
         "Quantidade deve ser maior que ou igual a zero."},
        {"TfrmLancNFEntrada", "msgPadrao", "Nº_Inf", "Nº de dias deve ser informado."},
        {"TfrmLancNFEntrada", "msgPadrao", "I", "&Insc. (Jurídica)"},
        {"TfrmLancNFEntrada", "msgPadrao", "cdsItemNotaFisc", "o ítem"},
        {"TfrmLancNFEntrada", "msgPadrao", "Excl_Items", "Confirma exclusão d%s ?"},
        {"TfrmLancNFEntrada", "msgPadrao", "Excl_Lanc",
         "ATENÇÃO! Ao confirmar essa exclusão, o sistema estará excluindo todo o lançamento. Se "
         "quiser excluir apenas um ítem, selecione-o e pressione <CTRL+DELETE>. Confirma exclusão "
         "de todo lançamento?"},
        {"TfrmLancNFEntrada", "msgPadrao", "10", "outubro"},
        {"TfrmLancNFEntrada", "msgPadrao", "1", "janeiro"},
        {"TfrmLancNFEntrada", "msgPadrao2", "1CFOPINV",
         "1° Digito do código fiscal de operação (CFOP) inconsistente com a origem e destino da "
         "nota para o item %s."},
        {"TfrmLancNFEntrada", "msgPadrao2", "CSTINVALID",
         "Item %s com Cst %s do imposto %s  não utilizado. Favor verificar Controle Fiscal."},
        {"TfrmLancNFEntrada", "msgPadrao2", "mens_Log",
         "Nota fiscal de número de lançamento igual a  %s pertencente a capa de RE foi excluída."},
        {"TfrmLancNFEntrada", "msgPadrao2", "Manif8", "Ciência da Emissão"},
        {"TfrmLancNFEntrada", "msgPadrao2", "GetImpoItem", "Gerando impostos do item ..."},
        {"TfrmImportaAF", "msgPadrao", "AF_Selecionada",
         "Nenhuma AF(s) foi selecionda para importação ..."},
        {"TfrmImportaAF", "msgPadrao", "DescLote_Inf",
         "Descrição de número de lote deve ser informada na tela 'Parâmetros de Estoque'."},
        {"TfrmImportaNFe", "msgPadrao", "ch_JaUtil",
         "Chave de acesso já utilizada pela filial %s."},
        {"TfrmInfoNFE", "msgPadrao", "HOR_INV", " não é uma hora válida."},
        {"TfrmFiltroNFEntrada", "msgPadrao", "TipoOper_inf", "Tipo operação deve ser informado."},
        {"TfrmReplicDoc", "msgPadrao", "E/S_Inf", "Entrada/Saída deve ser informada."},
        {"TfrmReplicDoc", "msgPadrao", "Alert_Cons",
         "Filial %s já atingiu %s %s do valor orçado para o consumo do mês."},
        {"TfrmReplicDoc", "msgPadrao", "12", "dezembro"},
        {"TfrmConheTransp", "msgPadrao", "DtFinal_inv",
         "Data de entrada inicial deve ser menor ou igual a data  de entrada final."},
        {"TfrmGeraEtiqueta", "msgPadrao", "AtuServi", "Atualizando servidor.."},
        {"TfrmCpfCnpj", "msgPadrao", "Forn_Cad", "Operação não permitida, fornecedor cadastrado!"},
        {"TfrmVisErroLancEntr", "msgPadrao", "Doc_cad", "Documento informado já cadastrado."},
    };
    // Each key goes through q() as well, because keys such as "Nº_Inf" carry non-ASCII characters.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + "." + c.name + " " + c.key);
        EXPECT_EQ(catalog(c.screen, c.name).Msg(q(c.key)), q(c.text));
    }
}

// The same key gives a different text in each entry catalogue. The first is checked only by its
// opening sentence, while the second must match in full, including the sentence about the same
// origin document.
TEST(Catalogs, EntryCataloguesEachHoldTheirOwnReturnQuantityText) {
    const QString first = catalog("TfrmLancNFEntrada", "msgPadrao").Msg("Quant_Devo_Inv");
    const QString second = catalog("TfrmLancNFEntrada", "msgPadrao2").Msg("Quant_Devo_Inv");
    EXPECT_TRUE(first.startsWith(q("Quantidade deve ser menor ou igual à quantidade original.")));
    EXPECT_EQ(
        second,
        q("Quantidade deve ser menor ou igual à quantidade original. Favor verificar pois este "
          "produto já pode ter sido utilizado em outra nota fiscal que utiliza o mesmo "
          "documento de origem."));
}

TEST(Catalogs, KeysBuiltFromDataAreAllPresent) {
    // Month numbers from the budget checks and manifestation digits from the NF-e status.
    const char* const months[] = {"janeiro",  "fevereiro", "março",    "abril",
                                  "maio",     "junho",     "julho",    "agosto",
                                  "setembro", "outubro",   "novembro", "dezembro"};
    // The keys "1" to "12" map to month names in both screens. m - 1 turns a month number into its
    // index in months: m = 10 reads months[9], which is "outubro".
    for (const char* screen : {"TfrmLancNFEntrada", "TfrmReplicDoc"}) {
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(catalog(screen, "msgPadrao").Msg(QString::number(m)), q(months[m - 1]))
                << screen << " " << m;
    }
    const auto& second = catalog("TfrmLancNFEntrada", "msgPadrao2");
    // Only the presence of each ManifN key is checked here, not its text; Manif8's text is covered
    // in TextsAreStoredExactly.
    for (const char digit : {'2', '3', '4', '5', '6', '8'})
        EXPECT_TRUE(second.Contains(QStringLiteral("Manif") + QLatin1Char(digit))) << digit;
}

TEST(Catalogs, SeverityCodedEntriesOfTheEntryScreen) {
    const auto& entry = catalog("TfrmLancNFEntrada", "msgPadrao");
    // Matches a digit from 1 to 6, then "/ (", then Aviso or Erro, then ")" followed directly by a
    // non-space character. For example, "3/ (Erro)Total nota fiscal..." counts, but a text with a
    // space after ")" would not.
    const QRegularExpression coded(QStringLiteral("^[1-6]/ \\((Aviso|Erro)\\)\\S"));
    int count = 0;
    for (const QString& key : entry.Keys())
        count += coded.match(entry.Msg(key)).hasMatch() ? 1 : 0;
    // The count must be exactly 13, so adding or removing a severity prefix in any entry text
    // changes the result.
    EXPECT_EQ(count, 13);
}

// The requested keys differ in case from the stored ones: Fili_inf against the stored Fili_Inf,
// Forn_inf against Forn_Inf, tipoOper_Inf against TipoOper_Inf, and Serie_inf against Serie_Inf.
// Each must still return the stored text.
TEST(Catalogs, MiscasedRequestsOfTheScreensResolve) {
    const auto& af = catalog("TfrmImportaAF", "msgPadrao");
    EXPECT_EQ(af.Msg("Fili_inf"), q("Filial deve ser informada."));
    EXPECT_EQ(af.Msg("Forn_inf"), q("Fornecedor deve ser informado."));
    EXPECT_EQ(af.Msg("tipoOper_Inf"), q("Tipo de operação deve ser informado."));
    EXPECT_EQ(catalog("TfrmLancNFEntrada", "msgPadrao").Msg("Serie_inf"),
              q("Série deve ser informada."));
}
