#pragma once

// The layout of a dataset written as a table, one line per field in the order of the definition,
// so a record set reads like the screen's own field list.

#include "platform/data/dataset.h"
#include "platform/data/packet.h"

#include <initializer_list>

namespace records {

enum FieldFlag : unsigned {
    Shown = 0,
    Hidden = 1u << 0,
    Calc = 1u << 1,
    ReadOnly = 1u << 2,
    Fixed = 1u << 3, // fixed-length text
};

struct FieldSpec {
    const char* name;
    nfe::data::TFieldType type;
    int size = 0;
    const char* title = nullptr; // UTF-8; the field name is the title when absent
    unsigned flags = Shown;
    const char* displayFormat = nullptr;
};

// Text fields of unstated size hold the standard 20 characters.
inline constexpr int kDefaultStringSize = 20;

void declareFields(nfe::data::TClientDataSet& dataSet, std::initializer_list<FieldSpec> specs);

// A field of a dataset that travels between the tiers, whose name, kind and size come from the
// shared layout: the screen adds only how it shows it. A calculated field, which only the screen
// has, states its own kind and size (see calc).
struct FieldView {
    const char* name;
    const char* title = nullptr; // UTF-8; the field name is the title when absent
    unsigned flags = Shown;
    const char* displayFormat = nullptr;
    nfe::data::TFieldType calcType = nfe::data::ftString;
    int calcSize = 0;
};

inline FieldView calc(const char* name, nfe::data::TFieldType type, unsigned flags = Shown) {
    return {name, nullptr, flags | Calc, nullptr, type, 0};
}

// Declares the fields in the order of views. The views' non-calculated fields must be the
// layout's, in its order: a screen that shows a field the server does not send, or misses one
// it sends, is a programming error caught the first time the records are built.
void declareFields(nfe::data::TClientDataSet& dataSet, const QList<nfe::data::FieldDesc>& layout,
                   std::initializer_list<FieldView> views);

} // namespace records
