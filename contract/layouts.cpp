/*
 * Declares, for each dataset the screen and the server exchange, its fields as name, kind and
 * size, and registers the layouts under their dataset names. Each layout function builds a
 * function-local static on its first call and returns a reference to it, so every caller and every
 * registry entry shares one object for the program's life. itensNFOrig is assembled from
 * itemNFOrigem, and allLayouts lists the functions themselves without calling any, so a layout is
 * built only when first asked for. The two FieldPairs tables at the end match the screen's work
 * names for item taxes and tax totals with the names in itemProImpos and imposNFTot.
 */
#include "contract/layouts.h"

namespace nfe::contract::layouts {

using data::FieldKind;

// Rows here carry CDFILIAL and NRLANCTONF at widths 4 and 10, the widths every layout in this file
// gives those two names; nothing derives one layout's widths from another's except itensNFOrig, so
// a width change must be repeated wherever the name appears.
const Layout& romaneioNF() {
    // A function-local static: built from the braced list on the first call, with initialization
    // made thread-safe by C++, and reused on every later call; Float and DateTime entries give
    // size 0 in all layouts here, only String entries a width.
    static const Layout fields{
        {"NRINSJURNF", FieldKind::String, 20},
        {"NMRAZSOCFORN", FieldKind::String, 40},
        {"NRNOTAFISC", FieldKind::String, 20},
        {"CDSERIEENTR", FieldKind::String, 5},
        {"DTEMISSAO", FieldKind::DateTime, 0},
        {"DTENTRSAID", FieldKind::DateTime, 0},
        {"VRNOTAFISC", FieldKind::Float, 0},
        {"CDFILIAL", FieldKind::String, 4},
        {"NRLANCTONF", FieldKind::String, 10},
        {"CDEMPRESA", FieldKind::String, 2},
        {"CDFILIRECE", FieldKind::String, 4},
        {"IDTPIJURNF", FieldKind::String, 1},
        {"IDSTATUS", FieldKind::String, 1},
        {"IDENTRSAIDOP", FieldKind::String, 1},
        {"IDBLOQUEADO", FieldKind::String, 1},
        {"CDTIPOOPER", FieldKind::String, 2},
        {"NMTIPOOPER", FieldKind::String, 30},
        {"CDFILIEMIT", FieldKind::String, 4},
        {"CDCLIENTE", FieldKind::String, 21},
        {"IDORIGDESTNF", FieldKind::String, 1},
        {"NMRAZSOCCLIE", FieldKind::String, 50},
        {"NMFILIAL", FieldKind::String, 30},
        {"NRLANCESTQ", FieldKind::String, 10},
        {"NMRAZSOCEMPR", FieldKind::String, 80},
        {"IDUTILVENC", FieldKind::String, 1},
        {"IDNFDEVOOL", FieldKind::String, 1},
        {"DSNOTAFISORIGOL", FieldKind::String, 30},
        {"IDDOCREPLIC", FieldKind::String, 14},
        {"IDNFGERADAVIAXML", FieldKind::String, 1},
        {"IDSTATUSMANIF", FieldKind::String, 1},
        // The row's own: the header loaded beside the list may belong to another invoice.
        {"IDDOCFINANC", FieldKind::String, 1},
    };
    // The reference stays valid for the program's life because it names the static, not a
    // temporary of this call.
    return fields;
}

// Shares many names with romaneioNF, such as NRNOTAFISC, CDSERIEENTR and IDDOCFINANC, at the same
// kinds and widths; each layout declares its own copy, so a change to one does not reach the
// other.
const Layout& notaFiscal() {
    // DSOBSSTATUSNFE, at 1000, is the widest String field in the file; HORA is a 5-wide String
    // rather than a DateTime, and NRNOTAFISCALELE is 9 wide beside the 20 of NRNOTAFISC.
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 4},
        {"DTENTRSAID", FieldKind::DateTime, 0},
        {"CDSERIEENTR", FieldKind::String, 5},
        {"NRLANCTONF", FieldKind::String, 10},
        {"VRPRODUTOS", FieldKind::Float, 0},
        {"IDTPIJURTRAN", FieldKind::String, 1},
        {"CDEMPRESA", FieldKind::String, 2},
        {"VRNOTAFISC", FieldKind::Float, 0},
        {"NRINSJURTRAN", FieldKind::String, 20},
        {"CDINSCESTA", FieldKind::String, 16},
        {"NRPLACAVEIC", FieldKind::String, 7},
        {"DSMODDOCFISC", FieldKind::String, 40},
        {"CDINSCMUNI", FieldKind::String, 16},
        {"SGUFVEIC", FieldKind::String, 2},
        {"DSCDFISOPENF", FieldKind::String, 50},
        {"CDFILIRECE", FieldKind::String, 4},
        {"IDPGTOFRETE", FieldKind::String, 1},
        {"IDDOCCONTAB", FieldKind::String, 1},
        {"IDTPIJURNF", FieldKind::String, 1},
        {"DSQTDEVOLU", FieldKind::String, 6},
        {"IDSTATUS", FieldKind::String, 1},
        {"NRINSJURNF", FieldKind::String, 20},
        {"DSESPECVOLU", FieldKind::String, 10},
        {"VRPBRUTOVOLU", FieldKind::Float, 0},
        {"DSMARCAVOLU", FieldKind::String, 60},
        {"VRPLIQUVOLU", FieldKind::Float, 0},
        {"CDFORNECED", FieldKind::String, 21},
        {"DSNUMEVOLU", FieldKind::String, 15},
        {"IDENTRSAIDOP", FieldKind::String, 1},
        {"IDDOCFINANC", FieldKind::String, 1},
        {"IDBLOQUEADO", FieldKind::String, 1},
        {"NRNOTAFISC", FieldKind::String, 20},
        {"CDTIPOOPER", FieldKind::String, 2},
        {"IDDOCFISCAL", FieldKind::String, 1},
        {"DTEMISSAO", FieldKind::DateTime, 0},
        {"IDERROS", FieldKind::String, 30},
        {"IDAVISOS", FieldKind::String, 30},
        {"CDMODDOCFISC", FieldKind::String, 2},
        {"IDSISTEMA", FieldKind::String, 3},
        {"CDFILIEMIT", FieldKind::String, 4},
        {"CDCLIENTE", FieldKind::String, 21},
        {"IDORIGDESTNF", FieldKind::String, 1},
        {"CDINTEGRACAO", FieldKind::String, 16},
        {"DTLANCAMENNF", FieldKind::DateTime, 0},
        {"CDALMOXARIFE", FieldKind::String, 6},
        {"CDLOCALESTOQ", FieldKind::String, 6},
        {"IDGERAVENC", FieldKind::String, 1},
        {"IDUTILVENC", FieldKind::String, 1},
        {"CDFISOPENTF", FieldKind::String, 5},
        {"IDNOTAIMPAF", FieldKind::String, 1},
        {"DTCOMPFATUR", FieldKind::DateTime, 0},
        {"NRCPFCNPJNF", FieldKind::String, 20},
        {"NRACESSONFE", FieldKind::String, 50},
        {"IDSTATUSNFE", FieldKind::String, 1},
        {"NRNOTAFISCALELE", FieldKind::String, 9},
        {"DSOBSSTATUSNFE", FieldKind::String, 1000},
        {"NRPROTOCOLONFE", FieldKind::String, 15},
        {"IDTIPOEMISNFE", FieldKind::String, 1},
        {"IDTPAMBNFE", FieldKind::String, 1},
        {"DTHRPROTOCOLNFE", FieldKind::DateTime, 0},
        {"IDNFGERADAVIAXML", FieldKind::String, 1},
        {"CDCHAVEACESNFPS", FieldKind::String, 50},
        {"HORA", FieldKind::String, 5},
        {"DSCFOPINFUSU", FieldKind::String, 50},
        {"CDCFOPINFUSU", FieldKind::String, 11},
        {"IDSTATUSMANIF", FieldKind::String, 1},
        {"CDFORNECEDREME", FieldKind::String, 21},
        {"IDTPIJURFORREME", FieldKind::String, 1},
        {"NRINSJURFORREME", FieldKind::String, 20},
        {"NRNFREMESSA", FieldKind::String, 20},
    };
    return fields;
}

