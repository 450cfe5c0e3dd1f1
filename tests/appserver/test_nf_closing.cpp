#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace nfe;
using namespace nfe::rpc;

namespace {

const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
const QString kBranch = QStringLiteral("0001");

// ---- a small invoice, as the entry screen would send it

struct Item {
    QString product;
    double quantity = 0, unit = 0;
    QString icmsCst = "000";
    double icmsRate = 18;
    QStringList taxes = {"01", "02", "03", "04"};
    bool removed = false; // deleted on screen (IDDELETE "S")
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
    data::RowState headerState = data::RowState::Inserted;
    data::DataPacket original; // the header as loaded, for an alteration
};

using data::FieldKind;
data::FieldDesc field(const QString& name, const QVariant& sample) {
    const FieldKind kind = sample.typeId() == QMetaType::Double      ? FieldKind::Float
                           : sample.typeId() == QMetaType::QDateTime ? FieldKind::DateTime
                                                                     : FieldKind::String;
    return {name, kind, kind == FieldKind::String ? 400 : 0};
}

// A packet of named values per row, every row in the given state.
data::DataPacket table(const QList<QList<std::pair<QString, QVariant>>>& rows,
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

double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}
double ipiOf(const Item& i) {
    return round2(i.quantity * i.unit * 0.05);
}
double invoiceValue(const Draft& d) {
    double v = d.freight;
    for (const Item& i : d.items)
        if (!i.removed)
            v += i.quantity * i.unit + ipiOf(i);
    return round2(v);
}

QList<Arg> closingArgs(const Draft& d) {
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
    // An alteration sends its children again as inserted rows over deleted ones: the server
    // lays the delta over what it stored.
    return {v(headerPacket, true),
            v(table(items), true),
            v(data::DataPacket{}, true),
            v(charges, true),
            v(payablePacket, true),
            v(Value(), true),
            v(table(taxes), true),
            v(table(totalRows), true),
            v(Value(), true),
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

Result resultOf(const Answer& a) {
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

class Closing : public ::testing::Test {
public:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        desk_ = std::make_unique<Desk>(server_.port());
        const QString state = text("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
        supplier_ = text("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = '" + state +
                         "' AND IDSITUCADA = 'A'");
        taxId_ = text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" + supplier_ + "'");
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

} // namespace

TEST_F(Closing, NewInvoiceStoresEveryTableMovesStockAndOpensPayables) {
    const Draft d = draft();
    const Result r = desk_->close(d);
    ASSERT_FALSE(r.failed()) << r.codes.join(",").toStdString();
    EXPECT_EQ(r.launch, nth(1));
    EXPECT_FALSE(r.stockLaunch.isEmpty());
    const QString key = "CDFILIAL = '0001' AND NRLANCTONF = '" + r.launch + "'";

    EXPECT_EQ(text("SELECT NRNOTAFISC FROM NOTAFISCAL WHERE " + key), "777001");
    EXPECT_EQ(text("SELECT IDSTATUS FROM NOTAFISCAL WHERE " + key), "F");
    EXPECT_EQ(text("SELECT NRLANCESTQ FROM NOTAFISCAL WHERE " + key), r.stockLaunch);
    EXPECT_EQ(text("SELECT CDOPERADOR FROM NOTAFISCAL WHERE " + key), "DEMO");
    EXPECT_DOUBLE_EQ(number("SELECT VRNOTAFISC FROM NOTAFISCAL WHERE " + key), 115.0);
    EXPECT_EQ(count("ITEMPRODUTO", key), 2);
    EXPECT_EQ(count("ITEMPROIMPOS", key), 8);
    EXPECT_DOUBLE_EQ(number("SELECT VRIMPOSTOIT FROM ITEMPROIMPOS WHERE " + key +
                            " AND NRSEQITPROD = '0001' AND CDIMPOSTO = '01'"),
                     9.0);
    EXPECT_EQ(count("IMPOSNFTOT", key), 4);
    EXPECT_EQ(count("ITEMENCARGO", key), 1);
    EXPECT_EQ(count("CONTAPAGAR", key), 2);

    // Cost: net value + IPI (added on top of the price) + half the freight each.
    EXPECT_DOUBLE_EQ(balance("T001"), 10);
    EXPECT_DOUBLE_EQ(balance("T002"), 20);
    EXPECT_NEAR(averageCost("T001"), (50 + 2.5 + 5) / 10, 1e-9);
    EXPECT_NEAR(averageCost("T002"), (50 + 2.5 + 5) / 20, 1e-9);
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'E'"), 2);

    EXPECT_EQ(count("TITULOPAGAR", key + " AND IDSITUACAO = 'A'"), 2);
    EXPECT_DOUBLE_EQ(number("SELECT SUM(VRTITULO) FROM TITULOPAGAR WHERE " + key), 115.0);
    EXPECT_EQ(text("SELECT CDFORNECED FROM TITULOPAGAR WHERE " + key + " AND NRSEQVENPAG = '01'"),
              supplier_);

    // A second invoice takes the next number.
    Draft next = draft();
    next.number = "777002";
    EXPECT_EQ(desk_->close(next).launch, nth(2));
}

TEST_F(Closing, ReclosingAnAlteredInvoiceReversesItsMovementsAndReplacesItsTitles) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed()) << first.codes.join(",").toStdString();
    const QString key = "CDFILIAL = '0001' AND NRLANCTONF = '" + first.launch + "'";

    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    altered.items[0].quantity = 4;   // 4 x 5.00 = 20, IPI 1.00, all the freight
    altered.items[1].removed = true; // deleted on screen
    altered.instalments = 1;
    altered.storedInstalments = 2;
    const Result again = desk_->close(altered);
    ASSERT_FALSE(again.failed()) << again.codes.join(",").toStdString();
    EXPECT_EQ(again.launch, first.launch);
    EXPECT_EQ(again.stockLaunch, first.stockLaunch);

    EXPECT_EQ(count("ITEMPRODUTO", key), 1);
    EXPECT_EQ(count("ITEMPROIMPOS", key), 4);
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'E' AND IDESTORNADO = 'S'"), 2);
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'R'"), 2);
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'E' AND IDESTORNADO = 'N'"), 1);
    EXPECT_DOUBLE_EQ(balance("T001"), 4);
    EXPECT_DOUBLE_EQ(balance("T002"), 0);
    EXPECT_NEAR(averageCost("T001"), (20 + 1 + 10) / 4.0, 1e-9);
    // Balances stay the sum of their movements.
    EXPECT_DOUBLE_EQ(number("SELECT SUM(QTMOVESTQ) FROM MOVESTOQUE WHERE CDPRODUTO = 'T001'"), 4);

    EXPECT_EQ(count("TITULOPAGAR", key), 1);
    EXPECT_DOUBLE_EQ(number("SELECT VRTITULO FROM TITULOPAGAR WHERE " + key), 31.0);
}

// Each rule, set up on the database or the invoice, answers its code and stores nothing.
TEST_F(Closing, EachRuleAnswersItsCodeAndStoresNothing) {
    struct Case {
        const char* name;
        const char* code;
        std::function<void(Closing&, Draft&)> setUp;
    };
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const Case cases[] = {
        {"inactive product", "DFE11000_3",
         [](Closing& t, Draft&) {
             t.server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = 'T002'");
         }},
        {"inactive at the branch", "DFE11000_3",
         [](Closing& t, Draft&) {
             t.server_.exec("INSERT INTO PRODFILI (CDFILIAL, CDPRODUTO, IDPRODATIV) VALUES "
                            "('0001', 'T001', 'I')");
         }},
        {"stock product inactive", "DFE11000_5",
         [](Closing& t, Draft& d) {
             t.server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = 'T004'");
             d.items[1].product = "T003";
         }},
        {"unknown series", "DFE11000_4", [](Closing&, Draft& d) { d.series = "ZZ"; }},
        {"pending inventory", "DFE11000_6",
         [&](Closing& t, Draft&) {
             t.server_.exec("INSERT INTO INVENTARIO (CDFILIAL, NRINVENTARIO, DTINVENTARIO, "
                            "IDSITUINVENT) VALUES ('0001', '000001', '" +
                            today + "', 'A')");
         }},
        {"implantation done", "LIB00200_2",
         [&](Closing& t, Draft&) {
             t.bound("INSERT INTO IMPLANTESTQ (CDFILIAL, DTIMPLANT) VALUES ('0001', ?)",
                     {QDateTime(QDate::currentDate(), QTime(0, 0))});
         }},
        {"required tax missing", "SEMIMPOBRI",
         [](Closing&, Draft& d) { d.items[0].taxes.removeAll("04"); }},
        {"empty CST", "CSTEMPTINV", [](Closing&, Draft& d) { d.items[0].icmsCst = ""; }},
        {"invalid CST", "CSTINVALID", [](Closing&, Draft& d) { d.items[0].icmsCst = "099"; }},
        {"charged CST without value", "CSTVRIMP",
         [](Closing&, Draft& d) { d.items[0].icmsRate = 0; }},
        {"CFOP of another state", "1CFOPINV", [](Closing&, Draft& d) { d.cfop = "2102"; }},
        {"substitution without its CST", "CSTICMSST",
         [](Closing&, Draft& d) { d.substitution = 3.5; }},
        {"month's budget exceeded", "ORC1",
         [&](Closing& t, Draft&) {
             t.server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, "
                                    "IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', "
                                    "%1, %2, 'C', 100, 90)")
                                .arg(QDate::currentDate().year())
                                .arg(QDate::currentDate().month()));
         }},
        {"entry's budget exceeded", "ORC2",
         [&](Closing& t, Draft&) {
             t.server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, "
                                    "IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', "
                                    "%1, %2, 'D', 100, 90)")
                                .arg(QDate::currentDate().year())
                                .arg(QDate::currentDate().month()));
         }},
        {"entry near its budget", "ORC4",
         [&](Closing& t, Draft&) {
             t.server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, "
                                    "IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', "
                                    "%1, %2, 'D', 120, 90)")
                                .arg(QDate::currentDate().year())
                                .arg(QDate::currentDate().month()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.exec("DELETE FROM ORCAMENTO");
        server_.exec("DELETE FROM INVENTARIO");
        server_.exec("DELETE FROM IMPLANTESTQ");
        server_.exec("DELETE FROM PRODFILI WHERE CDPRODUTO LIKE 'T%'");
        server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'S' WHERE CDPRODUTO LIKE 'T%'");
        Draft d = draft();
        c.setUp(*this, d);
        const qint64 invoices = count("NOTAFISCAL");
        const Result r = desk_->close(d);
        EXPECT_TRUE(r.failed()) << r.codes.join(",").toStdString();
        EXPECT_TRUE(r.codes.contains(c.code)) << r.codes.join(",").toStdString();
        EXPECT_EQ(count("NOTAFISCAL"), invoices);
        EXPECT_EQ(count("MOVESTOQUE"), 0);
        EXPECT_EQ(count("TITULOPAGAR"), 0);
    }
    // Nothing was numbered by the refused closings: the next one is the first number.
    server_.exec("DELETE FROM ORCAMENTO");
    server_.exec("DELETE FROM INVENTARIO");
    server_.exec("DELETE FROM IMPLANTESTQ");
    server_.exec("DELETE FROM PRODFILI WHERE CDPRODUTO LIKE 'T%'");
    server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'S' WHERE CDPRODUTO LIKE 'T%'");
    EXPECT_EQ(desk_->close(draft()).launch, nth(1));
}

TEST_F(Closing, ConfirmedWarningsAndReleasesLetTheClosingThrough) {
    server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, IDTIPOORC, "
                         "VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', %1, %2, 'D', 120, 90)")
                     .arg(QDate::currentDate().year())
                     .arg(QDate::currentDate().month()));
    Draft d = draft();
    EXPECT_TRUE(desk_->close(d).codes.contains("ORC4"));
    d.release = "#DFE11000_1##LIB00200_2#LIB00600_1#";
    const Result confirmed = desk_->close(d);
    EXPECT_FALSE(confirmed.failed()) << confirmed.codes.join(",").toStdString();
    EXPECT_TRUE(confirmed.codes.contains("ORC4")); // still reported, no longer blocking
}

