/*
 * Returns the entry screen held by the module's shared variable, for secondary screens.
 */
#include "entry/entry_access.h"

#include "entry/lanc_nf_entrada.h"
#include "package/module_vars.h"

namespace entry_access {

TfrmLancNFEntrada* screen() {
    return Cli_dfe99000::frmLancNFEntrada.data();
}

} // namespace entry_access
