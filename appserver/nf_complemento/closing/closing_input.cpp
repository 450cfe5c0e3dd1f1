/*
 * Turns the closing call's positional arguments into ClosingArgs, then builds the Invoice the
 * closing stores by laying each sent packet over the stored invoice. decodeArguments reads every
 * argument from a fixed position. A scalar of the wrong type reads as an empty value, while a
 * packet position holding anything but a packet or null is refused. For each table, buildInvoice
 * picks one of four sources: whole data without deleted rows (liveRows), a delta over the stored
 * rows (applyDelta), a document-matched merge (mergeRelated), or the stored rows unchanged. It
 * then drops item taxes whose item is gone and stamps every row with the given branch and launch
 * number.
 */
#include "appserver/nf_complemento/closing/closing_input.h"

#include "appserver/common/refusal.h"
#include "contract/layouts.h"

#include <QSet>
#include <algorithm>

namespace nfe::appserver::nf::closing {

namespace {

using data::RowState;

// A null value means the screen sent no change for this table and becomes an absent optional. Any
// other non-packet value is refused with its 1-based position, so index 3 is reported as argument
// 4.
std::optional<Rows> packetAt(const QList<rpc::Arg>& args, int i) {
    const rpc::Value& v = args.at(i).value;
    if (v.isNull())
        return std::nullopt;
    if (v.type() != rpc::ValueType::Packet)
        refuse(QStringLiteral("Argumento %1 do fechamento deveria ser um pacote de dados e é %2.")
                   .arg(i + 1)
                   .arg(rpc::typeName(v.type())));
    return rowsOf(v.toPacket());
}

QString textAt(const QList<rpc::Arg>& args, int i) {
    const rpc::Value& v = args.at(i).value;
    // A value of any other type, null included, reads as an empty string; trimming is left to each
    // caller in decodeArguments.
    return v.type() == rpc::ValueType::String ? v.toString() : QString();
}

QDate dateAt(const QList<rpc::Arg>& args, int i) {
    const rpc::Value& v = args.at(i).value;
    // Only the date part of a DateTime is kept; every other type gives a null QDate.
    return v.type() == rpc::ValueType::DateTime ? v.toDateTime().date() : QDate();
}

double numberAt(const QList<rpc::Arg>& args, int i) {
    const rpc::Value& v = args.at(i).value;
    // Integers are widened to double, so the screen may send either numeric encoding; any other
    // type counts as 0.
    return v.type() == rpc::ValueType::Float     ? v.toDouble()
           : v.type() == rpc::ValueType::Integer ? double(v.toInteger())
                                                 : 0.0;
}

bool flagAt(const QList<rpc::Arg>& args, int i) {
    const rpc::Value& v = args.at(i).value;
    // Only a Boolean true gives true; a missing or differently typed value is false.
    return v.type() == rpc::ValueType::Boolean && v.toBool();
}

// The operation type's attributes travel as variants: a text, or null.
QString variantTextAt(const QList<rpc::Arg>& args, int i) {
    const rpc::Value& v = args.at(i).value;
    // Trimmed here, unlike textAt, so both callers get the attribute without padding.
    return v.type() == rpc::ValueType::String ? v.toString().trimmed() : QString();
}

// The row's key, from its original values when it has them (a Modified row's key may change).
QString keyOf(const Row& row, const QStringList& key, bool original = false) {
    QStringList parts;
    for (const QString& k : key)
        parts << (original ? row.originalValue(k) : row.value(k)).toString().trimmed();
    // Parts are trimmed and joined by the ASCII unit separator, so the keys ("A","BC") and
    // ("AB","C") stay distinct and padded values still match unpadded ones.
    return parts.join(QChar(0x1f));
}

// Source name -> stored name; no two sources share a stored name.
using Renaming = QHash<QString, QString>;

Renaming renamingOf(const QList<std::pair<const char*, const char*>>& map) {
    Renaming out;
    // A later pair with the same source replaces an earlier one, because QHash::insert overwrites.
    for (const auto& [src, dst] : map)
        out.insert(QString::fromLatin1(src), QString::fromLatin1(dst));
    return out;
}

} // namespace

bool ClosingArgs::released(const QString& code) const {
    // Codes are '#'-separated with empty pieces skipped, so "#A##B#" names A and B; the match is
    // exact and case-sensitive.
    return releaseList.split(QLatin1Char('#'), Qt::SkipEmptyParts).contains(code);
}

ClosingArgs decodeArguments(const QList<rpc::Arg>& args) {
    // The count is checked first because every read below uses args.at with a fixed position.
    if (args.size() != 35)
        refuse(QStringLiteral("O fechamento recebeu %1 argumentos; são 35.").arg(args.size()));
    ClosingArgs a;
    a.headerDelta = packetAt(args, 0);
    a.itemDelta = packetAt(args, 1);
    a.relatedData = packetAt(args, 2);
    a.chargeDelta = packetAt(args, 3);
    a.payableDelta = packetAt(args, 4);
    a.noteDelta = packetAt(args, 5);
    a.itemTaxData = packetAt(args, 6);
    a.taxTotalData = packetAt(args, 7);
    a.afDelta = packetAt(args, 8);
    a.itemData = packetAt(args, 9);
    a.receivingBranch = textAt(args, 10).trimmed();
    a.entryDate = dateAt(args, 11);
    a.stockOnline = textAt(args, 12);
    a.stockDate = dateAt(args, 13);
    a.postingDate = dateAt(args, 14);
    a.stockLaunch = textAt(args, 15).trimmed();
    a.productsValue = numberAt(args, 16);
    a.releaseList = textAt(args, 17);
    a.operationType = textAt(args, 18).trimmed();
    a.operatorCode = textAt(args, 19);
    a.otherInvoices = textAt(args, 20);
    a.series = textAt(args, 21).trimmed();
    a.processingBranch = textAt(args, 22).trimmed();
    a.returnFlag = flagAt(args, 23);
    a.invoiceValue = numberAt(args, 24);
    a.returnOperation = variantTextAt(args, 25);
    a.issuerIsBranch = flagAt(args, 26);
    a.integrationCode = textAt(args, 27);
    // Argument 29 is read only when it is a packet; null or any other type leaves nfeItemData
    // unset instead of being refused as packetAt would.
    if (args.at(28).value.type() == rpc::ValueType::Packet)
        a.nfeItemData = rowsOf(args.at(28).value.toPacket());
    a.apportionMark1 = textAt(args, 29);
    a.apportionMark2 = textAt(args, 30);
    a.stockCancelled = variantTextAt(args, 31);
    a.visibleTaxes = textAt(args, 32);
    a.nfeProtocol = textAt(args, 33);
    a.showNfeInfo = textAt(args, 34);
    return a;
}

QStringList chargeKey() {
    return {QStringLiteral("CDENCARGO")};
}
QStringList payableKey() {
    return {QStringLiteral("NRSEQVENPAG")};
}
QStringList noteKey() {
    return {QStringLiteral("NRDADOADIC")};
}
static QStringList afKey() {
    // The brand is part of an AF item: two brands of one product are two relations.
    return {QStringLiteral("CDFILDEST"),  QStringLiteral("CDFILLANC"),
            QStringLiteral("NRAUTOFORN"), QStringLiteral("CDPRODUTO"),
            QStringLiteral("CDMARCA"),    QStringLiteral("DTPROGENTAF")};
}

Rows applyDelta(Rows stored, const Rows& delta, const QStringList& key) {
    const auto remove = [&](const QString& k) {
        // Removes every stored row under that key, not only the first.
        stored.removeIf([&](const Row& r) { return keyOf(r, key) == k; });
    };
    for (const Row& d : delta) {
        switch (d.state) {
        case RowState::Inserted:
            // An insert whose key is already stored replaces that row, so an insert sent twice
            // leaves one row.
            remove(keyOf(d, key));
            stored.append(d.asStored());
            break;
        case RowState::Modified:
            // First removes the row under the key before the edit, then any row already under the
            // new key, so a key change neither leaves the old row behind nor duplicates the new
            // one. Without original values both calls use the current key.
            remove(keyOf(d, key, d.hasOriginal()));
            remove(keyOf(d, key));
            // Changed rows are appended as Unchanged rows without originals, so the result lists
            // the untouched stored rows first and then the changed rows in delta order.
            stored.append(d.asStored());
            break;
        case RowState::Deleted:
            remove(keyOf(d, key));
            break;
        // An unchanged delta row carries nothing to apply, so the stored copy stays.
        case RowState::Unchanged:
            break;
        }
    }
    return stored;
}

Rows liveRows(const Rows& data) {
    Rows out;
    for (const Row& r : data)
        if (r.state != RowState::Deleted &&
            r.text(QStringLiteral("IDDELETE")) != QLatin1String("S"))
            out.append(r);
    return out;
}

namespace {

// The document a related row names; a row naming none is told apart by its sequence.
QString citedKey(const Row& row, bool original) {
    // A row that cites a launch is keyed by its branch and launch; one that cites none is keyed by
    // "#" plus its NRSEQUITNOTA, so such rows match only by sequence.
    const auto read = [&](const char* f) {
        const QString field = QString::fromLatin1(f);
        return (original ? row.originalValue(field) : row.value(field)).toString().trimmed();
    };
    const QString launch = read("NRLANCTONFIT");
    return launch.isEmpty() ? QStringLiteral("#") + read("NRSEQUITNOTA")
                            : read("CDFILIALIT") + QChar(0x1f) + launch;
}

} // namespace

Rows mergeRelated(const Rows& stored, const Rows& sent) {
    Rows out = stored;
    const auto removeCited = [&](const QString& key) {
        out.removeIf([&](const Row& r) { return citedKey(r, false) == key; });
    };
    const QString seqField = QStringLiteral("NRSEQUITNOTA");
    for (const Row& row : sent) {
        if (row.state == RowState::Unchanged)
            continue;
        if (row.state == RowState::Deleted || row.text(QStringLiteral("IDDELETE")) == u"S") {
            // A modified row deleted afterwards travels as deleted with its stored values.
            removeCited(citedKey(row, row.state != RowState::Deleted && row.hasOriginal()));
            continue;
        }
        // The row stored under the pre-edit document is dropped, so changing the cited document
        // moves the row instead of copying it.
        if (row.state == RowState::Modified && row.hasOriginal())
            removeCited(citedKey(row, true));
        Row added = row.asStored();
        const QString key = citedKey(added, false);
        // If the document is already listed, its listed sequence replaces the sent one; when
        // several rows cite it, the last one found wins.
        QString seq = added.text(seqField);
        for (const Row& r : out)
            if (citedKey(r, false) == key)
                seq = r.text(seqField); // the same document again keeps its place
        // The old rows are removed before the taken check, so the document's own sequence does not
        // count as taken.
        removeCited(key);
        const auto taken = [&](const QString& s) {
            return std::any_of(out.cbegin(), out.cend(),
                               [&](const Row& r) { return r.text(seqField) == s; });
        };
        // A missing or clashing sequence becomes one past the highest in the list, zero-padded to
        // three digits. With 001 and 004 present it becomes 005; non-numeric sequences count as 0.
        if (seq.isEmpty() || taken(seq)) {
            int top = 0;
            for (const Row& r : out)
                top = std::max(top, r.text(seqField).toInt());
            seq = QString::number(top + 1).rightJustified(3, QLatin1Char('0'));
        }
        added.set(seqField, seq);
        out.append(added);
    }
    return out;
}

Rows itemTaxesFromWork(const Rows& work) {
    // Built once per process from the layout's work-to-stored pairs plus three more; an appended
    // pair whose source repeats a layout source overrides it.
    static const Renaming map = [] {
        auto pairs = contract::layouts::itemTaxWorkFields();
        pairs.append(contract::layouts::FieldPairs{{"NRSEQITPRO", "NRITPROIMPOS"},
                                                   {"VR1REDBCIMPOIT", "VR1PERREDBCIT"},
                                                   {"IDTRATIMPO", "IDTRATIMPO"}});
        return renamingOf(pairs);
    }();
    Rows out;
    // CDFILIAL, NRLANCTONF and NRITPROIMPOS exist in every output row (null until set), ready for
    // the default below and for the key stamping in buildInvoice.
    RowRenamer renamed(map, {QStringLiteral("CDFILIAL"), QStringLiteral("NRLANCTONF"),
                             QStringLiteral("NRITPROIMPOS")});
    for (const Row& r : liveRows(work)) {
        Row t = renamed(r);
        // A work row without a tax item number gets item number 1.
        if (t.text(QStringLiteral("NRITPROIMPOS")).isEmpty())
            t.set(QStringLiteral("NRITPROIMPOS"), QStringLiteral("1"));
        out.append(t);
    }
    return out;
}

Rows taxTotalsFromWork(const Rows& work) {
    static const Renaming map = [] {
        auto pairs = contract::layouts::taxTotalWorkFields();
        pairs.append(std::pair<const char*, const char*>{"VRBCALIMPTOT", "VRTOTBCALCNF"});
        return renamingOf(pairs);
    }();
    Rows out;
    // The key fields are carried the same way as in itemTaxesFromWork, so buildInvoice stamps
    // slots that already exist.
    RowRenamer renamed(map, {QStringLiteral("CDFILIAL"), QStringLiteral("NRLANCTONF")});
    for (const Row& r : liveRows(work))
        out.append(renamed(r));
    return out;
}

Invoice buildInvoice(const ClosingArgs& args, const Invoice& stored, const QString& branch,
                     const QString& launch) {
    Invoice inv;
    inv.header = stored.header;
    // Only inserted and modified header rows are laid over the stored header, field by field, so
    // fields the delta lacks keep their stored values. Deleted header rows are ignored, and with
    // several rows the later ones win. Items follow a fixed precedence: whole item data first,
    // then the item delta over the stored items, then the stored items unchanged.
    if (args.headerDelta)
        for (const Row& r : *args.headerDelta)
            if (r.state == RowState::Inserted || r.state == RowState::Modified)
                r.forEach(
                    [&](const QString& field, const QVariant& v) { inv.header.set(field, v); });
    // The whole items travel with every closing; the item delta only says what changed.
    inv.items = args.itemData ? liveRows(*args.itemData)
                : args.itemDelta
                    ? applyDelta(stored.items, *args.itemDelta, {QStringLiteral("NRSEQITPROD")})
                    : stored.items;
    // Work tables, when sent, replace the stored taxes wholesale; a null argument keeps the stored
    // rows.
    inv.itemTaxes = args.itemTaxData ? itemTaxesFromWork(*args.itemTaxData) : stored.itemTaxes;
    inv.taxTotals = args.taxTotalData ? taxTotalsFromWork(*args.taxTotalData) : stored.taxTotals;
    // A new invoice has nothing stored to keep: its list is taken whole.
    const bool storedInvoice = !stored.header.text(QStringLiteral("NRLANCTONF")).isEmpty();
    // A null related argument keeps the stored list, whether or not the invoice is new.
    inv.related = !args.relatedData ? stored.related
                  : storedInvoice   ? mergeRelated(stored.related, *args.relatedData)
                                    : liveRows(*args.relatedData);
    inv.charges = args.chargeDelta ? applyDelta(stored.charges, *args.chargeDelta, chargeKey())
                                   : stored.charges;
    inv.payables = args.payableDelta ? applyDelta(stored.payables, *args.payableDelta, payableKey())
                                     : stored.payables;
    inv.notes =
        args.noteDelta ? applyDelta(stored.notes, *args.noteDelta, noteKey()) : stored.notes;
    inv.afRelations =
        args.afDelta ? applyDelta(stored.afRelations, *args.afDelta, afKey()) : stored.afRelations;
    // AF rows marked IDDELETE "S" are dropped whether they came from storage or from the delta.
    inv.afRelations.removeIf(
        [](const Row& r) { return r.text(QStringLiteral("IDDELETE")) == QLatin1String("S"); });

    // Children of items the invoice no longer has go with them.
    QSet<QString> kept;
    // An item tax is kept only if some kept item has the same trimmed NRSEQITPROD.
    for (const Row& item : inv.items)
        kept.insert(item.text(QStringLiteral("NRSEQITPROD")));
    inv.itemTaxes.removeIf(
        [&](const Row& t) { return !kept.contains(t.text(QStringLiteral("NRSEQITPROD"))); });

    // Every row carries the invoice's key, whatever the screen wrote there ("NOVOCODIGO").
    const auto own = [&](Row& r) {
        r.set(QStringLiteral("CDFILIAL"), branch);
        r.set(QStringLiteral("NRLANCTONF"), launch);
    };
    // Stamping runs last, so rows from storage, deltas and work tables all end with the caller's
    // branch and launch.
    own(inv.header);
    for (Rows* rows : {&inv.items, &inv.itemTaxes, &inv.taxTotals, &inv.charges, &inv.payables,
                       &inv.notes, &inv.related, &inv.afRelations})
        for (Row& r : *rows)
            own(r);
    return inv;
}

} // namespace nfe::appserver::nf::closing
