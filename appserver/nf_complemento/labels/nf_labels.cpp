/*
 * Serves the invoice label screen: one method answers an invoice's labelled items with its stored
 * labels, and the other replaces the invoice's free labels with the ones the screen sent. Storing
 * runs in a fixed order. It reads the packet's rows, checks access and the edit lock, and loads
 * the items with their kept labels. Then the labels go to availableLabels for the rules, and the
 * free labels are deleted and the available ones inserted. Both methods share the query that picks
 * the labelled items and the test for a kept label.
 */
#include "appserver/nf_complemento/labels/nf_labels.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"
#include "appserver/nf_complemento/labels/label_rules.h"
#include "contract/layouts.h"
#include "platform/db/bulk_insert.h"

namespace nfe::appserver::nf {

namespace {

// The invoice's labelled items; the batch's validity is the latest the branch keeps for it.
const QString kLabelledItems = QStringLiteral(
    " FROM ITEMPRODUTO I JOIN NOTAFISCAL N ON N.CDFILIAL = I.CDFILIAL AND N.NRLANCTONF = "
    "I.NRLANCTONF JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO JOIN FILIAL F ON F.CDFILIAL = "
    "COALESCE(N.CDFILIRECE, N.CDFILIAL) JOIN PARAMDFE D ON D.CDFILIAL = N.CDFILIAL WHERE "
    "I.CDFILIAL = ? AND I.NRLANCTONF = ? AND N.IDSTATUS <> 'C' AND F.IDFUNCAOFILI = 'O' AND "
    "D.IDETIQPRODOL = 'S' AND I.QTITEMPROD > 0");

// A label no longer free to regenerate: used, or taken by an order.
const QString kKeptLabel = QStringLiteral("(IDSTATUSETIQ <> 'A' OR COALESCE(NRPEDEXOL, '') <> '')");

data::DataPacket labelledItems(QSqlDatabase& db, const QString& branch, const QString& launch) {
    // Built once on first call. IDCHECK is always answered as 'N'. LOTESUBLOTE joins lot and
    // sublot with a slash: lot "L1" with sublot "2" gives "L1/2", no sublot gives "L1", and no lot
    // either gives an empty text. DTVALILOTE looks in the stock of the movement branch, else the
    // receiving branch, else the invoice's own branch. It is null for an item without a lot,
    // because the subquery then has no rows to take MAX of.
    static const QString sql =
        selectOf(
            layouts::prodEtiq(), QStringLiteral("I"),
            {{"IDCHECK", "'N'"},
             {"CDARVPROD", "P.CDARVPROD"},
             {"NMPRODUTO", "P.NMPRODUTO"},
             {"SGUNIDADE", "COALESCE(I.SGUNIDADE, P.SGUNIDADE)"},
             {"LOTESUBLOTE", "CASE WHEN COALESCE(I.NRSUBLOTE, '') = '' THEN "
                             "COALESCE(I.NRLOTEESTQ, '') ELSE I.NRLOTEESTQ || '/' || "
                             "I.NRSUBLOTE END"},
             {"DTVALILOTE",
              "(SELECT MAX(S.DTVALILOTE) FROM SALDOESTOQUE S WHERE S.CDFILIAL = "
              "COALESCE(I.CDFILIMOVI, N.CDFILIRECE, N.CDFILIAL) AND S.CDPRODUTO = I.CDPRODUTO AND "
              "S.NRLOTEESTQ = COALESCE(I.NRLOTEESTQ, '') AND S.NRSUBLOTE = "
              "COALESCE(I.NRSUBLOTE, '') AND COALESCE(I.NRLOTEESTQ, '') <> '')"}}) +
        kLabelledItems + QStringLiteral(" ORDER BY I.NRSEQITPROD");
    // The two binds fill the two placeholders of kLabelledItems, branch first.
    return queryPacket(db, sql, {branch, launch}, layouts::prodEtiq());
}

// Answers two packets in a list: the labelled items first, then every stored label of the invoice,
// kept or free, ordered by item and label sequence.
rpc::Value labelsOfInvoice(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    // Refuses before any query runs when the operator may not see this invoice.
    requireInvoice(c, branch, launch);
    static const QString sql =
        selectOf(layouts::insEtiqueta(), QStringLiteral("E")) +
        QStringLiteral(" FROM ETIQUETA E WHERE E.CDFILIAL = ? AND E.NRLANCTONF = ? ORDER BY "
                       "E.NRSEQITPROD, E.NRSEQETIQ");
    return rpc::Value(QList<rpc::Value>{
        rpc::Value(labelledItems(c.db, branch, launch)),
        rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::insEtiqueta()))});
}

