#pragma once

// Closings sent while servers are being killed, and the audit of what the database holds after
// them, for the crash tool and the multi-server installation test: every invoice of the run whole
// or absent, none stored twice, every stock balance moved by exactly the sum of its movements,
// and launch numbers (the invoice's and the stock's) handed out with no gap and no repeat.

#include "platform/db/statements.h"
#include "tests/support/server/closing_args.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cmath>
#include <cstdio>
#include <map>

namespace nfe::fixture::closing_calls {

inline QString firstText(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q = db::runQuery(db, sql, binds);
    return q.next() ? q.value(0).toString() : QString();
}

// Per stock place of branch 0001: its balance.
inline std::map<QString, double> stockBalances(QSqlDatabase& db) {
    std::map<QString, double> out;
    QSqlQuery q = db::runQuery(
        db, QStringLiteral("SELECT CDPRODUTO || '|' || CDALMOXARIFE || '|' || CDLOCALESTOQ || "
                           "'|' || NRLOTEESTQ || '|' || NRSUBLOTE, QTSALDO FROM SALDOESTOQUE "
                           "WHERE CDFILIAL = '0001'"));
    while (q.next())
        out[q.value(0).toString()] = q.value(1).toDouble();
    return out;
}

// The invoice every closing of a run sends, each under a document number of its own from
// `first` on, and the balances before the run.
struct ClosingRun {
    Draft draft;
    int first = 0;
    std::map<QString, double> before;
};

// An invoice of branch 0001 from a supplier of the branch's state, with `items` items cycling
// over the active products.
inline Draft closingDraft(QSqlDatabase& db, int items) {
    Draft d;
    const QString state = firstText(db, "SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
    d.supplier = firstText(db,
                           "SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = ? AND "
                           "IDSITUCADA = 'A'",
                           {state});
    d.taxId =
        firstText(db, "SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = ?", {d.supplier});
    QSqlQuery q = db::runQuery(db, QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE "
                                                  "CDNVPRODUTO = 3 AND IDPRODATIVPR = 'S' ORDER BY "
                                                  "CDPRODUTO"));
    QStringList products;
    while (q.next())
        products << q.value(0).toString();
    for (int i = 0; i < items; ++i)
        d.items << Item{products[i % products.size()], 1.0 + i % 5, 2.0 + (i % 11) * 0.5};
    d.instalments = 3;
    return d;
}

// The run's draft with its supplier set to highlight ICMS (the items' taxes say so), its first
// document number past the run's invoices a database used before keeps, and the balances before.
inline ClosingRun prepareClosingRun(QSqlDatabase& db, int items, int firstNumber) {
    ClosingRun r;
    r.draft = closingDraft(db, items);
    db::runQuery(db, "UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'N' WHERE CDFORNECED = ?",
                 {r.draft.supplier});
    r.first = firstNumber + firstText(db,
                                      "SELECT COUNT(*) FROM NOTAFISCAL WHERE CDFORNECED = ? AND "
                                      "NRNOTAFISC >= ?",
                                      {r.draft.supplier, QString::number(firstNumber)})
                                .toInt();
    r.before = stockBalances(db);
    return r;
}

struct ClosingAudit {
    int stored = 0, partial = 0, repeatedNumbers = 0, balanceFaults = 0;
    int launchGaps = 0, launchRepeats = 0; // over the invoices' and the stock's launch numbers
    bool whole() const {
        return partial == 0 && repeatedNumbers == 0 && balanceFaults == 0 && launchGaps == 0 &&
               launchRepeats == 0;
    }
};

// Gaps and repeats in the run's launch numbers of one kind (NRLANCTONF or NRLANCESTQ), and a
// number the counter handed out past the last one stored also counts as a gap.
inline void auditLaunchNumbers(QSqlDatabase& db, const ClosingRun& run, const QString& column,
                               const QString& series, ClosingAudit& r) {
    QSqlQuery q = db::runQuery(db,
                               QStringLiteral("SELECT %1 FROM NOTAFISCAL WHERE CDFILIAL = '0001' "
                                              "AND CDFORNECED = ? AND NRNOTAFISC >= ? ORDER BY 1")
                                   .arg(column),
                               {run.draft.supplier, QString::number(run.first)});
    qint64 previous = -1;
    while (q.next()) {
        const qint64 n = q.value(0).toString().toLongLong();
        if (previous >= 0 && n == previous)
            ++r.launchRepeats;
        else if (previous >= 0 && n != previous + 1)
            r.launchGaps += int(n - previous - 1);
        previous = n;
    }
    const qint64 counter = firstText(db,
                                     "SELECT NRULTIMO FROM SEQLANCTO WHERE CDFILIAL = '0001' AND "
                                     "IDSEQUENCIA = ?",
                                     {series})
                               .toLongLong();
    if (previous >= 0 && counter > previous)
        r.launchGaps += int(counter - previous);
    if (r.launchGaps + r.launchRepeats > 0)
        std::fprintf(stderr, "números de lançamento %s: %d lacunas, %d repetidos\n",
                     qPrintable(column), r.launchGaps, r.launchRepeats);
}

inline ClosingAudit auditClosings(QSqlDatabase& db, const ClosingRun& run) {
    ClosingAudit r;
    const int items = int(run.draft.items.size());
    const QVariantList mine = {run.draft.supplier, QString::number(run.first)};
    QSqlQuery q = db::runQuery(
        db,
        QStringLiteral("SELECT N.NRLANCTONF, (SELECT COUNT(*) FROM ITEMPRODUTO I WHERE "
                       "I.CDFILIAL = N.CDFILIAL AND I.NRLANCTONF = N.NRLANCTONF), (SELECT "
                       "COUNT(*) FROM ITEMPROIMPOS T WHERE T.CDFILIAL = N.CDFILIAL AND "
                       "T.NRLANCTONF = N.NRLANCTONF), (SELECT COUNT(*) FROM CONTAPAGAR P "
                       "WHERE P.CDFILIAL = N.CDFILIAL AND P.NRLANCTONF = N.NRLANCTONF), "
                       "(SELECT COUNT(*) FROM MOVESTOQUE M WHERE M.CDFILIALNF = N.CDFILIAL AND "
                       "M.NRLANCTONF = N.NRLANCTONF) FROM NOTAFISCAL N WHERE N.CDFILIAL = "
                       "'0001' AND N.CDFORNECED = ? AND N.NRNOTAFISC >= ?"),
        mine);
    while (q.next()) {
        ++r.stored;
        const int taxes = items * int(run.draft.items.first().taxes.size());
        if (q.value(1).toInt() != items || q.value(2).toInt() != taxes ||
            q.value(3).toInt() != run.draft.instalments || q.value(4).toInt() != items) {
            ++r.partial;
            std::fprintf(stderr, "incompleto: lançamento %s\n", qPrintable(q.value(0).toString()));
        }
    }
    r.repeatedNumbers =
        firstText(db,
                  "SELECT COUNT(*) FROM (SELECT NRNOTAFISC FROM NOTAFISCAL WHERE CDFORNECED = ? "
                  "GROUP BY NRNOTAFISC HAVING COUNT(*) > 1) X",
                  {run.draft.supplier})
            .toInt();
    // The run's movements, per place, against what each balance moved.
    std::map<QString, double> moved;
    QSqlQuery m = db::runQuery(
        db,
        QStringLiteral("SELECT M.CDPRODUTO || '|' || M.CDALMOXARIFE || '|' || "
                       "M.CDLOCALESTOQ || '|' || M.NRLOTEESTQ || '|' || M.NRSUBLOTE, "
                       "SUM(M.QTMOVESTQ) FROM MOVESTOQUE M JOIN NOTAFISCAL N ON N.CDFILIAL = "
                       "M.CDFILIALNF AND N.NRLANCTONF = M.NRLANCTONF WHERE M.CDFILIAL = '0001' "
                       "AND N.CDFORNECED = ? AND N.NRNOTAFISC >= ? GROUP BY 1"),
        mine);
    while (m.next())
        moved[m.value(0).toString()] = m.value(1).toDouble();
    const std::map<QString, double> after = stockBalances(db);
    for (const auto& [place, quantity] : moved) {
        const auto was = run.before.find(place);
        const double start = was == run.before.end() ? 0.0 : was->second;
        const auto now = after.find(place);
        if (now == after.end() || std::abs(now->second - start - quantity) > 1e-6) {
            ++r.balanceFaults;
            std::fprintf(stderr, "saldo: %s moveu %.3f, movimentos somam %.3f\n", qPrintable(place),
                         now == after.end() ? 0.0 : now->second - start, quantity);
        }
    }
    auditLaunchNumbers(db, run, QStringLiteral("NRLANCTONF"), QStringLiteral("NF"), r);
    auditLaunchNumbers(db, run, QStringLiteral("NRLANCESTQ"), QStringLiteral("ES"), r);
    return r;
}

} // namespace nfe::fixture::closing_calls
