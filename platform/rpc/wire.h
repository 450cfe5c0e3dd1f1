#pragma once

// The bytes of a call and of its answer: CBOR (RFC 8949), definite lengths only. The grammar is
// written down in docs/protocol.md; this is its one implementation on both sides.

#include "platform/rpc/call.h"

#include <QByteArray>
#include <QByteArrayView>
#include <stdexcept>

namespace nfe::rpc {

constexpr quint64 kWireVersion = 1;

// Refusal of bytes that do not follow the grammar or pass a limit; what() says why, in Portuguese.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WireLimits {
    qsizetype maxBodyBytes = 64 * 1024 * 1024;
    int maxDepth = 16; // arrays inside arrays, counted from the argument value
    qsizetype maxArrayLength = 1'000'000;
    qsizetype maxArgs = 256;
    qsizetype maxStringBytes = 16 * 1024 * 1024;
    qsizetype maxNameBytes = 128; // module and method names
    qsizetype maxIdBytes = 64;    // request id and token (their database columns hold 64)
    data::PacketLimits packet;
};

// Answers are larger than requests (a whole list of invoices); the client reads them with these.
WireLimits answerLimits();

QByteArray encodeRequest(const RemoteCall& call);
// encodedArgs, when given, receives the arguments' bytes as they arrived (a view into bytes).
RemoteCall decodeRequest(QByteArrayView bytes, const WireLimits& limits = {},
                         QByteArrayView* encodedArgs = nullptr);

QByteArray encodeAnswer(const Answer& answer);
Answer decodeAnswer(QByteArrayView bytes, const WireLimits& limits = answerLimits());

} // namespace nfe::rpc
