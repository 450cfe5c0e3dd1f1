#include "platform/rpc/wire.h"

#include "platform/data/packet_format.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <cmath>
#include <limits>

namespace nfe::rpc {

namespace {

// ---- writing ------------------------------------------------------------------------------

void writeValue(QCborStreamWriter& w, const Value& v) {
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

class Reader {
public:
    Reader(QByteArrayView bytes, const WireLimits& limits, const char* what)
        : bytes_(bytes), r_(bytes.data(), bytes.size()), limits_(limits), what_(what) {
        if (bytes.size() > limits.maxBodyBytes)
            fail(QStringLiteral("%1 bytes passam do máximo de %2")
                     .arg(bytes.size())
                     .arg(limits.maxBodyBytes));
        if (bytes.isEmpty())
            fail(QStringLiteral("corpo vazio"));
    }

    [[noreturn]] void fail(const QString& why) const {
        throw WireError(
            QStringLiteral("%1 inválida: %2").arg(QString::fromUtf8(what_), why).toStdString());
    }

    // Enters a definite-length array whose element count is within [minLen, maxLen].
    qsizetype enterArray(qsizetype minLen, qsizetype maxLen, const char* name) {
        expectType(QCborStreamReader::Array, name);
        if (!r_.isLengthKnown())
            fail(QStringLiteral("%1 com tamanho indefinido").arg(QString::fromUtf8(name)));
        const quint64 n = r_.length();
        // Each element takes at least one byte: a count past the input's end is a lie.
        if (n > quint64(remaining()))
            fail(QStringLiteral("%1 declara %2 elementos além do fim dos dados")
                     .arg(QString::fromUtf8(name))
                     .arg(n));
        if (n < quint64(minLen) || n > quint64(maxLen))
            fail(QStringLiteral("%1 com %2 elementos (esperado de %3 a %4)")
                     .arg(QString::fromUtf8(name))
                     .arg(n)
                     .arg(minLen)
                     .arg(maxLen));
        r_.enterContainer();
        check();
        return qsizetype(n);
    }

    void leaveArray(const char* name) {
        if (r_.hasNext())
            fail(QStringLiteral("%1 com elementos a mais").arg(QString::fromUtf8(name)));
        r_.leaveContainer();
        check();
    }

    quint64 readUnsigned(const char* name) {
        expectType(QCborStreamReader::UnsignedInteger, name);
        const quint64 v = r_.toUnsignedInteger();
        r_.next();
        check();
        return v;
    }

    bool readBool(const char* name) {
        if (!r_.isBool())
            fail(QStringLiteral("%1 deveria ser lógico").arg(QString::fromUtf8(name)));
        const bool v = r_.toBool();
        r_.next();
        check();
        return v;
    }

    QString readText(qsizetype maxBytes, const char* name) {
        expectType(QCborStreamReader::String, name);
        checkLength(maxBytes, name);
        QString out;
        auto chunk = r_.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = r_.readString();
        }
        if (chunk.status == QCborStreamReader::Error)
            fail(QStringLiteral("%1: texto corrompido (%2)")
                     .arg(QString::fromUtf8(name), r_.lastError().toString()));
        return out;
    }

    QByteArray readBytes(qsizetype maxBytes, const char* name) {
        checkLength(maxBytes, name);
        QByteArray out;
        auto chunk = r_.readByteArray();
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = r_.readByteArray();
        }
        if (chunk.status == QCborStreamReader::Error)
            fail(QStringLiteral("%1: bytes corrompidos").arg(QString::fromUtf8(name)));
        return out;
    }

    Value readValue(int depth) {
        if (depth > limits_.maxDepth)
            fail(QStringLiteral("vetores aninhados em mais de %1 níveis").arg(limits_.maxDepth));
        check();
        switch (r_.type()) {
        case QCborStreamReader::UnsignedInteger: {
            const quint64 v = r_.toUnsignedInteger();
            if (v > quint64(std::numeric_limits<qint64>::max()))
                fail(QStringLiteral("inteiro fora da faixa de 64 bits"));
            r_.next();
            return Value(qint64(v));
        }
        case QCborStreamReader::NegativeInteger: {
            // Qt hands the magnitude (1 for -1); -2^63 is the most negative that fits, and 0
            // stands for -2^64.
            const quint64 magnitude = quint64(r_.toNegativeInteger());
            if (magnitude == 0 || magnitude - 1 > quint64(std::numeric_limits<qint64>::max()))
                fail(QStringLiteral("inteiro fora da faixa de 64 bits"));
            r_.next();
            return Value(-qint64(magnitude - 1) - 1);
        }
        case QCborStreamReader::String:
            return Value(readText(limits_.maxStringBytes, "texto"));
        case QCborStreamReader::ByteArray:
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
            return readDateTime();
        case QCborStreamReader::SimpleType:
            if (r_.isNull()) {
                r_.next();
                return Value();
            }
            if (r_.isBool()) {
                const bool b = r_.toBool();
                r_.next();
                return Value(b);
            }
            fail(QStringLiteral("valor simples desconhecido"));
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double:
            return Value(readFloat());
        default:
            fail(QStringLiteral("tipo de valor não aceito (%1)").arg(int(r_.type())));
        }
    }

