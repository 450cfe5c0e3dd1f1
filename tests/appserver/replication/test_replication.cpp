// Replicating a closed purchase of branch 0001 to the other demo branches: the mirrors with
// their items and stock, the lines checked again, the destinations' budgets, the stock an exit
// takes, the retry that stores once, re-closing the origin and deleting it with its mirrors.

#include "contract/layouts.h"
#include "tests/support/server/closing_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

// Defaults describe one valid entry line from 0001 to 0002 with type 05, series 1 and warehouse
// and location 000001. Each test overrides only what it varies through designated initializers, as
// in {.destination = "0003"}.
struct LineSpec {
    QString origin = "0001", destination = "0002", direction = "E", type = "05", series = "1",
            warehouse = "000001", location = "000001";
};

// Every test starts from a purchase already closed at branch 0001, so there is always a stored
// invoice to replicate.
class Replication : public ClosingServer {
protected:
    void SetUp() override {
        ClosingServer::SetUp();
        // The closing must succeed in SetUp. Otherwise the ASSERT ends the test before launch_ and
        // stockLaunch_ are filled, and the replicate calls would send empty launches.
        const Result r = desk_->close(draft());
        ASSERT_FALSE(r.failed()) << r.codes.join(",").toStdString();
        launch_ = r.launch;
        stockLaunch_ = r.stockLaunch;
    }

    // Builds the replication lines packet in the trabReplicDoc layout with one row per spec. A
    // field that put does not name stays a null QVariant, and every row goes as Unchanged.
    data::DataPacket lines(const QList<LineSpec>& specs, const QString& launch) const {
        data::DataPacket p{contract::layouts::trabReplicDoc(), {}};
        for (const LineSpec& s : specs) {
            QList<QVariant> v(p.fields.size());
            // Writes by exact field name. A name the layout does not hold is skipped without
            // failing, so a misspelled name only leaves the column null.
            const auto put = [&](const char* f, const QString& value) {
                for (qsizetype i = 0; i < p.fields.size(); ++i)
                    if (p.fields[i].name == QLatin1String(f))
                        v[i] = value;
            };
            put("CDFILIALTRD", "0001");
            put("NRLANCTONFTRD", launch);
            put("CDFILIORIGTRD", s.origin);
            put("CDFILIDESTTRD", s.destination);
            put("IDENTRSAIDTRD", s.direction);
            put("CDTIPOOPERTRD", s.type);
            put("CDSERIETRD", s.series);
            put("CDALMOXARTRD", s.warehouse);
            put("CDLOCESTQTRD", s.location);
            // Every line cites replication model "0001", the same value passed as the call's
            // branch arguments.
            put("NRREPLICDOC", "0001");
            p.rows.append({data::RowState::Unchanged, v, {}});
        }
        return p;
    }

    // Leaving id out draws a fresh request id on each call, because the default is evaluated per
    // call. Passing the same id twice repeats one request, which the retry test relies on.
    Answer replicate(const QList<LineSpec>& specs, bool check = true,
                     const QString& id = nextRequestId(), QString launch = {}, qint64 count = -1) {
        // An empty launch means the fixture's own invoice. The "not stored yet" case passes
        // "NOVOCODIGO" to name an invoice the branch does not have.
        if (launch.isEmpty())
            launch = launch_;
        const QDateTime today(fixture::today(), QTime(0, 0));
        // The count argument defaults to the number of lines sent. With count 2 and one line, the
        // server refuses with "A replicação informou 2 linhas e enviou 1."
        return desk_->call(
            "GeraReplicDoc",
            fixture::nfArgs("GeraReplicDoc", {Value(), "0001", "0001", launch,
                                              count < 0 ? qint64(specs.size()) : count, "0001",
                                              Value(), lines(specs, launch), today, today, "01",
                                              "S", stockLaunch_, check, "", "", ""}),
            id);
    }

    // Returns the first column of each result row. A failed answer records a test failure and
    // yields an empty list, so callers' isEmpty checks do not pass a failure silently.
    static QStringList codesOf(const Answer& a) {
        QStringList out;
        EXPECT_FALSE(a.failed()) << a.message.toStdString();
        if (!a.failed())
            for (const data::PacketRow& r : a.result.toPacket().rows)
                out << r.values[0].toString();
        return out;
    }

