#pragma once

// The layout of a dataset written as a table, one line per field in the order of the definition,
// so a record set reads like the screen's own field list.

#include "platform/data/dataset.h"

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

} // namespace records
