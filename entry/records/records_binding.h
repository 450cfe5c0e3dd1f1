#pragma once

// Turns a member handler of the records into the callable a dataset or field event holds, and
// the short field accessors the handlers share.

#include "entry/records/field_text.h"
#include "entry/records/lanc_nf_records.h"

namespace records {

using R = TLancNFEntradaRecords;
using nfe::data::TClientDataSet;
using nfe::data::TField;

inline auto bind(R* r, void (R::*m)(TClientDataSet&)) {
    return [r, m](TClientDataSet& d) { (r->*m)(d); };
}
inline auto bind(R* r, void (R::*m)(TField&)) {
    return [r, m](TField& f) { (r->*m)(f); };
}
inline auto bind(R* r, void (R::*m)(TField&, QString&, bool)) {
    return [r, m](TField& f, QString& text, bool display) { (r->*m)(f, text, display); };
}
inline auto bind(R* r, void (R::*m)(TField&, const QString&)) {
    return [r, m](TField& f, const QString& text) { (r->*m)(f, text); };
}
inline auto bind(R* r, void (R::*m)(TClientDataSet&, bool&)) {
    return [r, m](TClientDataSet& d, bool& accept) { (r->*m)(d, accept); };
}

// Sets a field of the record being edited or appended.
inline void put(TClientDataSet& ds, const char* field, const QVariant& value) {
    ds.SetFieldValue(QString::fromLatin1(field), value);
}

} // namespace records
