/*
 * Returns a remote result's data packet, moving it out when the caller gives up the value, and
 * otherwise throws RpcError naming the type found, or returns an empty packet when raiseOnError is
 * false.
 */
#include "platform/rpc/check_result.h"

#include "platform/rpc/call.h"

#include <utility>

namespace host {

nfe::data::DataPacket CheckResultServ(nfe::rpc::Value&& result, bool raiseOnError, int option) {
    if (result.type() == nfe::rpc::ValueType::Packet)
        return result.takePacket();
    return CheckResultServ(std::as_const(result), raiseOnError, option);
}

nfe::data::DataPacket CheckResultServ(const nfe::rpc::Value& result, bool raiseOnError, int) {
    if (result.type() == nfe::rpc::ValueType::Packet)
        return result.toPacket();
    if (!raiseOnError)
        return {};
    throw nfe::rpc::RpcError(
        QStringLiteral("O servidor de aplicação devolveu %1 onde se esperava um pacote de dados")
            .arg(nfe::rpc::typeName(result.type())));
}

} // namespace host
