// The documents an invoice relates to, on the demo company: the entries a remittance billing or
// an entry without invoice may cover, the origin invoices a return refers to, and how much of
// each origin product is left to return.

#include "appserver/modules.h"
#include "appserver/nf_complemento/related_docs/related_docs.h"
#include "contract/layouts.h"
#include "platform/db/database.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using appserver::nf::ReturnLine;
using appserver::nf::ReturnProblem;

namespace {

const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
// Counterparts no seeded invoice names, so only the test's own invoices can match.
const QString supplierTaxId_ = QStringLiteral("55666777000100");
const QString otherTaxId_ = QStringLiteral("55666777000200");

// An invoice of branch 0001 as the tests need it: direction, type, status, counterpart.
struct Stored {
    QString launch;
    // Tests fill these fields by position, so they must keep this order. Status "C" stands for a
    // cancelled invoice in the cases below.
    const char* direction = "E";
    const char* type = "12";
    const char* status = "F";
    QString taxId;
    // GetNFOrigSaid with number "777" finds this "000777" while "778" finds nothing, so the number
    // does not have to be typed with its leading zeros.
    QString number = QStringLiteral("000777");
};

class RelatedDocs : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
        // The lowest and highest product codes serve as two separate products, A and B.
        productA_ = text("SELECT MIN(CDPRODUTO) FROM PRODUTO");
        productB_ = text("SELECT MAX(CDPRODUTO) FROM PRODUTO");
    }

    QString text(const QString& sql) { return fixture::queryText(server_, sql); }
    // Every invoice goes to branch 0001 with series '1', person type 'J', fixed dates and a value
    // of 150; GetItemNF's VRNOTA later shows that 150.
    void store(const Stored& s) {
        server_.exec(
            QStringLiteral("INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, "
                           "IDENTRSAIDOP, CDTIPOOPER, IDORIGDESTNF, IDTPIJURNF, NRINSJURNF, "
                           "CDSERIEENTR, NRNOTAFISC, DTEMISSAO, DTENTRSAID, VRNOTAFISC) VALUES "
                           "('0001', '%1', '0001', '%2', '%3', '%4', 'F', 'J', '%5', '1', '%6', "
                           "'2024-05-30 00:00:00', '2024-06-01 00:00:00', 150)")
                .arg(s.launch, QLatin1String(s.status), QLatin1String(s.direction),
                     QLatin1String(s.type), s.taxId, s.number));
    }
    // The sequence is padded to four digits; the quantity goes in through a second arg() so it
    // stays a bare number in the SQL.
    void item(const QString& launch, int seq, const QString& product, double quantity) {
        server_.exec(
            QStringLiteral("INSERT INTO ITEMPRODUTO (CDFILIAL, NRLANCTONF, NRSEQITPROD, "
                           "CDPRODUTO, QTITEMPROD) VALUES ('0001', '%1', '%2', '%3', %4)")
                .arg(launch, QString::number(seq).rightJustified(4, QLatin1Char('0')), product)
                .arg(quantity));
    }
    // Always under sequence 001, i.e. one related document per launch.
    void relate(const QString& launch, const QString& related) {
        server_.exec(QStringLiteral("INSERT INTO ITEMNOTAFISC (CDFILIAL, NRLANCTONF, NRSEQUITNOTA, "
                                    "CDFILIALIT, NRLANCTONFIT) VALUES ('0001', '%1', '001', "
                                    "'0001', '%2')")
                         .arg(launch, related));
    }
    Answer call(const QString& method, const QList<Value>& values) {
        return transport_.call(
            {kModule, method, nextRequestId(), session_.token(), fixture::nfArgs(method, values)});
    }
    QStringList column(const Answer& a, const QString& field) {
        return fixture::packetColumn(a, field);
    }
    void expectRefused(const Answer& a, const char* words) {
        EXPECT_EQ(a.error, ErrorCode::Refused) << words << ": " << a.message.toStdString();
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(words))) << a.message.toStdString();
    }

    // The origin exit invoice 8100000001 to the supplier (10 of A, 5 of B), one of another
    // counterpart, and a return 8200000001 that gave 4 of A back.
    void storeOriginAndFirstReturn() {
        store({"8100000001", "S", "51", "F", supplierTaxId_});
        item("8100000001", 1, productA_, 10);
        item("8100000001", 2, productB_, 5);
        store({"8100000002", "S", "51", "F", otherTaxId_});
        item("8100000002", 1, productA_, 1);
        store({"8200000001", "E", "03", "F", supplierTaxId_, "000901"});
        item("8200000001", 1, productA_, 4);
        relate("8200000001", "8100000001");
    }
    // GetNFOrigSaid for the supplier at branch 0001.
    Answer origins(const QString& series, const QString& number, const QString& exitTypes,
                   const QString& entryTypes = {}, const QString& taxId = {}) {
        // Empty series sends the "T" mark in place of a series. Number "T" or "L" sends the number
        // mark, and any other number sends none. The tax id defaults to the supplier's.
        return call(QStringLiteral("GetNFOrigSaid"),
                    {QStringLiteral("0001"), QStringLiteral("J"),
                     taxId.isEmpty() ? supplierTaxId_ : taxId, QString(), series, number,
                     entryTypes, exitTypes, QStringLiteral("03"), QStringLiteral("S"),
                     QStringLiteral("N"), series.isEmpty() ? QStringLiteral("T") : QString(),
                     number == u"T" || number == u"L" ? QStringLiteral("T") : QString()});
    }
    // Lists, for the supplier, the type-51 exit invoices that still have something to return.
    Answer originList() {
        return call(QStringLiteral("GetNFOrigLista"),
                    {QStringLiteral("0001"), QStringLiteral("J"), supplierTaxId_,
                     QStringLiteral("T"), QString(), QStringLiteral("_51"), QStringLiteral("03"),
                     QStringLiteral("S")});
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
    QString productA_, productB_;
};

} // namespace

