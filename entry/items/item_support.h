#pragma once

// Small readers the item and item-tax rules share: a field as a number, money in whole cents,
// a product code without its picture's separators, and the highest item sequence in use.

#include "entry/records/field_text.h"
#include "entry/records/lanc_nf_records.h"
#include "platform/data/dataset.h"

#include <QString>
#include <cmath>

namespace entry_items {

// The field's value as a number; 0 when null or without a current row.
inline double number(const nfe::data::TClientDataSet& ds, const char* field) {
    if (!records::HasCurrentRow(ds))
        return 0.0;
    const nfe::data::TField* f = ds.FindField(QString::fromLatin1(field));
    return f ? f->AsFloat() : 0.0;
}

// Whole cents, rounded half away from zero: money is compared and added in cents.
inline qint64 cents(double value) {
    return std::llround(value * 100.0);
}

// A product-tree code as the register stores it: letters and digits only.
inline QString bareCode(const QString& typed) {
    QString out;
    for (const QChar c : typed)
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

// The highest NRSEQITPROD among every row of items; 0 without rows.
inline int highestSequence(nfe::data::TClientDataSet& items) {
    if (!items.Active())
        return 0;
    const nfe::data::TField* field = items.FindField(QStringLiteral("NRSEQITPROD"));
    if (!field)
        return 0;
    int highest = 0;
    for (int recNo = 1; recNo <= items.RecordCount(); ++recNo)
        highest = std::max(highest, items.ValueAt(recNo, *field).toString().trimmed().toInt());
    return highest;
}

// The invoice was generated from an NF-e file its branch says it must equal: the file's totals
// stand and only the unit price follows a typed quantity.
inline bool totalsFromFile(const TLancNFEntradaRecords& r, bool importedNow) {
    if (records::FieldText(r.cdsParamDFE, "IDGERNFIGUALXML") != u"S")
        return false;
    return importedNow || records::FieldText(r.cdsRomaneioNF, "IDNFGERADAVIAXML") == u"S" ||
           records::FieldText(r.cdsNotaFiscal, "IDNFGERADAVIAXML") == u"S";
}

// True when value is one of the codes (operation types, mostly).
inline bool isOneOf(const QString& value, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (value == QLatin1String(c))
            return true;
    return false;
}

} // namespace entry_items
