#pragma once

// The matching screen's door into the entry screen: the AF relations it rebuilds on
// confirmation and the branch the invoice is launched at.

#include "platform/data/dataset.h"

#include <QString>

namespace entry_match {

// The entry screen's AF relations; null when no entry screen is open.
nfe::data::TClientDataSet* relacoesAF();
// A trimmed text of the entry screen's branch parameters (cdsParamDFE); empty when not loaded.
QString dfeParam(const char* field);
// The invoice's branch (the entry screen's), else the processing branch.
QString invoiceBranch();

} // namespace entry_match
