// The demo's freight bills: the carriers' CT-e (model 57) received at the head office and at the
// second branch, and paper road freight bills (model 08) at the Porto Alegre branch, the only one
// that takes documents without an access key; some are already linked to the purchases whose
// goods they carried, some wait for the clerk to link them.

#include "platform/db/seed_context.h"
#include "platform/db/statements.h"

namespace nfe::db::seeding {

namespace {

// Every freight bill by position, so the demo is the same on every run and draws nothing from
// the generator the rows seeded before it depend on.
struct Bill {
    int branch;    // index into the branches
    int carrier;   // index into the carriers
    int daysAgo;   // entry date before today
    bool road;     // model 08 instead of the CT-e
    bool approved; // IDSTATUSNFE "A" instead of "P"
    int purchases; // purchases of the branch it is linked to; 0: not linked yet
    double value;
};
constexpr Bill kBills[] = {
    {0, 0, 25, false, true, 2, 842.17}, {0, 1, 18, false, false, 1, 315.40},
    {2, 2, 12, true, false, 0, 128.90}, {0, 0, 6, false, false, 0, 1290.00},
    {2, 1, 3, true, false, 0, 96.35},   {1, 2, 20, false, true, 1, 455.00},
    {1, 0, 9, false, false, 0, 610.80},
};

QString lastLaunch(SeedContext& c, const QString& branch) {
    QSqlQuery q = runQuery(c.db,
                           QStringLiteral("SELECT MAX(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL "
                                          "= ? AND LENGTH(NRLANCTONF) = 10"),
                           {branch});
    return q.next() ? q.value(0).toString() : QString();
}

// The purchases (type 01, not cancelled) of a branch no freight bill carried yet, the latest
// entered first, with their entry days.
QList<std::pair<QString, QDate>> freePurchases(SeedContext& c, const QString& branch) {
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral("SELECT N.NRLANCTONF, N.DTENTRSAID FROM NOTAFISCAL N WHERE N.CDFILIAL = ? "
                       "AND N.IDENTRSAIDOP = 'E' AND N.CDTIPOOPER = '01' AND N.IDSTATUS <> 'C' "
                       "AND NOT EXISTS (SELECT 1 FROM ITEMNOTAFISC R WHERE R.CDFILIAL = "
                       "N.CDFILIAL AND R.NRLANCTONF = N.NRLANCTONF) ORDER BY N.DTENTRSAID DESC, "
                       "N.NRLANCTONF DESC"),
        {branch});
    QList<std::pair<QString, QDate>> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toDateTime().date()});
    return out;
}

// Takes the latest purchase entered by the day the freight bill arrived, if any is left.
QString purchaseBefore(QList<std::pair<QString, QDate>>& free, const QDate& arrival) {
    for (qsizetype i = 0; i < free.size(); ++i)
        if (free[i].second.isValid() && free[i].second <= arrival)
            return free.takeAt(i).first;
    return {};
}

} // namespace

void seedFreightBills(SeedContext& c) {
    if (c.carriers.size() < 3 || c.branches.size() < 3)
        return;
    // The carriers also invoice as suppliers, so the freight screen's supplier filter finds them.
    BulkInsert suppliers(c.db, "FORNECEDOR",
                         {"CDFORNECED", "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN",
                          "NMFANTFORN", "IDSITUCADA", "IDTPFORPGTFO", "CDFORMAPAGTO"});
    QStringList codes, names;
    for (int i = 0; i < 3; ++i) {
        QSqlQuery t = runQuery(
            c.db, QStringLiteral("SELECT NMRAZSOCTRAN FROM TRANSPORT WHERE NRINSJURTRAN = ?"),
            {c.carriers[i]});
        names << (t.next() ? t.value(0).toString() : QStringLiteral("Transportadora"));
        codes << pad(800001 + i, 6);
        suppliers.add(
            {codes[i], "J", c.carriers[i], names[i], names[i].section(' ', 0, 1), "A", "1", "002"});
    }
    suppliers.flush();

    BulkInsert headers(c.db, "NOTAFISCAL",
                       {"CDFILIAL",     "NRLANCTONF",   "CDEMPRESA",   "CDFILIRECE",
                        "CDINSCESTA",   "IDENTRSAIDOP", "CDTIPOOPER",  "IDORIGDESTNF",
                        "IDTPIJURNF",   "NRINSJURNF",   "CDFORNECED",  "CDSERIEENTR",
                        "NRNOTAFISC",   "CDMODDOCFISC", "DTEMISSAO",   "DTENTRSAID",
                        "DTLANCAMENNF", "VRPRODUTOS",   "VRNOTAFISC",  "IDSTATUS",
                        "IDBLOQUEADO",  "IDSISTEMA",    "CDFISOPENTF", "IDSTATUSNFE",
                        "NRINSJURTRAN", "IDTPIJURTRAN", "CDOPERADOR",  "DTHRREGISTRO"});
    struct Link {
        QString branch, purchase, bill, number;
        double value;
        QString carrier;
    };
    QList<Link> links;
    QHash<QString, qint64> next;
    QHash<QString, QList<std::pair<QString, QDate>>> free;
    int number = 4100;
    for (const Bill& b : kBills) {
        const Branch& branch = c.branches[b.branch];
        if (!next.contains(branch.code)) {
            next[branch.code] = lastLaunch(c, branch.code).toLongLong();
            free[branch.code] = freePurchases(c, branch.code);
        }
        const QString launch = pad(++next[branch.code], 10);
        const QDate entry = c.opts.today.addDays(-b.daysAgo);
        const QString carrier = c.carriers[b.carrier];
        const QString nf = pad(++number, 9);
        headers.add({branch.code,
                     launch,
                     c.companyCode,
                     branch.code,
                     branch.stateRegistration,
                     "E",
                     "09",
                     "F",
                     "J",
                     carrier,
                     codes[b.carrier],
                     "1",
                     nf,
                     b.road ? "08" : "57",
                     c.at(entry.addDays(-1)),
                     c.at(entry),
                     c.at(entry, 10, 30),
                     b.value,
                     b.value,
                     "F",
                     "N",
                     "DFE",
                     "1353",
                     b.approved ? "A" : "P",
                     carrier,
                     "J",
                     "DEMO",
                     c.at(entry, 10, 45)});
        for (int k = 0; k < b.purchases; ++k)
            if (const QString purchase = purchaseBefore(free[branch.code], entry);
                !purchase.isEmpty())
                links.append(Link{branch.code, purchase, launch, nf, b.value, carrier});
    }
    headers.flush();
    // The closings keep a counter of launches per branch; the bills written here take numbers
    // past it, so it moves on with them or the next closing would take a bill's number.
    runQuery(c.db, QStringLiteral("UPDATE SEQLANCTO SET NRULTIMO = (SELECT MAX(CAST(N.NRLANCTONF "
                                  "AS BIGINT)) FROM NOTAFISCAL N WHERE N.CDFILIAL = "
                                  "SEQLANCTO.CDFILIAL AND LENGTH(N.NRLANCTONF) = 10) WHERE "
                                  "IDSEQUENCIA = 'NF'"));

    BulkInsert related(c.db, "ITEMNOTAFISC",
                       {"CDFILIAL", "NRLANCTONF", "NRSEQUITNOTA", "CDFILIALIT", "NRLANCTONFIT",
                        "CDSERIEENTR", "NRNOTAFISC", "VRNOTAFISC", "NRINSJURNF"});
    for (const Link& l : links)
        related.add(
            {l.branch, l.purchase, "001", l.branch, l.bill, "1", l.number, l.value, l.carrier});
    related.flush();
}

} // namespace nfe::db::seeding
