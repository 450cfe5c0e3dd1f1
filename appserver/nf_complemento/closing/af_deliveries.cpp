/*
 * Keeps the delivered and written-off quantities of AF programmed deliveries (PROGENTAF) in step
 * with an invoice's AF relations. deliveriesOf and relatedItems read relations from an invoice,
 * and relationProblems checks them against AUTOFORNE, FORNECEDOR and PROGENTAF without writing
 * anything. moveDeliveries applies the net difference between two delivery lists to QTENTREGUE,
 * while takeBackWriteOffs and writeOffRest undo and record the invoice's BAIXAAF write-offs. Each
 * writer answers the AF items it touched, which refreshSituation takes to recompute each AF's
 * IDSITUAF. Deliveries are matched by item key plus the wall-clock text of DTPROGENTAF, so a date
 * read from any database or packet names the same delivery.
 */
#include "appserver/nf_complemento/closing/af_deliveries.h"

#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/closing/closing_store.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <cmath>

namespace nfe::appserver::nf::af {

namespace {

// Quantities carry three decimals (see quantity), so smaller differences count as zero;
// refreshSituation's SQL repeats the same 0.0005 literally, and both must change together.
constexpr double kTolerance = 0.0005;

QString textOf(QSqlQuery& q, int i) {
    return q.value(i).toString().trimmed();
}

// The delivery date as the wall clock reads it: SQLite hands back the stored text, PostgreSQL a
// date-time, and the screen's packets a local date-time; all name the same day and hour.
QString wallOf(const QVariant& v) {
    // A null or unparseable date gives an empty string, so such a delivery matches no stored
    // delivery unless a stored date also fails to parse.
    const QDateTime d = closing::columnValue(QStringLiteral("DTPROGENTAF"), v).toDateTime();
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// The order matches the five placeholders of kItemWhere; callers append DTPROGENTAF or other binds
// after these, so the two must change together.
QVariantList keyBinds(const AfItem& i) {
    return {i.destination, i.launching, i.number, i.product, i.brand};
}

const QString kItemWhere = QStringLiteral("CDFILDEST = ? AND CDFILLANC = ? AND NRAUTOFORN = ? AND "
                                          "CDPRODUTO = ? AND CDMARCA = ?");

// One programmed delivery as stored, with its date as the column holds it (to name the row).
struct Stored {
    // The raw column value, bound back unchanged in UPDATEs so the WHERE meets the stored row
    // exactly, whatever type the driver returned.
    QVariant date;
    // The comparable text from wallOf, which find matches against.
    QString wall;
    double programmed = 0, delivered = 0, writtenOff = 0;
};

// Reads every programmed delivery of one AF item in date order; an item with no PROGENTAF rows
// gives an empty list.
QList<Stored> storedOf(QSqlDatabase& db, const AfItem& item) {
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT DTPROGENTAF, QTPROGENTAF, QTENTREGUE, QTBAIXADA "
                                          "FROM PROGENTAF WHERE ") +
                               kItemWhere + QStringLiteral(" ORDER BY DTPROGENTAF"),
                           keyBinds(item));
    QList<Stored> out;
    while (q.next())
        out.append({q.value(0), wallOf(q.value(0)), q.value(1).toDouble(), q.value(2).toDouble(),
                    q.value(3).toDouble()});
    return out;
}

// Linear search; the first delivery with that wall text wins. The pointer aims into the given
// list, so it is valid only while that list lives.
const Stored* find(const QList<Stored>& stored, const QString& wall) {
    for (const Stored& s : stored)
        if (s.wall == wall)
            return &s;
    return nullptr;
}

AfItem itemOf(const closing::Row& r) {
    return {r.text(QStringLiteral("CDFILDEST")), r.text(QStringLiteral("CDFILLANC")),
            r.text(QStringLiteral("NRAUTOFORN")), r.text(QStringLiteral("CDPRODUTO")),
            r.text(QStringLiteral("CDMARCA"))};
}

// Only IDSTATUS "C" counts as cancelled; any other or empty status is live.
bool cancelled(const closing::Invoice& inv) {
    return inv.header.text(QStringLiteral("IDSTATUS")) == QLatin1String("C");
}

// Keeps the first occurrence of each key, in input order.
QList<AfItem> distinct(const QList<AfItem>& items) {
    QList<AfItem> out;
    QSet<QString> seen;
    for (const AfItem& i : items)
        if (!seen.contains(i.key())) {
            seen.insert(i.key());
            out.append(i);
        }
    return out;
}

// Quantities in the clerk's notation: "1.234,500".
QString quantity(double q) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(q, 'f', 3);
}

} // namespace

