/*
 * Builds the argument list of one closing call from a Draft. closingArgs turns the draft's items
 * into item, tax, tax-total, payable, charge, related-document and AF-relation packets through
 * table(). It computes the product and invoice values with the same two-decimal rounding and
 * returns them, together with fixed scalar arguments, in one positional order. Draft defaults
 * describe a new invoice in two instalments; headerState, original and storedInstalments shape an
 * alteration.
 */
#pragma once

// An invoice as the entry screen sends it to the closing (FechaNotaFiscal): the arguments of a
// small invoice of branch 0001, for the tests and the benchmarks that close invoices.

#include "platform/rpc/call.h"
#include "tests/support/today.h"

#include <QDate>
#include <QMap>
#include <cmath>

namespace nfe::fixture::closing_calls {

using namespace nfe::rpc;

inline const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
inline const QString kBranch = QStringLiteral("0001");

// ---- a small invoice, as the entry screen would send it

struct Item {
    QString product;
    double quantity = 0, unit = 0;
    // The CST is sent only on the "01" tax row; every other tax code gets "50".
    QString icmsCst = "000";
    double icmsRate = 18;
    // These codes drive closingArgs: "01" uses icmsRate, "02" takes the 5% value from ipiOf, and
    // any other code is taxed at 1%.
    QStringList taxes = {"01", "02", "03", "04"};
    bool removed = false; // deleted on screen (IDDELETE "S")
};

// One AF delivery the invoice receives (a row of cdsNFRelacAF).
struct AfRelation {
    QString af, product, brand;
    QDate delivery;
    double quantity = 0, unit = 0;
    // Branch codes of the relation's destination and launching branches, both the invoice's branch
    // by default.
    QString destination = "0001", launching = "0001";
};

struct Draft {
    QString launch = "NOVOCODIGO";
    QString type = "01";
    QString supplier, taxId, number = "777001", series = "1", cfop = "1102";
    // Midnight of this date is the emission and entry time, and the base for every due date.
    QDate entry = fixture::today();
    QList<Item> items;
    double freight = 0, substitution = 0;
    // Each instalment falls due 30 days after the previous one, the first 30 days after entry.
    int instalments = 2;
    int storedInstalments = 0; // an alteration deletes the stored ones past `instalments`
    QString account = "210101";
    QString release = "0";
    QList<std::pair<QString, QString>> related; // branch and launch of each cited document
    QList<AfRelation> afRelations;              // none: the relations are not sent
    data::RowState headerState = data::RowState::Inserted;
    data::DataPacket original; // the header as loaded, for an alteration
};

using data::FieldKind;
// Doubles become Float and QDateTimes DateTime; everything else, ints and bools included, becomes
// a String of width 400. So "0001" gives String/400 and 5.0 gives Float/0.
inline data::FieldDesc field(const QString& name, const QVariant& sample) {
    const FieldKind kind = sample.typeId() == QMetaType::Double      ? FieldKind::Float
                           : sample.typeId() == QMetaType::QDateTime ? FieldKind::DateTime
                                                                     : FieldKind::String;
    return {name, kind, kind == FieldKind::String ? 400 : 0};
}

// A packet of named values per row, every row in the given state.
inline data::DataPacket table(const QList<QList<std::pair<QString, QVariant>>>& rows,
                              data::RowState state = data::RowState::Inserted) {
    data::DataPacket p;
    // An empty row list gives a packet with no fields at all, not just no rows.
    if (rows.isEmpty())
        return p;
    // Columns come from the first row only, and later rows append their values by position, so
    // every row must list the same names in the same order.
    for (const auto& [name, v] : rows.first())
        p.fields.append(field(name, v));
    for (const auto& r : rows) {
        data::PacketRow row;
        row.state = state;
        for (const auto& nv : r)
            row.values.append(nv.second);
        p.rows.append(row);
    }
    return p;
}

// Rounds to cents with std::round, halves away from zero; 3.456 gives 3.46.
inline double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}
// IPI is a fixed 5% of quantity times unit price, rounded: 2 × 3.0 gives 0.30.
inline double ipiOf(const Item& i) {
    return round2(i.quantity * i.unit * 0.05);
}
// Adds the freight, each kept item's unrounded product and its IPI, and rounds once at the end;
// removed items count nowhere. Freight 10 plus one item 2 × 3.0 gives 10 + 6 + 0.30 = 16.30.
inline double invoiceValue(const Draft& d) {
    double v = d.freight;
    for (const Item& i : d.items)
        if (!i.removed)
            v += i.quantity * i.unit + ipiOf(i);
    return round2(v);
}

