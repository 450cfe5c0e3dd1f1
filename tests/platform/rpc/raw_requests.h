#pragma once

// Requests written byte by byte, past the encoder, for the decoder's refusals: a test states the
// one argument it wants malformed and the rest of the request is well formed.

#include "platform/rpc/value.h"

#include <QByteArray>
#include <QCborStreamWriter>
#include <functional>

namespace nfe::rpc::test {

inline QByteArray cbor(const std::function<void(QCborStreamWriter&)>& write) {
    QByteArray out;
    QCborStreamWriter w(&out);
    write(w);
    return out;
}

// A request to Sessao.Eco whose single argument is written by writeArg.
inline QByteArray requestWithArg(const std::function<void(QCborStreamWriter&)>& writeArg) {
    return cbor([&](QCborStreamWriter& w) {
        w.startArray(6);
        w.append(quint64(1));
        w.append(QStringLiteral("Sessao"));
        w.append(QStringLiteral("Eco"));
        w.append(QStringLiteral("id-1"));
        w.append(QStringLiteral(""));
        w.startArray(1);
        writeArg(w);
        w.endArray();
        w.endArray();
    });
}

// A variant argument of depth arrays nested in one another.
inline QByteArray nestedArrays(int depth) {
    return requestWithArg([depth](QCborStreamWriter& w) {
        w.startArray(3);
        w.append(quint64(ArgKind::Variant));
        w.append(false);
        for (int i = 0; i < depth; ++i)
            w.startArray(1);
        w.append(nullptr);
        for (int i = 0; i < depth; ++i)
            w.endArray();
        w.endArray();
    });
}

} // namespace nfe::rpc::test
