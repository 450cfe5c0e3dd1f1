// The datasets of the NF-e import, as the import screen and the entry screen declare them.

#include "contract/layouts.h"

namespace nfe::contract::layouts {

using data::FieldKind;

// Each layout here is a function-local static. It is built on the first call, only once even if
// threads call at the same time, and lives until the program ends, so a caller may keep the
// returned reference. Each entry is a field name, its kind and a width; only String entries carry
// a width, while DateTime and Float entries give 0.
const Layout& notaNFe() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 30},       {"NRLANCTONF", FieldKind::String, 10},
        {"CDEMPRESA", FieldKind::String, 2},       {"IDTPIJURNF", FieldKind::String, 1},
        {"NRINSJURNF", FieldKind::String, 20},     {"CDFORNECED", FieldKind::String, 21},
        {"CDSERIEENTR", FieldKind::String, 5},     {"NRNOTAFISC", FieldKind::String, 20},
        {"DTENTRSAID", FieldKind::DateTime, 0},    {"CDINSCESTA", FieldKind::String, 16},
        {"DTEMISSAO", FieldKind::DateTime, 0},     {"VRPRODUTOS", FieldKind::Float, 0},
        {"VRNOTAFISC", FieldKind::Float, 0},       {"CDFILIRECE", FieldKind::String, 30},
        {"CDMODDOCFISC", FieldKind::String, 2},    {"IDORIGDESTNF", FieldKind::String, 1},
        {"DSMODDOCFISC", FieldKind::String, 40},   {"NRACESSONFE", FieldKind::String, 50},
        {"IDSTATUSNFE", FieldKind::String, 1},     {"DSOBSSTATUSNFE", FieldKind::String, 1000},
        {"NRPROTOCOLONFE", FieldKind::String, 15}, {"IDTIPOEMISNFE", FieldKind::String, 1},
        {"IDTPAMBNFE", FieldKind::String, 1},      {"DTHRPROTOCOLNFE", FieldKind::DateTime, 0}};
    return fields;
}

// The fields of one item. itensNFe starts from a copy of this layout, so a field added or removed
// here changes that layout too.
const Layout& itemNFe() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 30},
        {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQITPROD", FieldKind::String, 4},
        {"CDPRODUTO", FieldKind::String, 30},
        {"NMPRODUTO", FieldKind::String, 50},
        {"SGUNIDADE", FieldKind::String, 10},
        {"QTITEMPROD", FieldKind::Float, 0},
        {"VRUNITITEM", FieldKind::Float, 0},
        {"VRTOTAITEM", FieldKind::Float, 0},
        {"VRDESCITEM", FieldKind::Float, 0},
        {"CDARVPROD", FieldKind::String, 20},
        {"CDFILIMOVI", FieldKind::String, 30},
        {"CDALMOXARIFE", FieldKind::String, 6},
        {"CDLOCALESTOQ", FieldKind::String, 6},
        {"CDINFADPROD", FieldKind::String, 30},
        {"CDMARCA", FieldKind::String, 5},
        {"CDFORNECED", FieldKind::String, 21},
        {"NRAUTOFORN", FieldKind::String, 10},
        {"CDFISOPEITEM", FieldKind::String, 11},
        {"CDSITUTRIBPR", FieldKind::String, 3},
        {"NMPRODIMP", FieldKind::String, 50},
        {"DTPROGENTAF", FieldKind::DateTime, 0},
        {"IDNOTALTERA", FieldKind::String, 1},
        {"IDORIGEMPROD", FieldKind::String, 1},
        // The held document the item comes from, so the matching can read what it names.
        {"NRACESSONFE", FieldKind::String, 44}};
    return fields;
}

// The NF-e items with the product proposed for each: the item's fields, then the supplier's unit
// conversion factor, where the proposal came from ("P" the AF line the NF-e names, "F" the
// supplier's code remembered, "G" the GTIN, empty none), the product's last purchase price per
// unit at the branch and "S" when the item's price per unit drifts past the branch's tolerance.
const Layout& itensNFe() {
    // The lambda runs only at the first call: it copies the item layout and appends the four
    // proposal fields. So they always follow every item field, NRACESSONFE included, and the copy
    // is made once rather than on each call.
    static const Layout fields = [] {
        Layout all = itemNFe();
        all.append({{"VRFATOCONV", FieldKind::Float, 0},
                    {"IDORIGPROP", FieldKind::String, 1},
                    {"VRULTCOMPRA", FieldKind::Float, 0},
                    {"IDVARPRECO", FieldKind::String, 1}});
        return all;
    }();
    return fields;
}

