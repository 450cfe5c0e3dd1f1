#pragma once

// Small readers shared by the entry screen's loading and browsing code: its catalogue texts and
// a dataset's trimmed text, empty when the dataset holds no row.

#include "entry/records/field_text.h"
#include "messages/catalog.h"
#include "platform/data/dataset.h"

namespace entry_loading {

inline QString msg(const char* key, const char* catalogue = "msgPadrao") {
    return messages::entryText(QString::fromLatin1(key), QString::fromLatin1(catalogue));
}

// The entry screen's second catalogue.
inline QString msg2(const char* key) {
    return msg(key, "msgPadrao2");
}

using records::TrimmedText;

} // namespace entry_loading
