// The server's half of matching an NF-e's items to products, on the seeded demo company with a
// document of the AF supplier taken in through the intake: the order of the proposals (the AF
// line the document names, the supplier's code remembered, the GTIN), the remembered code
// proposed again on the supplier's next document, the settings that narrow the proposals, and the
// price drift mark.

#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "appserver/nf_complemento/nfe_matching/nfe_matching.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/appserver/nfe_import/nfe_generator.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using nfe::fixture::queryText;

namespace {

const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");

class NfeMatching : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
        // An open AF line of the head office, its supplier, and two products outside it.
        const QString line = queryText(
            server_, "SELECT A.CDFORNECED || '|' || I.NRAUTOFORN || '|' || I.NRITEMAF || '|' || "
                     "I.CDPRODUTO FROM ITEMAUTOFORNE I JOIN AUTOFORNE A ON A.CDFILDEST = "
                     "I.CDFILDEST AND A.CDFILLANC = I.CDFILLANC AND A.NRAUTOFORN = I.NRAUTOFORN "
                     "WHERE A.CDFILDEST = '0001' AND A.IDSITUAF = 'A' AND A.CDFORNECED <> '900001' "
                     "ORDER BY I.NRAUTOFORN, I.NRITEMAF");
        const QStringList p = line.split('|');
        ASSERT_EQ(p.size(), 4) << line.toStdString();
        supplier_ = p[0], af_ = p[1], afLine_ = p[2], afProduct_ = p[3];
        others_ = {queryText(server_, "SELECT MAX(CDPRODUTO) FROM PRODUTO P WHERE IDPRODATIVPR = "
                                      "'S' AND NOT EXISTS (SELECT 1 FROM PRODUTO C WHERE "
                                      "C.CDPRODPAI = P.CDPRODUTO) AND NOT EXISTS (SELECT 1 FROM "
                                      "ITEMAUTOFORNE X WHERE X.CDPRODUTO = P.CDPRODUTO)"),
                   queryText(server_, "SELECT MIN(CDPRODUTO) FROM PRODUTO P WHERE IDPRODATIVPR = "
                                      "'S' AND NOT EXISTS (SELECT 1 FROM PRODUTO C WHERE "
                                      "C.CDPRODPAI = P.CDPRODUTO) AND NOT EXISTS (SELECT 1 FROM "
                                      "ITEMAUTOFORNE X WHERE X.CDPRODUTO = P.CDPRODUTO)")};
        ASSERT_NE(others_[0], others_[1]);
    }
    Answer call(const QString& method, const QList<Value>& values) {
        return transport_.call(
            {kModule, method, nextRequestId(), session_.token(), fixture::nfArgs(method, values)});
    }
    // A document of the AF supplier to the head office: item 1 names the AF line, item 2 carries
    // the code "CX-12", item 3 a GTIN, item 4 nothing the system knows.
    QString takeInDocument(int number) {
        fiscal::NfeSpec s;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "spec");
            s = nfe::testing::validNfe(db);
            s.issuerCnpj = nfe::testing::firstText(
                db, "SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" + supplier_ + "'");
        }
        QSqlDatabase::removeDatabase("spec");
        s.number = number;
        fiscal::NfeItemSpec named = s.items[0];
        named.code = "AF-LINE";
        named.order = "000" + af_;
        named.orderItem = afLine_;
        fiscal::NfeItemSpec box = s.items[1];
        box.code = "CX-12";
        box.order.clear();
        box.unitPrice = 120;
        fiscal::NfeItemSpec gtin = s.items[1];
        gtin.code = "GT-1";
        gtin.ean = "7891000100103";
        gtin.order.clear();
        fiscal::NfeItemSpec unknown = s.items[1];
        unknown.code = "NADA";
        unknown.order.clear();
        s.items = {named, box, gtin, unknown};
        QString key;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "intake");
            const auto r = appserver::nfe_import::takeIn(db, fiscal::writeNfeXml(s));
            EXPECT_EQ(r.outcome, appserver::nfe_import::Outcome::Taken) << r.detail.toStdString();
            key = r.key;
        }
        QSqlDatabase::removeDatabase("intake");
        return key;
    }
    // The items the import would hand the matching screen.
    Value itemsOf(const QString& key) {
        const Answer a = call("GetInfoImpXML", {key});
        EXPECT_FALSE(a.failed()) << a.message.toStdString();
        return a.result.toArray().value(1);
    }
    QStringList proposed(const Answer& a, const char* field) {
        return fixture::packetColumn(a, QString::fromLatin1(field));
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
    QString supplier_, af_, afLine_, afProduct_;
    QStringList others_;
};

