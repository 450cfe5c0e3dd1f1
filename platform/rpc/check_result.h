#pragma once

// CheckResultServ: the host's check of a remote method's result before it is loaded into a
// dataset. Refusals already arrive as exceptions from the call; what remains to check is that
// the result really is a data packet.

#include "platform/rpc/value.h"

namespace host {

// The screens pass true and 0 everywhere; the flags are kept for the calls' shape.
// Throws nfe::rpc::RpcError when the result holds no packet.
nfe::data::DataPacket CheckResultServ(const nfe::rpc::Value& result, bool raiseOnError = true,
                                      int option = 0);
// The same for a result no one else holds: its packet is moved out rather than copied.
nfe::data::DataPacket CheckResultServ(nfe::rpc::Value&& result, bool raiseOnError = true,
                                      int option = 0);

} // namespace host