// A single one-character String field; like every layout here, it is built once and shared by
// every caller.
const Layout& paramIntegra() {
    static const Layout fields{{"IDPERIMPSPRAF", FieldKind::String, 1}};
    return fields;
}

const Layout& produtoOL() {
    static const Layout fields{{"CDARVPROD", FieldKind::String, 20},
                               {"NMPRODUTO", FieldKind::String, 50},
                               {"CDPRODARVOL", FieldKind::String, 10}};
    return fields;
}

// Like the item, charge and due-date layouts, this one repeats the header's CDFILIAL and
// NRLANCTONF with the same widths, 30 and 10, so a value taken from a header row fits here
// unchanged.
const Layout& imposNFe() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 30},     {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQIMPOIT", FieldKind::String, 4},   {"CDIMPOSTOIT", FieldKind::String, 2},
        {"SGIMPOSTO", FieldKind::String, 10},    {"IDTRATIMPO", FieldKind::String, 1},
        {"IDPREIMPENTR", FieldKind::String, 1},  {"IDCONSISTENT", FieldKind::String, 1},
        {"VRCONTITIMP", FieldKind::Float, 0},    {"VRPERREDBCIT", FieldKind::Float, 0},
        {"VRBASECALCIT", FieldKind::Float, 0},   {"VRALIQITEM", FieldKind::Float, 0},
        {"VRIMPOSTOIT", FieldKind::Float, 0},    {"CDFISCALIT", FieldKind::String, 1},
        {"CDSITUTRIBIT", FieldKind::String, 3},  {"CDFISCOPERIT", FieldKind::String, 11},
        {"NRITPROIMPOS", FieldKind::String, 1},  {"IDMODBCITNFE", FieldKind::String, 1},
        {"IDMODBCSTITNFE", FieldKind::String, 1}};
    return fields;
}

// The four fields after the keys are the ones the AF import writes into the entry screen's charge
// rows: code, name, one-letter kind and a Float value.
const Layout& encargoNFe() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 30},  {"NRLANCTONF", FieldKind::String, 10},
        {"CDENCARGO", FieldKind::String, 2},  {"VRITEMENCA", FieldKind::Float, 0},
        {"NMENCARGO", FieldKind::String, 20}, {"IDENCARGO", FieldKind::String, 1}};
    return fields;
}

// QTDIASVENPAG is declared Float while NRSEQVENPAG and NRPARCELAPAG are two-character strings, so
// code reading these fields must use the accessor that matches each kind.
const Layout& vencNFe() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 30},      {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQVENPAG", FieldKind::String, 2},    {"NRPARCELAPAG", FieldKind::String, 2},
        {"CDTPCTPAGAR", FieldKind::String, 6},    {"QTDIASVENPAG", FieldKind::Float, 0},
        {"DTORIGVENPAG", FieldKind::DateTime, 0}, {"VRORIGPAG", FieldKind::Float, 0}};
    return fields;
}

// CDFILIRECE is declared 4 wide here but 30 wide in notaNFe; each layout keeps its own width, so
// changing one does not change the other.
const Layout& chAcesso() {
    static const Layout fields{{"IDIMPORTADA", FieldKind::String, 1},
                               {"CDFILIRECE", FieldKind::String, 4}};
    return fields;
}

// CDALMOXARIFE and CDLOCALESTOQ keep the 6-character widths of itemNFe's fields of the same names,
// so values read here fit an item row.
const Layout& vdLote() {
    static const Layout fields{{"IDUTILLOTE", FieldKind::String, 1},
                               {"CDALMOXARIFE", FieldKind::String, 6},
                               {"IDUTILALMOX", FieldKind::String, 1},
                               {"IDUTILLCESTQ", FieldKind::String, 1},
                               {"CDLOCALESTOQ", FieldKind::String, 6}};
    return fields;
}

// CDIMPOSTO has the same width, 2, as imposNFe's CDIMPOSTOIT.
const Layout& grupoImpInscEsta() {
    static const Layout fields{{"CDIMPOSTO", FieldKind::String, 2},
                               {"CDGRUPOFISC", FieldKind::String, 3}};
    return fields;
}

// CDEMPRESA and CDINSCESTA match notaNFe's widths, 2 and 16, so a value from a row here fits the
// header's fields of those names.
const Layout& empreRelac() {
    static const Layout fields{{"CDEMPRESA", FieldKind::String, 2},
                               {"CDINSCESTA", FieldKind::String, 16},
                               {"CDINSCMUNI", FieldKind::String, 16}};
    return fields;
}

} // namespace nfe::contract::layouts
