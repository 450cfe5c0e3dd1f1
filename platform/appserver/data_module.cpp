/*
 * Builds a data module's method table from text signatures. add splits the signature text on '/',
 * parses each part into argument specs and stores the method with its access and handler, refusing
 * a name already present. signatureText turns a parsed signature back into letters for messages,
 * and find looks a method up by exact name.
 */
#include "platform/appserver/data_module.h"

#include <stdexcept>

namespace nfe::appserver {

Signature parseSignature(const QString& text) {
    Signature sig;
    const QString trimmed = text.trimmed();
    // Either an empty text or "(none)" yields a signature with no arguments.
    if (trimmed.isEmpty() || trimmed == QLatin1String("(none)"))
        return sig;
    for (const QString& token : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Each token is one kind letter, optionally followed by '&' for by-reference: "S&" passes,
        // while "SS" or "S&x" throw.
        if (token.size() > 2 || (token.size() == 2 && token[1] != QLatin1Char('&')))
            throw std::invalid_argument("argument kind not understood: " + token.toStdString());
        ArgSpec spec;
        spec.byRef = token.size() == 2;
        switch (token[0].toLatin1()) {
        case 'S': spec.kind = rpc::ArgKind::String; break;
        case 'D': spec.kind = rpc::ArgKind::DateTime; break;
        case 'F': spec.kind = rpc::ArgKind::Float; break;
        case 'B': spec.kind = rpc::ArgKind::Boolean; break;
        case 'I': spec.kind = rpc::ArgKind::Integer; break;
        case 'V': spec.kind = rpc::ArgKind::Variant; break;
        default: throw std::invalid_argument("argument kind not understood: " + token.toStdString());
        }
        sig.append(spec);
    }
    return sig;
}

QString signatureText(const Signature& signature) {
    if (signature.isEmpty())
        return QStringLiteral("(nenhum)");
    QStringList parts;
    for (const ArgSpec& spec : signature)
        parts << QString(rpc::kindLetter(spec.kind)) + (spec.byRef ? QStringLiteral("&") : QString());
    return parts.join(QLatin1Char(' '));
}

const MethodSpec* DataModule::find(const QString& method) const {
    for (const MethodSpec& m : methods_)
        if (m.name == method)
            return &m;
    return nullptr;
}

MethodSpec& DataModule::add(const QString& method, const QString& signatures, Access access,
                            Handler handler) {
    if (find(method))
        throw std::invalid_argument("method registered twice: " + method.toStdString());
    MethodSpec spec{method, {}, access, std::move(handler)};
    // Example: "S& / S" splits into "S& " and " S". parseSignature trims each one, giving two
    // one-argument signatures.
    for (const QString& text : signatures.split(QLatin1Char('/')))
        spec.signatures.append(parseSignature(text));
    methods_.push_back(std::move(spec));
    return methods_.back();
}

} // namespace nfe::appserver
