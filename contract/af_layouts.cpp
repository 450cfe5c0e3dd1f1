/*
 * Defines the field layouts of the AF import's datasets, each a list of name, kind and size. Every
 * function except relacEntrega builds its list once and hands it out by reference. afNota copies
 * autoForne and widens four fields. relacEntrega returns numeroAF's own list, so changing either
 * source layout also changes the layout derived from it. Float and DateTime fields carry size 0,
 * and String fields carry their width.
 */
#include "contract/layouts.h"

// The AF import's datasets: the selection screen's lists and lookups, the work datasets the
// confirmation answers, and the consistency report's result sets.

namespace nfe::contract::layouts {

using data::FieldKind;

// NRNOTAFISC, NRLANCTONF and CDSERIEENTR are only one character wide here. afNota reuses this list
// with them, and CDOPERADOR, widened.
const Layout& autoForne() {
    // A function-local static is built once, on the first call, and returned by reference, so
    // every caller shares one list. Each layout below builds its own list the same way, except
    // relacEntrega.
    static const Layout fields{
        {"IDCHECK", FieldKind::String, 1},          {"NRAUTOFORN", FieldKind::String, 10},
        {"DTAUTOFORN", FieldKind::DateTime, 0},     {"IDTPIJURFORN", FieldKind::String, 1},
        {"DTPROGENTAF", FieldKind::DateTime, 0},    {"NRINSJURFORN", FieldKind::String, 20},
        {"CDFORNECED", FieldKind::String, 21},      {"FORNECEDOR", FieldKind::String, 64},
        {"NMRAZSOCFORN", FieldKind::String, 40},    {"CDOPERADOR", FieldKind::String, 12},
        {"VRTOTALAF", FieldKind::Float, 0},         {"CDFILDEST", FieldKind::String, 4},
        {"CDFILLANC", FieldKind::String, 4},        {"CDEMPRESA", FieldKind::String, 2},
        {"NRNOTAFISC", FieldKind::String, 1},       {"NRLANCTONF", FieldKind::String, 1},
        {"CDSERIEENTR", FieldKind::String, 1},      {"IDUTILEDINF", FieldKind::String, 1},
        {"IDAFDESTALMOXPIL", FieldKind::String, 1},
    };
    return fields;
}

// The AF list with the supplier invoice each AF arrived with.
const Layout& afNota() {
    // Copying autoForne keeps its field order and kinds, so the two layouts differ only in four
    // sizes: NRNOTAFISC 1 to 20, NRLANCTONF 1 to 10, CDSERIEENTR 1 to 5, CDOPERADOR 12 to 20. The
    // lambda runs once, when the static is first initialised.
    static const Layout fields = [] {
        Layout f = autoForne();
        // The loop edits the copy through a reference. A name that matches none of the four leaves
        // its entry as autoForne has it, so renaming one of these fields in autoForne would keep
        // its old size here without any error.
        for (data::FieldDesc& d : f) {
            if (d.name == QLatin1String("NRNOTAFISC"))
                d.size = 20;
            else if (d.name == QLatin1String("NRLANCTONF"))
                d.size = 10;
            else if (d.name == QLatin1String("CDSERIEENTR"))
                d.size = 5;
            else if (d.name == QLatin1String("CDOPERADOR"))
                d.size = 20;
        }
        return f;
    }();
    return fields;
}

const Layout& numeroAF() {
    // A single-field layout, which relacEntrega also hands out.
    static const Layout fields{{"NRAUTOFORN", FieldKind::String, 10}};
    return fields;
}

const Layout& entrega() {
    static const Layout fields{{"NRENTREGA", FieldKind::String, 10}};
    return fields;
}

// Returns numeroAF's own list, not a copy. The two layouts share the one NRAUTOFORN field, and any
// change to numeroAF changes this layout too.
const Layout& relacEntrega() {
    return numeroAF();
}

// The invoice number and series have the same widths as in afNota, 20 and 5, and CDFORNECED and
// NMRAZSOCFORN the same as in autoForne.
const Layout& numNF() {
    static const Layout fields{
        {"NRNOTAFISC", FieldKind::String, 20},   {"CDSERIEENTR", FieldKind::String, 5},
        {"NRINSJURFORN", FieldKind::String, 20}, {"NMRAZSOCFORN", FieldKind::String, 40},
        {"DTENTRSAID", FieldKind::DateTime, 0},  {"CDFORNECED", FieldKind::String, 21},
    };
    return fields;
}

const Layout& tipoOperLib() {
    static const Layout fields{{"CDTIPOOPER", FieldKind::String, 2},
                               {"NMTIPOOPER", FieldKind::String, 30},
                               {"IDORIGDESTOP", FieldKind::String, 1}};
    return fields;
}

// One row per open programmed delivery of an AF item: QTPROGENTAF is what the delivery programs,
// QTENTREGUE and QTBAIXADA what earlier invoices received and wrote off of it; the values are
// those of the delivery's open quantity.
const Layout& itemAutF() {
    // QTPROGENTAF, QTENTREGUE and QTBAIXADA are what af::OpenDelivery takes as programmed,
    // delivered and writtenOff. Its open() subtracts the last two from the first and floors the
    // result at 0.
    static const Layout fields{
        {"CDPRODUTO", FieldKind::String, 10},  {"CDMARCA", FieldKind::String, 5},
        {"QTPROGENTAF", FieldKind::Float, 0},  {"NMMARCA", FieldKind::String, 30},
        {"VRPREUNIAF", FieldKind::Float, 0},   {"VRPERDESAF", FieldKind::Float, 0},
        {"VRITEMTOTA", FieldKind::Float, 0},   {"VRITEMDESC", FieldKind::Float, 0},
        {"CDFILDEST", FieldKind::String, 4},   {"CDFILLANC", FieldKind::String, 4},
        {"NRAUTOFORN", FieldKind::String, 10}, {"DTPROGENTAF", FieldKind::DateTime, 0},
        {"CDARVPROD", FieldKind::String, 20},  {"NMPRODUTO", FieldKind::String, 50},
        {"SGUNIDADE", FieldKind::String, 10},  {"NRLOTEESTQ", FieldKind::String, 20},
        {"NRSUBLOTE", FieldKind::String, 4},   {"CDPRODPRODAF", FieldKind::String, 10},
        {"VRIMPITMAF", FieldKind::Float, 0},   {"CDPRODEAN", FieldKind::String, 14},
        {"QTENTREGUE", FieldKind::Float, 0},   {"QTBAIXADA", FieldKind::Float, 0},
    };
    return fields;
}

// Keyed by product, brand and tax code, while impItmAFTot below keeps one value per tax code only.
const Layout& impItmAF() {
    static const Layout fields{{"CDPRODUTO", FieldKind::String, 10},
                               {"CDMARCA", FieldKind::String, 5},
                               {"CDIMPOSTO", FieldKind::String, 2},
                               {"VRALIQITMAF", FieldKind::Float, 0}};
    return fields;
}

const Layout& impItmAFTot() {
    static const Layout fields{{"CDIMPOSTO", FieldKind::String, 2},
                               {"VRIMPITMAF", FieldKind::Float, 0}};
    return fields;
}

const Layout& encargoAF() {
    static const Layout fields{{"CDENCARGO", FieldKind::String, 2},
                               {"VRENCARGOAF", FieldKind::Float, 0},
                               {"NMENCARGO", FieldKind::String, 20},
                               {"IDENCARGO", FieldKind::String, 1}};
    return fields;
}

const Layout& totaItem() {
    static const Layout fields{
        {"CDMARCA", FieldKind::String, 5},      {"CDPRODUTO", FieldKind::String, 10},
        {"CDALMOXARIFE", FieldKind::String, 6}, {"CDLOCALESTOQ", FieldKind::String, 6},
        {"NRLOTEESTQ", FieldKind::String, 20},  {"NRSUBLOTE", FieldKind::String, 4},
        {"QTENTRMERC", FieldKind::Float, 0},
    };
    return fields;
}

// The consistency report.
const Layout& consisteCorpo() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 4},        {"NMFILIAL", FieldKind::String, 30},
        {"NRLANCTONF", FieldKind::String, 10},     {"IDTPIJURNF", FieldKind::String, 1},
        {"NRINSJURNF", FieldKind::String, 20},     {"CDFORNECEDNF", FieldKind::String, 21},
        {"NMRAZSOCFORNNF", FieldKind::String, 40}, {"DTENTRSAIDNF", FieldKind::DateTime, 0},
        {"NRNOTAFISC", FieldKind::String, 20},
    };
    return fields;
}

