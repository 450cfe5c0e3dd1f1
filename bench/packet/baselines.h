#pragma once

// What the packet codec is measured against: the same packet through QJsonDocument (what one
// would pick instead), and bare CBOR values with no structure checks (the floor for a streaming
// CBOR codec that builds the same QVariant rows).

#include "platform/data/packet.h"

namespace nfe::bench {

QByteArray encodeJson(const nfe::data::DataPacket& packet);
nfe::data::DataPacket decodeJson(const QByteArray& bytes);

QByteArray encodeBareCbor(const nfe::data::DataPacket& packet);
nfe::data::DataPacket decodeBareCbor(const QByteArray& bytes);

} // namespace nfe::bench
