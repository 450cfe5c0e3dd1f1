#pragma once

// The one way a secondary screen reaches the entry screen it works for: the screen itself, whose
// datasets and the few members the system names are what the secondary screens read and write.

class TfrmLancNFEntrada;

namespace entry_access {

// The open entry screen; null when none is.
TfrmLancNFEntrada* screen();

} // namespace entry_access
