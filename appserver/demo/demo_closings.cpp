/*
 * Builds the demo seed's closed invoices by calling the NF-complement module's own handlers in
 * process, so the stored rows come out as an entry screen would leave them. closeDemoInvoices
 * saves every branch's processing date and then closes the invoices one at a time. For each
 * invoice, closeOne sets the branch's processing day to the entry date, then calls
 * GetGrpImpInscEsta (cached per branch and type), GetImpoItem for each item and CriaVencimentos
 * for a payable one. It packs the results as inserted-row packets for FechaNotaFiscal, reads the
 * stored numbers through outcome, and calls DeletaNotaFiscal when the invoice is cancelled. A
 * single Clerk, with one module instance and one session, serves every call, and the saved dates
 * are written back after the last invoice.
 */
#include "appserver/demo/demo_closings.h"

#include "appserver/modules.h"
#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "platform/db/database.h"
#include "platform/db/statements.h"
#include "platform/rpcserver/sessions.h"

#include <QHash>
#include <cmath>

namespace nfe::appserver::demo {

namespace {

using rpc::Arg;
using rpc::Value;
using Fields = QList<std::pair<QString, QVariant>>;

// Rounds to cents, half away from zero as std::round does: 0.125 becomes 12.5, which rounds to 13,
// giving 0.13.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Zero-pads on the left to the width, so pad(7, 4) is "0007". rightJustified doesn't truncate by
// default, so a number wider than the width is kept whole.
QString pad(qint64 n, int width) {
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

// A packet of inserted rows, its fields typed from the first row's values, as a screen's change
// log sends them.
data::DataPacket table(const QList<Fields>& rows) {
    data::DataPacket p;
    // An empty list gives a packet with no fields and no rows.
    if (rows.isEmpty())
        return p;
    for (const auto& [name, v] : rows.first()) {
        // Only Double and QDateTime get their own kinds. Every other type, ints and bools
        // included, becomes a string field of size 400, so a field that is null in the first row
        // is typed String even when later rows hold numbers.
        const data::FieldKind kind = v.typeId() == QMetaType::Double ? data::FieldKind::Float
                                     : v.typeId() == QMetaType::QDateTime
                                         ? data::FieldKind::DateTime
                                         : data::FieldKind::String;
        p.fields.append({name, kind, kind == data::FieldKind::String ? 400 : 0});
    }
    for (const Fields& r : rows) {
        data::PacketRow row;
        row.state = data::RowState::Inserted;
        // Only the values are taken, by position, so every row must list its fields in the first
        // row's order and count; the names in later rows are ignored.
        for (const auto& nv : r)
            row.values.append(nv.second);
        p.rows.append(row);
    }
    return p;
}

QVariant valueOf(const data::DataPacket& p, const data::PacketRow& r, const QString& field) {
    // Finds the column by name. A missing field, or a row shorter than the field list, gives a
    // null QVariant.
    for (int i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == field)
            return i < r.values.size() ? r.values[i] : QVariant();
    return {};
}

// GetImpoItem answers the item's taxes under their own names; the screen's tax work table, which
// the closing reads, names a few of them differently.
const QHash<QString, QString>& workNames() {
    // Built once, on first use. itemTaxes looks names up with value(name, name), so any tax column
    // not listed here keeps its own name.
    static const QHash<QString, QString> names = {
        {"CDSITUTRIBIT", "CDSTRIBIMPOIT"},     {"CDFISCOPERIT", "CDFOPERIMPOIT"},
        {"CDSUFXCFOPIT", "CDSCFOPIMPOIT"},     {"IDTRIMPSTII", "IDTRIMPSTTI"},
        {"CDSITUTRIBITNFE", "CDSTRIBITNFE"},   {"IDMODBCITNFE", "IDMODBCITEMNFE"},
        {"IDMODBCSTITNFE", "IDMODBCSTITENFE"},
    };
    return names;
}

// The demo operator at one branch, calling the data modules' handlers directly.
class Clerk {
public:
    // Each Clerk owns its own module instance, session store and session, and its token stays
    // empty.
    explicit Clerk(QSqlDatabase& db) : db_(db) { session_.operatorCode = QStringLiteral("DEMO"); }

    // The method's arguments in its first signature's kinds, all null; the caller fills the
    // positions it needs.
    QList<Arg> blank(const QString& method) const {
        QList<Arg> args;
        // The first signature alone fixes the argument count, kinds and by-reference flags. entry
        // throws for a method without a handler before any argument is built.
        for (const rpcserver::ArgDecl& d : entry(method).signatures.first())
            args.append(Arg{d.kind, d.byRef, Value()});
        return args;
    }
    Value call(const QString& method, QList<Arg>& args) {
        // A fresh CallContext is made for each call, over the same connection and session, so the
        // handlers run inside whatever transaction the connection has open. The args list is
        // handed over by reference, so values the handler writes back are read from it afterwards.
        rpcserver::CallContext c(db_, &session_, token_, args, sessions_);
        return entry(method).handler(c);
    }

private:
    const rpcserver::MethodEntry& entry(const QString& method) const {
        const rpcserver::MethodEntry* e = module_.find(method);
        // A method the module lists without a handler is refused in the same way as an unknown
        // one: a DbError naming the method.
        if (!e || !e->handler)
            throw db::DbError(("método sem implementação: " + method).toStdString());
        return *e;
    }
    QSqlDatabase& db_;
    RdmNFComplemento module_;
    rpcserver::SessionStore sessions_;
    rpcserver::Session session_;
    QString token_;
};

struct BranchFacts {
    QString registration, fiscalGroup;
};

BranchFacts branchFacts(QSqlDatabase& db, Clerk& clerk, const QString& branch,
                        const QString& type) {
    BranchFacts f;
    QSqlQuery q = db::runQuery(
        db, QStringLiteral("SELECT CDINSCESTA FROM FILIAL WHERE CDFILIAL = ?"), {branch});
    // A branch with no FILIAL row keeps an empty registration, and that empty value is what goes
    // to the handler.
    if (q.next())
        f.registration = q.value(0).toString();
    // Releases this query before the handler runs its own queries on the same connection.
    q.finish();
    // The fiscal group the entry screen proposes for the registration and operation.
    QList<Arg> args = clerk.blank(QStringLiteral("GetGrpImpInscEsta"));
    args[0].value = branch;
    args[1].value = QStringLiteral("01");
    args[2].value = f.registration;
    args[3].value = type;
    args[4].value = QString();
    clerk.call(QStringLiteral("GetGrpImpInscEsta"), args);
    // Position 4 is read back after the call, but only when the handler left a string there;
    // otherwise the fiscal group stays empty.
    if (args[4].value.type() == rpc::ValueType::String)
        f.fiscalGroup = args[4].value.toString();
    return f;
}

struct ItemTaxes {
    QList<Fields> work; // the rows of the screen's tax work table
    double added = 0;   // taxes charged on top of the goods (IPI, ICMS ST)
    QString cfop, icmsCst;
};

// The item's taxes as GetImpoItem computes them; totals is the screen's running total, which
// the call answers with the item's taxes added.
ItemTaxes itemTaxes(Clerk& clerk, const db::DemoInvoice& inv, const BranchFacts& facts,
                    const db::DemoItem& item, const QString& sequence, double total,
                    Value& totals) {
    // Positions not set below stay null, as blank made them. The running total goes in at position
    // 11, and the handler's updated total comes back as the second element of the answer.
    QList<Arg> args = clerk.blank(QStringLiteral("GetImpoItem"));
    const auto set = [&](int i, const Value& v) { args[i].value = v; };
    set(0, inv.branch);
    set(1, QStringLiteral("01"));
    set(2, facts.registration);
    set(3, inv.type);
    set(4, facts.fiscalGroup);
    set(6, item.product);
    set(9, total);
    set(10, inv.supplier);
    set(11, totals);
    set(15, item.quantity);
    set(16, QStringLiteral("NOVOCODIGO"));
    set(21, item.unitPrice);
    set(24, sequence);
    set(26, inv.fromBranch);
    set(27, inv.client);
    set(29, 0.0);
    set(30, inv.branch);
    const Value answer = clerk.call(QStringLiteral("GetImpoItem"), args);
    const QList<Value>& parts = answer.toArray();
    // Carries the running total forward: closeOne passes the same Value for every item, so after
    // the last item it holds the totals for the whole invoice.
    totals = parts.at(1);
    const data::DataPacket& taxes = parts.at(0).toPacket();
    ItemTaxes out;
    for (const data::PacketRow& r : taxes.rows) {
        // Each work row starts with the branch, the launch literal, the item's sequence and fixed
        // values. It then takes the tax packet's columns in order, renamed through workNames, with
        // CDMARCA and IDPREIMPENTR left out.
        Fields row = {{"CDFILIMPOIT", inv.branch},
                      {"NRLANCIMPOIT", QStringLiteral("NOVOCODIGO")},
                      {"NRSEQIMPOIT", sequence},
                      {"NRSEQITPRO", QStringLiteral("1")},
                      {"IDVALORINFO", QStringLiteral("N")}};
        for (int i = 0; i < taxes.fields.size(); ++i) {
            const QString& name = taxes.fields[i].name;
            if (name == QLatin1String("CDMARCA") || name == QLatin1String("IDPREIMPENTR"))
                continue;
            row.append({workNames().value(name, name), r.values.value(i)});
        }
        out.work.append(row);
        const QString code = valueOf(taxes, r, QStringLiteral("CDIMPOSTOIT")).toString();
        // Only rows whose IDTRATIMPO is "S" add to the amount charged on top of the goods: two
        // such rows of 10.00 and 3.50 make added 13.50.
        if (valueOf(taxes, r, QStringLiteral("IDTRATIMPO")).toString() == QLatin1String("S"))
            out.added += valueOf(taxes, r, QStringLiteral("VRIMPOSIT")).toDouble();
        // The CFOP and CST come from the row whose CDIMPOSTOIT is "01". If several rows carry that
        // code, the last one wins; if none does, both stay empty.
        if (code == QLatin1String("01")) {
            out.cfop = valueOf(taxes, r, QStringLiteral("CDFISCOPERIT")).toString();
            out.icmsCst = valueOf(taxes, r, QStringLiteral("CDSITUTRIBIT")).toString();
        }
    }
    return out;
}

// The instalments CriaVencimentos splits the amount into by the supplier's payment form.
QList<Fields> instalments(Clerk& clerk, const db::DemoInvoice& inv, double amount) {
    QList<Arg> args = clerk.blank(QStringLiteral("CriaVencimentos"));
    args[0].value = QStringLiteral("E");
    args[1].value = inv.supplier;
    args[2].value = amount;
    // Issue and entry dates are sent as date-times at midnight.
    args[3].value = QDateTime(inv.issued, QTime(0, 0));
    args[4].value = QDateTime(inv.entry, QTime(0, 0));
    args[5].value = inv.branch;
    const Value answer = clerk.call(QStringLiteral("CriaVencimentos"), args);
    QList<Fields> rows;
    // Any answer that isn't an array gives no instalments, and closeOne then sends a null payables
    // argument.
    if (answer.type() != rpc::ValueType::Array)
        return rows; // the supplier has no payment form
    const QList<Value>& parts = answer.toArray();
    const QList<Value>&days = parts.at(0).toArray(), &dues = parts.at(1).toArray(),
          &values = parts.at(2).toArray();
    // The answer holds three parallel arrays: days, due dates and values. The count of values sets
    // the number of instalments, so the other two arrays must be at least that long. The sequence
    // and the instalment number are both p+1 on two digits, so the third instalment is "03" in
    // both fields.
    for (int p = 0; p < values.size(); ++p)
        rows.append({{"CDFILIAL", inv.branch},
                     {"NRLANCTONF", QStringLiteral("NOVOCODIGO")},
                     {"NRSEQVENPAG", pad(p + 1, 2)},
                     {"NRPARCELAPAG", pad(p + 1, 2)},
                     {"QTDIASVENPAG", days[p].toDouble()},
                     {"DTORIGVENPAG", dues[p].toDateTime()},
                     {"VRORIGPAG", values[p].toDouble()},
                     {"IDSTATPAG", QStringLiteral("A")},
                     {"CDTPCTPAGAR", QStringLiteral("000001")},
                     {"CDCLASSFINA", QStringLiteral("210101")}});
    return rows;
}

// The closing's answer: the launch and stock launch it stored, or a refusal with its reasons.
std::pair<QString, QString> outcome(const Value& answer, const db::DemoInvoice& inv) {
    QString launch, stock, reasons;
    bool failed = false;
    // An answer that isn't a packet leaves the launch empty and is therefore treated as a refusal.
    if (answer.type() == rpc::ValueType::Packet)
        for (const data::PacketRow& r : answer.toPacket().rows) {
            const QString code = r.values.value(0).toString(),
                          object = r.values.value(1).toString();
            // A single OCORR_ERRO row fails the whole closing, even when a launch number also came
            // back.
            failed = failed || code == QLatin1String("OCORR_ERRO");
            if (code == QLatin1String("NRLANCTONF"))
                launch = object;
            else if (code == QLatin1String("NRLANCESTQ"))
                stock = object;
            else if (!object.isEmpty())
                reasons += QStringLiteral(" ") + code + QStringLiteral(": ") + object;
        }
    if (failed || launch.isEmpty())
        throw db::DbError(QStringLiteral("A nota de demonstração %1 da filial %2 foi recusada "
                                         "no fechamento:%3")
                              .arg(inv.number, inv.branch, reasons)
                              .toStdString());
    return {launch, stock};
}

void setProcessingDay(QSqlDatabase& db, const QString& branch, const QDate& day) {
    // Stores the day at midnight. A branch with no DATAPROCFILI row stays without one, because the
    // UPDATE matches nothing.
    db::runQuery(db, QStringLiteral("UPDATE DATAPROCFILI SET DTPROCESSA = ? WHERE CDFILIAL = ?"),
                 {QDateTime(day, QTime(0, 0)), branch});
}

void closeOne(QSqlDatabase& db, Clerk& clerk, const db::DemoInvoice& inv,
              QHash<QString, BranchFacts>& factsOf) {
    // Every packet row carries this literal as its launch number. The number actually stored is
    // read from the closing's answer by outcome.
    const QString launch = QStringLiteral("NOVOCODIGO");
    // The facts depend only on the branch and the operation type, so they are fetched once per
    // pair across all invoices. The "|" separator keeps branch "1" with type "23" apart from
    // branch "12" with type "3".
    const QString factsKey = inv.branch + u'|' + inv.type;
    if (!factsOf.contains(factsKey))
        factsOf.insert(factsKey, branchFacts(db, clerk, inv.branch, inv.type));
    const BranchFacts& facts = factsOf[factsKey];
    // The clerk enters the invoice on its entry day: that day is the branch's processing day.
    setProcessingDay(db, inv.branch, inv.entry);

    QList<Fields> items, taxes;
    // Starts null and is passed through every itemTaxes call, which replaces it with the handler's
    // updated total.
    Value totals;
    double products = 0, added = 0;
    QString headerCfop;
    for (int i = 0; i < inv.items.size(); ++i) {
        const db::DemoItem& it = inv.items[i];
        // Item sequences run from "0001" on four digits, the same value the item's tax rows carry
        // in NRSEQIMPOIT.
        const QString seq = pad(i + 1, 4);
        // Each item total is rounded before it is summed: 3 × 0.125 = 0.375, which becomes 0.38.
        const double total = round2(it.quantity * it.unitPrice);
        products += total;
        const ItemTaxes t = itemTaxes(clerk, inv, facts, it, seq, total, totals);
        added += t.added;
        taxes += t.work;
        // The header takes the first non-empty CFOP among the items, in item order.
        if (headerCfop.isEmpty())
            headerCfop = t.cfop;
        items.append({{"CDFILIAL", inv.branch},
                      {"NRLANCTONF", launch},
                      {"NRSEQITPROD", seq},
                      {"CDPRODUTO", it.product},
                      {"SGUNIDADE", it.unit},
                      {"QTITEMPROD", it.quantity},
                      {"VRUNITITEM", it.unitPrice},
                      {"VRTOTAITEM", total},
                      {"VRDESCITEM", 0.0},
                      {"CDFISOPEITEM", t.cfop},
                      {"CDSITUTRIBPR", t.icmsCst},
                      {"CDPRODEMIS", it.product},
                      {"VRFATOCONV", it.factor},
                      {"IDDELETE", QString()}});
    }
    products = round2(products);
    // The value is the goods plus the taxes charged on top plus freight, rounded once: goods of
    // 100.00, 13.50 added and 5.00 freight give 118.50.
    const double value = round2(products + added + inv.freight);
    const QDateTime entry(inv.entry, QTime(0, 0)), issued(inv.issued, QTime(0, 0));
    // Only model "55" gets IDSTATUSNFE "A" and IDNFGERADAVIAXML "S"; every other model gets "P"
    // and "N".
    const bool nfe = inv.model == QLatin1String("55");
    const Fields header = {
        {"CDFILIAL", inv.branch},
        {"NRLANCTONF", launch},
        {"CDEMPRESA", QStringLiteral("01")},
        {"CDFILIRECE", inv.branch},
        {"CDINSCESTA", facts.registration},
        {"CDTIPOOPER", inv.type},
        {"IDORIGDESTNF", inv.origin},
        {"IDTPIJURNF", inv.personKind},
        {"NRINSJURNF", inv.taxId},
        {"CDFORNECED", inv.supplier},
        {"CDCLIENTE", inv.client},
        {"CDFILIEMIT", inv.fromBranch},
        {"CDSERIEENTR", inv.series},
        {"NRNOTAFISC", inv.number},
        {"CDMODDOCFISC", inv.model},
        {"DTEMISSAO", issued},
        {"DTENTRSAID", entry},
        {"DTCOMPFATUR", entry},
        {"VRPRODUTOS", products},
        {"VRNOTAFISC", value},
        {"IDENTRSAIDOP", QStringLiteral("E")},
        {"IDSTATUS", QStringLiteral("A")},
        {"IDGERAVENC", QString::fromLatin1(inv.payable ? "S" : "N")},
        {"IDUTILVENC", QString::fromLatin1(inv.payable ? "S" : "N")},
        {"CDFISOPENTF", headerCfop},
        {"NRACESSONFE", inv.accessKey},
        {"IDSTATUSNFE", QString::fromLatin1(nfe ? "A" : "P")},
        {"IDTPAMBNFE", QStringLiteral("1")},
        {"IDTIPOEMISNFE", QStringLiteral("1")},
        {"IDNFGERADAVIAXML", QString::fromLatin1(nfe ? "S" : "N")},
        {"NRPROTOCOLONFE", inv.protocol},
        {"DTHRPROTOCOLNFE", inv.protocolAt},
        {"NRINSJURTRAN", inv.carrier},
        {"IDTPIJURTRAN", QStringLiteral("J")},
        {"IDPGTOFRETE", QStringLiteral("1")},
    };
    // Instalments are made only for payable invoices, and they split the full value, taxes and
    // freight included.
    const QList<Fields> payables = inv.payable ? instalments(clerk, inv, value) : QList<Fields>{};
    // Freight is sent as a single charge row only when it is positive; otherwise the argument is
    // null. The notes argument below works the same way, keyed on noted.
    const Value charges = inv.freight > 0 ? Value(table({{{"CDFILIAL", inv.branch},
                                                          {"NRLANCTONF", launch},
                                                          {"CDENCARGO", QStringLiteral("01")},
                                                          {"VRITEMENCA", inv.freight}}}))
                                          : Value();
    const Value notes =
        inv.noted ? Value(table({{{"CDFILIAL", inv.branch},
                                  {"NRLANCTONF", launch},
                                  {"NRDADOADIC", QStringLiteral("001")},
                                  {"CDMENSAGEM", QStringLiteral("001")},
                                  {"DSDADOADIC", QStringLiteral("Mercadoria recebida conforme "
                                                                "pedido.")},
                                  {"IDLOCALEMIS", QStringLiteral("N")}}}))
                  : Value();

    QList<Arg> args = clerk.blank(QStringLiteral("FechaNotaFiscal"));
    const Value nothing;
    // Goes position by position with FechaNotaFiscal's first signature. The order is header,
    // items, a null, charges, payables, notes, the tax work table, the running totals, a null and
    // the items again, followed by the scalar settings and the invoice value.
    const QList<Value> values = {table({header}),
                                 table(items),
                                 nothing,
                                 charges,
                                 payables.isEmpty() ? nothing : Value(table(payables)),
                                 notes,
                                 table(taxes),
                                 totals,
                                 nothing,
                                 table(items),
                                 inv.branch,
                                 entry,
                                 QStringLiteral("S"),
                                 entry,
                                 entry,
                                 QString(),
                                 products,
                                 QStringLiteral("0"),
                                 inv.type,
                                 QStringLiteral("DEMO"),
                                 QStringLiteral("N"),
                                 inv.series,
                                 inv.branch,
                                 false,
                                 value,
                                 QStringLiteral("N"),
                                 false,
                                 QString(),
                                 nothing,
                                 QStringLiteral("N"),
                                 QStringLiteral("P"),
                                 QStringLiteral("N"),
                                 QStringLiteral("S"),
                                 QString(),
                                 QStringLiteral("N")};
    // A value past the end of the signature is dropped, and any position the list doesn't reach
    // stays null.
    for (int i = 0; i < values.size() && i < args.size(); ++i)
        args[i].value = values[i];
    // outcome throws on a refusal, so nothing below runs for a refused invoice, including the
    // deletion and the later restore of processing dates.
    const auto [stored, stock] = outcome(clerk.call(QStringLiteral("FechaNotaFiscal"), args), inv);
    // Only a cancelled invoice goes on to deletion, which uses the launch and stock launch numbers
    // the closing just stored.
    if (!inv.cancelled)
        return;
    // A clerk deletes a wrong invoice through the delete command: its stock goes back.
    QList<Arg> del = clerk.blank(QStringLiteral("DeletaNotaFiscal"));
    // The deletion's arguments, also by position, with the stored launch at 1 and the stock launch
    // at 2.
    const QList<Value> d = {inv.branch,
                            stored,
                            stock,
                            inv.branch,
                            entry,
                            entry,
                            entry,
                            QStringLiteral("S"),
                            QStringLiteral("0"),
                            QStringLiteral("000001"),
                            QStringLiteral("01"),
                            false,
                            QString(),
                            QString(),
                            QStringLiteral("Nota fiscal %1 excluída.").arg(stored),
                            QStringLiteral("N"),
                            QStringLiteral("DEMO")};
    for (int i = 0; i < d.size() && i < del.size(); ++i)
        del[i].value = d[i];
    // The deletion's answer is not inspected; a failure inside the handler shows up only if the
    // handler throws.
    clerk.call(QStringLiteral("DeletaNotaFiscal"), del);
}

} // namespace

void closeDemoInvoices(QSqlDatabase& db, const QList<db::DemoInvoice>& invoices) {
    // With no invoices, nothing is read or changed.
    if (invoices.isEmpty())
        return;
    // The branches' processing days move with the invoices and come back afterwards.
    QList<std::pair<QString, QVariant>> days;
    {
        // Every branch's current date is captured before any closing moves one. The restore below
        // writes back exactly these values, so a branch without a row gets none.
        QSqlQuery q =
            db::runQuery(db, QStringLiteral("SELECT CDFILIAL, DTPROCESSA FROM DATAPROCFILI"));
        while (q.next())
            days.append({q.value(0).toString(), q.value(1)});
    }
    // A single clerk and facts cache serve all the invoices, so the closings share one session and
    // each branch-and-type lookup runs only once.
    Clerk clerk(db);
    QHash<QString, BranchFacts> facts;
    for (const db::DemoInvoice& inv : invoices)
        closeOne(db, clerk, inv, facts);
    // Puts back each branch's date as it was read, null included, after every closing has moved it
    // to its own entry day.
    for (const auto& [branch, day] : days)
        db::runQuery(db,
                     QStringLiteral("UPDATE DATAPROCFILI SET DTPROCESSA = ? WHERE CDFILIAL = ?"),
                     {day, branch});
}

db::SeedOptions withServerPaths(db::SeedOptions options) {
    // The options are taken by value, so the caller's copy is unchanged; only these two hooks are
    // set, and every other option passes through as given.
    options.takeInNfe = nfe_import::takeInGenerated;
    options.closeInvoices = closeDemoInvoices;
    return options;
}

} // namespace nfe::appserver::demo