    // A mirror is found by IDDOCREPLIC, which is the origin branch "0001" followed by the origin
    // launch. The result is empty when the branch holds no mirror.
    QString mirrorAt(const QString& branch) {
        return text("SELECT NRLANCTONF FROM NOTAFISCAL WHERE CDFILIAL = '" + branch +
                    "' AND IDDOCREPLIC = '0001" + launch_ + "'");
    }
    // Sums every stock row of the product at the branch across all warehouses and locations, and
    // gives 0 when there is none.
    double balanceAt(const QString& branch, const QString& product) {
        return number("SELECT COALESCE(SUM(QTSALDO), 0) FROM SALDOESTOQUE WHERE CDFILIAL = '" +
                      branch + "' AND CDPRODUTO = '" + product + "'");
    }
    // Inserts a budget for account 210101 in the current year and month, so it covers the
    // purchase's instalments. Here kind is the IDTIPOORC the cases vary and alert is the
    // VRPERCALERTA percentage.
    void budget(const QString& branch, const char* kind, double value, double alert) {
        server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, "
                             "IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('%1', '210101', %2, %3, "
                             "'%4', %5, %6)")
                         .arg(branch)
                         .arg(fixture::today().year())
                         .arg(fixture::today().month())
                         .arg(kind)
                         .arg(value)
                         .arg(alert));
    }

    QString launch_, stockLaunch_;
};

} // namespace

TEST_F(Replication, MirrorsFollowTheOriginThroughReclosingAndGoWithItsDeletion) {
    ASSERT_TRUE(codesOf(replicate({LineSpec{}, LineSpec{.destination = "0003"}})).isEmpty());
    const QString mirror = mirrorAt("0002");
    ASSERT_FALSE(mirror.isEmpty());
    const QString key = "CDFILIAL = '0002' AND NRLANCTONF = '" + mirror + "'";
    // "E" + "05" + "0001" concatenates to "E050001": an entry of type 05 emitted by branch 0001.
    EXPECT_EQ(text("SELECT IDENTRSAIDOP || CDTIPOOPER || CDFILIEMIT FROM NOTAFISCAL WHERE " + key),
              "E050001");
    EXPECT_EQ(count("ITEMPRODUTO", key), 2);
    EXPECT_EQ(count("CONTAPAGAR", key), 0); // the origin is the one paid
    EXPECT_DOUBLE_EQ(balanceAt("0002", "T001"), 10);
    EXPECT_DOUBLE_EQ(balanceAt("0003", "T002"), 20);
    // The balance stays at the 10 of the origin's own purchase.
    EXPECT_DOUBLE_EQ(balanceAt("0001", "T001"), 10); // an entry line takes nothing from the origin
    // Both stored lines record the invoice they generated.
    EXPECT_EQ(count("TRABREPLICDOC", "NRLANCTONFTRD = '" + launch_ +
                                         "' AND NRLANCTONFGER IS NOT "
                                         "NULL"),
              2);

    // Re-closing the origin with fewer goods writes its mirrors anew.
    Draft now = draft();
    // The first item drops from 10 units to 4, so the mirror at 0002 must follow it to 4.
    now.items[0].quantity = 4;
    const Result again = desk_->close(altered(now, draft(), launch_));
    ASSERT_FALSE(again.failed()) << again.codes.join(",").toStdString();
    EXPECT_DOUBLE_EQ(balanceAt("0002", "T001"), 4);
    // Still two mirrors, and the old mirror at 0002 is logged as deleted.
    EXPECT_EQ(count("NOTAFISCAL", "IDDOCREPLIC = '0001" + launch_ + "'"), 2);
    EXPECT_EQ(count("NOTAEXCLUIDA", "CDFILIAL = '0002' AND NRLANCTONF = '" + mirror + "'"), 1);

    // Deleting the origin: refused unless the clerk saw the replication, then all goes at once.
    QList<Arg> args = deletionArgs(launch_);
    // The first attempt leaves the twelfth deletion argument as deletionArgs built it. It is
    // refused with OCORR_ERRO and both mirrors survive.
    EXPECT_EQ(codesOf(desk_->call("DeletaNotaFiscal", args)), QStringList{"OCORR_ERRO"});
    EXPECT_EQ(count("NOTAFISCAL", "IDDOCREPLIC = '0001" + launch_ + "'"), 2);
    // Setting the twelfth argument to true lets the deletion remove the origin, both mirrors, the
    // replication lines and the mirrors' stock in one call.
    args[11].value = Value(true);
    EXPECT_TRUE(codesOf(desk_->call("DeletaNotaFiscal", args)).isEmpty());
    EXPECT_EQ(count("NOTAFISCAL", "IDDOCREPLIC = '0001" + launch_ + "'"), 0);
    EXPECT_EQ(count("TRABREPLICDOC"), 0);
    EXPECT_DOUBLE_EQ(balanceAt("0002", "T001"), 0);
    EXPECT_DOUBLE_EQ(balanceAt("0003", "T002"), 0);
}