// Item rows carry CDFILIAL, NRLANCTONF and NRSEQITPROD at 4, 10 and 4, the same three columns with
// the same widths that itemProImpos rows carry.
const Layout& itemProduto() {
    // CDFILDEST, NRAUTOFORN, CDMARCA, DTPROGENTAF and IDDELETE repeat nfRelacAF's columns with
    // equal kinds and widths; DSPRODEMIS at 400 is the widest field here.
    static const Layout fields{
        {"CDPRODUTO", FieldKind::String, 10},   {"NMPRODUTO", FieldKind::String, 50},
        {"CDSITUTRIBPR", FieldKind::String, 3}, {"SGUNIDADE", FieldKind::String, 10},
        {"QTITEMPROD", FieldKind::Float, 0},    {"VRUNITITEM", FieldKind::Float, 0},
        {"VRTOTAITEM", FieldKind::Float, 0},    {"VRDESCITEM", FieldKind::Float, 0},
        {"VRDESPERITEM", FieldKind::Float, 0},  {"IDAVISOSITEM", FieldKind::String, 5},
        {"CDFILIAL", FieldKind::String, 4},     {"CDPRODEMIS", FieldKind::String, 20},
        {"IDCONFORITEM", FieldKind::String, 1}, {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQITPROD", FieldKind::String, 4},  {"IDATUVRESTOQ", FieldKind::String, 1},
        {"CDSUFXCFOPPR", FieldKind::String, 3}, {"VRCONTITEM", FieldKind::Float, 0},
        {"VRBRUTITEM", FieldKind::Float, 0},    {"CDPRODANT", FieldKind::String, 20},
        {"CDFILDEST", FieldKind::String, 4},    {"NRAUTOFORN", FieldKind::String, 10},
        {"CDMARCA", FieldKind::String, 5},      {"DTPROGENTAF", FieldKind::DateTime, 0},
        {"DSPRODEMIS", FieldKind::String, 400}, {"IDDELETE", FieldKind::String, 1},
        {"CDALMOXARIFE", FieldKind::String, 6}, {"CDLOCALESTOQ", FieldKind::String, 6},
        {"NRLOTEESTQ", FieldKind::String, 20},  {"NRSUBLOTE", FieldKind::String, 4},
        {"CDFILIMOVI", FieldKind::String, 4},   {"CDPRODESTO", FieldKind::String, 10},
        {"CDARVPROD", FieldKind::String, 20},   {"CDFISOPEITEM", FieldKind::String, 4},
        {"QTITEMORIG", FieldKind::Float, 0},    {"VRCONTIORIG", FieldKind::Float, 0},
        {"VRDESCORIG", FieldKind::Float, 0},    {"VRFATOCONV", FieldKind::Float, 0},
        {"VRBRUTIORIG", FieldKind::Float, 0},   {"QTITRELACNFSUBS", FieldKind::Float, 0},
        {"IDITEMORIGEM", FieldKind::String, 1}, {"IDORIGEMPROD", FieldKind::String, 1},
    };
    return fields;
}

// The stored item-tax columns; itemTaxWorkFields pairs 24 of them with the work names of
// trabItProImpos, so a rename here has to be carried into that table as well.
const Layout& itemProImpos() {
    // Columns such as VR1PERREDBCIT, NRITPROIMPOS, IDCONSISTENT and IDTRATIMPO, and the two
    // invoice keys, have no counterpart in itemTaxWorkFields.
    static const Layout fields{
        {"CDPRODUTO", FieldKind::String, 10},      {"SGIMPOSTO", FieldKind::String, 10},
        {"VRALIQITEM", FieldKind::Float, 0},       {"VRIMPOSTOIT", FieldKind::Float, 0},
        {"CDFILIAL", FieldKind::String, 4},        {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQITPROD", FieldKind::String, 4},     {"CDIMPOSTO", FieldKind::String, 2},
        {"VRCONTITIMP", FieldKind::Float, 0},      {"VRPERREDBCIT", FieldKind::Float, 0},
        {"VRBASECALCIT", FieldKind::Float, 0},     {"VRPARDEDIT", FieldKind::Float, 0},
        {"CDFISCALIT", FieldKind::String, 1},      {"CDSITUTRIBIT", FieldKind::String, 3},
        {"CDSUFXCFOPIT", FieldKind::String, 3},    {"IDERROSIMPIT", FieldKind::String, 5},
        {"IDAVISIMPIT", FieldKind::String, 5},     {"IDCONSISTENT", FieldKind::String, 1},
        {"IDTRATIMPO", FieldKind::String, 1},      {"NRITPROIMPOS", FieldKind::String, 1},
        {"IDVALORINFIT", FieldKind::String, 1},    {"CDFISCOPERIT", FieldKind::String, 11},
        {"VR1PERREDBCIT", FieldKind::Float, 0},    {"IDTRIMPSTII", FieldKind::String, 1},
        {"CDSITUTRIBITNFE", FieldKind::String, 2}, {"IDMODBCITNFE", FieldKind::String, 1},
        {"IDMODBCSTITNFE", FieldKind::String, 1},  {"CDTPCREDPICOITE", FieldKind::String, 3},
        {"CDNATUBCALPCIT", FieldKind::String, 2},  {"CDENQLEGALIPI", FieldKind::String, 3},
    };
    return fields;
}

// Rows carry CDFILIAL, NRLANCTONF and CDIMPOSTO; taxTotalWorkFields pairs seven of these columns
// with impoNFAF's names.
const Layout& imposNFTot() {
    // CDFILIAL, NRLANCTONF, VRTOTBCALCNF and IDCONSISTENT are the four columns left without a pair
    // in taxTotalWorkFields.
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 4},    {"NRLANCTONF", FieldKind::String, 10},
        {"CDIMPOSTO", FieldKind::String, 2},   {"VRTOTIMPONF", FieldKind::Float, 0},
        {"VRTOTBCALCNF", FieldKind::Float, 0}, {"IDERROSIMPTT", FieldKind::String, 5},
        {"IDAVISIMPTT", FieldKind::String, 5}, {"SGIMPOSTO", FieldKind::String, 10},
        {"IDPRODNOTA", FieldKind::String, 1},  {"IDCONSISTENT", FieldKind::String, 1},
        {"IDTRATIMPO", FieldKind::String, 1},
    };
    return fields;
}