// The packet's rows as labels; a deleted row is one the screen dropped, not one to store.
QList<labels::SentLabel> sentLabels(const data::DataPacket& p, bool& anyRow, QString& branch,
                                    QString& launch) {
    // Maps each field name to its column, so the packet's fields may come in any order.
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        at.insert(p.fields[i].name, i);
    // Every field read below must exist, or the packet is refused before any row is looked at.
    for (const char* field : {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "NRSEQETIQ", "CDPRODUTO",
                              "QTETIQPROD", "VRPESOETIQ", "IDSTATUSETIQ", "CDCODBARRAETIQ"})
        if (!at.contains(QString::fromLatin1(field)))
            refuse(QStringLiteral("O pacote de etiquetas não tem o campo %1.")
                       .arg(QString::fromLatin1(field)));
    // A value missing from a row reads as empty text or zero rather than failing here;
    // availableLabels then refuses a zero count or weight.
    const auto text = [&](const data::PacketRow& r, const char* f) {
        return r.values.value(at[QString::fromLatin1(f)]).toString().trimmed();
    };
    const auto number = [&](const data::PacketRow& r, const char* f) {
        return r.values.value(at[QString::fromLatin1(f)]).toDouble();
    };
    QList<labels::SentLabel> out;
    anyRow = false;
    for (const data::PacketRow& r : p.rows) {
        const QString rowBranch = text(r, "CDFILIAL"), rowLaunch = text(r, "NRLANCTONF");
        // The first row fixes the invoice, and every later row must name the same one. This
        // includes deleted rows, since the check comes before the deletion test.
        if (!anyRow) {
            branch = rowBranch;
            launch = rowLaunch;
            anyRow = true;
        } else if (rowBranch != branch || rowLaunch != launch) {
            refuse(QStringLiteral("As etiquetas enviadas são de mais de uma nota fiscal."));
        }
        // Deleted rows still set anyRow. So a packet whose rows are all deleted goes on to
        // storeLabels with no labels, and the invoice's free labels are deleted with none
        // inserted.
        if (r.state == data::RowState::Deleted)
            continue;
        out.append({rowBranch, rowLaunch, text(r, "NRSEQITPROD"), text(r, "NRSEQETIQ"),
                    text(r, "CDPRODUTO"), text(r, "IDSTATUSETIQ"), text(r, "CDCODBARRAETIQ"),
                    number(r, "QTETIQPROD"), number(r, "VRPESOETIQ")});
    }
    return out;
}

