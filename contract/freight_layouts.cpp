#include "contract/layouts.h"

// The freight-bill screen's two lists share one layout, and the viewing mode's auxiliary lists
// travel in it too, so one grid shows either.

namespace nfe::contract::layouts {

using data::FieldKind;

const Layout& nfTransp() {
    static const Layout fields{
        {"IDCHECK", FieldKind::String, 1},      {"NRNOTAFISC", FieldKind::String, 20},
        {"CDSERIEENTR", FieldKind::String, 5},  {"NRINSJURFORN", FieldKind::String, 20},
        {"VRNOTAFISC", FieldKind::Float, 0},    {"CDFILIAL", FieldKind::String, 4},
        {"NRLANCTONF", FieldKind::String, 10},  {"IDTPIJURFORN", FieldKind::String, 1},
        {"NRLANCESTQ", FieldKind::String, 10},  {"CDFILIRECE", FieldKind::String, 4},
        {"DTENTRSAID", FieldKind::DateTime, 0}, {"NMRAZSOCFORN", FieldKind::String, 40},
        {"CDMODDOCFISC", FieldKind::String, 2},
    };
    return fields;
}

const Layout& nfCompra() {
    return nfTransp();
}

} // namespace nfe::contract::layouts