// Only VRITEMENCA is numeric; the rest are Strings, with CDENCARGO two wide and IDENCARGO one.
const Layout& itemEncargo() {
    static const Layout fields{
        {"NMENCARGO", FieldKind::String, 20}, {"VRITEMENCA", FieldKind::Float, 0},
        {"CDFILIAL", FieldKind::String, 4},   {"NRLANCTONF", FieldKind::String, 10},
        {"CDENCARGO", FieldKind::String, 2},  {"IDENCARGO", FieldKind::String, 1},
    };
    return fields;
}

// Every column of validCntPagar appears here with the same kind and width, so both layouts share
// CDFILIAL, NRLANCTONF and NRSEQVENPAG at 4, 10 and 2.
const Layout& contaPagar() {
    // DTORIGVENPAG with VRORIGPAG and DTATUAVENPAG with VRATUAPAG form two date and value pairs,
    // each a DateTime beside a Float.
    static const Layout fields{
        {"QTDIASVENPAG", FieldKind::Float, 0},    {"DTORIGVENPAG", FieldKind::DateTime, 0},
        {"VRORIGPAG", FieldKind::Float, 0},       {"IDSTATPAG", FieldKind::String, 1},
        {"CDFILIAL", FieldKind::String, 4},       {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQVENPAG", FieldKind::String, 2},    {"NRPARCELAPAG", FieldKind::String, 2},
        {"DTATUAVENPAG", FieldKind::DateTime, 0}, {"VRATUAPAG", FieldKind::Float, 0},
        {"CDFILIBPAG", FieldKind::String, 4},     {"NRLANBOLPAG", FieldKind::String, 10},
        {"DSCONTAPAG", FieldKind::String, 100},   {"CDTPCTPAGAR", FieldKind::String, 6},
        {"CDCLASSFINA", FieldKind::String, 6},
    };
    return fields;
}

// Six String columns and no numeric ones; DSDADOADIC at 120 is the widest.
const Layout& dadosAdic() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 4},     {"NRLANCTONF", FieldKind::String, 10},
        {"NRDADOADIC", FieldKind::String, 3},   {"CDMENSAGEM", FieldKind::String, 3},
        {"DSDADOADIC", FieldKind::String, 120}, {"IDLOCALEMIS", FieldKind::String, 1},
    };
    return fields;
}

// Carries the invoice key twice, as CDFILIAL and NRLANCTONF and as CDFILIALIT and NRLANCTONFIT, at
// the same 4 and 10; LANCAMENTO has the 17 width that itemNF gives DSLANCAMENTO.
const Layout& itemNotaFisc() {
    static const Layout fields{
        {"LANCAMENTO", FieldKind::String, 17},   {"NRLANCTONF", FieldKind::String, 10},
        {"CDSERIEENTR", FieldKind::String, 5},   {"NRNOTAFISC", FieldKind::String, 20},
        {"NMRAZSOCFORN", FieldKind::String, 40}, {"CDFILIAL", FieldKind::String, 4},
        {"VRNOTAFISC", FieldKind::Float, 0},     {"CDFILIALIT", FieldKind::String, 4},
        {"NRLANCTONFIT", FieldKind::String, 10}, {"NRSEQUITNOTA", FieldKind::String, 3},
        {"CDSERIE", FieldKind::String, 5},       {"NRINSJURNF", FieldKind::String, 20},
    };
    return fields;
}

// Has no CDFILIAL or NRLANCTONF of its own, so itensNFOrig puts those two in front of these 16
// fields.
const Layout& itemNFOrigem() {
    // NRLOTEESTQ and NRSUBLOTE, at 20 and 4, match the same columns in itemProduto and
    // prodAlmoLoca.
    static const Layout fields{
        {"NRSEQITPROD", FieldKind::String, 4},  {"CDPRODUTO", FieldKind::String, 10},
        {"CDARVPROD", FieldKind::String, 20},   {"NMPRODUTO", FieldKind::String, 50},
        {"CDNVPRODUTO", FieldKind::String, 1},  {"SGUNIDADE", FieldKind::String, 10},
        {"CDSITUTRIBPR", FieldKind::String, 3}, {"CDPRODESTO", FieldKind::String, 10},
        {"VRDESCITEM", FieldKind::Float, 0},    {"VRCONTITEM", FieldKind::Float, 0},
        {"VRBRUTITEM", FieldKind::Float, 0},    {"QTITEMPROD", FieldKind::Float, 0},
        {"VRTOTAITEM", FieldKind::Float, 0},    {"VRUNITITEM", FieldKind::Float, 0},
        {"NRLOTEESTQ", FieldKind::String, 20},  {"NRSUBLOTE", FieldKind::String, 4},
    };
    return fields;
}

// Holds both CDFILIAL and CDFILLANC, each 4 wide; CDFILDEST, NRAUTOFORN and CDFILLANC recur in
// contAF and verifNFImpAF at the same widths.
const Layout& nfRelacAF() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 4},    {"CDFILLANC", FieldKind::String, 4},
        {"NRLANCTONF", FieldKind::String, 10}, {"CDFILDEST", FieldKind::String, 4},
        {"NRAUTOFORN", FieldKind::String, 10}, {"CDPRODUTO", FieldKind::String, 10},
        {"CDMARCA", FieldKind::String, 5},     {"DTPROGENTAF", FieldKind::DateTime, 0},
        {"QTNFRELACAF", FieldKind::Float, 0},  {"VRNFRELACAF", FieldKind::Float, 0},
        {"IDDELETE", FieldKind::String, 1},    {"CDFORNECED", FieldKind::String, 21},
    };
    return fields;
}

// The origin items of every document related to an invoice, each with the origin's key so the
// screen can tell them apart.
const Layout& itensNFOrig() {
    // The immediately invoked lambda runs once, on the first call, so the combined layout is built
    // a single time and then shared.
    static const Layout fields = [] {
        // The two key columns go first, so they lead every row ahead of the origin item's fields.
        Layout f{{"CDFILIAL", FieldKind::String, 4}, {"NRLANCTONF", FieldKind::String, 10}};
        // += adds itemNFOrigem's 16 entries after the two keys, giving 18; calling itemNFOrigem
        // here builds its static first if needed, and any later edit to that layout shows up here
        // too.
        f += itemNFOrigem();
        return f;
    }();
    return fields;
}

// One CDFORNECED column at 21, the width every layout here gives that name, followed by seven
// one-character flags.
const Layout& paramForne() {
    static const Layout fields{
        {"CDFORNECED", FieldKind::String, 21},     {"IDFORNEHOMO", FieldKind::String, 1},
        {"IDBLQNFRELAFOAF", FieldKind::String, 1}, {"IDOBRIMPXMLNF", FieldKind::String, 1},
        {"IDOBRCHAVACESFO", FieldKind::String, 1}, {"IDVERINSFORCHNFE", FieldKind::String, 1},
        {"IMPVENCXML", FieldKind::String, 1},      {"IDSIMPLESNACIONAL", FieldKind::String, 1},
    };
    return fields;
}

// Three String columns; CDIMPOSTO at 2 and CDGRUPOFISC at 3 match their widths in impImpoXML,
// paramDFE and grpImpInscEsta.
const Layout& grupoImpFili() {
    static const Layout fields{{"CDFILIAL", FieldKind::String, 4},
                               {"CDIMPOSTO", FieldKind::String, 2},
                               {"CDGRUPOFISC", FieldKind::String, 3}};
    return fields;
}

const Layout& impImpoXML() {
    // A single column, CDIMPOSTO, with the 2 width it has in the tax layouts.
    static const Layout fields{{"CDIMPOSTO", FieldKind::String, 2}};
    return fields;
}