const Layout& consisteItens() {
    static const Layout fields{
        {"NRSEQITPROD", FieldKind::String, 4}, {"CDPRODUTO", FieldKind::String, 10},
        {"CDARVPROD", FieldKind::String, 20},  {"NMPRODUTO", FieldKind::String, 50},
        {"QTITEMPROD", FieldKind::Float, 0},   {"VRUNITITEM", FieldKind::Float, 0},
        {"VRPETOLEVRAF", FieldKind::Float, 0}, {"IDCONVRUNIAF", FieldKind::String, 1},
        {"IDCONQTDEAF", FieldKind::String, 1}, {"VRQTPERC", FieldKind::Float, 0},
        {"VRUNPERC", FieldKind::Float, 0},     {"QTNFRELACAF", FieldKind::Float, 0},
        {"VRPREUNIAF", FieldKind::Float, 0},   {"IDPRECOOK", FieldKind::String, 1},
        {"IDQTDEOK", FieldKind::String, 1},
    };
    return fields;
}

const Layout& consisteVencimentos() {
    static const Layout fields{{"NRPARCELAPAG", FieldKind::String, 2},
                               {"DTORIGVENPAG", FieldKind::DateTime, 0},
                               {"VRORIGPAG", FieldKind::Float, 0}};
    return fields;
}

