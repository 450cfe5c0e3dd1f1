#pragma once

// Reading a field of a record's current row as text: the one reader the entry screen's files
// share, so a closed or empty record reads as empty text everywhere instead of failing in some.

#include "platform/data/dataset.h"

#include <QString>

namespace records {

// Whether the record has a current row to read: open, and not empty unless a row is being
// inserted into it.
inline bool HasCurrentRow(const nfe::data::TClientDataSet& ds) {
    return ds.Active() && (!ds.IsEmpty() || ds.State() == nfe::data::dsInsert);
}

// The field's text as stored; empty without a current row or without such a field.
inline QString FieldText(const nfe::data::TClientDataSet& ds, const char* field) {
    if (!HasCurrentRow(ds))
        return {};
    const nfe::data::TField* f = ds.FindField(QString::fromLatin1(field));
    return f ? f->AsString() : QString();
}

// The same without the blanks codes and numbers are padded with.
inline QString TrimmedText(const nfe::data::TClientDataSet& ds, const char* field) {
    return FieldText(ds, field).trimmed();
}

} // namespace records