// Mostly one-character String flags; the NRDIAS columns, NRTAMNUMNFUT, NRTAMNUMNFUTS and
// VRPETOLEENTR are Float, while NRDIABLOQEST is a 2-wide String.
const Layout& paramDFE() {
    // Several columns come twice, plain and with a FIL suffix, such as NRDIASENTR and
    // NRDIASENTRFIL or IDLANCDTMAI and IDLANCDTMAIFIL, each twin of the same kind; CDFILIAL,
    // IDCTRLESTQ, IDUTILALMOX and IDUTILLCESTQ also make up paramEstoque.
    static const Layout fields{
        {"IDBLOQCFOPNF", FieldKind::String, 1},    {"IDUTCODBARRA", FieldKind::String, 1},
        {"IDESTONLINE", FieldKind::String, 1},     {"IDPERMESTNEG", FieldKind::String, 1},
        {"IDCTRLESTQ", FieldKind::String, 1},      {"IDLANCDTMEN", FieldKind::String, 1},
        {"NRDIASENTR", FieldKind::Float, 0},       {"IDLANCDTMAI", FieldKind::String, 1},
        {"IDTRATAVENC", FieldKind::String, 1},     {"VRPETOLEENTR", FieldKind::Float, 0},
        {"IDBLOQFORIRR", FieldKind::String, 1},    {"NRDIASENTRPD", FieldKind::Float, 0},
        {"CDFILIAL", FieldKind::String, 4},        {"DTPROCESSA", FieldKind::DateTime, 0},
        {"NRDIASSAID", FieldKind::Float, 0},       {"NRDIASSAIDPD", FieldKind::Float, 0},
        {"NRDIASAJUS", FieldKind::Float, 0},       {"NRDIASAJUSPD", FieldKind::Float, 0},
        {"IDCONAUTIRRG", FieldKind::String, 1},    {"IDBLQESTFMES", FieldKind::String, 1},
        {"NRDIABLOQEST", FieldKind::String, 2},    {"IDBLOQPRESTO", FieldKind::String, 1},
        {"IDAVNFNREPEN", FieldKind::String, 1},    {"IDNFOUTRASNF", FieldKind::String, 1},
        {"IDULTIDTVALQ", FieldKind::String, 1},    {"IDIMPAVLANNF", FieldKind::String, 1},
        {"NRTAMNUMNFUT", FieldKind::Float, 0},     {"NRTAMNUMNFUTS", FieldKind::Float, 0},
        {"IDUTILALLONF", FieldKind::String, 1},    {"CDALMOXARIFE", FieldKind::String, 6},
        {"CDLOCALESTOQ", FieldKind::String, 6},    {"IDTPLANCDESC", FieldKind::String, 1},
        {"CDFILISUP", FieldKind::String, 4},       {"IDCONSFORNFJ", FieldKind::String, 1},
        {"IDBLPRCOMEST", FieldKind::String, 1},    {"IDUTILALMOX", FieldKind::String, 1},
        {"IDUTILLCESTQ", FieldKind::String, 1},    {"IDUTILLOTE", FieldKind::String, 1},
        {"IDUTCODBARFI", FieldKind::String, 1},    {"DSPARFILFIS", FieldKind::String, 30},
        {"IDAVNFNOCORR", FieldKind::String, 1},    {"IDBLOQCMPSAF", FieldKind::String, 1},
        {"IDGERANFDEVO", FieldKind::String, 1},    {"CDGRUPOFISC", FieldKind::String, 3},
        {"IDPERFORNECO", FieldKind::String, 1},    {"IDOCINFORNF", FieldKind::String, 1},
        {"IDUTILINTNFF", FieldKind::String, 1},    {"IDUTILINTNFG", FieldKind::String, 1},
        {"IDUTRELACFORNAF", FieldKind::String, 1}, {"IDBLOQCMPSAFFIL", FieldKind::String, 1},
        {"NRDIASBLOQDTEMI", FieldKind::Float, 0},  {"NRDIASAVISDTEMI", FieldKind::Float, 0},
        {"IDLANCDTMENFIL", FieldKind::String, 1},  {"NRDIASENTRFIL", FieldKind::Float, 0},
        {"NRDIASSAIDFIL", FieldKind::Float, 0},    {"NRDIASAJUSFIL", FieldKind::Float, 0},
        {"IDLANCDTMAIFIL", FieldKind::String, 1},  {"NRDIASENTRPDFIL", FieldKind::Float, 0},
        {"NRDIASSAIDPDFIL", FieldKind::Float, 0},  {"NRDIASAJUSPDFIL", FieldKind::Float, 0},
        {"IDUTBLOQOPAF", FieldKind::String, 1},    {"IDSUGMODNF", FieldKind::String, 20},
        {"IDOBRCHAVACES", FieldKind::String, 1},   {"IDTPIMPNFE", FieldKind::String, 1},
        {"IDPERVISIMPSCRE", FieldKind::String, 1}, {"IDUTILNFELANCNF", FieldKind::String, 1},
        {"IDBLOQALTPROXML", FieldKind::String, 1}, {"IDGERNFIGUALXML", FieldKind::String, 1},
        {"IDPELANIMPXML", FieldKind::String, 1},   {"IDETIQPRODOL", FieldKind::String, 1},
    };
    return fields;
}

const Layout& paramEstoque() {
    // A four-column subset of paramDFE with the same kinds and widths; nothing ties the two, so a
    // width changed in one stays unchanged in the other.
    static const Layout fields{{"CDFILIAL", FieldKind::String, 4},
                               {"IDCTRLESTQ", FieldKind::String, 1},
                               {"IDUTILALMOX", FieldKind::String, 1},
                               {"IDUTILLCESTQ", FieldKind::String, 1}};
    return fields;
}

// NRREPLICDOC at 4 is the column shared with trabReplicDoc and verifReplic; here it sits beside
// CDFILIAL, IDENTRSAIDOP and CDTIPOOPER without the TRD suffix those two use.
const Layout& replicDoc() {
    static const Layout layout{
        {"NRREPLICDOC", FieldKind::String, 4}, {"DSREPLICDOC", FieldKind::String, 40},
        {"CDFILIAL", FieldKind::String, 4},    {"IDENTRSAIDOP", FieldKind::String, 1},
        {"CDTIPOOPER", FieldKind::String, 2},  {"IDREPLAUTONF", FieldKind::String, 1},
    };
    return layout;
}

// Six of its TRD-suffixed columns reappear in verifReplic with equal widths, and IDDOCREPLIC keeps
// the 14 width it has in romaneioNF.
const Layout& trabReplicDoc() {
    static const Layout layout{
        {"CDFILIALTRD", FieldKind::String, 4},   {"NRLANCTONFTRD", FieldKind::String, 10},
        {"CDFILIORIGTRD", FieldKind::String, 4}, {"CDFILIDESTTRD", FieldKind::String, 4},
        {"IDENTRSAIDTRD", FieldKind::String, 1}, {"CDTIPOOPERTRD", FieldKind::String, 2},
        {"DSITREPLDOC", FieldKind::String, 40},  {"NMTIPOOPER", FieldKind::String, 30},
        {"NMFILIDEST", FieldKind::String, 30},   {"NMFILIORIG", FieldKind::String, 30},
        {"NRREPLICDOC", FieldKind::String, 4},   {"IDDOCREPLIC", FieldKind::String, 14},
        {"CDSERIETRD", FieldKind::String, 5},    {"CDALMOXARTRD", FieldKind::String, 6},
        {"CDLOCESTQTRD", FieldKind::String, 6},  {"DSALMOXARIFE", FieldKind::String, 30},
        {"DSLOCALESTOQ", FieldKind::String, 30},
    };
    return layout;
}

