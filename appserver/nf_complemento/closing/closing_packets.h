#pragma once

// The closing's packets held to their documented layouts (contract/closing_packets.h): a field
// the layout lacks, of another kind, or a text past its size, and a row without one of the
// fields the closing needs, are refused naming the argument, the layout and the field. A name
// nobody reads would otherwise be dropped without a word, and a missing key would reach the
// database as a constraint failure.

#include "platform/rpc/call.h"

#include <QList>

namespace nfe::appserver::nf::closing {

// Refuses the first packet argument that breaks its layout; null arguments pass.
void requireDocumentedPackets(const QList<rpc::Arg>& args);

} // namespace nfe::appserver::nf::closing
