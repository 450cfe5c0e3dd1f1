#pragma once

// What the replication screen's files share: its catalogue and reading a trimmed text.

#include "platform/data/dataset.h"

#include <QString>

namespace replic_doc {

QString msg(const char* key);

inline QString text(const nfe::data::TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

} // namespace replic_doc
