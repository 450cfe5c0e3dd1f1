// Feeds arbitrary bytes to the server's request decoder and the client's answer decoder, the two
// doors through which bytes from the network enter. A refusal is fine; a crash, a sanitizer
// report, or an accepted request that does not survive being written and read again is a bug.

#include "platform/rpc/wire.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace nfe::rpc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    try {
        const RemoteCall call = decodeRequest(bytes);
        if (decodeRequest(encodeRequest(call)) != call) {
            std::fprintf(stderr, "request changed on the way through the codec\n");
            std::abort();
        }
    } catch (const WireError&) {
    } catch (const nfe::data::PacketError&) {
    }
    try {
        const Answer answer = decodeAnswer(bytes);
        if (decodeAnswer(encodeAnswer(answer)) != answer) {
            std::fprintf(stderr, "answer changed on the way through the codec\n");
            std::abort();
        }
    } catch (const WireError&) {
    } catch (const nfe::data::PacketError&) {
    }
    return 0;
}
