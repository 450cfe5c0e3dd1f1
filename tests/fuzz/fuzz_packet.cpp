// Feeds arbitrary bytes to the packet decoder. A refusal is fine; a crash, a sanitizer report,
// or an accepted packet that does not survive being written and read again is a bug.

#include "platform/data/packet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace nfe::data;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DataPacket packet;
    try {
        packet = decodePacket(QByteArrayView(data, qsizetype(size)));
    } catch (const PacketError&) {
        return 0;
    }
    // Whatever we accept we must be able to write (encodePacket throwing here aborts the run),
    // and writing is a fixed point: the same packet, the same bytes.
    const QByteArray written = encodePacket(packet);
    const DataPacket reread = decodePacket(written);
    if (reread != packet || encodePacket(reread) != written) {
        std::fprintf(stderr, "packet changed on the way through the codec\n");
        std::abort();
    }
    return 0;
}
