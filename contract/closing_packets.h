#pragma once

// The packets the closing (FechaNotaFiscal) takes, argument by argument: the layout each must be
// in and the fields each of its rows must carry with a value. The server refuses a packet with a
// field outside its layout, of another kind, or without one of these fields, naming the field;
// docs/protocol.md lists this table, so another client builds the packets from the document.

#include <span>
#include <string_view>

namespace nfe::contract::closing {

struct PacketArgument {
    int position;              // from 1, as the closing's arguments are numbered
    std::string_view layout;   // the name of its layout in layouts::allLayouts()
    bool wholeData;            // the dataset's whole content (Data), else its changes (Delta)
    std::string_view required; // fields every row carries with a value, separated by spaces
    std::string_view holds;    // what the packet is, in words
};

std::span<const PacketArgument> packetArguments();

} // namespace nfe::contract::closing
