/*
 * Encodes and decodes the CBOR bodies of calls and answers. A request is a six-item array of
 * version, module, method, request id, token and [kind, byRef, value] triples; an answer is
 * [version, code, message] for a refusal or [version, 0, result, refs] with [index, value] pairs.
 * Reader wraps data::PacketReader, turning its complaints and the wire's own count, depth, range
 * and type checks into WireError. Dates and packets reuse the packet format, so they mean the same
 * as in rows.
 */
#include "platform/rpc/wire.h"

#include "platform/data/packet_format.h"
#include "platform/data/packet_reader.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <cmath>
#include <limits>

namespace nfe::rpc {

namespace {

// ---- writing ------------------------------------------------------------------------------

void writeValue(QCborStreamWriter& w, const Value& v) {
    // Writes each type in the form readValue reads back: packets as one byte string, dates as a
    // tag followed by milliseconds, arrays with a definite length.
    switch (v.type()) {
    case ValueType::Null:
        w.append(nullptr);
        break;
    case ValueType::String:
        w.append(v.toString());
        break;
    case ValueType::DateTime:
        // The packets' own date-time tags, so a date means the same in an argument and in a row.
        if (const auto dt = data::packet_format::encodeDateTime(v.toDateTime())) {
            w.append(QCborTag(dt->tag));
            w.append(dt->ms);
        } else {
            // When encodeDateTime yields nothing the date goes as null, which the D kind accepts.
            w.append(nullptr);
        }
        break;
    case ValueType::Float:
        if (!std::isfinite(v.toDouble()))
            throw WireError("número não finito (NaN ou infinito) não pode ser enviado");
        w.append(v.toDouble());
        break;
    case ValueType::Boolean:
        w.append(v.toBool());
        break;
    case ValueType::Integer:
        w.append(v.toInteger());
        break;
    case ValueType::Packet:
        w.append(data::encodePacket(v.toPacket()));
        break;
    case ValueType::Array:
        w.startArray(quint64(v.toArray().size()));
        for (const Value& item : v.toArray())
            writeValue(w, item);
        w.endArray();
        break;
    }
}

// ---- reading ------------------------------------------------------------------------------

// The wire's reading on the shared strict cursor: it adds the wire's own limits (counts,
// nesting), its values and its refusal ("requisição inválida: ...").
class Reader {
public:
    // packetLimits_ is declared before in_, so it is built before the cursor receives it. The
    // refusal lambda captures what, so the cursor's complaints carry the same prefix as the wire's
    // own.
    Reader(QByteArrayView bytes, const WireLimits& limits, const char* what)
        : packetLimits_(cursorLimits(limits)), limits_(limits), what_(what),
          in_(bytes, packetLimits_, [what](const QString& why) { refuse(what, why); }) {
        if (bytes.isEmpty())
            fail(QStringLiteral("corpo vazio"));
    }

    [[noreturn]] void fail(const QString& why) const { refuse(what_, why); }

    // Enters a definite-length array whose element count is within [minLen, maxLen].
    qsizetype enterArray(qsizetype minLen, qsizetype maxLen, const char* name) {
        const qsizetype n = in_.enterArray(QString::fromUtf8(name));
        // Example: a request array of 5 items against [6, 6] fails with "requisição com 5
        // elementos (esperado de 6 a 6)".
        if (n < minLen || n > maxLen)
            fail(QStringLiteral("%1 com %2 elementos (esperado de %3 a %4)")
                     .arg(QString::fromUtf8(name))
                     .arg(n)
                     .arg(minLen)
                     .arg(maxLen));
        return n;
    }

    void leaveArray(const char*) { in_.leaveArray(); }

    quint64 readUnsigned(const char* name) {
        // No upper bound here; callers check the range themselves, as the argument kind and
        // reference index checks do.
        return in_.readUnsigned(QString::fromUtf8(name), std::numeric_limits<quint64>::max());
    }

    bool readBool(const char* name) { return in_.readBool(QString::fromUtf8(name)); }

    qsizetype offset() const { return in_.offset(); }

    QString readText(qsizetype maxBytes, const char* name) {
        return in_.readText(QString::fromUtf8(name), maxBytes);
    }

