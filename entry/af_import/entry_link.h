#pragma once

// The one door the AF import's screens (imports/importa_af, imports/consiste_af) have into the
// entry screen: its branch and branch parameters, the operation type and state registration the
// import hands back, the invoice whose AF relations the report reads, and the connection module
// the entry screen's calls go to.

#include "platform/data/dataset.h"
#include "platform/rpc/net_connection.h"

#include <QString>

class TfrmLancNFEntrada;

namespace entry_af {

// The entry screen, null when none is open.
TfrmLancNFEntrada* entryScreen();
// The branch the entry screen works on; empty without one.
QString entryBranch();
// A trimmed text of the entry screen's branch parameters (cdsParamDFE); empty when not loaded.
QString entryParam(const char* field);
// The operation type chosen in the AF screen, written to the entry screen (its private string
// and its type box).
void SetImportOperType(const QString& code);
// Closing the AF screen without confirming: the type goes back and the AF-import marker is off.
void AbandonImport(const QString& code);
// The state registration the picker chose for the import; empty when none was.
QString ChosenRegistration();
// Binds a screen's own connection to the entry screen's module and server address.
void bindToEntryModule(host::TNetConnection& connection);

} // namespace entry_af
