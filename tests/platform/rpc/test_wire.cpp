/*
 * Tests the RPC wire format: requests and answers encoded to CBOR and decoded back, the byte range
 * that holds a request's arguments, the decoder's refusals, and how a Value gives up its data
 * packet. everyKind builds one call with an argument of every kind, both by-reference marks, both
 * qint64 limits, a null datetime and nested variants. That call serves both as round-trip input
 * and as the valid request that the refusal cases cut or extend. Refusal cases pass when the
 * WireError message contains a Portuguese reason fragment, not the exact text.
 */
#include "platform/rpc/wire.h"
#include "tests/platform/rpc/raw_requests.h"

#include <QCborStreamWriter>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace nfe::rpc;
using namespace nfe::rpc::test;
using nfe::data::DataPacket;
using nfe::data::FieldKind;
using nfe::data::RowState;

namespace {

// One string field, one float field and a single unchanged row. It serves both as a request
// argument and as an answer result.
DataPacket smallPacket() {
    DataPacket p;
    p.fields = {{"CDFILIAL", FieldKind::String, 4}, {"VRNOTA", FieldKind::Float, 0}};
    p.rows = {{RowState::Unchanged, {QStringLiteral("0001"), 1234.56}, {}}};
    return p;
}

RemoteCall everyKind() {
    // The milliseconds are set so the round trip can show they survive; the check follows the
    // round-trip equality.
    const QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 58, 123));
    QList<Value> nested{Value(QStringLiteral("ação")),
                        Value(QList<Value>{Value(qint64(-7)), Value()})};
    // Eleven arguments cover an empty string, a datetime with and without a value, a negative
    // float, both ends of qint64, a packet, a nested list holding a null, and a null variant.
    return {QStringLiteral("Dfe99000.rdmNFComplemento"),
            QStringLiteral("GetNotaFiscal"),
            QStringLiteral("0b3a0b7e-7d1c-4c55-9f6c-1b2f7b1c0d9e.0"),
            QStringLiteral("tok"),
            {Arg{ArgKind::String, true, QStringLiteral("São Paulo 🚚")},
             Arg{ArgKind::String, false, QString()}, Arg{ArgKind::DateTime, false, when},
             Arg{ArgKind::DateTime, true, Value()}, Arg{ArgKind::Float, false, -0.1},
             Arg{ArgKind::Boolean, false, true},
             Arg{ArgKind::Integer, false, std::numeric_limits<qint64>::min()},
             Arg{ArgKind::Integer, false, std::numeric_limits<qint64>::max()},
             Arg{ArgKind::Variant, false, smallPacket()},
             Arg{ArgKind::Variant, true, Value(nested)}, Arg{ArgKind::Variant, false, Value()}}};
}

} // namespace

TEST(Wire, RequestRoundTripKeepsEveryKindAndMark) {
    const RemoteCall call = everyKind();
    // The decoded call must equal the original in every field, and the datetime must still carry
    // its 123 ms.
    const RemoteCall back = decodeRequest(encodeRequest(call));
    EXPECT_EQ(back, call);
    EXPECT_EQ(back.args[2].value.toDateTime().time().msec(), 123);
}

// A write's request id is bound to the arguments' bytes: they must be the arguments alone, the
// same whatever the id and token, and differ when one value does.
TEST(Wire, TheEncodedArgumentsAreTheArgumentsAlone) {
    const auto argsOf = [](const RemoteCall& call) {
        const QByteArray bytes = encodeRequest(call);
        QByteArrayView args;
        // The third argument receives a view into bytes, which is local to the lambda. toByteArray
        // copies the view before bytes goes away, so the returned data does not point into freed
        // memory.
        decodeRequest(bytes, {}, &args);
        // The arguments form the tail of the request, so the view ends exactly where the encoding
        // ends.
        EXPECT_TRUE(bytes.endsWith(args));
        return args.toByteArray();
    };
    RemoteCall call = everyKind();
    const QByteArray first = argsOf(call);
    RemoteCall other = call;
    other.requestId = QStringLiteral("another-id");
    other.token = QStringLiteral("another-token");
    EXPECT_EQ(argsOf(other), first);
    // Changing only the fifth argument, from -0.1 to -0.2, must change the argument bytes.
    other.args[4].value = Value(-0.2);
    EXPECT_NE(argsOf(other), first);
    // They start at the arguments' array header (a CBOR array of eleven), not after it.
    EXPECT_EQ(quint8(first.at(0)), 0x80 + call.args.size());
}

TEST(Wire, AnswerRoundTrip) {
    Answer ok;
    ok.result = Value(smallPacket());
    // Each ref pairs an argument index with the value returned for it. The indices ascend, 0 then
    // 3, which the decoder requires, as the out-of-order test below shows.
    ok.refs = {{0, Value(QStringLiteral("0002"))},
               {3, Value(QDateTime(QDate(2027, 1, 1), QTime(8, 0)))}};
    EXPECT_EQ(decodeAnswer(encodeAnswer(ok)), ok);

    // failure builds an answer that carries an error code and a message, and failed() tells such
    // an answer apart from one with a result.
    const Answer refused =
        Answer::failure(ErrorCode::BadArguments, QStringLiteral("Argumentos não conferem"));
    const Answer back = decodeAnswer(encodeAnswer(refused));
    EXPECT_TRUE(back.failed());
    EXPECT_EQ(back, refused);
}

