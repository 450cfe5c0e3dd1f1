/*
 * Reads one text argument of a call and checks it before it reaches a query. boundedText and
 * markText trim the argument, and taxIdentifier keeps only its letters and digits. Each one
 * refuses a bad argument with a Portuguese message that names it.
 */
#include "appserver/nf_complemento/header_lookups/lookup_arguments.h"

#include "appserver/common/refusal.h"

namespace nfe::appserver::nf {

namespace {

// The widest identifier column (NRINSJURNF, NRINSJURFORN).
constexpr int kTaxIdLength = 20;

} // namespace

QString boundedText(const CallContext& c, int i, int maxLength, const QString& what) {
    const QString text = c.text(i).trimmed();
    if (text.size() > maxLength)
        refuse(QStringLiteral("%1 com mais de %2 caracteres.").arg(what).arg(maxLength));
    return text;
}

QString markText(const CallContext& c, int i, const QStringList& allowed, const QString& what) {
    const QString text = c.text(i).trimmed();
    if (!allowed.contains(text)) {
        QStringList shown;
        for (const QString& mark : allowed)
            shown << (mark.isEmpty() ? QStringLiteral("vazio") : QLatin1Char('"') + mark + '"');
        refuse(QStringLiteral("%1 não aceita \"%2\"; valores aceitos: %3.")
                   .arg(what, text.left(20), shown.join(QStringLiteral(", "))));
    }
    return text;
}

QString taxIdentifier(const CallContext& c, int i, const QString& what) {
    QString id;
    for (const QChar ch : c.text(i))
        if (ch.isLetterOrNumber())
            id += ch;
    // The length is checked after the mask is stripped, so "12.345.678/0001-90" counts as 14.
    if (id.size() > kTaxIdLength)
        refuse(QStringLiteral("%1 com mais de %2 caracteres.").arg(what).arg(kTaxIdLength));
    return id;
}

} // namespace nfe::appserver::nf