TEST_F(Closing, NegativeStockBlocksUnlessTheBranchAllowsItAndTheClerkReleasesIt) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed());
    // The goods were consumed after the entry: taking the entry back would leave -8.
    server_.exec("UPDATE SALDOESTOQUE SET QTSALDO = 2 WHERE CDPRODUTO = 'T001'");
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    altered.items[0].removed = true;
    altered.instalments = 1;
    altered.storedInstalments = 2;

    Result r = desk_->close(altered);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.objectOf("LIB00200_3"), "T001");
    EXPECT_DOUBLE_EQ(balance("T001"), 2);

    altered.release = "#DFE11000_1##LIB00200_2#LIB00200_3#";
    server_.exec("UPDATE PARAMDFE SET IDPERMESTNEG = 'N' WHERE CDFILIAL = '0001'");
    EXPECT_TRUE(desk_->close(altered).failed()); // the branch does not allow it

    server_.exec("UPDATE PARAMDFE SET IDPERMESTNEG = 'S' WHERE CDFILIAL = '0001'");
    r = desk_->close(altered);
    EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString();
    EXPECT_DOUBLE_EQ(balance("T001"), -8);
}

TEST_F(Closing, SettledInstalmentBlocksChangingThePayables) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed());
    server_.exec("UPDATE TITULOPAGAR SET IDSITUACAO = 'B', VRPAGO = VRTITULO WHERE "
                 "NRSEQVENPAG = '01' AND NRLANCTONF = '" +
                 first.launch + "'");
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    altered.instalments = 3;
    const Result r = desk_->close(altered);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.objectOf("ERROOUTRO").contains("01"));

    // The same instalments again: the settled title stays, the open one is written anew.
    altered.instalments = 2;
    const Result same = desk_->close(altered);
    EXPECT_FALSE(same.failed()) << same.codes.join(",").toStdString();
    EXPECT_EQ(count("TITULOPAGAR", "NRLANCTONF = '" + first.launch + "' AND IDSITUACAO = 'B'"), 1);
    EXPECT_EQ(count("TITULOPAGAR", "NRLANCTONF = '" + first.launch + "'"), 2);
}