TEST_F(NfeMatching, ProposesTheNamedAfLineThenTheRememberedCodeThenTheGtin) {
    // The supplier's "AF-LINE" was once matched to another product: the AF line the document
    // names wins over it.
    server_.exec("INSERT INTO PRODFORNE (CDFORNECED, CDPRODFORN, CDPRODUTO, VRFATOCONV) VALUES "
                 "('" +
                 supplier_ + "', 'AF-LINE', '" + others_[0] + "', 1), ('" + supplier_ +
                 "', 'CX-12', '" + others_[0] + "', 12)");
    server_.exec("UPDATE PRODUTO SET CDPRODEAN = '7891000100103' WHERE CDPRODUTO = '" + others_[1] +
                 "'");
    const QString key = takeInDocument(5001);
    const Answer a = call("GetRelacItenNfe", {itemsOf(key), Value(), "0001", "C"});
    EXPECT_EQ(proposed(a, "CDINFADPROD"), QStringList({afProduct_, others_[0], others_[1], ""}));
    EXPECT_EQ(proposed(a, "IDORIGPROP"), QStringList({"P", "F", "G", ""}));
    EXPECT_EQ(proposed(a, "VRFATOCONV"), QStringList({"1", "12", "1", "1"}));
    EXPECT_EQ(proposed(a, "NRAUTOFORN").value(0), QString()) << "no AF items were passed";
    EXPECT_EQ(
        proposed(a, "CDARVPROD")[0],
        queryText(server_, "SELECT CDARVPROD FROM PRODUTO WHERE CDPRODUTO = '" + afProduct_ + "'"));

    // A GTIN shared by two products proposes neither.
    server_.exec("UPDATE PRODUTO SET CDPRODEAN = '7891000100103' WHERE CDPRODUTO = '" + afProduct_ +
                 "'");
    EXPECT_EQ(
        proposed(call("GetRelacItenNfe", {itemsOf(key), Value(), "0001", "C"}), "CDINFADPROD")[2],
        QString());
}

TEST_F(NfeMatching, RemembersAConfirmedMatchForTheSuppliersNextDocument) {
    const QString first = takeInDocument(5002);
    Answer a = call("GetRelacItenNfe", {itemsOf(first), Value(), "0001", "C"});
    ASSERT_EQ(proposed(a, "CDINFADPROD").value(3), QString());
    // The clerk chooses a product for "NADA", 6 of its units a piece, and confirms.
    data::DataPacket p = a.result.toPacket();
    qsizetype product = -1, factor = -1;
    for (qsizetype i = 0; i < p.fields.size(); ++i) {
        if (p.fields[i].name == u"CDINFADPROD")
            product = i;
        if (p.fields[i].name == u"VRFATOCONV")
            factor = i;
    }
    p.rows[3].values[product] = others_[1];
    p.rows[3].values[factor] = 6.0;
    const Answer stored = call("SetRelacProdForne", {Value(p), "0001"});
    ASSERT_FALSE(stored.failed()) << stored.message.toStdString();

    const QString next = takeInDocument(5003);
    a = call("GetRelacItenNfe", {itemsOf(next), Value(), "0001", "C"});
    EXPECT_EQ(proposed(a, "CDINFADPROD").value(3), others_[1]);
    EXPECT_EQ(proposed(a, "IDORIGPROP").value(3), "F");
    EXPECT_EQ(proposed(a, "VRFATOCONV").value(3), "6");

    // A refused row stores nothing, not even the good rows before it.
    p.rows[0].values[product] = others_[0];
    p.rows[3].values[factor] = -1.0;
    const Answer refused = call("SetRelacProdForne", {Value(p), "0001"});
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(queryText(server_, "SELECT CDPRODUTO FROM PRODFORNE WHERE CDFORNECED = '" +
                                     supplier_ + "' AND CDPRODFORN = 'AF-LINE'"),
              afProduct_)
        << "the confirmed AF line's product, as the first confirmation stored it";
    // An inactive product is no match to remember.
    p.rows[3].values[factor] = 1.0;
    server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = '" + others_[0] + "'");
    EXPECT_TRUE(call("SetRelacProdForne", {Value(p), "0001"}).failed());
}

