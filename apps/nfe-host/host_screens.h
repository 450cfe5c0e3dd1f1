#pragma once

// The screens of the host's other modules that the invoice entry opens through LoadBPL. They
// belong to other parts of the ERP; here each shows what it was given.

namespace host {
class HostContext;
}

void registerHostScreens(host::HostContext& context);