// Adds NRSEQITREPL at 3 and NRLANCTONFGER at 10, the latter as wide as NRLANCTONF.
const Layout& verifReplic() {
    static const Layout layout{
        {"CDFILIALTRD", FieldKind::String, 4},   {"NRLANCTONFTRD", FieldKind::String, 10},
        {"NRSEQITREPL", FieldKind::String, 3},   {"CDFILIORIGTRD", FieldKind::String, 4},
        {"CDFILIDESTTRD", FieldKind::String, 4}, {"IDENTRSAIDTRD", FieldKind::String, 1},
        {"CDTIPOOPERTRD", FieldKind::String, 2}, {"NRREPLICDOC", FieldKind::String, 4},
        {"IDDOCREPLIC", FieldKind::String, 14},  {"NRLANCTONFGER", FieldKind::String, 10},
    };
    return layout;
}

// One column, CDERRO at 20, the same name, kind and width that open retornoFecha.
const Layout& verifLiberacao() {
    static const Layout layout{{"CDERRO", FieldKind::String, 20}};
    return layout;
}

// Registered in allLayouts as both cdsModDocFisc and cdsModDoc, so both names hand out this one
// static object; CDMODDOCFISC and DSMODDOCFISC match notaFiscal's 2 and 40.
const Layout& modDocFisc() {
    static const Layout layout{{"CDMODDOCFISC", FieldKind::String, 2},
                               {"DSMODDOCFISC", FieldKind::String, 40},
                               {"IDMODDOCNFE", FieldKind::String, 1}};
    return layout;
}

// Backs three registry names, cdsConForn, cdsConfNumClie and cdsConfNumFil; all three get this
// same object, so a column added here shows up under each of them.
const Layout& confNum() {
    static const Layout layout{
        {"CDFILIRECE", FieldKind::String, 4},   {"DTENTRSAID", FieldKind::DateTime, 0},
        {"CDFILIAL", FieldKind::String, 4},     {"NRLANCTONF", FieldKind::String, 10},
        {"CDSERIEENTR", FieldKind::String, 5},  {"NRNOTAFISC", FieldKind::String, 20},
        {"CDMODDOCFISC", FieldKind::String, 2}, {"CDTIPOOPER", FieldKind::String, 2},
    };
    return layout;
}

// Beside nfOrigSaid, this uses CDSERIEENTR where that uses CDSERIE, both 5 wide, and has
// DTENTRSAID where that has IDENTRSAIDOP; the other nine columns agree in name, kind and width.
const Layout& nfOrigem() {
    static const Layout layout{
        {"CDFILIAL", FieldKind::String, 4},    {"NRLANCTONF", FieldKind::String, 10},
        {"CDSERIEENTR", FieldKind::String, 5}, {"NRNOTAFISC", FieldKind::String, 20},
        {"DTEMISSAO", FieldKind::DateTime, 0}, {"DTENTRSAID", FieldKind::DateTime, 0},
        {"VRNOTAFISC", FieldKind::Float, 0},   {"CDTIPOOPER", FieldKind::String, 2},
        {"IDTPIJURNF", FieldKind::String, 1},  {"NRINSJURNF", FieldKind::String, 20},
        {"CDFILIEMIT", FieldKind::String, 4},
    };
    return layout;
}

// Two DateTime columns, DTINIVALQUAL and DTFIMVALQUAL, beside the String columns CDFORNECED and
// CDFILCENTCMP.
const Layout& qualifForn() {
    static const Layout layout{{"CDFORNECED", FieldKind::String, 21},
                               {"CDFILCENTCMP", FieldKind::String, 4},
                               {"DTINIVALQUAL", FieldKind::DateTime, 0},
                               {"DTFIMVALQUAL", FieldKind::DateTime, 0}};
    return layout;
}

// Eight columns, all but DTENTRSAID Strings; NMRAZSOCFORN keeps the 40 width it has in romaneioNF,
// itemNotaFisc and itemNF.
const Layout& vdCAcesso() {
    static const Layout layout{
        {"CDFILIAL", FieldKind::String, 4},      {"NRLANCTONF", FieldKind::String, 10},
        {"CDFILIRECE", FieldKind::String, 4},    {"CDSERIEENTR", FieldKind::String, 5},
        {"NRNOTAFISC", FieldKind::String, 20},   {"CDFORNECED", FieldKind::String, 21},
        {"NMRAZSOCFORN", FieldKind::String, 40}, {"DTENTRSAID", FieldKind::DateTime, 0},
    };
    return layout;
}

// The warehouse/location picker lists each item by its product with where it is kept.
const Layout& prodAlmoLoca() {
    // CDALMOXARIFE and CDLOCALESTOQ are 6 wide here as in notaFiscal, itemProduto and paramDFE.
    static const Layout layout{
        {"CDARVPROD", FieldKind::String, 20},   {"CDPRODUTO", FieldKind::String, 10},
        {"NMPRODUTO", FieldKind::String, 50},   {"CDALMOXARIFE", FieldKind::String, 6},
        {"CDLOCALESTOQ", FieldKind::String, 6}, {"NRLOTEESTQ", FieldKind::String, 20},
        {"NRSUBLOTE", FieldKind::String, 4},
    };
    return layout;
}

// The closing's result records; what each object means depends on the code.
const Layout& retornoFecha() {
    // Four 250-wide String objects and a fifth, CDOBJETO5, that is Float; allLayouts registers
    // this layout as both cdsIrregEst and cdsRetornoFecha.
    static const Layout layout{
        {"CDERRO", FieldKind::String, 20},     {"CDOBJETO", FieldKind::String, 250},
        {"CDOBJETO2", FieldKind::String, 250}, {"CDOBJETO3", FieldKind::String, 250},
        {"CDOBJETO4", FieldKind::String, 250}, {"CDOBJETO5", FieldKind::Float, 0},
    };
    return layout;
}

const Layout& movOcorr() {
    // A single 10-wide String column, NROCORRMOV.
    static const Layout layout{{"NROCORRMOV", FieldKind::String, 10}};
    return layout;
}

const Layout& contAF() {
    // CDFILDEST 4, NRAUTOFORN 10 and CDFILLANC 4, the widths nfRelacAF gives the same names.
    static const Layout layout{{"CDFILDEST", FieldKind::String, 4},
                               {"NRAUTOFORN", FieldKind::String, 10},
                               {"CDFILLANC", FieldKind::String, 4}};
    return layout;
}

// DSLANCAMENTO is the launch as the screen lists it: branch, " - ", launch number.
const Layout& itemNF() {
    // 17 = 4 + 3 + 10: CDFILIAL's width, the three characters of " - " and NRLANCTONF's width, so
    // DSLANCAMENTO fits when both keys fill their columns; the value column is VRNOTA, not the
    // VRNOTAFISC of itemNotaFisc.
    static const Layout layout{
        {"DSLANCAMENTO", FieldKind::String, 17}, {"CDFILIAL", FieldKind::String, 4},
        {"NRLANCTONF", FieldKind::String, 10},   {"CDSERIEENTR", FieldKind::String, 5},
        {"NRNOTAFISC", FieldKind::String, 20},   {"NMRAZSOCFORN", FieldKind::String, 40},
        {"VRNOTA", FieldKind::Float, 0},
    };
    return layout;
}

