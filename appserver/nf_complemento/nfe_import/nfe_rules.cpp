/*
 * Checks a read NF-e or cancellation event before anything of it is stored. checkDocument runs the
 * key checks, then the authorisation, the attached event's key and the instalment count, and last
 * the sums, returning the cent differences it tolerated. checkCancellation applies the key shape
 * and issuer checks to an event, then checks its type, status, answer key and protocol. Key
 * disagreements are gathered in KeyFaults and refused together; every other rule throws Refusal at
 * its first failure. Money is compared in whole cents after rounding.
 */
#include "appserver/nf_complemento/nfe_import/nfe_rules.h"

#include "platform/fiscal/access_key.h"
#include "platform/fiscal/brazil_ids.h"

#include <QStringList>
#include <cmath>

namespace nfe::appserver::nfe_import {

namespace {

[[noreturn]] void refuse(const QString& reason) {
    throw Refusal(reason);
}

// An empty text is not digits. The code-point test is needed because QChar::isDigit also accepts
// digits of other scripts.
bool allDigits(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return true;
}

// Rounds to the nearest cent, with halves away from zero, so 1.5 becomes 150 and -0.25 becomes
// -25.
qint64 cents(double v) {
    return std::llround(v * 100.0);
}

// Every disagreement between the key and the document is reported at once: a clerk fixing the
// issuer's system sees all of them.
class KeyFaults {
public:
    void add(const QString& fault) { faults_ << fault; }
    // A Length fault adds nothing here because requireLength has already refused any key that is
    // not 44 characters. None also adds nothing.
    void shape(const QString& key) {
        switch (fiscal::accessKeyFault(key)) {
        case fiscal::AccessKeyFault::None:
        case fiscal::AccessKeyFault::Length:
            break;
        case fiscal::AccessKeyFault::Character:
            add(QStringLiteral("caracteres não aceitos (só dígitos, e letras maiúsculas apenas no "
                               "CNPJ do emitente, posições 7 a 18)"));
            break;
        case fiscal::AccessKeyFault::Issuer:
            add(QStringLiteral("CNPJ alfanumérico da chave inválido: %1")
                    .arg(fiscal::accessKeyIssuer(key)));
            break;
        case fiscal::AccessKeyFault::CheckDigit:
            add(QStringLiteral("dígito verificador inválido"));
            break;
        }
    }
    // Only a difference is recorded. The document's value is cut to 20 characters in the message,
    // so a long malformed value cannot swell the refusal.
    void equal(const QString& inKey, const QString& inDocument, const char* element) {
        if (inKey != inDocument)
            add(QStringLiteral("chave (%1) difere de ide/%2 (%3)")
                    .arg(inKey, QLatin1String(element), inDocument.left(20)));
    }
    // Kind "J" is checked as a CNPJ and any other kind as a CPF. Separately, the key's issuer part
    // must equal what issuerInAccessKey derives from the number, so both faults can be reported
    // for one issuer.
    void issuer(const QString& key, const TaxId& id) {
        const bool valid =
            id.kind == u"J" ? fiscal::isValidCnpj(id.number) : fiscal::isValidCpf(id.number);
        if (!valid)
            add(QStringLiteral("%1 do emitente inválido: %2")
                    .arg(id.kind == u"J" ? QStringLiteral("CNPJ") : QStringLiteral("CPF"),
                         id.number.left(20)));
        if (fiscal::accessKeyIssuer(key) != fiscal::issuerInAccessKey(id.number))
            add(QStringLiteral("Emitente %1 difere do informado na chave de acesso (%2)")
                    .arg(id.number.left(20), fiscal::accessKeyIssuer(key)));
    }
    // Throws one Refusal that lists every gathered fault joined by "; ". It does nothing when no
    // fault was added.
    void refuseAny(const QString& key) const {
        if (!faults_.isEmpty())
            refuse(QStringLiteral("Chave de acesso %1: %2.")
                       .arg(key, faults_.join(QStringLiteral("; "))));
    }

private:
    QStringList faults_;
};

// Quotes at most 60 characters of the offending key.
void requireLength(const QString& key, const QString& what) {
    if (key.size() != 44)
        refuse(QStringLiteral("%1 não tem 44 caracteres: \"%2\".").arg(what, key.left(60)));
}

// The length is checked first because every mid() below assumes 44 characters. The positions are:
// 0–1 state, 2–5 year and month, 20–21 model, 22–24 series, 25–33 number, 34 emission type, 35–42
// numeric code. The issuer and check digit are handled by the fiscal helpers.
void checkKey(const Document& d) {
    const QString& k = d.key;
    requireLength(k, QStringLiteral("Chave de acesso"));
    KeyFaults f;
    f.shape(k);
    if (!fiscal::isStateCode(k.left(2)))
        f.add(QStringLiteral("código de UF da chave de acesso não existe: %1").arg(k.left(2)));
    f.equal(k.left(2), d.stateCode, "cUF");
    // Takes characters 2–3 and 5–6 of issuedText, which assumes it begins with a four-digit year,
    // one separator and a two-digit month. The key must then hold the year's last two digits
    // followed by the month.
    const QString yearMonth = d.issuedText.mid(2, 2) + d.issuedText.mid(5, 2);
    if (k.mid(2, 4) != yearMonth)
        f.add(QStringLiteral("ano e mês (%1) diferem da emissão (%2)")
                  .arg(k.mid(2, 4), d.issuedText.left(7)));
    f.issuer(k, d.issuer.id);
    f.equal(k.mid(20, 2), d.model, "mod");
    if (d.model != u"55")
        f.add(QStringLiteral("modelo %1 não é NF-e (55)").arg(d.model.left(4)));
    // The series is compared as a number, so key "001" and series "1" agree. equal() is reached
    // only when the series is not digits, is longer than 3, or differs numerically, and in each of
    // those cases the texts differ, so a fault is reported.
    if (!allDigits(d.series) || d.series.size() > 3 || k.mid(22, 3).toInt() != d.series.toInt())
        f.equal(k.mid(22, 3), d.series, "serie");
    if (!allDigits(d.number) || d.number.size() > 9 ||
        k.mid(25, 9).toLongLong() != d.number.toLongLong())
        f.equal(k.mid(25, 9), d.number, "nNF");
    f.equal(k.mid(34, 1), d.emissionType, "tpEmis");
    // The document's numeric code is left-padded to eight, so "1234" is compared as "00001234".
    f.equal(k.mid(35, 8), d.numericCode.rightJustified(8, QLatin1Char('0')), "cNF");
    f.refuseAny(k);
}

// Each condition refuses on its own in this order. cStat 100 and 150 are the only statuses
// accepted, and tpNF must be "1".
void checkAuthorisation(const Document& d) {
    if (!d.protocol)
        refuse(QStringLiteral("NF-e sem protocolo de autorização: só se aceita a NF-e autorizada "
                              "(nfeProc, com protNFe)."));
    const Protocol& p = *d.protocol;
    if (p.key != d.key)
        refuse(QStringLiteral("Chave do protocolo (%1) difere da chave da NF-e (%2).")
                   .arg(p.key.left(60), d.key));
    if (p.status != u"100" && p.status != u"150")
        refuse(QStringLiteral("NF-e não autorizada: protocolo com cStat %1 (%2).")
                   .arg(p.status.left(5), p.reason.left(100)));
    if (p.number.isEmpty())
        refuse(QStringLiteral("Protocolo de autorização sem número (protNFe/infProt/nProt)."));
    if (p.environment != d.environment)
        refuse(QStringLiteral("Ambiente do protocolo (%1) difere do da NF-e (%2).")
                   .arg(p.environment.left(2), d.environment.left(2)));
    if (d.documentType != u"1")
        refuse(QStringLiteral("NF-e não é de saída do emitente (ide/tpNF %1).")
                   .arg(d.documentType.left(2)));
}

// Compares declared with computed within the tolerance: beyond it the document is refused, a
// smaller difference is kept.
void compare(QList<Divergence>& kept, int item, const QString& field, double declared,
             double computed, qint64 toleranceCents) {
    // Both values are rounded to cents before subtracting. An exact match records nothing.
    const qint64 diff = std::llabs(cents(declared) - cents(computed));
    if (diff == 0)
        return;
    if (diff > toleranceCents) {
        // Item 0 stands for a document total, so the message names only the field.
        const QString where = item ? QStringLiteral("Item %1: %2").arg(item).arg(field) : field;
        refuse(
            QStringLiteral("%1 declarado %2 difere do calculado %3.")
                .arg(where, QString::number(declared, 'f', 2), QString::number(computed, 'f', 2)));
    }
    // The kept pair is stored rounded to cents, not as the raw doubles.
    kept.append({item, field, double(cents(declared)) / 100.0, double(cents(computed)) / 100.0});
}

QList<Divergence> checkSums(const Document& d) {
    QList<Divergence> kept;
    ItemSums s;
    double products = 0, discount = 0, freight = 0, insurance = 0, other = 0;
    for (const Item& i : d.items) {
        // Each item's vProd may differ from quantity times unit price by one cent. For example,
        // declared 10.01 against computed 10.00 is kept, while 10.02 is refused.
        compare(kept, i.number, QStringLiteral("vProd"), i.total, i.quantity * i.unitPrice, 1);
        // Only items marked inTotal add to vProd, but discount, freight, insurance and other add
        // for every item.
        if (i.inTotal)
            products += i.total;
        discount += i.discount;
        freight += i.freight;
        insurance += i.insurance;
        other += i.other;
        s.base += i.sums.base;
        s.icms += i.sums.icms;
        s.icmsRelief += i.sums.icmsRelief;
        s.stBase += i.sums.stBase;
        s.st += i.sums.st;
        s.fcpSt += i.sums.fcpSt;
        s.importTax += i.sums.importTax;
        s.ipi += i.sums.ipi;
        s.ipiReturned += i.sums.ipiReturned;
        s.pis += i.sums.pis;
        s.cofins += i.sums.cofins;
    }
    const Totals& t = d.totals;
    // The tolerance is one cent per item, so with 5 items each total may be off by up to 5 cents.
    // A document with no items allows no difference.
    const qint64 tolerance = qint64(d.items.size());
    const struct {
        const char* field;
        double declared, computed;
    } totals[] = {
        {"ICMSTot/vProd", t.products, products},
        {"ICMSTot/vDesc", t.discount, discount},
        {"ICMSTot/vFrete", t.freight, freight},
        {"ICMSTot/vSeg", t.insurance, insurance},
        {"ICMSTot/vOutro", t.other, other},
        {"ICMSTot/vBC", t.base, s.base},
        {"ICMSTot/vICMS", t.icms, s.icms},
        {"ICMSTot/vICMSDeson", t.icmsRelief, s.icmsRelief},
        {"ICMSTot/vBCST", t.stBase, s.stBase},
        {"ICMSTot/vST", t.st, s.st},
        {"ICMSTot/vFCPST", t.fcpSt, s.fcpSt},
        {"ICMSTot/vII", t.importTax, s.importTax},
        {"ICMSTot/vIPI", t.ipi, s.ipi},
        {"ICMSTot/vIPIDevol", t.ipiReturned, s.ipiReturned},
        {"ICMSTot/vPIS", t.pis, s.pis},
        {"ICMSTot/vCOFINS", t.cofins, s.cofins},
    };
    for (const auto& total : totals)
        compare(kept, 0, QLatin1String(total.field), total.declared, total.computed, tolerance);
    // vNF from the declared totals; the relief is deducted or not depending on the issuer's
    // reading of the rules of the time, so either sum is the document's.
    const double gross = t.products - t.discount + t.st + t.fcpSt + t.freight + t.insurance +
                         t.other + t.importTax + t.ipi + t.ipiReturned + t.services;
    // The expected vNF is whichever of gross or gross minus relief lies closer to the declared
    // vNF, with ties going to gross. It is then held to a single cent.
    const double invoice = std::llabs(cents(t.invoice) - cents(gross - t.icmsRelief)) <
                                   std::llabs(cents(t.invoice) - cents(gross))
                               ? gross - t.icmsRelief
                               : gross;
    compare(kept, 0, QStringLiteral("ICMSTot/vNF"), t.invoice, invoice, 1);
    return kept;
}

} // namespace

// Event 110111 answered with cStat 135 or 155.
bool registersCancellation(const Cancellation& c) {
    return c.eventType == u"110111" && (c.status == u"135" || c.status == u"155");
}

QList<Divergence> checkDocument(const Document& d) {
    checkKey(d);
    checkAuthorisation(d);
    // Only the attached event's key is checked here. Whether it registers a cancellation is
    // decided when storing.
    if (d.cancellation && d.cancellation->answerKey != d.key)
        refuse(QStringLiteral("Evento anexado à NF-e é de outra chave de acesso (%1).")
                   .arg(d.cancellation->answerKey.left(60)));
    if (d.instalments.size() > 99)
        refuse(QStringLiteral("NF-e com mais de 99 duplicatas (%1).").arg(d.instalments.size()));
    return checkSums(d);
}

// The author is optional, so the issuer check runs only when the event names one. Key faults are
// refused before the event type is even looked at.
void checkCancellation(const Cancellation& c) {
    requireLength(c.key, QStringLiteral("Chave de acesso do evento"));
    KeyFaults f;
    f.shape(c.key);
    if (c.author)
        f.issuer(c.key, *c.author);
    f.refuseAny(c.key);
    if (c.eventType != u"110111")
        refuse(QStringLiteral("Evento %1 não é cancelamento (110111): não é tratado.")
                   .arg(c.eventType.left(10)));
    if (!registersCancellation(c))
        refuse(QStringLiteral("Cancelamento não registrado pela SEFAZ: cStat %1.")
                   .arg(c.status.left(5)));
    if (c.answerKey != c.key)
        refuse(QStringLiteral("Chave da resposta do evento (%1) difere da do evento (%2).")
                   .arg(c.answerKey.left(60), c.key));
    if (c.protocol.isEmpty() || !c.at.isValid())
        refuse(QStringLiteral("Cancelamento sem protocolo ou data de registro."));
}

} // namespace nfe::appserver::nfe_import