TEST_F(RelatedDocs, ItemNFOffersTheCounterpartsEntriesNoOtherInvoiceRelates) {
    store({"8000000001", "E", "12", "F", supplierTaxId_});
    store({"8000000002", "E", "12", "F", supplierTaxId_});
    store({"8000000003", "E", "12", "F", supplierTaxId_});
    store({"8000000004", "E", "12", "F", otherTaxId_});
    store({"8000000005", "E", "12", "C", supplierTaxId_});
    store({"8000000006", "E", "01", "F", supplierTaxId_});
    // 8000000002 is covered by a live invoice, 8000000003 only by a cancelled one.
    store({"8000000010", "E", "01", "F", supplierTaxId_, "000555"});
    relate("8000000010", "8000000002");
    store({"8000000011", "E", "01", "C", supplierTaxId_, "000556"});
    relate("8000000011", "8000000003");

    // editing is the launch being edited, whose own relations must not exclude anything.
    const auto candidates = [&](const QString& editing) {
        return column(call(QStringLiteral("GetItemNF"),
                           {QStringLiteral("0001"), QStringLiteral("12"), QStringLiteral("J"),
                            supplierTaxId_, QString(), editing, QStringLiteral("T")}),
                      QStringLiteral("DSLANCAMENTO"));
    };
    // 8000000003 is still offered because only a cancelled invoice covers it. 0004 belongs to
    // another counterpart, 0005 is cancelled itself, and 0006 and the covering invoices are of
    // type 01.
    EXPECT_EQ(candidates({}), (QStringList{"0001 - 8000000001", "0001 - 8000000003"}));
    // The invoice that relates 8000000002 may keep it while it is edited.
    EXPECT_EQ(candidates(QStringLiteral("8000000010")),
              (QStringList{"0001 - 8000000001", "0001 - 8000000002", "0001 - 8000000003"}));

    // The closing's re-check of one related document follows the same rule.
    {
        // Scoped so that db is destroyed before removeDatabase, which Qt needs to drop the named
        // connection without a live handle.
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "check");
        const appserver::nf::Counterpart supplier{"J", supplierTaxId_, {}};
        const auto relatable = [&](const char* launch, const QString& editing = {}) {
            return appserver::nf::relatableDocument(db, "0001", "12", supplier, editing,
                                                    QString::fromLatin1(launch));
        };
        EXPECT_TRUE(relatable("8000000001"));
        EXPECT_FALSE(relatable("8000000002")) << "related by another invoice";
        EXPECT_TRUE(relatable("8000000002", "8000000010")) << "by the invoice itself";
        EXPECT_FALSE(relatable("8000000004")) << "another supplier's";
        EXPECT_FALSE(relatable("8000000006")) << "another document type";
    }
    QSqlDatabase::removeDatabase("check");

    // With the listing already checked, this call only checks the layout and the stored value.
    const Answer one = call(QStringLiteral("GetItemNF"),
                            {QStringLiteral("0001"), QStringLiteral("12"), QStringLiteral("J"),
                             supplierTaxId_, QString(), QString(), QStringLiteral("T")});
    ASSERT_FALSE(one.failed());
    EXPECT_EQ(one.result.toPacket().fields, contract::layouts::itemNF());
    EXPECT_EQ(column(one, QStringLiteral("VRNOTA")).value(0), "150");
}