// Registered as cdsNFOrigSaid; its nine columns shared with nfOrigem have the same kinds and
// widths.
const Layout& nfOrigSaid() {
    static const Layout layout{
        {"CDFILIAL", FieldKind::String, 4},     {"NRLANCTONF", FieldKind::String, 10},
        {"CDSERIE", FieldKind::String, 5},      {"NRNOTAFISC", FieldKind::String, 20},
        {"DTEMISSAO", FieldKind::DateTime, 0},  {"VRNOTAFISC", FieldKind::Float, 0},
        {"IDENTRSAIDOP", FieldKind::String, 1}, {"CDTIPOOPER", FieldKind::String, 2},
        {"IDTPIJURNF", FieldKind::String, 1},   {"NRINSJURNF", FieldKind::String, 20},
        {"CDFILIEMIT", FieldKind::String, 4},
    };
    return layout;
}

const Layout& nfOrigLista() {
    // DSLANCAMENTO has the 17 width it has in itemNF, and the series is CDSERIE, as in nfOrigSaid.
    static const Layout layout{
        {"CDFILIAL", FieldKind::String, 4},      {"NRLANCTONF", FieldKind::String, 10},
        {"DSLANCAMENTO", FieldKind::String, 17}, {"CDSERIE", FieldKind::String, 5},
        {"NRNOTAFISC", FieldKind::String, 20},   {"DTEMISSAO", FieldKind::DateTime, 0},
        {"VRNOTAFISC", FieldKind::Float, 0},
    };
    return layout;
}