TEST_F(Closing, ALostAnswerRetriedStoresOnce) {
    const QString id = nextRequestId();
    const Result first = desk_->close(draft(), id);
    const Result retry = desk_->close(draft(), id);
    EXPECT_EQ(first.launch, retry.launch);
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 1);
    EXPECT_EQ(count("MOVESTOQUE"), 2);
    EXPECT_DOUBLE_EQ(balance("T001"), 10);
}

TEST_F(Closing, RefusesABranchTheOperatorMayNotSeeAndAnInvoiceAnotherClerkHolds) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed());
    Desk other(server_.port());
    ASSERT_FALSE(other
                     .call("BloqueiaLancto", {Arg{ArgKind::String, false, kBranch},
                                              Arg{ArgKind::String, false, first.launch}})
                     .failed());
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    Answer a = desk_->call("FechaNotaFiscal", closingArgs(altered));
    EXPECT_EQ(int(a.error), int(ErrorCode::Refused));

    // Another clerk stored the invoice since this one loaded it: the stale screen is refused.
    ASSERT_FALSE(other
                     .call("LiberaLancto", {Arg{ArgKind::String, false, kBranch},
                                            Arg{ArgKind::String, false, first.launch}})
                     .failed());
    server_.exec("UPDATE NOTAFISCAL SET NRNOTAFISC = '777099' WHERE NRLANCTONF = '" + first.launch +
                 "' AND CDFILIAL = '0001'");
    a = desk_->call("FechaNotaFiscal", closingArgs(altered));
    EXPECT_EQ(int(a.error), int(ErrorCode::Refused));

    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0001'");
    a = desk_->call("FechaNotaFiscal", closingArgs(draft()));
    EXPECT_EQ(int(a.error), int(ErrorCode::Refused));
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 0);
}