// Fields are joined with U+001F so that splits like "1","23" and "12","3" give different keys, as
// long as no field holds that character.
QString AfItem::afKey() const {
    return QStringList{destination, launching, number}.join(QChar(0x1f));
}

QString AfItem::key() const {
    return QStringList{destination, launching, number, product, brand}.join(QChar(0x1f));
}

// One Delivery per relation row, duplicates included: two relations to the same delivery stay
// separate and moveDeliveries adds them together.
QList<Delivery> deliveriesOf(const closing::Invoice& inv) {
    QList<Delivery> out;
    if (cancelled(inv))
        return out;
    for (const closing::Row& r : inv.afRelations)
        out.append({itemOf(r),
                    closing::columnValue(QStringLiteral("DTPROGENTAF"),
                                         r.value(QStringLiteral("DTPROGENTAF")))
                        .toDateTime(),
                    r.number(QStringLiteral("QTNFRELACAF"))});
    return out;
}

QList<AfItem> relatedItems(const closing::Invoice& inv) {
    QList<AfItem> items;
    if (!cancelled(inv))
        for (const closing::Row& r : inv.afRelations)
            items.append(itemOf(r));
    return distinct(items);
}

// Checks each relation against the database in turn, then the per-product totals; an invalid
// quantity or a missing AF ends the checks for that relation.
QStringList relationProblems(QSqlDatabase& db, const closing::Invoice& inv,
                             const closing::Invoice& stored) {
    QStringList out;
    if (cancelled(inv) || inv.afRelations.isEmpty())
        return out;
    // The same item-plus-wall key moveDeliveries uses, so a relation counts as already stored only
    // for the same item and the same day and hour.
    const auto deliveryKey = [](const closing::Row& r) {
        return itemOf(r).key() + QChar(0x1f) + wallOf(r.value(QStringLiteral("DTPROGENTAF")));
    };
    QSet<QString> storedDeliveries;
    for (const closing::Row& r : stored.afRelations)
        storedDeliveries.insert(deliveryKey(r));
    const closing::Row& h = inv.header;
    QHash<QString, double> onItems, related;
    // Sums per product across items, e.g. two items of product P with 3 and 2 give P = 5.
    for (const closing::Row& item : inv.items)
        onItems[item.text(QStringLiteral("CDPRODUTO"))] +=
            item.number(QStringLiteral("QTITEMPROD"));
    // The branch that receives the goods: CDFILIRECE when set, otherwise CDFILIAL.
    const QString receiving = h.text(QStringLiteral("CDFILIRECE")).isEmpty()
                                  ? h.text(QStringLiteral("CDFILIAL"))
                                  : h.text(QStringLiteral("CDFILIRECE"));
    // Suppliers of one relation group deliver each other's AFs.
    const auto groupOf = [&](const QString& supplier) {
        // One query per call, so per relation; an unknown supplier gives an empty group.
        QSqlQuery q = runQuery(db,
                               QStringLiteral("SELECT COALESCE(CDFORNERELAC, CDFORNECED) FROM "
                                              "FORNECEDOR WHERE CDFORNECED = ?"),
                               {supplier});
        return q.next() ? textOf(q, 0) : QString();
    };
    // An empty group here (supplier not registered) fails the supplier check below for every
    // relation.
    const QString invoiceGroup = groupOf(h.text(QStringLiteral("CDFORNECED")));
    for (const closing::Row& r : inv.afRelations) {
        const AfItem item = itemOf(r);
        const double q = r.number(QStringLiteral("QTNFRELACAF"));
        // NaN, infinite or negative quantities are reported and kept out of the per-product sum.
        if (!std::isfinite(q) || q < 0) {
            out << QStringLiteral("A quantidade relacionada à AF %1 do produto %2 é inválida (%3).")
                       .arg(item.number, item.product, quantity(q));
            continue;
        }
        QSqlQuery a =
            runQuery(db,
                     QStringLiteral("SELECT CDFORNECED, IDSITUAF FROM AUTOFORNE WHERE CDFILDEST = "
                                    "? AND CDFILLANC = ? AND NRAUTOFORN = ?"),
                     {item.destination, item.launching, item.number});
        if (!a.next()) {
            out << QStringLiteral("A AF %1 da filial %2 não existe.")
                       .arg(item.number, item.destination);
            continue;
        }
        const QString afSupplier = textOf(a, 0);
        // A cancelled AF blocks only deliveries the stored invoice did not already relate, so
        // re-closing an invoice is not refused for an AF cancelled afterwards.
        if (textOf(a, 1) == QLatin1String("C") && !storedDeliveries.contains(deliveryKey(r)))
            out << QStringLiteral("A AF %1 está cancelada.").arg(item.number);
        if (item.destination != receiving)
            out << QStringLiteral("A AF %1 é destinada à filial %2, não à filial %3 que recebe a "
                                  "nota fiscal.")
                       .arg(item.number, item.destination, receiving);
        if (invoiceGroup.isEmpty() || groupOf(afSupplier) != invoiceGroup)
            out << QStringLiteral("A AF %1 é do fornecedor %2, que não é o da nota fiscal.")
                       .arg(item.number, afSupplier);
        const QString wall = wallOf(r.value(QStringLiteral("DTPROGENTAF")));
        if (!find(storedOf(db, item), wall))
            out << QStringLiteral("A AF %1 não programa entrega do produto %2, marca %3, em %4.")
                       .arg(item.number, item.product, item.brand,
                            QDateTime::fromString(wall, QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                .toString(QStringLiteral("dd/MM/yyyy")));
        if (!onItems.contains(item.product))
            out << QStringLiteral("O produto %1 relacionado à AF %2 não está nos itens da nota "
                                  "fiscal.")
                       .arg(item.product, item.number);
        // Summed even for products not on the items; the excess loop below skips those, since the
        // earlier fault already names them.
        related[item.product] += q;
    }
    // Sorted so the faults come out in a stable order regardless of hash order.
    QStringList products = related.keys();
    products.sort();
    for (const QString& p : products)
        if (onItems.contains(p) && related.value(p) > onItems.value(p) + kTolerance)
            out << QStringLiteral("A quantidade do produto %1 relacionada às AFs (%2) excede a dos "
                                  "itens da nota fiscal (%3).")
                       .arg(p, quantity(related.value(p)), quantity(onItems.value(p)));
    // Several relations of one AF can raise the same text, e.g. the same wrong branch; each is
    // kept once.
    out.removeDuplicates();
    return out;
}

// Nets before and after per delivery first, so only the difference is written: before 5 and after
// 8 on one delivery give a single +3; an unchanged delivery nets to 0 and is skipped.
QList<AfItem> moveDeliveries(QSqlDatabase& db, const QList<Delivery>& before,
                             const QList<Delivery>& after) {
    struct Move {
        AfItem item;
        QString wall;
        double delta = 0;
    };
    QHash<QString, Move> moves;
    // Keeps first-seen order so the UPDATEs run in a deterministic order, which QHash iteration
    // would not give.
    QStringList order;
    const auto add = [&](const Delivery& d, double sign) {
        const QString wall = wallOf(d.date);
        const QString k = d.item.key() + QChar(0x1f) + wall;
        if (!moves.contains(k)) {
            moves.insert(k, {d.item, wall, 0});
            order << k;
        }
        moves[k].delta += sign * d.quantity;
    };
    for (const Delivery& d : before)
        add(d, -1);
    for (const Delivery& d : after)
        add(d, +1);
    QList<AfItem> touched;
    for (const QString& k : order) {
        const Move& m = moves.value(k);
        if (std::abs(m.delta) < 1e-9)
            continue;
        const QList<Stored> stored = storedOf(db, m.item);
        // A delivery gone with its AF has nothing left to give back.
        const Stored* s = find(stored, m.wall);
        // A delivery no longer stored is neither updated nor counted as touched.
        if (!s)
            continue;
        // Never below nothing delivered, whatever an older closing counted.
        QVariantList binds{m.delta, m.delta};
        binds << keyBinds(m.item) << s->date;
        runQuery(db,
                 QStringLiteral("UPDATE PROGENTAF SET QTENTREGUE = CASE WHEN QTENTREGUE + ? < 0 "
                                "THEN 0 ELSE QTENTREGUE + ? END WHERE ") +
                     kItemWhere + QStringLiteral(" AND DTPROGENTAF = ?"),
                 binds);
        touched.append(m.item);
    }
    return distinct(touched);
}

// Reverses every BAIXAAF write-off of the invoice (branch plus launch number) from QTBAIXADA, then
// deletes those rows.
QList<AfItem> takeBackWriteOffs(QSqlDatabase& db, const QString& branch, const QString& launch) {
    struct WriteOff {
        AfItem item;
        QVariant date;
        double amount = 0;
    };
    QList<WriteOff> writeOffs;
    {
        // Read whole before writing: PostgreSQL drops a result still being read when the
        // connection runs another statement.
        QSqlQuery q = runQuery(db,
                               QStringLiteral("SELECT CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, "
                                              "CDMARCA, DTPROGENTAF, QTBAIXADA FROM BAIXAAF WHERE "
                                              "CDFILIAL = ? AND NRLANCTONF = ?"),
                               {branch, launch});
        while (q.next())
            writeOffs.append(
                {{textOf(q, 0), textOf(q, 1), textOf(q, 2), textOf(q, 3), textOf(q, 4)},
                 q.value(5),
                 q.value(6).toDouble()});
    }
    QList<AfItem> items;
    for (const WriteOff& w : writeOffs) {
        // Clamped at zero like moveDeliveries: QTBAIXADA 1 less a write-off of 3 leaves 0.
        QVariantList binds{w.amount, w.amount};
        binds << keyBinds(w.item) << w.date;
        runQuery(db,
                 QStringLiteral("UPDATE PROGENTAF SET QTBAIXADA = CASE WHEN QTBAIXADA - ? < 0 "
                                "THEN 0 ELSE QTBAIXADA - ? END WHERE ") +
                     kItemWhere + QStringLiteral(" AND DTPROGENTAF = ?"),
                 binds);
        items.append(w.item);
    }
    // Runs after every UPDATE, so the rows read above are gone only once their amounts are given
    // back.
    runQuery(db, QStringLiteral("DELETE FROM BAIXAAF WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
             {branch, launch});
    return distinct(items);
}

// For each delivery of the items, rest = programmed - delivered - written off; e.g. 10 - 6 - 1 = 3
// is added to QTBAIXADA and recorded in one BAIXAAF row of 3.
int writeOffRest(QSqlDatabase& db, const QString& branch, const QString& launch,
                 const QList<AfItem>& items, const QString& operatorCode) {
    int count = 0;
    // One timestamp for every row written in this call.
    const QDateTime now = QDateTime::currentDateTime();
    for (const AfItem& item : distinct(items))
        for (const Stored& s : storedOf(db, item)) {
            const double rest = s.programmed - s.delivered - s.writtenOff;
            // Skips fully settled deliveries and over-delivered ones, whose rest is negative.
            if (rest <= kTolerance)
                continue;
            QVariantList binds{rest};
            binds << keyBinds(item) << s.date;
            runQuery(db,
                     QStringLiteral("UPDATE PROGENTAF SET QTBAIXADA = QTBAIXADA + ? WHERE ") +
                         kItemWhere + QStringLiteral(" AND DTPROGENTAF = ?"),
                     binds);
            runQuery(db,
                     QStringLiteral("INSERT INTO BAIXAAF (CDFILIAL, NRLANCTONF, CDFILDEST, "
                                    "CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, DTPROGENTAF, "
                                    "QTBAIXADA, CDOPERADOR, DTHRREGISTRO) VALUES (?, ?, ?, ?, ?, "
                                    "?, ?, ?, ?, ?, ?)"),
                     {branch, launch, item.destination, item.launching, item.number, item.product,
                      item.brand, s.date, rest, operatorCode, now});
            // Counts deliveries written off, not items.
            ++count;
        }
    return count;
}

// Runs once per AF, since several items (products, brands) share one AF.
void refreshSituation(QSqlDatabase& db, const QList<AfItem>& items) {
    QSet<QString> seen;
    for (const AfItem& i : items) {
        if (seen.contains(i.afKey()))
            continue;
        seen.insert(i.afKey());
        // Ties the PROGENTAF subquery to the outer AUTOFORNE row; it fills both %1 slots.
        const QString same = QStringLiteral("P.CDFILDEST = AUTOFORNE.CDFILDEST AND P.CDFILLANC = "
                                            "AUTOFORNE.CDFILLANC AND P.NRAUTOFORN = "
                                            "AUTOFORNE.NRAUTOFORN");
        // Sets "A" when any delivery falls short by more than 0.0005, otherwise "B"; a "C" AF is
        // never touched, nor is an AF with no PROGENTAF rows, thanks to the second EXISTS.
        runQuery(db,
                 QStringLiteral("UPDATE AUTOFORNE SET IDSITUAF = CASE WHEN EXISTS (SELECT 1 FROM "
                                "PROGENTAF P WHERE %1 AND P.QTENTREGUE + P.QTBAIXADA < "
                                "P.QTPROGENTAF - 0.0005) THEN 'A' ELSE 'B' END WHERE CDFILDEST = "
                                "? AND CDFILLANC = ? AND NRAUTOFORN = ? AND IDSITUAF <> 'C' AND "
                                "EXISTS (SELECT 1 FROM PROGENTAF P WHERE %1)")
                     .arg(same),
                 {i.destination, i.launching, i.number});
    }
}

} // namespace nfe::appserver::nf::af
