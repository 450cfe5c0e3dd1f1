#include "platform/db/seed_context.h"
#include "platform/db/statements.h"

// What the NF-e matching reads in the demo: the AF lines numbered as the supplier's NF-e names
// them back, the products the weighing branch (function "O") receives, and a price tolerance of
// 10% at every branch. Drawn without the random generator, so the rest of the demo stays as it
// was.

namespace nfe::db::seeding {

void seedMatchingDemo(SeedContext& c) {
    // Each AF's lines numbered 1, 2... in product and brand order.
    QSqlQuery lines = runQuery(c.db, QStringLiteral("SELECT CDFILDEST, CDFILLANC, NRAUTOFORN, "
                                                    "CDPRODUTO, CDMARCA FROM ITEMAUTOFORNE ORDER "
                                                    "BY CDFILDEST, CDFILLANC, NRAUTOFORN, "
                                                    "CDPRODUTO, CDMARCA"));
    QList<QVariantList> numbered;
    QString af;
    int n = 0;
    while (lines.next()) {
        const QString thisAf =
            lines.value(0).toString() + lines.value(1).toString() + lines.value(2).toString();
        n = thisAf == af ? n + 1 : 1;
        af = thisAf;
        numbered.append(
            {n, lines.value(0), lines.value(1), lines.value(2), lines.value(3), lines.value(4)});
    }
    lines.finish();
    for (const QVariantList& b : numbered)
        runQuery(c.db,
                 QStringLiteral("UPDATE ITEMAUTOFORNE SET NRITEMAF = ? WHERE CDFILDEST = ? AND "
                                "CDFILLANC = ? AND NRAUTOFORN = ? AND CDPRODUTO = ? AND "
                                "CDMARCA = ?"),
                 b);
    // Every third product is weighed at the weighing branch, under a code of its own there.
    for (qsizetype i = 0; i < c.products.size(); i += 3)
        runQuery(c.db,
                 QStringLiteral("INSERT INTO PRODUTOOL (CDPRODUTO, CDPRODARVOL) VALUES (?, ?)"),
                 {c.products[i].code, QStringLiteral("OL") + c.products[i].code.right(8)});
    runQuery(c.db, QStringLiteral("UPDATE PARAMDFE SET VRPERTOLPRECO = 10"));
}

} // namespace nfe::db::seeding