// The invoice's labelled items with what their used labels take of them.
QHash<QString, labels::LabelledItem> itemsToLabel(QSqlDatabase& db, const QString& branch,
                                                  const QString& launch) {
    // Keyed by the trimmed item sequence, the same key SentLabel::item holds after trimming.
    QHash<QString, labels::LabelledItem> items;
    QSqlQuery q = runQuery(
        db, QStringLiteral("SELECT I.NRSEQITPROD, I.CDPRODUTO, I.QTITEMPROD") + kLabelledItems,
        {branch, launch});
    while (q.next())
        items.insert(q.value(0).toString().trimmed(),
                     {q.value(1).toString().trimmed(), q.value(2).toDouble(), 0.0, {}});
    // Reads only kept labels. Their weights add up per item, so availableLabels can check that
    // kept plus new labels stay within the item's quantity.
    QSqlQuery kept = runQuery(
        db,
        QStringLiteral("SELECT NRSEQITPROD, NRSEQETIQ, VRPESOETIQ, IDSTATUSETIQ FROM ETIQUETA "
                       "WHERE CDFILIAL = ? AND NRLANCTONF = ? AND ") +
            kKeptLabel,
        {branch, launch});
    while (kept.next()) {
        const auto item = items.find(kept.value(0).toString().trimmed());
        if (item == items.end())
            continue; // an item no longer labelled keeps its labels, untouched
        // The status is kept per label sequence, so a kept label sent again can be matched to its
        // stored status.
        item->keptStatus.insert(kept.value(1).toString().trimmed(),
                                kept.value(3).toString().trimmed());
        item->keptWeight += kept.value(2).toDouble();
    }
    return items;
}

// Stores the screen's labels of one invoice and answers how many were inserted, as text.
rpc::Value storeLabels(CallContext& c) {
    if (c.arg(0).type() != rpc::ValueType::Packet)
        refuse(QStringLiteral("As etiquetas deveriam vir num pacote de dados e vieram como %1.")
                   .arg(rpc::typeName(c.arg(0).type())));
    bool anyRow = false;
    QString branch, launch;
    const QList<labels::SentLabel> sent = sentLabels(c.arg(0).toPacket(), anyRow, branch, launch);
    // anyRow is false only for a packet with no rows at all. Without any row there is no branch or
    // launch to check.
    if (!anyRow)
        refuse(QStringLiteral("Nenhuma etiqueta foi enviada para gravar."));
    requireInvoice(c, branch, launch);
    // A launch not yet stored has no items to label.
    if (isNewLaunch(launch))
        refuse(QStringLiteral("Etiquetas sem lançamento: feche a nota fiscal primeiro."));
    // Refuses while another session holds the invoice for editing.
    requireNotLockedByOther(c, branch, launch);

    const QHash<QString, labels::LabelledItem> items = itemsToLabel(c.db, branch, launch);
    // Every rule runs here, before the DELETE below. A refused packet therefore throws before any
    // stored label is removed.
    const QList<labels::SentLabel> available = labels::availableLabels(sent, items);

    // Kept labels stay, and availableLabels leaves them out of the list. Because of that,
    // inserting cannot meet an existing kept label.
    runQuery(c.db,
             QStringLiteral("DELETE FROM ETIQUETA WHERE CDFILIAL = ? AND NRLANCTONF = ? AND NOT ") +
                 kKeptLabel,
             {branch, launch});
    {
        db::BulkInsert rows(c.db, QStringLiteral("ETIQUETA"),
                            {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "NRSEQETIQ", "CDPRODUTO",
                             "QTETIQPROD", "VRPESOETIQ", "QTTOTALPRODETIQ", "IDSTATUSETIQ",
                             "CDCODBARRAETIQ", "NRPEDEXOL"});
        // The item's quantity and product are the stored ones, whatever the screen sent.
        for (const labels::SentLabel& l : available) {
            // availableLabels refuses a label whose item is not labelled, so every l.item here is
            // a key of items.
            const labels::LabelledItem& item = items[l.item];
            // Every inserted label starts as available ("A") with a null NRPEDEXOL, so it counts
            // as free on the next store.
            rows.add({branch, launch, l.item, l.sequence, item.product, l.count, l.weight,
                      item.quantity, QStringLiteral("A"), l.barCode,
                      QVariant(QMetaType(QMetaType::QString))});
        }
        // Sends whatever rows add() has not yet written.
        rows.flush();
    }
    return rpc::Value(QString::number(available.size()));
}

} // namespace

// GetEtiqueta reads and setEtiquetaProdOl stores.
Handlers labelHandlers() {
    return {{"GetEtiqueta", labelsOfInvoice}, {"setEtiquetaProdOl", storeLabels}};
}

} // namespace nfe::appserver::nf