    void expectEnd() {
        check();
        if (r_.currentOffset() != bytes_.size())
            fail(QStringLiteral("bytes sobrando após o fim"));
    }

private:
    qsizetype remaining() const { return bytes_.size() - qsizetype(r_.currentOffset()); }

    void check() {
        if (r_.lastError() != QCborError::NoError)
            fail(r_.lastError() == QCborError::EndOfFile ? QStringLiteral("dados truncados")
                                                         : r_.lastError().toString());
    }

    void expectType(QCborStreamReader::Type type, const char* name) {
        check();
        if (r_.type() == QCborStreamReader::Invalid)
            fail(QStringLiteral("dados truncados antes de %1").arg(QString::fromUtf8(name)));
        if (r_.type() != type)
            fail(QStringLiteral("%1 com tipo CBOR errado").arg(QString::fromUtf8(name)));
    }

    void checkLength(qsizetype maxBytes, const char* name) {
        if (!r_.isLengthKnown())
            fail(QStringLiteral("%1 com tamanho indefinido").arg(QString::fromUtf8(name)));
        const quint64 n = r_.length();
        if (n > quint64(remaining()))
            fail(QStringLiteral("%1 declara %2 bytes além do fim dos dados")
                     .arg(QString::fromUtf8(name))
                     .arg(n));
        if (n > quint64(maxBytes))
            fail(QStringLiteral("%1 com %2 bytes passa do máximo de %3")
                     .arg(QString::fromUtf8(name))
                     .arg(n)
                     .arg(maxBytes));
    }

    double readFloat() {
        double d = 0;
        if (r_.isFloat16())
            d = double(float(r_.toFloat16()));
        else if (r_.isFloat())
            d = double(r_.toFloat());
        else
            d = r_.toDouble();
        // No amount, quantity or rate is NaN or infinite; one would poison every sum it enters.
        if (!std::isfinite(d))
            fail(QStringLiteral("número não finito (NaN ou infinito)"));
        r_.next();
        return d;
    }

    Value readPacket() {
        const QByteArray bytes = readBytes(limits_.packet.maxBytes, "pacote de dados");
        try {
            return Value(data::decodePacket(bytes, limits_.packet));
        } catch (const data::PacketError& e) {
            fail(QString::fromUtf8(e.what()));
        }
    }

    Value readDateTime() {
        namespace pf = data::packet_format;
        const quint64 tag = quint64(r_.toTag());
        if (tag != pf::utcDateTimeTag && tag != pf::localDateTimeTag)
            fail(QStringLiteral("etiqueta CBOR %1 não aceita (só as de data-hora, %2 e %3)")
                     .arg(tag)
                     .arg(pf::utcDateTimeTag)
                     .arg(pf::localDateTimeTag));
        r_.next();
        check();
        if (!r_.isUnsignedInteger() && !r_.isNegativeInteger())
            fail(QStringLiteral("data-hora deveria ser um inteiro de milissegundos"));
        const qint64 ms = readValue(limits_.maxDepth).toInteger();
        if (ms < pf::minDateTimeMs || ms > pf::maxDateTimeMs)
            fail(QStringLiteral("data-hora fora da faixa"));
        return Value(pf::decodeDateTime(tag, ms));
    }

    QByteArrayView bytes_;
    QCborStreamReader r_;
    const WireLimits& limits_;
    const char* what_;
};

} // namespace

WireLimits answerLimits() {
    WireLimits limits;
    limits.maxBodyBytes = 1024LL * 1024 * 1024;
    limits.maxArgs = 1024;
    limits.maxStringBytes = 256 * 1024 * 1024;
    limits.maxArrayLength = 20'000'000;
    return limits;
}

QByteArray encodeRequest(const RemoteCall& call) {
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startArray(6);
    w.append(kWireVersion);
    w.append(call.module);
    w.append(call.method);
    w.append(call.requestId);
    w.append(call.token);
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

RemoteCall decodeRequest(QByteArrayView bytes, const WireLimits& limits) {
    Reader in(bytes, limits, "requisição");
    RemoteCall call;
    in.enterArray(6, 6, "requisição");
    if (in.readUnsigned("versão") != kWireVersion)
        in.fail(QStringLiteral("versão do protocolo não suportada"));
    call.module = in.readText(limits.maxNameBytes, "módulo");
    call.method = in.readText(limits.maxNameBytes, "método");
    call.requestId = in.readText(limits.maxIdBytes, "id da requisição");
    call.token = in.readText(limits.maxIdBytes, "token");
    const qsizetype n = in.enterArray(0, limits.maxArgs, "argumentos");
    call.args.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        in.enterArray(3, 3, "argumento");
        Arg arg;
        const quint64 kind = in.readUnsigned("tipo do argumento");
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
    in.expectEnd();
    if (call.requestId.isEmpty())
        in.fail(QStringLiteral("id da requisição vazio"));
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
    w.append(quint64(0));
    writeValue(w, answer.result);
    w.startArray(quint64(answer.refs.size()));
    for (const RefValue& ref : answer.refs) {
        w.startArray(2);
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
    const qsizetype n = in.enterArray(3, 4, "resposta");
    if (in.readUnsigned("versão") != kWireVersion)
        in.fail(QStringLiteral("versão do protocolo não suportada"));
    const quint64 code = in.readUnsigned("código");
    if (code != 0) {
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
