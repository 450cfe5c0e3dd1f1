#pragma once

// An invoice as the entry screen sends it to the closing (FechaNotaFiscal), a clerk's desk that
// closes it on a test server, and a seeded server to close it on: shared by the tests that need
// closed invoices to work on.

#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <QDate>
#include <QMap>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace nfe::fixture::closing_calls {

using namespace nfe::rpc;

inline const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
inline const QString kBranch = QStringLiteral("0001");

// ---- a small invoice, as the entry screen would send it

struct Item {
    QString product;
    double quantity = 0, unit = 0;
    QString icmsCst = "000";
    double icmsRate = 18;
    QStringList taxes = {"01", "02", "03", "04"};
    bool removed = false; // deleted on screen (IDDELETE "S")
};

// One AF delivery the invoice receives (a row of cdsNFRelacAF).
struct AfRelation {
    QString af, product, brand;
    QDate delivery;
    double quantity = 0, unit = 0;
    QString destination = "0001", launching = "0001";
};

struct Draft {
    QString launch = "NOVOCODIGO";
    QString type = "01";
    QString supplier, taxId, number = "777001", series = "1", cfop = "1102";
    QDate entry = QDate::currentDate();
    QList<Item> items;
    double freight = 0, substitution = 0;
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
    if (rows.isEmpty())
        return p;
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

inline double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}
inline double ipiOf(const Item& i) {
    return round2(i.quantity * i.unit * 0.05);
}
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
        const QString s = QString::number(++seq).rightJustified(4, '0');
        const double total = round2(i.quantity * i.unit);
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
    if (d.substitution > 0)
        totals["05"] = d.substitution;
    QList<QList<std::pair<QString, QVariant>>> totalRows;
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
    if (d.headerState == data::RowState::Modified && !d.original.rows.isEmpty())
        headerPacket.rows[0].original = d.original.rows[0].values;
    QList<QList<std::pair<QString, QVariant>>> payables;
    for (int p = 0; p < d.instalments; ++p) {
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
    for (int p = d.instalments; p < d.storedInstalments; ++p) {
        data::PacketRow gone = payablePacket.rows.first();
        gone.state = data::RowState::Deleted;
        gone.values[2] = QString::number(p + 1).rightJustified(2, '0');
        payablePacket.rows.append(gone);
    }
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

struct Result {
    Answer answer;
    QStringList codes;
    QString launch, stockLaunch;
    bool failed() const { return codes.contains("OCORR_ERRO"); }
    QString objectOf(const QString& code) const {
        for (const data::PacketRow& r : answer.result.toPacket().rows)
            if (r.values[0].toString() == code)
                return r.values[1].toString();
        return {};
    }
};

inline Result resultOf(const Answer& a) {
    Result r{a, {}, {}, {}};
    EXPECT_FALSE(a.failed()) << a.message.toStdString();
    if (a.failed() || a.result.type() != ValueType::Packet)
        return r;
    for (const data::PacketRow& row : a.result.toPacket().rows)
        r.codes << row.values[0].toString();
    r.launch = r.objectOf("NRLANCTONF");
    r.stockLaunch = r.objectOf("NRLANCESTQ");
    return r;
}

// One clerk's desk: a session and a connection of its own, so that desks can call at once.
struct Desk {
    explicit Desk(int port) : transport("127.0.0.1", port) {
        session.login("127.0.0.1", port, QStringLiteral("DEMO"), fixture::kPassword);
    }
    Answer call(const QString& method, QList<Arg> args, const QString& id = nextRequestId()) {
        return transport.call({kModule, method, id, session.token(), std::move(args)});
    }
    Result close(const Draft& d, const QString& id = nextRequestId()) {
        return resultOf(call("FechaNotaFiscal", closingArgs(d), id));
    }
    ClientSession session;
    HttpTransport transport;
};

// A seeded server with a clerk at branch 0001, a supplier of its state and four products of the
// test's own (T003 moves the stock of T004), and readers of what the database holds.
class ClosingServer : public ::testing::Test {
public:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        desk_ = std::make_unique<Desk>(server_.port());
        const QString state = text("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
        supplier_ = text("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = '" + state +
                         "' AND IDSITUCADA = 'A'");
        taxId_ = text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" + supplier_ + "'");
        // A supplier that highlights ICMS, as the drafts' hand-laid taxes say.
        server_.exec("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'N' WHERE CDFORNECED = '" +
                     supplier_ + "'");
        // Products of their own, without stock or cost, so every figure below is the test's.
        for (const char* p : {"T001", "T002", "T003", "T004"})
            server_.exec(QStringLiteral("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDNVPRODUTO, "
                                        "NMPRODUTO, IDPRODATIVPR) VALUES ('%1', '99%1', 3, "
                                        "'Produto %1', 'S')")
                             .arg(p));
        server_.exec("UPDATE PRODUTO SET CDPRODESTO = 'T004' WHERE CDPRODUTO = 'T003'");
        lastLaunch_ = text("SELECT MAX(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND "
                           "LENGTH(NRLANCTONF) = 10")
                          .toLongLong();
    }

    // A server failure's cause is in the log, not in the clerk's message.
    void TearDown() override {
        if (HasFailure())
            for (const QString& line : server_.log())
                if (line.contains("["))
                    std::cerr << line.toStdString() << "\n";
    }

    Draft draft() const {
        Draft d;
        d.supplier = supplier_;
        d.taxId = taxId_;
        d.freight = 10;
        d.items = {{"T001", 10, 5.0}, {"T002", 20, 2.5}};
        return d;
    }

    QString text(const QString& sql) {
        QString out;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "read");
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            if (q.next())
                out = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase("read");
        return out;
    }
    // A statement with bound values: dates stored as the server stores them.
    void bound(const QString& sql, const QVariantList& binds) {
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "bound");
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : binds)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase("bound");
    }
    double number(const QString& sql) { return text(sql).toDouble(); }
    qint64 count(const QString& table, const QString& where = "1 = 1") {
        return server_.exec("SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }
    double balance(const QString& product) {
        return number("SELECT COALESCE(SUM(QTSALDO), 0) FROM SALDOESTOQUE WHERE CDFILIAL = '0001' "
                      "AND CDPRODUTO = '" +
                      product + "'");
    }
    double averageCost(const QString& product) {
        return number("SELECT VRCUSTOMEDIO FROM CUSTOMEDIO WHERE CDFILIAL = '0001' AND "
                      "CDPRODUTO = '" +
                      product + "'");
    }
    // The invoice closed from `was` as the screen sends it altered to `now`.
    Draft altered(Draft now, const Draft& was, const QString& launch) {
        now.launch = launch;
        now.headerState = data::RowState::Modified;
        now.original = loadedHeader(was, launch);
        return now;
    }
    // The 17 arguments of the delete command for a stored invoice of the branch.
    QList<Arg> deletionArgs(const QString& launch, const QString& release = "0",
                            const QString& branch = kBranch) {
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        return fixture::nfArgs("DeletaNotaFiscal",
                               {branch, launch,
                                text("SELECT NRLANCESTQ FROM NOTAFISCAL WHERE "
                                     "NRLANCTONF = '" +
                                     launch + "'"),
                                branch, today, today, today, "S", release, "000001", "01", false,
                                "", "", "Nota fiscal " + launch + " excluída.", Value("N"),
                                "DEMO"});
    }
    QString nth(qint64 n) const { return QString::number(lastLaunch_ + n).rightJustified(10, '0'); }
    // The header as the screen loaded it after a closing: the original values of an alteration.
    data::DataPacket loadedHeader(const Draft& d, const QString& launch) {
        Draft loaded = d;
        loaded.launch = launch;
        return closingArgs(loaded)[0].value.toPacket();
    }

    fixture::TestServer server_;
    std::unique_ptr<Desk> desk_;
    QString supplier_, taxId_;
    qint64 lastLaunch_ = 0;
};

} // namespace nfe::fixture::closing_calls
