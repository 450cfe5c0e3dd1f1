/*
 * Turns method-table signature text into lists of argument declarations and back, and keeps each
 * data module's table of methods, refusing a method name registered twice.
 */
#include "platform/rpcserver/data_module.h"

#include <stdexcept>

namespace nfe::rpcserver {

Signature parseSignature(const QString& text) {
    Signature sig;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("(none)"))
        return sig;
    // Tokens are one kind letter optionally followed by &; for example, "S S& F" gives String,
    // String by reference, Float.
    for (const QString& token : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A longer token, or a second character other than &, is refused before its letter is
        // read, so "SS" and "S*" both throw.
        if (token.size() > 2 || (token.size() == 2 && token[1] != QLatin1Char('&')))
            throw std::invalid_argument("argument kind not understood: " + token.toStdString());
        ArgDecl decl;
        decl.byRef = token.size() == 2;
        switch (token[0].toLatin1()) {
        case 'S':
            decl.kind = rpc::ArgKind::String;
            break;
        case 'D':
            decl.kind = rpc::ArgKind::DateTime;
            break;
        case 'F':
            decl.kind = rpc::ArgKind::Float;
            break;
        case 'B':
            decl.kind = rpc::ArgKind::Boolean;
            break;
        case 'I':
            decl.kind = rpc::ArgKind::Integer;
            break;
        case 'V':
            decl.kind = rpc::ArgKind::Variant;
            break;
        default:
            throw std::invalid_argument("argument kind not understood: " + token.toStdString());
        }
        sig.append(decl);
    }
    return sig;
}

// Renders a signature for messages; an empty one prints (nenhum), not the (none) that
// parseSignature accepts.
QString signatureText(const Signature& signature) {
    if (signature.isEmpty())
        return QStringLiteral("(nenhum)");
    QStringList parts;
    for (const ArgDecl& decl : signature)
        parts << QString(rpc::kindLetter(decl.kind)) +
                     (decl.byRef ? QStringLiteral("&") : QString());
    return parts.join(QLatin1Char(' '));
}

// A linear scan whose first match is the only one, since add refuses duplicate names.
const MethodEntry* DataModule::find(const QString& method) const {
    for (const MethodEntry& m : methods_)
        if (m.name == method)
            return &m;
    return nullptr;
}

MethodEntry& DataModule::add(const QString& method, const QString& signatures, Access access,
                             Handler handler, int branchArg) {
    if (find(method))
        throw std::invalid_argument("method registered twice: " + method.toStdString());
    MethodEntry entry{method, {}, access, std::move(handler), branchArg};
    // Each slash-separated part is trimmed by parseSignature, so "S / S S&" yields two signatures,
    // and an empty text yields one signature with no arguments.
    for (const QString& text : signatures.split(QLatin1Char('/')))
        entry.signatures.append(parseSignature(text));
    // The returned reference points into methods_ and is invalidated when a later add makes the
    // vector reallocate.
    methods_.push_back(std::move(entry));
    return methods_.back();
}

} // namespace nfe::rpcserver
