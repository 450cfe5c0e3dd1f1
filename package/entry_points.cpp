// The package's exported entry point. The host loads the shared library and calls IniProc.

#include "package/creators.h"
#include "platform/host/guard.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void IniProc() {
    // Nothing may unwind into the host across the library boundary.
    host::guard([] { Cli_dfe99000::CriaLancNFEntrada(); });
}