TEST_F(Closing, TheSameDocumentClosedByTwoClerksAtOnceIsStoredOnce) {
    Desk ana(server_.port()), bia(server_.port());
    Result a, b;
    std::thread t1([&] { a = ana.close(draft()); });
    std::thread t2([&] { b = bia.close(draft()); });
    t1.join();
    t2.join();
    EXPECT_NE(a.failed(), b.failed())
        << a.codes.join(",").toStdString() << " / " << b.codes.join(",").toStdString();
    EXPECT_TRUE((a.failed() ? a : b).codes.contains("DFE11000_2"));
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001' AND IDSTATUS <> 'C'"), 1);
    EXPECT_DOUBLE_EQ(balance("T001"), 10);
    // The refused one gave its number back.
    EXPECT_EQ((a.failed() ? b : a).launch, nth(1));
}

TEST_F(Closing, ConcurrentClosingsOfDistinctInvoicesTakeDistinctGaplessNumbers) {
    if (qEnvironmentVariableIsEmpty("NFE_TEST_PG"))
        GTEST_SKIP() << "concurrent writers need PostgreSQL (SQLite queues them on one lock)";
    constexpr int kClerks = 16;
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 0; i < kClerks; ++i)
        desks.push_back(std::make_unique<Desk>(server_.port()));
    std::vector<Result> results(kClerks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClerks; ++i)
        threads.emplace_back([&, i] {
            Draft d = draft();
            d.number = QString::number(800000 + i);
            results[i] = desks[i]->close(d);
        });
    for (auto& t : threads)
        t.join();
    QStringList numbers;
    for (const Result& r : results) {
        EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString();
        numbers << r.launch;
    }
    numbers.sort();
    QStringList expected;
    for (int i = 1; i <= kClerks; ++i)
        expected << nth(i);
    EXPECT_EQ(numbers, expected);
    EXPECT_DOUBLE_EQ(balance("T001"), 10.0 * kClerks);
}
