/*
 * Re-checks an invoice's related documents against the database during closing and turns each
 * fault into a blocking record with a message for the clerk. For a return, it sums per product
 * what every distinct cited origin has left to return and passes that, with the item quantities,
 * to excessReturns. For operation types 05 and 11, it asks relatableDocument whether each cited
 * launch may be related. Any other type gets no check.
 */
#include "appserver/nf_complemento/closing/closing_related.h"

#include "appserver/nf_complemento/related_docs/related_docs.h"

#include <QLocale>
#include <QSet>

namespace nfe::appserver::nf::closing {

namespace {

QString quantity(double q) {
    // Quantities are printed with three decimals in Brazilian Portuguese, so 1.5 prints as 1,500.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(q, 'f', 3);
}

ResultRecord problem(const QString& text) {
    return ResultRecord{QStringLiteral("ERROOUTRO"), text, {}, {}, {}, 0, true};
}

// The returned quantity of each product against what every cited origin has left, together.
QList<ResultRecord> returnProblems(QSqlDatabase& db, const Invoice& inv, const QString& branch,
                                   const QString& launch) {
    QHash<QString, double> left;
    QSet<QString> origins;
    for (const Row& r : inv.related) {
        const QString originBranch = r.text(QStringLiteral("CDFILIALIT"));
        const QString originLaunch = r.text(QStringLiteral("NRLANCTONFIT"));
        // Each origin counts once even when several related rows cite it, keyed by branch and
        // launch joined with '|'; rows without a launch are skipped.
        if (originLaunch.isEmpty() || origins.contains(originBranch + u'|' + originLaunch))
            continue;
        origins.insert(originBranch + u'|' + originLaunch);
        // Balances from different origins add up per product, so two origins leaving 2 and 3 of a
        // product allow a return of 5.
        const auto balance = leftToReturn(db, originBranch, originLaunch, branch, launch);
        for (auto it = balance.cbegin(); it != balance.cend(); ++it)
            left[it.key()] += it.value();
    }
    // A return that cites no origin is the related-documents check's concern, not this one's.
    if (origins.isEmpty())
        return {};
    QList<ReturnLine> lines;
    // Each item becomes one line of product and quantity, in item order.
    for (const Row& item : inv.items)
        lines << ReturnLine{item.text(QStringLiteral("CDPRODUTO")),
                            item.number(QStringLiteral("QTITEMPROD"))};
    QList<ResultRecord> out;
    for (const ReturnProblem& p : excessReturns(left, lines))
        out << problem(QStringLiteral("A devolução do produto %1 (%2) excede o saldo a devolver "
                                      "das notas de origem (%3).")
                           .arg(p.product, quantity(p.asked), quantity(p.left)));
    return out;
}

// Entries a transfer ("04") or an import ("10") relates must be ones the search would offer.
QList<ResultRecord> citedEntryProblems(QSqlDatabase& db, const Invoice& inv, const QString& branch,
                                       const QString& launch) {
    const QString type = inv.header.text(QStringLiteral("CDTIPOOPER"));
    // Types 05 and 11 are mapped to the entry kinds 04 and 10 they may cite.
    if (type != u"05" && type != u"11")
        return {};
    const QString kind = type == u"05" ? QStringLiteral("04") : QStringLiteral("10");
    const QString origin = inv.header.text(QStringLiteral("IDORIGDESTNF"));
    Counterpart who;
    // When IDORIGDESTNF is C or F, the counterpart is the header's person type and tax id;
    // otherwise it is the issuing branch.
    if (origin == u"C" || origin == u"F") {
        who.personType = inv.header.text(QStringLiteral("IDTPIJURNF"));
        who.taxId = inv.header.text(QStringLiteral("NRINSJURNF"));
    } else {
        who.branch = inv.header.text(QStringLiteral("CDFILIEMIT"));
    }
    QList<ResultRecord> out;
    for (const Row& r : inv.related) {
        const QString cited = r.text(QStringLiteral("NRLANCTONFIT"));
        if (cited.isEmpty())
            continue;
        const QString citedBranch = r.text(QStringLiteral("CDFILIALIT"));
        // A cited branch other than the invoice's own fails without a query; an empty cited branch
        // is taken as the invoice's branch.
        if ((!citedBranch.isEmpty() && citedBranch != branch) ||
            !relatableDocument(db, branch, kind, who, launch, cited))
            out << problem(QStringLiteral("O lançamento %1 - %2 não pode ser relacionado a esta "
                                          "nota: não é uma entrada do tipo %3 da mesma "
                                          "contraparte ou já está relacionado a outra nota.")
                               .arg(citedBranch.isEmpty() ? branch : citedBranch, cited, kind));
    }
    return out;
}

} // namespace

QList<ResultRecord> relatedDocumentProblems(QSqlDatabase& db, const Invoice& inv,
                                            const QString& branch, const QString& launch,
                                            bool isReturn) {
    return isReturn ? returnProblems(db, inv, branch, launch)
                    : citedEntryProblems(db, inv, branch, launch);
}

} // namespace nfe::appserver::nf::closing
