/*
 * Seeds the fiscal reference tables and each branch's intake parameters. The operation types come
 * from kTypes plus two exit types, followed by the CFOPs linked to those types, document series
 * and models, taxes and fiscal groups. Per-branch tax groups and incidence rates, IPI framings,
 * charges, payable types, messages and general parameters come after. Tax codes 01–04 and their
 * rates match the kItemTaxes used for invoice items, and the CFOPs, charge, payable type and
 * message that invoice rows name are defined here.
 */
#include "platform/db/seed_context.h"

namespace nfe::db::seeding {
namespace {

// Operation-type attributes, in the order of the insert below.
struct OperationType {
    // The entry operation code, also used by TPOPERCFOP and INCIDENCIA below.
    const char* code;
    const char* name;
    const char* origin; // counterpart kind: F supplier, C client, L branch
    // Must hold ten characters, one "S" or "N" per attribute in the listed order; flag reads them
    // by index.
    const char* flags;  // GERAVENC UTILVENC ATUEST OPERDEVO NFPRESTSERV TIPOOPERELE NFIMPORT
                        // OPTRIANG NFAJUSTE EXIGEAF
};

// Type "03" is the only row with "S" at index 3, so it is the only return: the only type that gets
// the original-invoice columns set.
const OperationType kTypes[] = {
    {"01", "Compra para comercialização", "F", "SSSNNSNNNN"},
    {"03", "Devolução de venda", "C", "NNSSNSNNNN"},
    {"05", "Transferência entre filiais", "L", "NNSNNSNNNN"},
    {"07", "Bonificação recebida", "F", "NNSNNSNNNN"},
    {"08", "Complemento de preço", "F", "SSNNNSNNSN"},
    {"09", "Conhecimento de transporte", "F", "SSNNSSNNNN"},
    {"10", "Anulação de valores", "F", "NNNNNNNNSN"},
    {"11", "Importação", "F", "SSSNNSSNNN"},
    {"12", "Entrada sem nota fiscal", "F", "NNSNNNNNNN"},
    {"13", "Serviço tomado", "F", "SSNNSNNNNN"},
    {"14", "Remessa por conta e ordem", "F", "NNSNNSNSNS"},
};

// Returns the character at position i as a one-letter string, e.g. index 3 of "NNSSNSNNNN" gives
// "S".
QString flag(const char* flags, int i) {
    return QString(QChar(flags[i]));
}

} // namespace

// Every writer here takes its values in the order of its column list; a column added to a list
// needs a value at the same position.
void seedFiscal(SeedContext& c) {
    {
        BulkInsert types(c.db, "TIPOOPERAC",
                         {"IDENTRSAIDOP",     "CDTIPOOPER",    "NMTIPOOPER",    "IDUTILOPER",
                          "IDORIGDESTOP",     "IDGERAVENC",    "IDUTILVENC",    "IDUTILEMISNF",
                          "IDATUESTTPOP",     "IDOPERDEVONF",  "IDUTLLISTORI",  "IDNFORIGOBRI",
                          "DSOPERNFORIG",     "IDNFPRESTSERV", "IDTIPOOPERELE", "IDNFIMPORTACAO",
                          "IDOPTRIANGULAR",   "IDNFAJUSTE",    "IDEXIGEAF",     "IDOBINFCSTICMENT",
                          "IDOBINFCSTCFOPEN", "IDINFCPFCNPJNF"});
        // A QString-typed null for the original-invoice description of the types that are not
        // returns.
        const QVariant none(QMetaType(QMetaType::QString));
        for (const OperationType& t : kTypes) {
            const bool isReturn = flag(t.flags, 3) == "S";
            // Flags 0 and 1 fill GERAVENC and UTILVENC, then a fixed "N" fills IDUTILEMISNF, so
            // flag 2 lands on IDATUESTTPOP. From there flags 2–9 follow the columns in order. The
            // last three columns are the same for every entry type.
            types.add({"E",
                       t.code,
                       QString::fromUtf8(t.name),
                       "S",
                       t.origin,
                       flag(t.flags, 0),
                       flag(t.flags, 1),
                       "N",
                       flag(t.flags, 2),
                       flag(t.flags, 3),
                       isReturn ? "S" : "N",
                       isReturn ? "S" : "N",
                       isReturn ? QVariant(" S051") : none,
                       flag(t.flags, 4),
                       flag(t.flags, 5),
                       flag(t.flags, 6),
                       flag(t.flags, 7),
                       flag(t.flags, 8),
                       flag(t.flags, 9),
                       "S",
                       "S",
                       "N"});
        }
        // The two exit types, sale "51" and transfer "55", take all their values literally rather
        // than from a flags string.
        types.add({"S",  "51", "Venda de mercadoria",
                   "S",  "C",  "N",
                   "N",  "S",  "S",
                   "N",  "N",  "N",
                   none, "N",  "S",
                   "N",  "N",  "N",
                   "N",  "N",  "N",
                   "N"});
        types.add({"S",  "55", "Transferência de saída",
                   "S",  "L",  "N",
                   "N",  "S",  "S",
                   "N",  "N",  "N",
                   none, "N",  "S",
                   "N",  "N",  "N",
                   "N",  "N",  "N",
                   "N"});
    }
    // One branch-specific rule: branch 0001 gets IDEXIGEAF "S" for type 07.
    BulkInsert(c.db, "PARAMBLOQNFAFIL",
               {"CDFILIAL", "IDENTRSAIDOP", "CDTIPOOPER", "IDLIBERATPOPFIL", "IDEXIGEAF"})
        .add({"0001", "E", "07", "S", "S"});
    {
        BulkInsert cfop(c.db, "CFOP", {"CDFISCOPER", "DSCDFISOPE"});
        BulkInsert byType(c.db, "TPOPERCFOP",
                          {"IDENTRSAIDOP", "CDTIPOOPER", "CDFISCOPER", "IDCOMPOEVENC"});
        // Each CFOP with the entry type it is linked to. These include the CFOPs makeInvoiceRows
        // assigns to types 01, 03 and 05.
        const QVector<std::tuple<QString, QString, QString>> cfops = {
            {"1102", "Compra para comercialização", "01"},
            {"2102", "Compra para comercialização (interestadual)", "01"},
            {"1202", "Devolução de venda de mercadoria", "03"},
            {"1152", "Transferência para comercialização", "05"},
            {"1910", "Entrada de bonificação", "07"},
            {"1949", "Outra entrada não especificada", "08"},
            {"1353", "Aquisição de serviço de transporte", "09"},
            {"3102", "Compra para comercialização (exterior)", "11"},
            {"1933", "Aquisição de serviço tributado pelo ISSQN", "13"},
            {"1118", "Compra entregue por conta e ordem", "14"}};
        for (const auto& [code, name, type] : cfops) {
            cfop.add({code, name});
            // Each CFOP is flushed as soon as it is added, ahead of the TPOPERCFOP row that names
            // it.
            cfop.flush();
            // Only CFOP 1910 (type 07) is linked with IDCOMPOEVENC "N"; all the others get "S".
            byType.add({"E", type, code, code == "1910" ? "N" : "S"});
        }
    }
    {
        BulkInsert series(c.db, "SERIEENTR", {"CDSERIEENTR", "DSSERIEENTR"});
        // The entry series table; invoices seeded elsewhere use series "1".
        for (auto [code, name] : {std::pair{"1", "Série 1"},
                                  {"2", "Série 2"},
                                  {"3", "Série 3"},
                                  {"U", "Série única"},
                                  {"001", "Série 001"},
                                  {"890", "Série avulsa (890)"}})
            series.add({code, QString::fromUtf8(name)});
        // One exit series "1" per branch, keyed by the company and the branch's state
        // registration.
        BulkInsert exits(c.db, "SERIENF", {"CDEMPRESA", "CDINSCESTA", "CDSERIE", "DSSERIE"});
        for (const Branch& b : c.branches)
            exits.add({c.companyCode, b.stateRegistration, "1", "Série 1"});
        BulkInsert models(c.db, "MODDOCFISC", {"CDMODDOCFISC", "DSMODDOCFISC", "IDMODDOCNFE"});
        // Models 55, 57 and 65 are marked as electronic documents; 01, 04, 06 and 08 are not.
        for (auto [code, name, nfe] : {std::tuple{"01", "Nota Fiscal modelo 1/1A", "N"},
                                       {"04", "Nota Fiscal de Produtor", "N"},
                                       {"06", "Nota Fiscal/Conta de Energia Elétrica", "N"},
                                       {"08", "Conhec. de Transporte Rodoviário Cargas", "N"},
                                       {"55", "Nota Fiscal Eletrônica (NF-e)", "S"},
                                       {"57", "Conhecimento Transporte Eletrônico CT-e", "S"},
                                       {"65", "Nota Fiscal de Consumidor Eletrônica", "S"}})
            models.add({code, QString::fromUtf8(name), nfe});
    }
    {
        // Six taxes. Codes 01–04 are the ones applied to every seeded invoice item, and 06 is used
        // by the type-13 incidence below.
        BulkInsert taxes(c.db, "IMPOSTO",
                         {"CDIMPOSTO", "SGIMPOSTO", "DSIMPOSTO", "IDTRATIMPO", "IDPRODNOTA",
                          "IDUTUFORIG", "IDUTUFDEST", "IDUTMUNIORIG", "IDUTFAIXVLR",
                          "IDDESCRFONTE"});
        taxes.add({"01", "ICMS", "Imposto sobre Circulação de Mercadorias", "C", "P", "S", "S", "N",
                   "N", "N"});
        taxes.add({"02", "IPI", "Imposto sobre Produtos Industrializados", "S", "P", "N", "N", "N",
                   "N", "N"});
        taxes.add(
            {"03", "PIS", "Programa de Integração Social", "C", "P", "N", "N", "N", "N", "N"});
        taxes.add({"04", "COFINS", "Contribuição Financ. Seguridade Social", "C", "P", "N", "N",
                   "N", "N", "N"});
        taxes.add({"05", "ICMSST", "ICMS por Substituição Tributária", "S", "P", "S", "S", "N", "N",
                   "N"});
        taxes.add(
            {"06", "IRRF", "Imposto de Renda Retido na Fonte", "R", "C", "N", "N", "N", "S", "R"});
        // Group 001 is the one every branch is assigned for taxes 01–05 and that PARAMDFE names;
        // 002 has its own reduced-base ICMS incidence.
        BulkInsert groups(c.db, "GRUPOFISC", {"CDGRUPOFISC", "DSGRUPOFISC"});
        groups.add({"001", "Tributação integral"});
        groups.add({"002", "Base de cálculo reduzida"});
        groups.add({"003", "Isento ou não tributado"});
    }
    BulkInsert byBranch(c.db, "GRUPOIMPFILI", {"CDFILIAL", "CDIMPOSTO", "CDGRUPOFISC"});
    BulkInsert incid(c.db, "INCIDENCIA",
                     {"IDENTRSAIDIN", "CDEMPRESA", "CDINSCESTA", "CDTIPOOPER", "CDGRUPOFISC",
                      "CDIMPOSTO", "VRALIQUOTA", "VRPERREDBC", "CDSITUTRIB"});
    // A QString-typed null used for both the fiscal group and the CST columns of incidences that
    // have neither.
    const QVariant noGroup(QMetaType(QMetaType::QString));
    // Each branch gets 32 incidence rows: 25 for the five purchase-like types, 4 for types 03 and
    // 05, 2 for the return's PIS and COFINS, and 1 for type 13. Types 09, 10 and 12 get none.
    for (const Branch& b : c.branches) {
        for (const char* tax : {"01", "02", "03", "04", "05"})
            byBranch.add({b.code, tax, "001"});
        for (const char* type : {"01", "07", "08", "11", "14"}) {
            // ICMS group 001 is 18% on the full base with CST 000; group 002 is 18% with a 33.33%
            // base reduction and CST 020.
            incid.add(
                {"E", c.companyCode, b.stateRegistration, type, "001", "01", 18.0, 0.0, "000"});
            incid.add(
                {"E", c.companyCode, b.stateRegistration, type, "002", "01", 18.0, 33.33, "020"});
            // IPI, PIS and COFINS apply regardless of fiscal group, so their group is null, with
            // CST 50 for all three.
            incid.add(
                {"E", c.companyCode, b.stateRegistration, type, noGroup, "02", 5.0, 0.0, "50"});
            incid.add(
                {"E", c.companyCode, b.stateRegistration, type, noGroup, "03", 1.65, 0.0, "50"});
            incid.add(
                {"E", c.companyCode, b.stateRegistration, type, noGroup, "04", 7.6, 0.0, "50"});
        }
        // A client's return gives back the ICMS, PIS and COFINS of the sale; a transfer between
        // branches carries the sending branch's ICMS only.
        for (const char* type : {"03", "05"}) {
            incid.add(
                {"E", c.companyCode, b.stateRegistration, type, "001", "01", 18.0, 0.0, "000"});
            incid.add(
                {"E", c.companyCode, b.stateRegistration, type, "002", "01", 18.0, 33.33, "020"});
        }
        // The return's PIS at 1.65% and COFINS at 7.6%, the same rates as the purchase types.
        for (const char* tax : {"03", "04"})
            incid.add({"E", c.companyCode, b.stateRegistration, "03", noGroup, tax,
                       QLatin1String(tax) == QLatin1String("03") ? 1.65 : 7.6, 0.0, "50"});
        // Type 13 withholds IRRF at 1.5% with no group and no CST.
        incid.add(
            {"E", c.companyCode, b.stateRegistration, "13", noGroup, "06", 1.5, 0.0, noGroup});
    }
    {
        // Fixed lookup tables. Charge "01" (freight), payable type 000001 with class 210101, and
        // message 001 are the codes the seeded invoices use.
        BulkInsert ipi(c.db, "ENQLEGALIPI", {"CDENQLEGALIPI", "DSENQLEGALIPI"});
        ipi.add({"999", "Tributação normal IPI; outros"});
        ipi.add({"301", "Suspensão - produtos destinados à exportação"});
        BulkInsert charges(c.db, "ENCARGO", {"CDENCARGO", "NMENCARGO", "IDENCARGO"});
        charges.add({"01", "Frete", "F"});
        charges.add({"02", "Seguro", "S"});
        charges.add({"03", "Outras despesas", "O"});
        charges.add({"04", "Desconto", "D"});
        BulkInsert payables(c.db, "TIPOCTPAGAR", {"CDTPCTPAGAR", "DSTPCTPAGAR", "CDCLASSFINA"});
        payables.add({"000001", "Fornecedores de mercadorias", "210101"});
        payables.add({"000002", "Fretes e carretos", "210102"});
        payables.add({"000003", "Prestadores de serviço", "210103"});
        BulkInsert messages(c.db, "MENSAGEM", {"CDMENSAGEM", "DSMENSAGEM", "IDSITUACAOMENS"});
        messages.add({"001", "Mercadoria recebida conforme pedido.", "A"});
        messages.add({"002", "ICMS recolhido por substituição tributária.", "A"});
        messages.add(
            {"003", "Documento emitido por ME ou EPP optante pelo Simples Nacional.", "A"});
        // Message 004 is the only one with status "I".
        messages.add({"004", "Mensagem desativada.", "I"});
    }
    // One row per branch, with two decimals for invoice totals. Only branch "0003" gets "S" in
    // IDCACHPRODFI.
    BulkInsert general(c.db, "PARAMGERAL",
                       {"CDFILIAL", "DSPARGERFIS", "NRDECITOTANF", "IDCACHPRODFI"});
    for (const Branch& b : c.branches)
        general.add({b.code, "NNNNNNNNNN", 2, b.code == "0003" ? "S" : "N"});
}

// Writes one PARAMDFE row per branch. Its values must line up one to one with the 44 columns in
// cols.
void seedBranchParameters(SeedContext& c) {
    // Defaults that let every screen path run; the branch in Curitiba weighs and labels goods.
    const QStringList cols = {
        "CDFILIAL",        "IDBLOQCFOPNF",    "IDUTCODBARRA",    "IDESTONLINE",
        "IDPERMESTNEG",    "IDCTRLESTQ",      "IDLANCDTMEN",     "NRDIASENTR",
        "IDLANCDTMAI",     "IDTRATAVENC",     "VRPETOLEENTR",    "IDBLOQFORIRR",
        "NRDIASENTRPD",    "DTPROCESSA",      "IDBLOQPRESTO",    "NRTAMNUMNFUT",
        "NRTAMNUMNFUTS",   "IDUTILALLONF",    "CDALMOXARIFE",    "CDLOCALESTOQ",
        "IDTPLANCDESC",    "IDCONSFORNFJ",    "IDBLPRCOMEST",    "IDUTILALMOX",
        "IDUTILLCESTQ",    "IDUTILLOTE",      "IDUTCODBARFI",    "DSPARFILFIS",
        "IDAVNFNOCORR",    "IDBLOQCMPSAF",    "CDGRUPOFISC",     "IDPERFORNECO",
        "IDOCINFORNF",     "IDUTRELACFORNAF", "IDBLOQCMPSAFFIL", "NRDIASBLOQDTEMI",
        "NRDIASAVISDTEMI", "IDUTBLOQOPAF",    "IDOBRCHAVACES",   "IDTPIMPNFE",
        "IDPERVISIMPSCRE", "IDUTILNFELANCNF", "IDGERNFIGUALXML", "IDETIQPRODOL"};
    // The warehouse and stock place "000001" and fiscal group "001" set here are the defaults that
    // the invoice items and GRUPOFISC use.
    BulkInsert params(c.db, "PARAMDFE", cols);
    for (const Branch& b : c.branches) {
        // "labels" fills both IDUTILLOTE and IDETIQPRODOL (the 26th and the last column), so only
        // branch 0002 has them set.
        const bool labels = b.code == "0002";
        // Porto Alegre still takes paper documents (its road freight bills); the others ask
        // every document for its access key.
        const char* keys = b.code == "0003" ? "N" : "S";
        // Positions differ from branch to branch at four columns: IDUTILLOTE and IDETIQPRODOL
        // follow labels, IDBLOQCMPSAF is "S" only for branch 0001, and IDOBRCHAVACES takes keys.
        // DTPROCESSA is set to today.
        params.add({b.code,   "N",
                    "N",      "N",
                    "N",      "S",
                    "S",      30.0,
                    "N",      "S",
                    5.0,      "N",
                    0.0,      c.at(c.opts.today),
                    "N",      9.0,
                    9.0,      "N",
                    "000001", "000001",
                    "V",      "N",
                    "N",      "S",
                    "S",      labels ? "S" : "N",
                    "N",      "NN",
                    "N",      b.code == "0001" ? "S" : "N",
                    "001",    "N",
                    "N",      "S",
                    "N",      90.0,
                    30.0,     "N",
                    keys,     "C",
                    "S",      "S",
                    "N",      labels ? "S" : "N"});
    }
}

} // namespace nfe::db::seeding
