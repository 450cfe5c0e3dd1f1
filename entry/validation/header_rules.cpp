#include "entry/validation/header_rules.h"

#include "platform/fiscal/access_key.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

namespace entry_rules {

const char* entryDateProblem(const EntryDateCase& c, const EntryWindow& w) {
    const QDate& e = c.entry;
    const QDate& p = c.processing;
    // Dates the branch forbids outright, and a stored launch date the branch no longer allows.
    if (w.laterAllowedBranch == u"N" && w.laterAllowed == u"N" && e > p)
        return "Data_Mai";
    if (c.changing && w.laterAllowed == u"N" && c.launched.isValid() && c.launched > p)
        return "Bloq_mai";
    if (w.earlierAllowedBranch == u"N" && w.earlierAllowed == u"N" && e < p)
        return "Data_Men";
    if (c.changing && w.earlierAllowed == u"N" && c.launched.isValid() && c.launched < p)
        return "Bloq_men";
    // The day windows, which a supervisor's release lifts; the branch's own count first.
    if (!c.released) {
        if (e < p) {
            if (w.earlierAllowedBranch == u"S") {
                if (e < p.addDays(-w.daysBeforeBranch))
                    return "Data_M";
            } else if (w.earlierAllowed == u"S" && e < p.addDays(-w.daysBefore)) {
                return "Data_M";
            }
        }
        if (e > p) {
            if (w.laterAllowedBranch == u"S") {
                if (e > p.addDays(w.daysAfterBranch))
                    return "Data_M";
            } else if (w.laterAllowed == u"S" && e > p.addDays(w.daysAfter)) {
                return "Data_M";
            }
        }
    }
    if (c.issue.isValid() && c.issue > e)
        return "DtEnt_Inv";
    return nullptr;
}

IssueDateVerdict issueDateVerdict(const QDate& issue, const QDate& entry, int blockDays,
                                  int warnDays, bool warningAccepted) {
    if (!issue.isValid() || !entry.isValid())
        return IssueDateVerdict::Ok;
    if (blockDays != 0 && issue < entry.addDays(-blockDays))
        return IssueDateVerdict::Blocked;
    if (!warningAccepted && warnDays != 0 && issue < entry.addDays(-warnDays))
        return IssueDateVerdict::Warn;
    return IssueDateVerdict::Ok;
}

const char* accessKeyShapeProblem(const QString& key) {
    if (key.size() != 44)
        return "Chave_Menor";
    // A blank, a lower-case letter or a letter outside the issuer's CNPJ fails here too.
    if (!host::Verifica_DigitoVerificadorNFe(key))
        return "Chave_Inv";
    return nullptr;
}

// Positions of the key: 3-4 year, 5-6 month, 7-20 issuer, 23-25 series, 26-34 number.
const char* accessKeyPartsProblem(const QString& key, const KeyExpectation& header) {
    if (key.mid(22, 3) != host::Ajusta(header.series.trimmed(), 3))
        return "Chave_Inv";
    if (!header.issue.isValid() || key.mid(4, 2) != header.issue.toString(QStringLiteral("MM")) ||
        key.mid(2, 2) != header.issue.toString(QStringLiteral("yy")))
        return "Chave_Inv";
    // The key names a CPF issuer after three zeros, and an alphanumeric CNPJ in upper case.
    if (!header.issuerId.isEmpty() &&
        nfe::fiscal::accessKeyIssuer(key) !=
            nfe::fiscal::issuerInAccessKey(host::Ajusta_Inscricao(header.issuerId)))
        return "Chave_Inv";
    if (!header.number.trimmed().isEmpty() &&
        host::Ajusta(header.number.trimmed(), 20) != host::Ajusta(key.mid(25, 9), 20))
        return "Chave_Inv";
    return nullptr;
}

bool invoiceNumberInvalid(const QString& number, int width) {
    if (number.contains(u' '))
        return true;
    if (number.isEmpty())
        return false;
    // Invoice numbers are digits; one wider than the branch's width would be cut or misread.
    for (QChar ch : number)
        if (!ch.isDigit())
            return true;
    if (width > 0 && host::Ajusta(number, width).size() > width)
        return true;
    return host::Ajusta(number, width) == host::Ajusta(QStringLiteral("0"), width);
}

OriginOperations splitOriginOperations(const QString& text) {
    OriginOperations lists{QStringLiteral("_"), QStringLiteral("_")};
    QString rest = text;
    while (rest.size() > 1) {
        const QChar direction = rest.at(1);
        const QString code = rest.mid(3, 3);
        if (direction == u'E') {
            lists.entries += code;
        } else if (direction == u'S') {
            lists.exits += code;
        } else {
            lists.entries = text;
            break;
        }
        rest.remove(0, 5);
    }
    if (lists.entries == u"_")
        lists.entries.clear();
    if (lists.exits == u"_")
        lists.exits.clear();
    return lists;
}

} // namespace entry_rules