const Layout& validCntPagar() {
    static const Layout layout{
        {"CDFILIAL", FieldKind::String, 4},    {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQVENPAG", FieldKind::String, 2}, {"DTORIGVENPAG", FieldKind::DateTime, 0},
        {"VRORIGPAG", FieldKind::Float, 0},
    };
    return layout;
}

const Layout& validItNF() {
    // All four columns appear in romaneioNF with the same widths: CDFILIAL 4, NRLANCTONF 10,
    // CDTIPOOPER 2, IDSTATUS 1.
    static const Layout layout{
        {"CDFILIAL", FieldKind::String, 4},
        {"NRLANCTONF", FieldKind::String, 10},
        {"CDTIPOOPER", FieldKind::String, 2},
        {"IDSTATUS", FieldKind::String, 1},
    };
    return layout;
}

// Per product of an origin invoice: what it invoiced, what stored returns took back and what is
// left to return.
const Layout& devolucao() {
    // The three quantities are Float beside the String columns CDFILIAL, NRLANCTONF and CDPRODUTO;
    // QTITEMORIG has the same name and kind in itemProduto.
    static const Layout layout{
        {"CDFILIAL", FieldKind::String, 4},   {"NRLANCTONF", FieldKind::String, 10},
        {"CDPRODUTO", FieldKind::String, 10}, {"QTITEMORIG", FieldKind::Float, 0},
        {"QTITEMDEVO", FieldKind::Float, 0},  {"QTSALDODEVO", FieldKind::Float, 0},
    };
    return layout;
}

const Layout& vdQuantDev() {
    // Only QTITEMDEVO, with the same name and kind as devolucao's column.
    static const Layout layout{{"QTITEMDEVO", FieldKind::Float, 0}};
    return layout;
}

// Mixes two namings: CDIMPOSTOIT, VRALIQIMPOIT, VRIMPOSIT and the other value columns use
// trabItProImpos's names, while IDTRIMPSTII, CDSITUTRIBIT, CDFISCOPERIT, CDSUFXCFOPIT and the NFE
// columns use itemProImpos's.
const Layout& impoItemAF() {
    // Rows carry CDPRODUTO and CDMARCA at 10 and 5 and have no CDFILIAL or NRLANCTONF.
    static const Layout fields{
        {"CDPRODUTO", FieldKind::String, 10},      {"CDMARCA", FieldKind::String, 5},
        {"CDIMPOSTOIT", FieldKind::String, 2},     {"SGIMPOSTO", FieldKind::String, 10},
        {"IDTRATIMPO", FieldKind::String, 1},      {"IDPREIMPENTR", FieldKind::String, 1},
        {"VRALIQIMPOIT", FieldKind::Float, 0},     {"VRIMPOSIT", FieldKind::Float, 0},
        {"VRCONTIMPOIT", FieldKind::Float, 0},     {"VRBCALCIMPOIT", FieldKind::Float, 0},
        {"VRPDEDIMPOIT", FieldKind::Float, 0},     {"VRREDBCIMPOIT", FieldKind::Float, 0},
        {"IDTRIMPSTII", FieldKind::String, 1},     {"CDFISCIMPOIT", FieldKind::String, 1},
        {"CDSITUTRIBIT", FieldKind::String, 3},    {"CDFISCOPERIT", FieldKind::String, 11},
        {"CDSUFXCFOPIT", FieldKind::String, 3},    {"CDSITUTRIBITNFE", FieldKind::String, 2},
        {"IDMODBCITNFE", FieldKind::String, 1},    {"IDMODBCSTITNFE", FieldKind::String, 1},
        {"CDTPCREDPICOITE", FieldKind::String, 3}, {"CDNATUBCALPCIT", FieldKind::String, 2},
    };
    return fields;
}

// Seven of its names form the first column of taxTotalWorkFields; CDFILIMPTOT, NRLANCIMPTOT and
// VRBCALIMPTOT have no pair there.
const Layout& impoNFAF() {
    static const Layout fields{
        {"SGIMPOSTO", FieldKind::String, 10},  {"VRIMPOSTOT", FieldKind::Float, 0},
        {"CDFILIMPTOT", FieldKind::String, 4}, {"NRLANCIMPTOT", FieldKind::String, 10},
        {"CDIMPOSTOT", FieldKind::String, 2},  {"IDERROSTOT", FieldKind::String, 5},
        {"IDAVISOSTOT", FieldKind::String, 5}, {"IDTRATIMPO", FieldKind::String, 1},
        {"VRBCALIMPTOT", FieldKind::Float, 0}, {"IDPRODNOTA", FieldKind::String, 1},
    };
    return fields;
}

// The item taxes the screen edits and sends to the closing, in its own names: the calculated
// IDIMAGEM stays on the screen.
const Layout& trabItProImpos() {
    // NRSEQIMPOIT, 4 wide, is paired by itemTaxWorkFields with NRSEQITPROD, while NRSEQITPRO, 1
    // wide, is left unpaired, as are CDFILIMPOIT, NRLANCIMPOIT, IDTRATIMPO, IDPREIMPENTR,
    // VR1REDBCIMPOIT and VRIMPOSVISUIT.
    static const Layout fields{
        {"CDFILIMPOIT", FieldKind::String, 4},     {"NRLANCIMPOIT", FieldKind::String, 10},
        {"CDIMPOSTOIT", FieldKind::String, 2},     {"VRCONTIMPOIT", FieldKind::Float, 0},
        {"VRREDBCIMPOIT", FieldKind::Float, 0},    {"VRBCALCIMPOIT", FieldKind::Float, 0},
        {"VRALIQIMPOIT", FieldKind::Float, 0},     {"VRPDEDIMPOIT", FieldKind::Float, 0},
        {"VRIMPOSIT", FieldKind::Float, 0},        {"CDFISCIMPOIT", FieldKind::String, 1},
        {"CDSTRIBIMPOIT", FieldKind::String, 3},   {"IDERRIMPOIT", FieldKind::String, 5},
        {"IDAVISIMPOIT", FieldKind::String, 5},    {"SGIMPOSTO", FieldKind::String, 10},
        {"IDTRATIMPO", FieldKind::String, 1},      {"NRSEQITPRO", FieldKind::String, 1},
        {"NRSEQIMPOIT", FieldKind::String, 4},     {"IDVALORINFO", FieldKind::String, 1},
        {"IDPREIMPENTR", FieldKind::String, 1},    {"CDFOPERIMPOIT", FieldKind::String, 11},
        {"CDSCFOPIMPOIT", FieldKind::String, 3},   {"CDPRODUTO", FieldKind::String, 10},
        {"VR1REDBCIMPOIT", FieldKind::Float, 0},   {"IDTRIMPSTTI", FieldKind::String, 1},
        {"CDSTRIBITNFE", FieldKind::String, 2},    {"IDMODBCITEMNFE", FieldKind::String, 1},
        {"IDMODBCSTITENFE", FieldKind::String, 1}, {"CDTPCREDPICOITE", FieldKind::String, 3},
        {"CDNATUBCALPCIT", FieldKind::String, 2},  {"VRIMPOSVISUIT", FieldKind::Float, 0},
        {"CDENQLEGALIPI", FieldKind::String, 3},
    };
    return fields;
}

const Layout& enqLegalIPI() {
    // CDENQLEGALIPI at 3 matches its width in itemProImpos and trabItProImpos, where
    // itemTaxWorkFields pairs the two under the same name.
    static const Layout fields{{"CDENQLEGALIPI", FieldKind::String, 3},
                               {"DSENQLEGALIPI", FieldKind::String, 100}};
    return fields;
}

const Layout& grpImpInscEsta() {
    // Two String columns, CDGRUPOFISC and DSGRUPOFISC, at 3 and 40.
    static const Layout fields{{"CDGRUPOFISC", FieldKind::String, 3},
                               {"DSGRUPOFISC", FieldKind::String, 40}};
    return fields;
}

const Layout& custoCmpProd() {
    // VRLIQCMPPROD is the only numeric column; DTENTRSAID and the two invoice keys complete the
    // row.
    static const Layout fields{{"VRLIQCMPPROD", FieldKind::Float, 0},
                               {"DTENTRSAID", FieldKind::DateTime, 0},
                               {"CDFILIAL", FieldKind::String, 4},
                               {"NRLANCTONF", FieldKind::String, 10}};
    return fields;
}

const Layout& etiqRegera() {
    // Its four columns come from insEtiqueta with the same kinds and widths, NRSEQETIQ still 20
    // wide.
    static const Layout fields{{"NRSEQITPROD", FieldKind::String, 4},
                               {"NRSEQETIQ", FieldKind::String, 20},
                               {"CDPRODUTO", FieldKind::String, 10},
                               {"IDSTATUSETIQ", FieldKind::String, 1}};
    return fields;
}

const Layout& vdProdAudit() {
    // Carries NRSEQITPROD at 4 like the item layouts; DSAUDITORIA is a 200-wide String.
    static const Layout fields{{"NRSEQITPROD", FieldKind::String, 4},
                               {"NRAUDITORIA", FieldKind::String, 10},
                               {"DTAUDITORIA", FieldKind::DateTime, 0},
                               {"DSAUDITORIA", FieldKind::String, 200}};
    return fields;
}

const Layout& verifNFImpAF() {
    // CDARVPROD at 20 and NMPRODUTO at 50 match prodEtiq, prodNF and prodAF.
    static const Layout fields{
        {"CDFILDEST", FieldKind::String, 4},   {"CDFILLANC", FieldKind::String, 4},
        {"NRAUTOFORN", FieldKind::String, 10}, {"CDPRODUTO", FieldKind::String, 10},
        {"CDARVPROD", FieldKind::String, 20},  {"CDMARCA", FieldKind::String, 5},
        {"NMPRODUTO", FieldKind::String, 50}};
    return fields;
}

const Layout& verifLote() {
    // Two one-character flags, IDUTCTRLLOTE and IDPRODATIV, beside CDFILIAL and CDPRODUTO.
    static const Layout fields{{"CDFILIAL", FieldKind::String, 4},
                               {"CDPRODUTO", FieldKind::String, 10},
                               {"IDUTCTRLLOTE", FieldKind::String, 1},
                               {"IDPRODATIV", FieldKind::String, 1}};
    return fields;
}

const Layout& prodNF() {
    // Three String columns and no IDCHECK, unlike prodAF just below.
    static const Layout fields{{"CDARVPROD", FieldKind::String, 20},
                               {"NRSEQITPROD", FieldKind::String, 4},
                               {"NMPRODUTO", FieldKind::String, 50}};
    return fields;
}

const Layout& prodAF() {
    // IDCHECK, one wide, opens this layout as it opens prodEtiq and nfTransp.
    static const Layout fields{{"IDCHECK", FieldKind::String, 1},
                               {"CDARVPROD", FieldKind::String, 20},
                               {"CDMARCA", FieldKind::String, 5},
                               {"NMPRODUTO", FieldKind::String, 50}};
    return fields;
}

const Layout& rateioNF() {
    // NRSEQITPROD and CDPRODUTO sit beside NRSEQRATEIO at 3; VRPERCRATEIO and VRRATEIO are the
    // Float columns.
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 4},    {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQRATEIO", FieldKind::String, 3}, {"NRSEQITPROD", FieldKind::String, 4},
        {"CDPRODUTO", FieldKind::String, 10},  {"CDCENTCUSTO", FieldKind::String, 6},
        {"VRPERCRATEIO", FieldKind::Float, 0}, {"VRRATEIO", FieldKind::Float, 0}};
    return fields;
}

