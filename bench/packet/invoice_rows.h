#pragma once

#include "platform/data/packet.h"

namespace nfe::bench {

// Invoice-item-like rows: 30 fields of every kind, Portuguese texts with accents, some nulls,
// one row in twenty modified (with its originals). Same seed, same packet.
nfe::data::DataPacket invoiceRows(int rowCount);

} // namespace nfe::bench
