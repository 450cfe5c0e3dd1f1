#pragma once

// The NF-e import screen's door into the entry screen (imports/importa_nfe): its branch and
// branch parameters, the operation type an AF import already fixed, and what a confirmed choice
// hands back (the operation type, the key, the held document's answer and emission date, the
// manual-entry marker).

#include "platform/rpc/value.h"

#include <QDateTime>
#include <QString>

namespace entry_nfe {

// The entry screen's branch; the processing branch without an entry screen.
QString entryBranch();
// A trimmed text of the entry screen's branch parameters (cdsParamDFE); empty when not loaded.
QString entryParam(const char* field);
// The operation type an AF import running on the entry screen chose; empty otherwise.
QString fixedOperType();
// The operation type chosen on the NF-e screen, written to the entry screen.
void SetImportOperType(const QString& code);
// Clears the manual-entry marker before a key is checked again.
void ClearManualEntry();
// The clerk asked for a manual invoice for a key the server does not hold.
void SetManualEntry();
bool ManualEntry();
// What a confirmed choice hands back: the key typed (empty on the supplier page) and the held
// document's emission date.
void StoreChoice(const QString& key, const QDateTime& issued);

} // namespace entry_nfe