    Value readValue(int depth) {
        // Checked before the type is known: top-level values read at 0 and each array adds one, so
        // with maxDepth 2 even a scalar inside a third nested array is refused.
        if (depth > limits_.maxDepth)
            fail(QStringLiteral("vetores aninhados em mais de %1 níveis").arg(limits_.maxDepth));
        switch (in_.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            return Value(in_.readInteger(QStringLiteral("inteiro")));
        case QCborStreamReader::String:
            return Value(in_.readText(QStringLiteral("texto"), limits_.maxStringBytes));
        case QCborStreamReader::ByteArray:
            // Every byte string is taken as an encoded packet; the wire has no other bytes value.
            return readPacket();
        case QCborStreamReader::Array: {
            const qsizetype n = enterArray(0, limits_.maxArrayLength, "vetor");
            QList<Value> items;
            items.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                items.append(readValue(depth + 1));
            leaveArray("vetor");
            return Value(std::move(items));
        }
        case QCborStreamReader::Tag:
            // Every tag goes to readDateTime, which refuses all but the two date-time tags.
            return readDateTime();
        case QCborStreamReader::SimpleType:
            if (in_.atNull()) {
                in_.skipNull();
                return Value();
            }
            return Value(in_.readBool(QStringLiteral("valor simples")));
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double: {
            const double d = in_.readFloat(QStringLiteral("número"));
            // No amount, quantity or rate is NaN or infinite; one would poison every sum it enters.
            if (!std::isfinite(d))
                fail(QStringLiteral("número não finito (NaN ou infinito)"));
            return Value(d);
        }
        default:
            fail(QStringLiteral("tipo de valor não aceito"));
        }
    }

    void expectEnd() { in_.expectEnd(); }

private:
    // Example: what "resposta" and why "corpo vazio" give "resposta inválida: corpo vazio".
    [[noreturn]] static void refuse(const char* what, const QString& why) {
        throw WireError(
            QStringLiteral("%1 inválida: %2").arg(QString::fromUtf8(what), why).toStdString());
    }

    // The cursor's own limits from the wire's: the whole body and every text.
    static data::PacketLimits cursorLimits(const WireLimits& limits) {
        data::PacketLimits p;
        p.maxBytes = limits.maxBodyBytes;
        p.maxStringBytes = limits.maxStringBytes;
        return p;
    }

    Value readPacket() {
        // The packet bytes are bounded by the packet limit before decodePacket sees them.
        const QByteArrayView bytes =
            in_.readBytesView(QStringLiteral("pacote de dados"), limits_.packet.maxBytes);
        try {
            return Value(data::decodePacket(bytes, limits_.packet));
        } catch (const data::PacketError& e) {
            // PacketError becomes WireError with the wire's prefix, so callers catch one error
            // type.
            fail(QString::fromUtf8(e.what()));
        }
    }

    Value readDateTime() {
        namespace pf = data::packet_format;
        const quint64 tag = in_.readTag(QStringLiteral("data-hora"));
        if (tag != pf::utcDateTimeTag && tag != pf::localDateTimeTag)
            fail(QStringLiteral("etiqueta CBOR %1 não aceita (só as de data-hora, %2 e %3)")
                     .arg(tag)
                     .arg(pf::utcDateTimeTag)
                     .arg(pf::localDateTimeTag));
        const qint64 ms = in_.readInteger(QStringLiteral("data-hora em milissegundos"));
        // Only milliseconds inside the packet format's range reach decodeDateTime.
        if (ms < pf::minDateTimeMs || ms > pf::maxDateTimeMs)
            fail(QStringLiteral("data-hora fora da faixa"));
        return Value(pf::decodeDateTime(tag, ms));
    }

