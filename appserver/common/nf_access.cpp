/*
 * Provides the checks and argument readers the invoice loaders share: whether the operator may see
 * a branch, whether an invoice exists, whether an access key is plausible, and how a filter's code
 * list splits. Each failure goes through refuse, which throws, so a caller stops at the first
 * check that fails.
 */
#include "appserver/common/nf_access.h"

#include "appserver/common/query_packet.h"
#include "messages/catalog.h"
#include "platform/db/statement_cache.h"
#include "platform/fiscal/access_key.h"

namespace nfe::appserver::nf {

void requireBranch(CallContext& c, const QString& branch) {
    // A call without a session checks an empty operator code, which OPERFILIAL is not expected to
    // match.
    const QString op = c.session ? c.session->operatorCode : QString();
    if (!db::runCached(
             c.db, QStringLiteral("SELECT 1 FROM OPERFILIAL WHERE CDOPERADOR = ? AND CDFILIAL = ?"),
             {op, branch})
             ->next())
        refuse(QStringLiteral("O operador %1 não tem acesso à filial %2.").arg(op, branch));
}

QString accessKeyArgument(const CallContext& c, int i) {
    const QString key = c.text(i).trimmed();
    // The length is tested first, so a 43-character key reports Chave_Menor even if it is also
    // malformed; only a 44-character key reaches the well-formedness test.
    const char* problem = key.size() != 44                      ? "Chave_Menor"
                          : !fiscal::isWellFormedAccessKey(key) ? "Chave_Inv"
                                                                : nullptr;
    if (problem)
        refuse(QStringLiteral("%1 (%2)").arg(
            messages::entryText(QLatin1String(problem), QStringLiteral("msgPadrao2")),
            key.left(60)));
    return key;
}

bool isNewLaunch(const QString& launch) {
    const QString l = launch.trimmed();
    // The comparison is case-sensitive and made after trimming, so " NOVOCODIGO " counts as new
    // but "novocodigo" does not.
    return l.isEmpty() || l == QLatin1String("NOVOCODIGO");
}

bool invoiceExists(QSqlDatabase& db, const QString& branch, const QString& launch) {
    return db::runCached(
               db, QStringLiteral("SELECT 1 FROM NOTAFISCAL WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
               {branch, launch})
        ->next();
}

void requireInvoice(CallContext& c, const QString& branch, const QString& launch) {
    requireBranch(c, branch);
    // The branch is checked first, so a launch in a branch the operator cannot see is refused for
    // the branch and never reported as present or absent.
    if (!isNewLaunch(launch) && !invoiceExists(c.db, branch, launch))
        refuse(QStringLiteral("Lançamento %1 não encontrado na filial %2.").arg(launch, branch));
}

std::optional<QStringList> parseCodeList(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("T"))
        return std::nullopt;
    QStringList codes;
    QString current;
    bool inQuote = false, quoted = false;
    // An unquoted value is trimmed and dropped when empty, while a quoted value is kept exactly,
    // even when empty: "''" gives one empty code.
    const auto push = [&] {
        const QString v = quoted ? current : current.trimmed();
        if (quoted || !v.isEmpty())
            codes << v;
        current.clear();
        quoted = false;
    };
    // Trace of "'0''1' , 002,,": the doubled quote becomes one quote, the blank after the closing
    // quote is dropped, the blanks before 002 are trimmed, and the trailing empty parts vanish,
    // giving ["0'1", "002"].
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (inQuote) {
            if (ch != QLatin1Char('\''))
                current += ch;
            else if (i + 1 < t.size() && t[i + 1] == QLatin1Char('\''))
                current += t[++i];
            else
                inQuote = false;
        } else if (ch == QLatin1Char('\'')) {
            if (!quoted)
                current.clear(); // blanks before the opening quote are not part of the value
            inQuote = quoted = true;
        } else if (ch == QLatin1Char(',')) {
            push();
        } else if (!quoted) {
            current += ch; // blanks after a closing quote are dropped
        }
    }
    push();
    // A text of only commas, such as ",,", yields no codes and means no restriction, just like
    // "T".
    if (codes.isEmpty())
        return std::nullopt;
    return codes;
}

} // namespace nfe::appserver::nf