inline QList<Arg> closingArgs(const Draft& d) {
    const QDateTime entry(d.entry, QTime(0, 0));
    double products = 0;
    QList<QList<std::pair<QString, QVariant>>> items, taxes;
    QMap<QString, double> totals;
    int seq = 0;
    for (const Item& i : d.items) {
        // Sequence numbers run over all items, removed ones included, as four digits: the third
        // item is "0003".
        const QString s = QString::number(++seq).rightJustified(4, '0');
        const double total = round2(i.quantity * i.unit);
        // Removed items stay in the item and tax packets, marked by IDDELETE, but add nothing to
        // the products value or the tax totals.
        if (!i.removed)
            products += total;
        items.append({{"CDFILIAL", kBranch},
                      {"NRLANCTONF", d.launch},
                      {"NRSEQITPROD", s},
                      {"CDPRODUTO", i.product},
                      {"QTITEMPROD", i.quantity},
                      {"VRUNITITEM", i.unit},
                      {"VRTOTAITEM", total},
                      {"VRDESCITEM", 0.0},
                      {"CDFISOPEITEM", d.cfop},
                      {"VRFATOCONV", 1.0},
                      {"IDDELETE", i.removed ? "S" : ""}});
        for (const QString& tax : i.taxes) {
            // ICMS is taken from the rounded total at the item's rate, so a total of 6.00 at 18%
            // gives 1.08. IPI reuses ipiOf so that it matches invoiceValue.
            const double rate = tax == "01" ? i.icmsRate : tax == "02" ? 5.0 : 1.0;
            const double value = tax == "02" ? ipiOf(i) : round2(total * rate / 100.0);
            taxes.append({{"CDFILIMPOIT", kBranch},
                          {"NRLANCIMPOIT", d.launch},
                          {"NRSEQIMPOIT", s},
                          {"CDIMPOSTOIT", tax},
                          {"NRSEQITPRO", "1"},
                          {"CDPRODUTO", i.product},
                          {"VRBCALCIMPOIT", total},
                          {"VRALIQIMPOIT", rate},
                          {"VRIMPOSIT", value},
                          {"CDFISCIMPOIT", "1"},
                          {"CDSTRIBIMPOIT", tax == "01" ? i.icmsCst : QString("50")}});
            if (!i.removed)
                totals[tax] += value;
        }
    }
    // A positive substitution adds a "05" total with no tax rows behind it, replacing any "05" sum
    // built from the items.
    if (d.substitution > 0)
        totals["05"] = d.substitution;
    QList<QList<std::pair<QString, QVariant>>> totalRows;
    // QMap iterates in key order, so the total rows come out as "01", "02", "03" and so on,
    // whatever order the items listed them in.
    for (auto it = totals.begin(); it != totals.end(); ++it)
        totalRows.append({{"CDFILIMPTOT", kBranch},
                          {"NRLANCIMPTOT", d.launch},
                          {"CDIMPOSTOT", it.key()},
                          {"VRIMPOSTOT", round2(it.value())},
                          {"IDPRODNOTA", "P"}});
    const double value = invoiceValue(d);
    const QList<std::pair<QString, QVariant>> header = {
        {"CDFILIAL", kBranch},     {"NRLANCTONF", d.launch}, {"CDEMPRESA", "01"},
        {"CDFILIRECE", kBranch},   {"CDTIPOOPER", d.type},   {"IDORIGDESTNF", "F"},
        {"IDTPIJURNF", "J"},       {"NRINSJURNF", d.taxId},  {"CDFORNECED", d.supplier},
        {"CDSERIEENTR", d.series}, {"NRNOTAFISC", d.number}, {"CDMODDOCFISC", "01"},
        {"DTEMISSAO", entry},      {"DTENTRSAID", entry},    {"VRPRODUTOS", round2(products)},
        {"VRNOTAFISC", value},     {"IDENTRSAIDOP", "E"},    {"IDSTATUS", "A"}};
    data::DataPacket headerPacket = table({header}, d.headerState);
    // The header row carries the loaded values as its original only for a Modified header that was
    // given a loaded packet.
    if (d.headerState == data::RowState::Modified && !d.original.rows.isEmpty())
        headerPacket.rows[0].original = d.original.rows[0].values;
    QList<QList<std::pair<QString, QVariant>>> payables;
    for (int p = 0; p < d.instalments; ++p) {
        // Every instalment but the last gets value / n rounded, and the last takes the remainder
        // so the parts add up to the value exactly: 100.00 in 3 gives 33.33, 33.33 and 33.34.
        const double part =
            p + 1 < d.instalments
                ? round2(value / d.instalments)
                : round2(value - round2(value / d.instalments) * (d.instalments - 1));
        payables.append({{"CDFILIAL", kBranch},
                         {"NRLANCTONF", d.launch},
                         {"NRSEQVENPAG", QString::number(p + 1).rightJustified(2, '0')},
                         {"NRPARCELAPAG", QString::number(p + 1).rightJustified(2, '0')},
                         {"QTDIASVENPAG", 30.0 * (p + 1)},
                         {"DTORIGVENPAG", entry.addDays(30 * (p + 1))},
                         {"VRORIGPAG", part},
                         {"IDSTATPAG", "A"},
                         {"CDTPCTPAGAR", "000001"},
                         {"CDCLASSFINA", d.account}});
    }
    data::DataPacket payablePacket = table(payables);
    // For an alteration that drops instalments, each stored one past the new count is sent as a
    // Deleted copy of the first row, with its NRSEQVENPAG (column 2) renumbered. Three stored and
    // two now gives one deleted row "03".
    for (int p = d.instalments; p < d.storedInstalments; ++p) {
        data::PacketRow gone = payablePacket.rows.first();
        gone.state = data::RowState::Deleted;
        gone.values[2] = QString::number(p + 1).rightJustified(2, '0');
        payablePacket.rows.append(gone);
    }
    // These helpers wrap a value with its argument kind and whether it is passed by reference; fl
    // and b always pass by value.
    const auto v = [](const Value& x, bool byRef = false) {
        return Arg{ArgKind::Variant, byRef, x};
    };
    const auto s = [](const QString& x, bool byRef = false) {
        return Arg{ArgKind::String, byRef, x};
    };
    const auto dt = [](const QDateTime& x, bool byRef = false) {
        return Arg{ArgKind::DateTime, byRef, x};
    };
    const auto fl = [](double x) { return Arg{ArgKind::Float, false, x}; };
    const auto b = [](bool x) { return Arg{ArgKind::Boolean, false, x}; };
    // Without freight, the charges argument is an empty Value rather than an empty packet.
    const Value charges = d.freight > 0 ? Value(table({{{"CDFILIAL", kBranch},
                                                        {"NRLANCTONF", d.launch},
                                                        {"CDENCARGO", "01"},
                                                        {"VRITEMENCA", d.freight}}}))
                                        : Value();
    QList<QList<std::pair<QString, QVariant>>> related;
    for (const auto& [citedBranch, citedLaunch] : d.related)
        related.append(
            {{"CDFILIAL", kBranch},
             {"NRLANCTONF", d.launch},
             {"NRSEQUITNOTA", QString::number(related.size() + 1).rightJustified(3, '0')},
             {"CDFILIALIT", citedBranch},
             {"NRLANCTONFIT", citedLaunch}});
    QList<QList<std::pair<QString, QVariant>>> relations;
    for (const AfRelation& r : d.afRelations)
        relations.append({{"CDFILIAL", kBranch},
                          {"CDFILLANC", r.launching},
                          {"NRLANCTONF", d.launch},
                          {"CDFILDEST", r.destination},
                          {"NRAUTOFORN", r.af},
                          {"CDPRODUTO", r.product},
                          {"CDMARCA", r.brand},
                          {"DTPROGENTAF", QDateTime(r.delivery, QTime(0, 0))},
                          {"QTNFRELACAF", r.quantity},
                          {"VRNFRELACAF", r.unit},
                          {"IDDELETE", "N"},
                          {"CDFORNECED", d.supplier}});
    // With no AF relations the argument is an empty Value, so no packet is sent.
    const Value afRelations = relations.isEmpty() ? Value() : Value(table(relations));
    // An alteration sends its children again as inserted rows over deleted ones: the server
    // lays the delta over what it stored.
    return {v(headerPacket, true),
            v(table(items), true),
            v(table(related), true),
            v(charges, true),
            v(payablePacket, true),
            v(Value(), true),
            v(table(taxes), true),
            v(table(totalRows), true),
            v(afRelations, true),
            v(table(items), true),
            s(kBranch),
            dt(entry),
            s("S"),
            dt(entry, true),
            dt(entry, true),
            s(""),
            fl(products),
            s(d.release, true),
            s(d.type),
            s("DEMO"),
            s("N"),
            s(d.series),
            s(kBranch),
            b(false),
            fl(value),
            v(Value("N")),
            b(false),
            s(""),
            v(Value()),
            s("N", true),
            s("P", true),
            v(Value("N")),
            s("S"),
            s("", true),
            s("N", true)};
}

} // namespace nfe::fixture::closing_calls