    const data::PacketLimits packetLimits_;
    // Held by reference: the WireLimits passed in must outlive the Reader, as they do inside
    // decodeRequest and decodeAnswer.
    const WireLimits& limits_;
    const char* what_;
    data::PacketReader in_;
};

} // namespace

WireLimits answerLimits() {
    WireLimits limits;
    // 1024 * 1024 * 1024 is 1 GiB per body; text is capped at 256 MiB and arrays at 20 million
    // items, so an answer can carry a whole dataset. The other fields keep their defaults.
    limits.maxBodyBytes = 1024LL * 1024 * 1024;
    limits.maxArgs = 1024;
    limits.maxStringBytes = 256 * 1024 * 1024;
    limits.maxArrayLength = 20'000'000;
    return limits;
}

QByteArray encodeRequest(const RemoteCall& call) {
    QByteArray out;
    QCborStreamWriter w(&out);
    // Six items in the order decodeRequest reads them; changing the order or count breaks its
    // fixed [6, 6] check.
    w.startArray(6);
    w.append(kWireVersion);
    w.append(call.module);
    w.append(call.method);
    w.append(call.requestId);
    w.append(call.token);
    // The argument array goes last, so decodeRequest can slice its encoded bytes from argsAt to
    // the end.
    w.startArray(quint64(call.args.size()));
    for (const Arg& arg : call.args) {
        w.startArray(3);
        w.append(quint64(arg.kind));
        w.append(arg.byRef);
        writeValue(w, arg.value);
        w.endArray();
    }
    w.endArray();
    w.endArray();
    return out;
}

RemoteCall decodeRequest(QByteArrayView bytes, const WireLimits& limits,
                         QByteArrayView* encodedArgs) {
    Reader in(bytes, limits, "requisição");
    RemoteCall call;
    in.enterArray(6, 6, "requisição");
    if (in.readUnsigned("versão") != kWireVersion)
        in.fail(QStringLiteral("versão do protocolo não suportada"));
    call.module = in.readText(limits.maxNameBytes, "módulo");
    call.method = in.readText(limits.maxNameBytes, "método");
    call.requestId = in.readText(limits.maxIdBytes, "id da requisição");
    call.token = in.readText(limits.maxIdBytes, "token");
    // The arguments are the request's last item: from here to the end.
    const qsizetype argsAt = in.offset();
    const qsizetype n = in.enterArray(0, limits.maxArgs, "argumentos");
    call.args.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        in.enterArray(3, 3, "argumento");
        Arg arg;
        const quint64 kind = in.readUnsigned("tipo do argumento");
        // kind arrives as a raw number; only 1 to 6 map to ArgKind, so 0 or 7 is refused before
        // the cast.
        if (kind < quint64(ArgKind::String) || kind > quint64(ArgKind::Variant))
            in.fail(QStringLiteral("tipo de argumento %1 desconhecido").arg(kind));
        arg.kind = ArgKind(kind);
        arg.byRef = in.readBool("marca de referência");
        arg.value = in.readValue(0);
        if (!fits(arg.kind, arg.value))
            in.fail(QStringLiteral("argumento %1 do tipo %2 traz um valor %3")
                        .arg(i + 1)
                        .arg(kindLetter(arg.kind))
                        .arg(typeName(arg.value.type())));
        in.leaveArray("argumento");
        call.args.append(std::move(arg));
    }
    in.leaveArray("argumentos");
    in.leaveArray("requisição");
    // Trailing bytes after the request array are refused, which keeps the encodedArgs slice to the
    // arguments.
    in.expectEnd();
    // Checked after the full parse; the id is what lets the server recognise a retried write.
    if (call.requestId.isEmpty())
        in.fail(QStringLiteral("id da requisição vazio"));
    if (encodedArgs)
        *encodedArgs = bytes.sliced(argsAt);
    return call;
}

QByteArray encodeAnswer(const Answer& answer) {
    QByteArray out;
    QCborStreamWriter w(&out);
    if (answer.failed()) {
        w.startArray(3);
        w.append(kWireVersion);
        w.append(quint64(answer.error));
        w.append(answer.message);
        w.endArray();
        return out;
    }
    w.startArray(4);
    w.append(kWireVersion);
    // Code 0 marks success; decodeAnswer tells the two shapes apart by this code and checks the
    // item count against it.
    w.append(quint64(0));
    writeValue(w, answer.result);
    w.startArray(quint64(answer.refs.size()));
    for (const RefValue& ref : answer.refs) {
        w.startArray(2);
        // Indexes must be written strictly rising, since decodeAnswer refuses any that repeat or
        // go back.
        w.append(quint64(ref.index));
        writeValue(w, ref.value);
        w.endArray();
    }
    w.endArray();
    w.endArray();
    return out;
}

Answer decodeAnswer(QByteArrayView bytes, const WireLimits& limits) {
    Reader in(bytes, limits, "resposta");
    Answer answer;
    // Both 3 and 4 items are allowed here because the code that decides the shape is read only
    // afterwards.
    const qsizetype n = in.enterArray(3, 4, "resposta");
    if (in.readUnsigned("versão") != kWireVersion)
        in.fail(QStringLiteral("versão do protocolo não suportada"));
    const quint64 code = in.readUnsigned("código");
    if (code != 0) {
        // A nonzero code with four items, or one above 65535, is refused as malformed before the
        // cast to ErrorCode.
        if (n != 3 || code > std::numeric_limits<quint16>::max())
            in.fail(QStringLiteral("resposta de erro malformada"));
        answer.error = ErrorCode(code);
        answer.message = in.readText(limits.maxStringBytes, "mensagem");
    } else {
        if (n != 4)
            in.fail(QStringLiteral("resposta de sucesso malformada"));
        answer.result = in.readValue(0);
        const qsizetype refs = in.enterArray(0, limits.maxArgs, "referências");
        int last = -1;
        for (qsizetype i = 0; i < refs; ++i) {
            in.enterArray(2, 2, "referência");
            const quint64 index = in.readUnsigned("posição da referência");
            // Indexes must rise strictly and stay below maxArgs: [0, 2] passes, [2, 2] and [2, 0]
            // fail. Checking maxArgs first keeps int(index) from wrapping.
            if (index >= quint64(limits.maxArgs) || int(index) <= last)
                in.fail(QStringLiteral("posições das referências fora de ordem"));
            last = int(index);
            answer.refs.append({int(index), in.readValue(0)});
            in.leaveArray("referência");
        }
        in.leaveArray("referências");
    }
    in.leaveArray("resposta");
    in.expectEnd();
    return answer;
}

} // namespace nfe::rpc