TEST_F(NfeMatching, NarrowsProposalsToTheAfsProductsAndTheWeighingBranchsList) {
    server_.exec("INSERT INTO PRODFORNE (CDFORNECED, CDPRODFORN, CDPRODUTO) VALUES ('" + supplier_ +
                 "', 'CX-12', '" + others_[0] + "')");
    const QString key = takeInDocument(5004);
    // The AF's own open deliveries, as the AF import hands them over.
    data::DataPacket afs;
    afs.fields = contract::layouts::itemAutF();
    data::PacketRow row;
    for (const data::FieldDesc& f : afs.fields)
        row.values.append(f.name == u"CDPRODUTO"    ? QVariant(afProduct_)
                          : f.name == u"NRAUTOFORN" ? QVariant(af_)
                          : f.name == u"CDMARCA"    ? QVariant("X")
                          : f.name == u"DTPROGENTAF"
                              ? QVariant(QDateTime(QDate(2026, 4, 1), QTime(0, 0)))
                              : QVariant());
    afs.rows = {row};

    Answer a = call("GetRelacItenNfe", {itemsOf(key), Value(afs), "0001", "C"});
    EXPECT_EQ(proposed(a, "CDINFADPROD").mid(0, 2), QStringList({afProduct_, others_[0]}));
    EXPECT_EQ(proposed(a, "NRAUTOFORN").value(0), af_);
    EXPECT_EQ(proposed(a, "CDMARCA").value(0), "X");

    // "S": items coming with AFs take the AFs' products only.
    server_.exec("UPDATE PARAMINTEGRA SET IDPERIMPSPRAF = 'S'");
    EXPECT_EQ(fixture::packetColumn(call("GetParamIntegra", {}), "IDPERIMPSPRAF"),
              QStringList{"S"});
    a = call("GetRelacItenNfe", {itemsOf(key), Value(afs), "0001", "C"});
    EXPECT_EQ(proposed(a, "CDINFADPROD").mid(0, 2), QStringList({afProduct_, ""}));

    // The weighing branch receives only its listed products, whatever the client says it is.
    server_.exec("UPDATE PARAMINTEGRA SET IDPERIMPSPRAF = 'N'");
    server_.exec("DELETE FROM PRODUTOOL WHERE CDPRODUTO = '" + others_[0] + "'");
    server_.exec("UPDATE FILIAL SET IDFUNCAOFILI = 'O' WHERE CDFILIAL = '0001'");
    a = call("GetRelacItenNfe", {itemsOf(key), Value(), "0001", "C"});
    EXPECT_EQ(proposed(a, "CDINFADPROD").value(1), QString());
    const QStringList ol = fixture::packetColumn(call("GetProdutoOL", {}), "CDPRODARVOL");
    EXPECT_FALSE(ol.isEmpty());
}

TEST_F(NfeMatching, MarksAPriceFarFromTheLastPurchase) {
    // The last closed purchase of the product at the head office paid 10,00 a unit.
    const QString launch = queryText(
        server_, "SELECT MAX(N.NRLANCTONF) FROM NOTAFISCAL N WHERE N.CDFILIAL = '0001' AND "
                 "N.IDSTATUS = 'F' AND EXISTS (SELECT 1 FROM ITEMPRODUTO I WHERE I.CDFILIAL = "
                 "N.CDFILIAL AND I.NRLANCTONF = N.NRLANCTONF)");
    server_.exec("UPDATE ITEMPRODUTO SET CDPRODUTO = '" + others_[0] +
                 "', VRUNITITEM = 10 WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch + "'");
    server_.exec("UPDATE NOTAFISCAL SET DTENTRSAID = '2099-01-01 00:00:00' WHERE CDFILIAL = '0001' "
                 "AND NRLANCTONF = '" +
                 launch + "'");
    server_.exec("INSERT INTO PRODFORNE (CDFORNECED, CDPRODFORN, CDPRODUTO, VRFATOCONV) VALUES ('" +
                 supplier_ + "', 'CX-12', '" + others_[0] + "', 12)");
    const QString key = takeInDocument(5005); // "CX-12" at 120,00 a box of 12: 10,00 a unit
    Answer a = call("GetRelacItenNfe", {itemsOf(key), Value(), "0001", "C"});
    EXPECT_EQ(proposed(a, "VRULTCOMPRA").value(1), "10");
    EXPECT_EQ(proposed(a, "IDVARPRECO").value(1), "N");
    server_.exec("UPDATE PRODFORNE SET VRFATOCONV = 10 WHERE CDPRODFORN = 'CX-12'");
    a = call("GetRelacItenNfe", {itemsOf(key), Value(), "0001", "C"});
    EXPECT_EQ(proposed(a, "IDVARPRECO").value(1), "S") << "12,00 a unit is 20% over";
}

TEST(NfeMatchingRules, PriceDriftAndGtin) {
    using appserver::nf::matching::priceDrifts;
    using appserver::nf::matching::usableGtin;
    struct Case {
        double price, last;
        std::optional<double> tolerance;
        bool drifts;
    } cases[] = {
        {11.0, 10.0, 10.0, false}, // exactly the tolerance
        {11.01, 10.0, 10.0, true}, {8.99, 10.0, 10.0, true},
        {9.5, 10.0, 10.0, false},  {50.0, 10.0, std::nullopt, false}, // no tolerance set
        {50.0, 0.0, 10.0, false},                                     // no last price
        {50.0, 10.0, 0.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(priceDrifts(c.price, c.last, c.tolerance), c.drifts)
            << c.price << " vs " << c.last;
    EXPECT_EQ(usableGtin(" 7891000100103 "), QString("7891000100103"));
    EXPECT_FALSE(usableGtin("SEM GTIN"));
    EXPECT_FALSE(usableGtin("0000000000000"));
    EXPECT_TRUE(usableGtin("789100010010")) << "12 digits is a UPC-A";
}

} // namespace