TEST(Wire, MalformedRequestsAreRefusedWithAReason) {
    const QByteArray valid = encodeRequest(everyKind());
    // The valid request is larger than 64 bytes, so this limit is used only by the oversized-body
    // case.
    WireLimits small;
    small.maxBodyBytes = 64;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
        // Defaults to WireLimits{}, so only the oversized-body case sets its own limits.
        WireLimits limits = {};
    } cases[] = {
        {"empty", {}, "corpo vazio"},
        {"garbage", QByteArray("GET / HTTP/1.1\r\n\r\n"), "encontrado"},
        {"truncated", valid.left(valid.size() / 2), "terminam antes"},
        {"trailing bytes", valid + char(0x00), "sobrando"},
        {"map instead of array", QByteArray::fromHex("a0"), "encontrado mapa"},
        {"wrong version", cbor([](QCborStreamWriter& w) {
             w.startArray(6);
             // Version 2, where requestWithArg writes 1. The rest of the request has the expected
             // shape, so only the version is wrong.
             w.append(quint64(2));
             for (int i = 0; i < 4; ++i)
                 w.append(QStringLiteral("x"));
             w.startArray(0);
             w.endArray();
             w.endArray();
         }),
         "versão"},
        {"indefinite array", QByteArray::fromHex("9f01ff"), "indefinido"},
        {"huge declared array", QByteArray::fromHex("9b7fffffffffffffff01"), "restam"},
        {"huge declared string",
         requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             w.append(quint64(ArgKind::String));
             w.append(false);
             w.append(QStringLiteral("x"));
             w.endArray();
         }).replace(QByteArray::fromHex("6178"), QByteArray::fromHex("7b7fffffffffffff00")),
         "restam"},
        {"deep nesting", nestedArrays(40), "aninhados"},
        {"unknown kind", requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             // 9 is not an ArgKind the decoder accepts.
             w.append(quint64(9));
             w.append(false);
             w.append(nullptr);
             w.endArray();
         }),
         "desconhecido"},
        {"kind and value disagree", requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             w.append(quint64(ArgKind::String));
             w.append(false);
             // A String kind carrying an integer is refused rather than converted.
             w.append(qint64(5));
             w.endArray();
         }),
         "traz um valor inteiro"},
        {"NaN float", requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             w.append(quint64(ArgKind::Float));
             w.append(false);
             w.append(std::numeric_limits<double>::quiet_NaN());
             w.endArray();
         }),
         "não finito"},
        {"by-reference mark not boolean", requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             w.append(quint64(ArgKind::Variant));
             // The by-reference mark must be a CBOR boolean, so the integer 1 is refused.
             w.append(quint64(1));
             w.append(nullptr);
             w.endArray();
         }),
         "marca de referência"},
        {"unknown tag", requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             w.append(quint64(ArgKind::Variant));
             w.append(false);
             // A tag the decoder does not accept is refused, whatever follows it.
             w.append(QCborTag(32));
             w.append(QStringLiteral("http://x"));
             w.endArray();
         }),
         "etiqueta"},
        {"integer past 64 bits", requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             w.append(quint64(ArgKind::Integer));
             w.append(false);
             // The largest unsigned 64-bit value does not fit in a signed qint64, so it is
             // refused.
             w.append(std::numeric_limits<quint64>::max());
             w.endArray();
         }),
         "64 bits"},
        {"corrupt packet", requestWithArg([](QCborStreamWriter& w) {
             w.startArray(3);
             w.append(quint64(ArgKind::Variant));
             w.append(false);
             // Bytes in a variant argument are refused when they do not decode as a packet.
             w.append(QByteArray("not a packet"));
             w.endArray();
         }),
         "inválida"},
        {"oversized body", valid, "limite", small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Every case must throw WireError; returning normally means the decoder accepted bad
            // input.
            decodeRequest(c.bytes, c.limits);
            ADD_FAILURE() << "accepted";
        } catch (const WireError& e) {
            // Only the reason fragment has to appear in the message, so the wording around it may
            // change.
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QString::fromUtf8(c.reason)), -1)
                << e.what();
        }
    }
}

TEST(Wire, AnswerWithRefsOutOfOrderIsRefused) {
    Answer a;
    // Refs in descending index order pass through encoding, but decoding them must throw.
    a.refs = {{2, Value(1)}, {1, Value(2)}};
    EXPECT_THROW(decodeAnswer(encodeAnswer(a)), WireError);
}

// An answer's packet goes into its dataset by move only when no other value still holds it: a
// shared packet emptied under its other holder would be lost data.
TEST(Value, TakePacketMovesOnlyAPacketNoOtherValueHolds) {
    const DataPacket packet{{{QStringLiteral("A"), FieldKind::String, 0}},
                            {{RowState::Unchanged, {QStringLiteral("x")}, {}}}};
    Value shared(packet);
    // other shares the packet with shared, so takePacket must hand back a copy and leave both
    // holders with the packet.
    const Value other = shared;
    EXPECT_EQ(shared.takePacket(), packet);
    EXPECT_EQ(other.toPacket(), packet);
    EXPECT_EQ(shared.toPacket(), packet);

    Value alone(packet);
    EXPECT_EQ(alone.takePacket(), packet);
    // With no other holder, the packet is moved out and the value is left null.
    EXPECT_TRUE(alone.isNull());
}
