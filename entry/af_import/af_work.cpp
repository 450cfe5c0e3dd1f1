/*
 * Declares each work dataset's fields from the shared layouts, adds cdsArredonda's two fields by
 * hand, then creates all six datasets so they can take rows. The answer list is read only through
 * text and byDelivered.
 */
#include "entry/af_import/af_work.h"

#include "contract/layouts.h"

namespace entry_af {

namespace layouts = nfe::contract::layouts;

void declareLayout(nfe::data::TClientDataSet& ds, const QList<nfe::data::FieldDesc>& layout) {
    // String fields keep their declared size; every other kind is added with size 0.
    for (const nfe::data::FieldDesc& d : layout)
        ds.AddField(d.name, d.kind, d.kind == nfe::data::ftString ? d.size : 0);
}

AfWork::AfWork() {
    declareLayout(cdsImportacao, layouts::afNota());
    declareLayout(cdsImpItmAF, layouts::impItmAF());
    declareLayout(cdsImpItmAFTot, layouts::impItmAFTot());
    declareLayout(cdsEncargoAF, layouts::encargoAF());
    declareLayout(cdsTotaItem, layouts::totaItem());
    cdsArredonda.AddField(QStringLiteral("VRIMPITMAF"), nfe::data::ftFloat);
    cdsArredonda.AddField(QStringLiteral("NRSEQITPROD"), nfe::data::ftString, 4);
    // Created only after every field is declared, since the layout is fixed at creation.
    for (nfe::data::TClientDataSet* ds : {&cdsImportacao, &cdsImpItmAF, &cdsImpItmAFTot,
                                          &cdsEncargoAF, &cdsTotaItem, &cdsArredonda})
        ds->CreateDataSet();
}

QString AfWork::text(int element) const {
    // Elements count from 1, so element 3 is read at index 2; a non-string value gives empty text.
    const nfe::rpc::Value v = answer.value(element - 1);
    return v.type() == nfe::rpc::ValueType::String ? v.toString().trimmed() : QString();
}

bool AfWork::byDelivered() const {
    // Index 5 is element 6; true only for a boolean true.
    const nfe::rpc::Value v = answer.value(5);
    return v.type() == nfe::rpc::ValueType::Boolean && v.toBool();
}

} // namespace entry_af
