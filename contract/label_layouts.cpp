// The datasets of the label screen, as the screen declares them and the server answers them.

#include "contract/layouts.h"

namespace nfe::contract::layouts {

using data::FieldKind;

// prodEtiq and insEtiqueta both carry CDFILIAL, NRLANCTONF and NRSEQITPROD at widths 4, 10 and 4,
// the widths labels.h lists for branch, launch and item in a bar code.
const Layout& prodEtiq() {
    static const Layout fields{
        {"IDCHECK", FieldKind::String, 1},     {"CDFILIAL", FieldKind::String, 4},
        {"NRLANCTONF", FieldKind::String, 10}, {"CDPRODUTO", FieldKind::String, 10},
        {"CDARVPROD", FieldKind::String, 20},  {"NMPRODUTO", FieldKind::String, 50},
        {"SGUNIDADE", FieldKind::String, 10},  {"LOTESUBLOTE", FieldKind::String, 25},
        {"QTITEMPROD", FieldKind::Float, 0},   {"DTVALILOTE", FieldKind::DateTime, 0},
        {"NRSEQITPROD", FieldKind::String, 4},
    };
    return fields;
}

// CDCODBARRAETIQ is 50 wide, room for the 23 of kBarCodeLength (4 + 10 + 4 + 5); NRSEQETIQ is 20
// wide, more than the five digits isSequence accepts.
const Layout& insEtiqueta() {
    static const Layout fields{
        {"CDFILIAL", FieldKind::String, 4},     {"NRLANCTONF", FieldKind::String, 10},
        {"NRSEQITPROD", FieldKind::String, 4},  {"NRSEQETIQ", FieldKind::String, 20},
        {"CDPRODUTO", FieldKind::String, 10},   {"QTETIQPROD", FieldKind::Float, 0},
        {"VRPESOETIQ", FieldKind::Float, 0},    {"QTTOTALPRODETIQ", FieldKind::Float, 0},
        {"IDSTATUSETIQ", FieldKind::String, 1}, {"CDCODBARRAETIQ", FieldKind::String, 50},
        {"NRPEDEXOL", FieldKind::String, 10},
    };
    return fields;
}

} // namespace nfe::contract::layouts