// Maps dataset names to layout functions; the array holds function pointers, not layouts, so
// nothing is built until a listed function is called.
std::span<const NamedLayout> allLayouts() {
    // constexpr works because each entry is a string literal and a function address, both
    // constants; several names share one function, such as confNum three times and modDocFisc and
    // retornoFecha twice each, and ParamEstoque, Verif_Liberacao and ProdAlmoLoca lack the cds
    // prefix the others have.
    static constexpr NamedLayout named[] = {
        {"cdsRomaneioNF", romaneioNF},
        {"cdsNotaFiscal", notaFiscal},
        {"cdsItemProduto", itemProduto},
        {"cdsItemProImpos", itemProImpos},
        {"cdsImposNFTot", imposNFTot},
        {"cdsItemEncargo", itemEncargo},
        {"cdsContaPagar", contaPagar},
        {"cdsDadosAdic", dadosAdic},
        {"cdsItemNotaFisc", itemNotaFisc},
        {"cdsItemNFOrigem", itemNFOrigem},
        {"cdsItensNFOrig", itensNFOrig},
        {"cdsNFRelacAF", nfRelacAF},
        {"cdsParamForne", paramForne},
        {"cdsGrupoImpFili", grupoImpFili},
        {"cdsImpImpoXML", impImpoXML},
        {"cdsNotaNFe", notaNFe},
        {"cdsItemNFe", itemNFe},
        {"cdsItensNFe", itensNFe},
        {"cdsParamIntegra", paramIntegra},
        {"cdsProdutoOL", produtoOL},
        {"cdsImposNFe", imposNFe},
        {"cdsEncargoNFe", encargoNFe},
        {"cdsVencNFe", vencNFe},
        {"cdsChAcesso", chAcesso},
        {"cdsVd_Lote", vdLote},
        {"cdsGrupoImpInscEsta", grupoImpInscEsta},
        {"cdsEmpreRelac", empreRelac},
        {"cdsVerifReplic", verifReplic},
        {"cdsReplicDoc", replicDoc},
        {"cdsTrabReplicDoc", trabReplicDoc},
        {"cdsIrregEst", retornoFecha},
        {"cdsParamDFE", paramDFE},
        {"ParamEstoque", paramEstoque},
        {"Verif_Liberacao", verifLiberacao},
        {"cdsModDocFisc", modDocFisc},
        {"cdsModDoc", modDocFisc},
        {"cdsConForn", confNum},
        {"cdsConfNumClie", confNum},
        {"cdsConfNumFil", confNum},
        {"cdsNFOrigem", nfOrigem},
        {"cdsQualifForn", qualifForn},
        {"cdsVdCAcesso", vdCAcesso},
        {"ProdAlmoLoca", prodAlmoLoca},
        {"cdsContAF", contAF},
        {"cdsItemNF", itemNF},
        {"cdsNFOrigSaid", nfOrigSaid},
        {"cdsNFOrigLista", nfOrigLista},
        {"cdsValidCntPagar", validCntPagar},
        {"cdsValidItNF", validItNF},
        {"cdsDevolucao", devolucao},
        {"cdsVd_QuantDev", vdQuantDev},
        {"cdsRetornoFecha", retornoFecha},
        {"cdsImpoItemAF", impoItemAF},
        {"cdsImpoNFAF", impoNFAF},
        {"cdsTrabItProImpos", trabItProImpos},
        {"cdsEnqLegalIPI", enqLegalIPI},
        {"cdsGrpImpInscEsta", grpImpInscEsta},
        {"cdsMovOcorr", movOcorr},
        {"cdsCustoCmpProd", custoCmpProd},
        {"cdsEtiqRegera", etiqRegera},
        {"cdsVd_ProdAudit", vdProdAudit},
        {"cdsVerifNFImpAF", verifNFImpAF},
        {"cdsVerifLote", verifLote},
        {"cdsProdNF", prodNF},
        {"cdsProdAF", prodAF},
        {"cdsRateioNF", rateioNF},
        {"cdsAutoForne", autoForne},
        {"cdsAFNota", afNota},
        {"cdsImportacao", afNota},
        {"cdsNumeroAF", numeroAF},
        {"cdsEntrega", entrega},
        {"cdsRelacEntrega", relacEntrega},
        {"cdsNumNF", numNF},
        {"cdsTipoOper", tipoOperLib},
        {"cdsItemAutF", itemAutF},
        {"cdsImpItmAF", impItmAF},
        {"cdsImpItmAFTot", impItmAFTot},
        {"cdsEncargoAF", encargoAF},
        {"cdsTotaItem", totaItem},
        {"cdsCorpo", consisteCorpo},
        {"cdsItens", consisteItens},
        {"cdsVencimentos", consisteVencimentos},
        {"cdsRecebMerc", consisteRecebMerc},
        {"cdsAF", consisteAF},
        {"cdsAutoForn", consisteAutoForn},
        {"cdsDtEntrega", consisteDtEntrega},
        {"cdsProdEtiq", prodEtiq},
        {"cdsInsEtiqueta", insEtiqueta},
        {"cdsNfTransp", nfTransp},
        {"cdsNfCompra", nfCompra},
    };
    // The span views the static array, so it stays valid after return; its size follows the number
    // of entries listed above.
    return named;
}

// Each pair is a trabItProImpos name then the itemProImpos name of the same column, such as
// VRREDBCIMPOIT with VRPERREDBCIT; five pairs, CDPRODUTO, SGIMPOSTO, CDTPCREDPICOITE,
// CDNATUBCALPCIT and CDENQLEGALIPI, keep one name on both sides.
const FieldPairs& itemTaxWorkFields() {
    // All 24 pairs agree in kind and width across the two layouts, NRSEQIMPOIT and NRSEQITPROD
    // both 4; a rename in either layout has to be carried here, or the pair no longer names a
    // declared column.
    static const FieldPairs pairs = {
        {"CDPRODUTO", "CDPRODUTO"},
        {"NRSEQIMPOIT", "NRSEQITPROD"},
        {"CDIMPOSTOIT", "CDIMPOSTO"},
        {"SGIMPOSTO", "SGIMPOSTO"},
        {"VRCONTIMPOIT", "VRCONTITIMP"},
        {"VRREDBCIMPOIT", "VRPERREDBCIT"},
        {"VRBCALCIMPOIT", "VRBASECALCIT"},
        {"VRALIQIMPOIT", "VRALIQITEM"},
        {"VRPDEDIMPOIT", "VRPARDEDIT"},
        {"VRIMPOSIT", "VRIMPOSTOIT"},
        {"CDFISCIMPOIT", "CDFISCALIT"},
        {"CDSTRIBIMPOIT", "CDSITUTRIBIT"},
        {"CDFOPERIMPOIT", "CDFISCOPERIT"},
        {"CDSCFOPIMPOIT", "CDSUFXCFOPIT"},
        {"IDERRIMPOIT", "IDERROSIMPIT"},
        {"IDAVISIMPOIT", "IDAVISIMPIT"},
        {"IDVALORINFO", "IDVALORINFIT"},
        {"IDTRIMPSTTI", "IDTRIMPSTII"},
        {"CDSTRIBITNFE", "CDSITUTRIBITNFE"},
        {"IDMODBCITEMNFE", "IDMODBCITNFE"},
        {"IDMODBCSTITENFE", "IDMODBCSTITNFE"},
        {"CDTPCREDPICOITE", "CDTPCREDPICOITE"},
        {"CDNATUBCALPCIT", "CDNATUBCALPCIT"},
        {"CDENQLEGALIPI", "CDENQLEGALIPI"},
    };
    return pairs;
}

// Seven pairs, an impoNFAF name first and the imposNFTot name second, such as VRIMPOSTOT with
// VRTOTIMPONF; SGIMPOSTO, IDTRATIMPO and IDPRODNOTA are the same on both sides.
const FieldPairs& taxTotalWorkFields() {
    // Every pair agrees in kind and width, for instance CDIMPOSTOT and CDIMPOSTO at 2, IDERROSTOT
    // and IDERROSIMPTT at 5.
    static const FieldPairs pairs = {
        {"CDIMPOSTOT", "CDIMPOSTO"},    {"SGIMPOSTO", "SGIMPOSTO"},
        {"VRIMPOSTOT", "VRTOTIMPONF"},  {"IDERROSTOT", "IDERROSIMPTT"},
        {"IDAVISOSTOT", "IDAVISIMPTT"}, {"IDTRATIMPO", "IDTRATIMPO"},
        {"IDPRODNOTA", "IDPRODNOTA"},
    };
    return pairs;
}

} // namespace nfe::contract::layouts