// The same product, brand and quantity fields as totaItem, without its CDALMOXARIFE, CDLOCALESTOQ,
// NRLOTEESTQ and NRSUBLOTE.
const Layout& consisteRecebMerc() {
    static const Layout fields{{"CDPRODUTO", FieldKind::String, 10},
                               {"CDMARCA", FieldKind::String, 5},
                               {"QTENTRMERC", FieldKind::Float, 0}};
    return fields;
}

// NRAUTOFORN, CDFORNECED, NMRAZSOCFORN and VRTOTALAF keep the kinds and widths they have in
// autoForne.
const Layout& consisteAF() {
    static const Layout fields{
        {"NRAUTOFORN", FieldKind::String, 10}, {"DTAUTOFORN", FieldKind::DateTime, 0},
        {"CDFORNECED", FieldKind::String, 21}, {"NMRAZSOCFORN", FieldKind::String, 40},
        {"VRTOTALAF", FieldKind::Float, 0},    {"IDSITUAF", FieldKind::String, 1},
    };
    return fields;
}

const Layout& consisteAutoForn() {
    static const Layout fields{
        {"NRAUTOFORN", FieldKind::String, 10}, {"CDPRODUTO", FieldKind::String, 10},
        {"CDMARCA", FieldKind::String, 5},     {"NMPRODUTO", FieldKind::String, 50},
        {"QTITEMAF", FieldKind::Float, 0},     {"QTENTREGUE", FieldKind::Float, 0},
        {"VRPREUNIAF", FieldKind::Float, 0},   {"VRITEMTOTA", FieldKind::Float, 0},
    };
    return fields;
}

// Unlike the other layouts, both dates here are String fields, 10 and 11 wide, so the report
// carries them as text, not as DateTime.
const Layout& consisteDtEntrega() {
    static const Layout fields{{"NRAUTOFORN", FieldKind::String, 10},
                               {"DATAPROGAF", FieldKind::String, 10},
                               {"DTPROGENTAF", FieldKind::String, 11}};
    return fields;
}

} // namespace nfe::contract::layouts
