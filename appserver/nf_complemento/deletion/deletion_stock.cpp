/*
 * Takes a deleted invoice's stock entries back out and makes each product's average cost what it
 * would be without the invoice. reverseStock locks and reads each product's average and its
 * surviving movement history before anything moves, and gets the corrected average from
 * withoutDropped. It then lets closing::postStock post the reversal and writes the corrected
 * average over the result. withoutDropped rewinds the history with undo to the invoice's first
 * movement and rolls it forward with replay, leaving the invoice's own movements out.
 */
#include "appserver/nf_complemento/deletion/deletion_stock.h"

#include "appserver/common/query_packet.h"
#include "platform/db/dialect.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace nfe::appserver::nf::deletion {

using closing::AverageCost;

namespace {

// Quantities at or below this count as empty stock, absorbing floating-point residue.
constexpr double kEmpty = 1e-9;

// The state before a movement, from the state after it.
AverageCost undo(AverageCost after, const Movement& m) {
    const double before = after.quantity - m.quantity;
    if (m.quantity >= 0) { // an entry averaged its cost in, unless the stock was empty
        if (before <= kEmpty)
            return {before, after.unitCost};
        // Worked entry: after 10 at 12, an entry of 4 costing 60 leaves before 6 at (120 − 60) / 6
        // = 10.
        return {before, std::max(0.0, (after.quantity * after.unitCost - m.cost) / before)};
    }
    // A reversal took its cost out, unless it emptied the stock (the average then stayed).
    if (after.quantity <= kEmpty)
        return {before, after.unitCost};
    // A reversal's quantity and cost are negative, so they add back: after 6 at 10, a reversal of
    // −4 costing −40 gives 10 at (60 + 40) / 10 = 10.
    return {before, (after.quantity * after.unitCost - m.cost) / before};
}

AverageCost replay(AverageCost before, const Movement& m) {
    return m.quantity >= 0 ? closing::afterEntry(before, m.quantity, m.cost)
                           : closing::afterReversal(before, -m.quantity, -m.cost);
}

} // namespace

AverageCost withoutDropped(AverageCost now, const QList<Movement>& history) {
    const auto first =
        std::find_if(history.begin(), history.end(), [](const Movement& m) { return m.dropped; });
    if (first == history.end())
        return now;
    const qsizetype from = first - history.begin();
    AverageCost c = now;
    // Undone newest first, down to and including the first dropped movement; movements before it
    // are left as posted.
    for (qsizetype i = history.size() - 1; i >= from; --i)
        c = undo(c, history[i]);
    // Replayed in posting order without the invoice's movements, so later entries re-average
    // against the stock they would have met.
    for (qsizetype i = from; i < history.size(); ++i)
        if (!history[i].dropped)
            c = replay(c, history[i]);
    return c;
}

void reverseStock(QSqlDatabase& db, const QString& branch, const QString& launch,
                  const QString& stockLaunch, const QDate& date,
                  const QList<closing::StockLine>& entries, const QString& operatorCode) {
    if (entries.isEmpty())
        return;
    // The averages are taken before the reversal moves anything; the reversal then posts its
    // movements and balances, and the averages are written over what it left.
    QList<std::pair<QString, QString>> products;
    QSet<QString> seen;
    for (const closing::StockLine& l : entries) {
        // The 0x1f separator keeps pairs such as 1/23 and 12/3 apart; each branch and product pair
        // is valued once, however many lines move it.
        const QString k = l.place.branch + QChar(0x1f) + l.place.product;
        if (!seen.contains(k)) {
            seen.insert(k);
            products.append({l.place.branch, l.place.product});
        }
    }
    struct Revalued {
        QString branch, product;
        AverageCost cost;
        bool history = false; // movements of other invoices remain
    };
    QList<Revalued> revalued;
    for (const auto& [b, product] : products) {
        QSqlQuery cost = runQuery(db,
                                  QStringLiteral("SELECT QTESTOQUE, VRCUSTOMEDIO FROM CUSTOMEDIO "
                                                 "WHERE CDFILIAL = ? AND CDPRODUTO = ?") +
                                      db::SqlDialect::of(db).forUpdate(),
                                  {b, product});
        // A product without an average row is not revalued, though its stock is still reversed by
        // postStock below.
        if (!cost.next())
            continue;
        const AverageCost now{cost.value(0).toDouble(), cost.value(1).toDouble()};
        // Movements of invoices already recorded as deleted are left out; this invoice's movements
        // are flagged dropped by matching its branch and launch.
        QSqlQuery q = runQuery(
            db,
            QStringLiteral("SELECT M.QTMOVESTQ, M.VRCUSTOMOV, M.CDFILIALNF, M.NRLANCTONF FROM "
                           "MOVESTOQUE M WHERE M.CDFILIAL = ? AND M.CDPRODUTO = ? AND NOT EXISTS "
                           "(SELECT 1 FROM NOTAEXCLUIDA X WHERE X.CDFILIAL = M.CDFILIALNF AND "
                           "X.NRLANCTONF = M.NRLANCTONF) ORDER BY M.NRMOVESTQ"),
            {b, product});
        QList<Movement> history;
        while (q.next())
            history.append({q.value(0).toDouble(), q.value(1).toDouble(),
                            q.value(2).toString().trimmed() == branch &&
                                q.value(3).toString().trimmed() == launch});
        const bool others = std::any_of(history.begin(), history.end(),
                                        [](const Movement& m) { return !m.dropped; });
        revalued.append({b, product, withoutDropped(now, history), others});
    }
    // Posted only after every average is computed, so the reversal's own movements never enter the
    // histories read above.
    closing::postStock(db, branch, launch, stockLaunch, date, entries, {}, operatorCode);
    const QDateTime now = QDateTime::currentDateTime();
    // The average row is removed only when no other movement remains and the quantity comes to
    // zero; otherwise it gets the computed quantity and cost, with the cost floored at zero.
    for (const Revalued& r : revalued) {
        // A product only this invoice brought in had no cost before it: none is left behind.
        if (!r.history && std::abs(r.cost.quantity) < kEmpty)
            runQuery(db,
                     QStringLiteral("DELETE FROM CUSTOMEDIO WHERE CDFILIAL = ? AND CDPRODUTO = ?"),
                     {r.branch, r.product});
        else
            runQuery(db,
                     QStringLiteral("UPDATE CUSTOMEDIO SET QTESTOQUE = ?, VRCUSTOMEDIO = ?, "
                                    "DTHRREGISTRO = ? WHERE CDFILIAL = ? AND CDPRODUTO = ?"),
                     {r.cost.quantity, std::max(0.0, r.cost.unitCost), now, r.branch, r.product});
    }
}

} // namespace nfe::appserver::nf::deletion