TEST_F(Replication, ARetriedCallStoresOnceAndASecondReplicationReplacesTheFirst) {
    const QString id = nextRequestId();
    // The same request id is sent twice. Storing once shows as one mirror and a balance of 10
    // rather than 20.
    EXPECT_TRUE(codesOf(replicate({LineSpec{}}, true, id)).isEmpty());
    EXPECT_TRUE(codesOf(replicate({LineSpec{}}, true, id)).isEmpty());
    EXPECT_EQ(count("NOTAFISCAL", "IDDOCREPLIC = '0001" + launch_ + "'"), 1);
    EXPECT_DOUBLE_EQ(balanceAt("0002", "T001"), 10);
    // A fresh id moves the replication to 0003. The 0002 mirror and its stock are undone, and 0003
    // now holds the 10 units.
    EXPECT_TRUE(codesOf(replicate({LineSpec{.destination = "0003"}})).isEmpty());
    EXPECT_EQ(count("NOTAFISCAL", "IDDOCREPLIC = '0001" + launch_ + "'"), 1);
    EXPECT_DOUBLE_EQ(balanceAt("0002", "T001"), 0);
    EXPECT_DOUBLE_EQ(balanceAt("0003", "T001"), 10);
}

// Each case changes one thing on a single line or on the call. Every case must be refused with a
// message that begins with the given text.
TEST_F(Replication, EveryLineIsCheckedAgainAndAFaultStoresNothing) {
    struct Case {
        const char* name;
        LineSpec line;
        const char* message;
        QString launch = {};
        qint64 count = -1;
    };
    const QList<Case> cases = {
        {"no origin", {.origin = ""}, "Linha 1 da replicação: Filial origem deve ser informada."},
        {"unknown destination",
         {.destination = "9999"},
         "Linha 1 da replicação: Filial destino não cadastrada."},
        {"no direction", {.direction = "X"}, "Linha 1 da replicação: Entrada/Saída deve ser"},
        {"same branch", {.destination = "0001"}, "Linha 1 da replicação: Filial destino deve ser"},
        {"exit without series",
         {.direction = "S", .type = "55", .series = ""},
         "Linha 1 da replicação: Série deve ser informada."},
        {"unknown type", {.type = "99"}, "Linha 1 da replicação: Tipo de operação não cadastrado."},
        {"warehouse of no branch",
         {.warehouse = "999999"},
         "Linha 1 da replicação: Almoxarifado não cadastrado"},
        {"location of no warehouse",
         {.location = "999999"},
         "Linha 1 da replicação: Localização não cadastrada"},
        {"count that disagrees", {}, "A replicação informou 2 linhas e enviou 1.", {}, 2},
        {"invoice not stored yet",
         {},
         "A nota fiscal NOVOCODIGO da filial 0001 não está gravada",
         "NOVOCODIGO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = replicate({c.line}, true, nextRequestId(), c.launch, c.count);
        EXPECT_EQ(int(a.error), int(ErrorCode::Refused)) << a.message.toStdString();
        EXPECT_TRUE(a.message.startsWith(QString::fromUtf8(c.message))) << a.message.toStdString();
    }
    // After all the refusals, no mirror and no replication line may remain.
    EXPECT_EQ(count("NOTAFISCAL", "IDDOCREPLIC IS NOT NULL"), 0);
    EXPECT_EQ(count("TRABREPLICDOC"), 0);
}

// The instalments total 115. A budget of 100 is exceeded and blocks the replication, so no mirror
// is stored. A budget of 120 is not exceeded, but 115 is about 95.8% of it, past the 90% alert.
// That case returns an alert code plus REPLIC_OK and stores the mirror.
TEST_F(Replication, DestinationBudgetsBlockOrTravelAsAlertsWithTheStoredReplication) {
    struct Case {
        const char* kind;
        double budget;
        QStringList codes;
        bool stored;
    };
    // The purchase's instalments put 115,00 on account 210101.
    const QList<Case> cases = {
        {"C", 100, {"ORC1"}, false},
        {"D", 100, {"ORC2"}, false},
        {"C", 120, {"ORC3", "REPLIC_OK"}, true},
        {"D", 120, {"ORC4", "REPLIC_OK"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.budget));
        // Budgets are cleared so each case sees only its own.
        server_.exec("DELETE FROM ORCAMENTO");
        budget("0002", c.kind, c.budget, 90);
        const Answer a = replicate({LineSpec{}});
        EXPECT_EQ(codesOf(a), c.codes);
        // The first result row's second column names the destination branch the code refers to.
        EXPECT_EQ(a.result.toPacket().rows.value(0).values.value(1).toString(), "0002");
        EXPECT_EQ(!mirrorAt("0002").isEmpty(), c.stored);
    }
}

// Warehouse 000002 at the origin does not hold the goods, so an exit of 10 units of T001 from it
// would leave the balance at -10.
TEST_F(Replication, AnExitThatLeavesStockNegativeWaitsForTheClerkAndTheBranch) {
    // The goods are at the branch's receiving dock of warehouse 000001, not at the pilot one.
    const LineSpec exit{.destination = "0002",
                        .direction = "S",
                        .type = "55",
                        .warehouse = "000002",
                        .location = "000001"};
    // With checking on, the exit returns two LIB00200_3 codes.
    EXPECT_EQ(codesOf(replicate({exit})), (QStringList{"LIB00200_3", "LIB00200_3"}));
    server_.exec("UPDATE PARAMDFE SET IDPERMESTNEG = 'N' WHERE CDFILIAL = '0001'");
    // With checking off and IDPERMESTNEG 'N' at 0001, codes still come back and no mirror is
    // stored.
    EXPECT_EQ(codesOf(replicate({exit}, false)).size(), 2); // accepted, but not allowed here
    EXPECT_TRUE(mirrorAt("0001").isEmpty());

    // Allowing negative stock lets the exit be stored. Its mirror sits at origin 0001 as an exit,
    // and warehouse 000002 goes to -10.
    server_.exec("UPDATE PARAMDFE SET IDPERMESTNEG = 'S' WHERE CDFILIAL = '0001'");
    EXPECT_TRUE(codesOf(replicate({exit}, false)).isEmpty());
    EXPECT_EQ(text("SELECT IDENTRSAIDOP FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND "
                   "IDDOCREPLIC IS NOT NULL"),
              "S");
    EXPECT_DOUBLE_EQ(number("SELECT QTSALDO FROM SALDOESTOQUE WHERE CDFILIAL = '0001' AND "
                            "CDPRODUTO = 'T001' AND CDALMOXARIFE = '000002'"),
                     -10);
}

TEST_F(Replication, TheLinesOfTheInvoiceAndOfTheBranchModels) {
    // Model 0077 is inserted with a line from 0001 to 0003, entry, type 05. Its lines must come
    // back with the invoice's own lines.
    server_.exec("INSERT INTO REPLICDOC (CDFILIAL, IDENTRSAIDOP, CDTIPOOPER, NRREPLICDOC, "
                 "DSREPLICDOC, IDREPLAUTONF) VALUES ('0001', 'E', '01', '0077', 'Teste', 'S')");
    server_.exec("INSERT INTO ITREPLICDOC (CDFILIAL, CDTIPOOPER, NRREPLICDOC, NRSEQITREPL, "
                 "CDFILIORIGTRD, CDFILIDESTTRD, IDENTRSAIDTRD, CDTIPOOPERTRD) VALUES ('0001', "
                 "'01', '0077', '001', '0001', '0003', 'E', '05')");
    ASSERT_TRUE(codesOf(replicate({LineSpec{}})).isEmpty());
    const Answer lines = desk_->call(
        "GetTrabReplicDoc", fixture::nfArgs("GetTrabReplicDoc", {"0001", "0001", launch_}));
    const QStringList models = fixture::packetColumn(lines, "NRREPLICDOC");
    const QStringList invoices = fixture::packetColumn(lines, "IDDOCREPLIC");
    // At least the invoice's stored line and the model's line come back. The first row belongs to
    // the invoice, with IDDOCREPLIC "0001" followed by the launch.
    ASSERT_GE(models.size(), 2);
    EXPECT_EQ(invoices.first(), "0001" + launch_);
    EXPECT_TRUE(models.contains("0077"));
    EXPECT_EQ(fixture::packetColumn(lines, "NMTIPOOPER").first(),
              text("SELECT NMTIPOOPER FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'E' AND CDTIPOOPER = "
                   "'05'"));

    // The model is asked for as "77" and must still be found with its stored flag 'S'.
    const Answer model =
        desk_->call("GetReplicDoc", fixture::nfArgs("GetReplicDoc", {"0001", "01", "77", "N"}));
    EXPECT_EQ(fixture::packetColumn(model, "IDREPLAUTONF"), QStringList{"S"});
}