TEST_F(RelatedDocs, ValidationsOfATypedLaunch) {
    store({"8000000001", "E", "12", "F", supplierTaxId_});
    store({"8000000005", "E", "12", "C", supplierTaxId_});
    // Only 8000000001 gets a payable, so GetValidCntPagar finds it and not 8000000005.
    server_.exec("INSERT INTO CONTAPAGAR (CDFILIAL, NRLANCTONF, NRSEQVENPAG, VRORIGPAG) VALUES "
                 "('0001', '8000000001', '01', 150)");
    const auto rows = [&](const char* method, const QString& launch) {
        return column(call(QString::fromLatin1(method), {QStringLiteral("0001"), launch}),
                      QStringLiteral("NRLANCTONF"))
            .size();
    };
    EXPECT_EQ(rows("GetValidCntPagar", "8000000001"), 1);
    EXPECT_EQ(rows("GetValidCntPagar", "8000000005"), 0);
    EXPECT_EQ(rows("GetValidItNF", "8000000001"), 1);
    EXPECT_EQ(rows("GetValidItNF", "8000000005"), 0) << "cancelled";
    EXPECT_EQ(rows("GetValidItNF", "9999999999"), 0);
    // Blanks the screen leaves around a typed number do not matter.
    EXPECT_EQ(rows("GetValidItNF", "8000000001"), rows("GetValidItNF", " 8000000001"));

    // The refusal on branch 0002 names the branch.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    expectRefused(call(QStringLiteral("GetValidItNF"),
                       {QStringLiteral("0002"), QStringLiteral("8000000001")}),
                  "0002");
}

TEST_F(RelatedDocs, ReturnOriginsOfTheCounterpartUntilFullyReturned) {
    storeOriginAndFirstReturn();
    const QStringList origin{"8100000001"};
    // Series '1' and number 777 match the stored '1' and "000777".
    EXPECT_EQ(column(origins("1", "777", "_51"), "NRLANCTONF"), origin) << "series and number";
    EXPECT_EQ(column(origins("", "L", "_51"), "NRLANCTONF"), origin) << "search mark";
    // Without a type list any document of the counterpart is offered, the return itself too.
    EXPECT_EQ(column(origins("", "L", ""), "NRLANCTONF"),
              (QStringList{"8100000001", "8200000001"}));
    // The origin is type 51, so an exit list of "_55" leaves it out; an entry list of "_01"
    // matches neither it nor the type-03 return.
    EXPECT_EQ(column(origins("", "L", "_55"), "NRLANCTONF"), QStringList()) << "other exits";
    EXPECT_EQ(column(origins("", "L", "", "_01"), "NRLANCTONF"), QStringList()) << "entries only";
    EXPECT_EQ(column(origins("1", "778", "_51"), "NRLANCTONF"), QStringList()) << "other number";
    EXPECT_EQ(column(originList(), "DSLANCAMENTO"), QStringList{"0001 - 8100000001"});
    // Another tax id brings only that counterpart's origin, which nothing has returned.
    EXPECT_EQ(column(origins("", "T", "", "", otherTaxId_), "NRLANCTONF"),
              QStringList{"8100000002"});

    // A second return takes back the rest; a cancelled one that overshoots changes nothing.
    store({"8200000002", "E", "03", "F", supplierTaxId_, "000902"});
    // A is now 10 - 4 - 6 = 0 and B 5 - 4 = 1, so the origin is still offered. The cancelled
    // 8200000003's 50 of B is not counted.
    item("8200000002", 1, productA_, 6);
    item("8200000002", 2, productB_, 4);
    relate("8200000002", "8100000001");
    store({"8200000003", "E", "03", "C", supplierTaxId_, "000903"});
    item("8200000003", 1, productB_, 50);
    relate("8200000003", "8100000001");
    EXPECT_EQ(column(origins("", "L", "_51"), "NRLANCTONF"), origin) << "1 of B left";
    // The last unit of B makes the origin fully returned, so it drops out of both lists.
    item("8200000002", 3, productB_, 1);
    EXPECT_EQ(column(origins("", "L", "_51"), "NRLANCTONF"), QStringList());
    EXPECT_EQ(column(originList(), "DSLANCAMENTO"), QStringList());

    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    expectRefused(
        call(QStringLiteral("GetNFOrigSaid"),
             {QStringLiteral("0002"), QStringLiteral("J"), supplierTaxId_, QString(), QString(),
              QStringLiteral("L"), QString(), QString(), QStringLiteral("03"), QStringLiteral("S"),
              QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("T")}),
        "0002");
}

TEST_F(RelatedDocs, DevolucaoAndTheReturnQuantityLimit) {
    storeOriginAndFirstReturn();
    const Answer a = call(QStringLiteral("GetDevolucao"),
                          {QStringLiteral("0001"), QStringLiteral("8100000001")});
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    EXPECT_EQ(a.result.toPacket().fields, contract::layouts::devolucao());
    QStringList balance;
    // Each row reads as product, invoiced, returned and left: A 10 4 6 means 10 invoiced, 4 given
    // back and 6 left.
    for (const data::PacketRow& r : a.result.toPacket().rows)
        balance << QStringLiteral("%1 %2 %3 %4")
                       .arg(QString(r.values[2].toString() == productA_ ? "A" : "B"))
                       .arg(r.values[3].toDouble())
                       .arg(r.values[4].toDouble())
                       .arg(r.values[5].toDouble());
    balance.sort();
    EXPECT_EQ(balance, (QStringList{"A 10 4 6", "B 5 0 5"}));

    const auto originItems = [&](const QString& product) {
        return column(call(QStringLiteral("GetItemNFOrigem"),
                           {QStringLiteral("0001"), QStringLiteral("8100000001"), product}),
                      QStringLiteral("CDPRODUTO"));
    };
    // "T" asks for every origin product; a product code narrows the list to that product.
    EXPECT_EQ(originItems(QStringLiteral("T")), (QStringList{productA_, productB_}));
    EXPECT_EQ(originItems(productB_), QStringList{productB_});

    // What the item check of the screen reads: returned so far against the listed origins.
    const QString treeA =
        text("SELECT CDARVPROD FROM PRODUTO WHERE CDPRODUTO = '" + productA_ + "'");
    // The list names origins as "_branch - launch_" joined end to end. The answer is how much of
    // the product tree has been returned against them, or -1 when the call fails.
    const auto returned = [&](const QString& launch, const QString& list) {
        const Answer q =
            call(QStringLiteral("GetVd_QuantDev"),
                 {QStringLiteral("0001"), launch, treeA, 1.0, list, QString(), QString()});
        EXPECT_FALSE(q.failed()) << q.message.toStdString();
        return q.failed() ? -1.0 : q.result.toPacket().rows.value(0).values.value(0).toDouble();
    };
    // The return 8200000001 is still counted here with its 4 of A, as it is for a new launch. An
    // origin with no returns, or an empty list, gives 0.
    EXPECT_EQ(returned("8200000001", "_0001 - 8100000001_"), 4.0);
    EXPECT_EQ(returned("NOVOCODIGO", "_0001 - 8100000001_0001 - 8100000002_"), 4.0);
    EXPECT_EQ(returned("NOVOCODIGO", "_0001 - 8100000002_"), 0.0);
    EXPECT_EQ(returned("NOVOCODIGO", ""), 0.0);

    QHash<QString, double> leftForNew, leftForFirst;
    {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "left");
        // For a new launch the whole first return counts; for 8200000001 its own 4 of A are left
        // out, so A has 10 left.
        leftForNew = appserver::nf::leftToReturn(db, "0001", "8100000001", "0001", "NOVOCODIGO");
        leftForFirst = appserver::nf::leftToReturn(db, "0001", "8100000001", "0001", "8200000001");
    }
    // Only after the block has destroyed its handle can the named connection be removed.
    QSqlDatabase::removeDatabase("left");
    const QString A = productA_, B = productB_;
    const struct {
        const char* what;
        const QHash<QString, double>& left;
        QList<ReturnLine> lines;
        QList<ReturnProblem> problems;
    } cases[] = {
        {"what is left", leftForNew, {{A, 6}, {B, 5}}, {}},
        {"one too many", leftForNew, {{A, 7}}, {{A, 7, 6}}},
        {"lines of one product add up", leftForNew, {{A, 3}, {B, 1}, {A, 4}}, {{A, 7, 6}}},
        {"a product the origin never invoiced", leftForNew, {{"P-NONE", 1}}, {{"P-NONE", 1, 0}}},
        {"the return itself is not counted again", leftForFirst, {{A, 10}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appserver::nf::excessReturns(c.left, c.lines), c.problems) << c.what;
}
