// The import screen's questions about held NF-e documents, on the seeded demo company with
// documents taken in through the intake: the answer array with its packets and manifestation
// digit, finding a document by supplier and number, branch ownership, cancelled documents, and
// the branch look-ups the import makes.

#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/appserver/nfe_import/nfe_generator.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;

namespace {

const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");

class NfeMethods : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
    }
    Answer call(const QString& method, const QList<Value>& values) {
        return transport_.call(
            {kModule, method, nextRequestId(), session_.token(), fixture::nfArgs(method, values)});
    }
    // Takes a document in on the server's database, as the inbox would.
    QString takeIn(const QByteArray& xml) {
        QString key;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "intake");
            const auto r = appserver::nfe_import::takeIn(db, xml);
            EXPECT_EQ(r.outcome, appserver::nfe_import::Outcome::Taken) << r.detail.toStdString();
            key = r.key;
        }
        QSqlDatabase::removeDatabase("intake");
        return key;
    }
    fiscal::NfeSpec spec(const QString& branch = QStringLiteral("0001")) {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "spec");
        fiscal::NfeSpec s = nfe::testing::validNfe(db, branch);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("spec");
        return s;
    }
    static QStringList column(const Value& packet, const QString& field) {
        Answer a;
        a.result = packet;
        return fixture::packetColumn(a, field);
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
};

TEST_F(NfeMethods, AnswersTheHeldDocumentWithItsPartsByKeyAndByNumber) {
    const fiscal::NfeSpec s = spec();
    const QString key = takeIn(fiscal::writeNfeXml(s));

    const Answer byKey = call("GetInfoImpXML", {key});
    ASSERT_FALSE(byKey.failed()) << byKey.message.toStdString();
    const QList<Value>& a = byKey.result.toArray();
    ASSERT_EQ(a.size(), 6);
    EXPECT_EQ(column(a[0], "NRACESSONFE"), QStringList{key});
    EXPECT_EQ(column(a[0], "CDFILIRECE"), QStringList{"0001"});
    EXPECT_EQ(column(a[0], "DSMODDOCFISC"), QStringList{"Nota Fiscal Eletrônica (NF-e)"});
    EXPECT_EQ(column(a[1], "NMPRODIMP"),
              QStringList({"Biscoito de polvilho 200 g", "Café torrado moído 500 g"}));
    EXPECT_EQ(column(a[2], "SGIMPOSTO").size(), 8);
    EXPECT_EQ(column(a[3], "IDENCARGO"), QStringList{"F"});
    EXPECT_EQ(column(a[4], "QTDIASVENPAG"), QStringList({"31", "61"}));
    EXPECT_EQ(a[5].toString(), "0") << "no manifestation yet";

    // The same document found by supplier, series and number as the entry screen asks for it.
    const Answer byNumber =
        call("ConfirmaNFE", {"01", QDateTime(s.issued.date(), QTime(0, 0)),
                             s.issuerCnpj.left(2) + "." + s.issuerCnpj.mid(2), "001", "0004321"});
    ASSERT_FALSE(byNumber.failed()) << byNumber.message.toStdString();
    EXPECT_EQ(column(byNumber.result.toArray()[0], "NRACESSONFE"), QStringList{key});
    EXPECT_EQ(byNumber.refs.value(0).value.toString(), s.issuerCnpj)
        << "the tax id comes back clean";

    // Another day or number: nothing held, empty packets and "0".
    const Answer none =
        call("ConfirmaNFE",
             {"01", QDateTime(s.issued.date().addDays(1), QTime(0, 0)), s.issuerCnpj, "1", "4321"});
    ASSERT_FALSE(none.failed()) << none.message.toStdString();
    EXPECT_TRUE(column(none.result.toArray()[0], "NRACESSONFE").isEmpty());
    EXPECT_EQ(none.result.toArray()[5].toString(), "0");
}

TEST_F(NfeMethods, TellsWhetherAKeyIsHeldAndWhereItWasUsed) {
    const QString key = takeIn(fiscal::writeNfeXml(spec()));
    EXPECT_EQ(fixture::packetColumn(call("GetVdNrAcessoNFE", {key, "0001"}), "IDIMPORTADA"),
              QStringList{"N"});
    server_.exec("UPDATE NOTAFISCAL SET NRACESSONFE = '" + key +
                 "' WHERE CDFILIAL = '0002' AND NRLANCTONF = (SELECT MIN(NRLANCTONF) FROM "
                 "NOTAFISCAL WHERE CDFILIAL = '0002' AND IDSTATUS <> 'C')");
    const Answer used = call("GetVdNrAcessoNFE", {key, "0001"});
    EXPECT_EQ(fixture::packetColumn(used, "IDIMPORTADA"), QStringList{"S"});
    EXPECT_EQ(fixture::packetColumn(used, "CDFILIRECE"), QStringList{"0002"});
    EXPECT_TRUE(fixture::packetColumn(call("GetVdNrAcessoNFE",
                                           {fiscal::completeAccessKey(key.left(42) + "9"), "0001"}),
                                      "IDIMPORTADA")
                    .isEmpty());
    // The import screen's duplicate check leaves no invoice out with its one blank.
    EXPECT_EQ(fixture::packetColumn(call("getVdCAcesso", {key, " "}), "CDFILIAL"),
              QStringList{"0002"});
}

// The demo's suppliers of alphanumeric CNPJ (July 2026) have documents waiting under keys that
// carry the letters: each look-up by key finds them; a key in lower case is no key.
TEST_F(NfeMethods, FindsTheDocumentOfAnAlphanumericCnpjByItsKey) {
    const QString cnpj = fiscal::completeCnpj(QStringLiteral("NE7RA2B80001"));
    const QString key = fixture::queryText(
        server_, "SELECT N.NRACESSONFE FROM NOTANFE N JOIN FORNECEDOR F ON F.CDFORNECED = "
                 "N.CDFORNECED WHERE F.NRINSJURFORN = '" +
                     cnpj + "'");
    ASSERT_EQ(key.mid(6, 14), cnpj);
    const Answer held = call("GetVdNrAcessoNFE", {key, "0001"});
    EXPECT_EQ(fixture::packetColumn(held, "IDIMPORTADA"), QStringList{"N"})
        << held.message.toStdString();
    EXPECT_TRUE(fixture::packetColumn(call("getVdCAcesso", {key, " "}), "CDFILIAL").isEmpty());
    const Answer byKey = call("GetInfoImpXML", {key});
    ASSERT_FALSE(byKey.failed()) << byKey.message.toStdString();
    const QList<Value>& a = byKey.result.toArray();
    EXPECT_EQ(column(a[0], "NRINSJURNF"), QStringList{cnpj});
    const QStringList products = column(a[1], "CDINFADPROD");
    EXPECT_EQ(products.size(), 2);
    EXPECT_FALSE(products.contains(QString())) << "the supplier's codes are mapped";

    const QString lower = key.left(6) + key.mid(6, 14).toLower() + key.mid(20);
    for (const char* method : {"GetVdNrAcessoNFE", "getVdCAcesso", "GetInfoImpXML"}) {
        const QString m = QString::fromLatin1(method);
        const Answer refused =
            call(m, m == u"GetInfoImpXML" ? QList<Value>{lower} : QList<Value>{lower, "0001"});
        EXPECT_EQ(refused.error, ErrorCode::Refused) << method;
        EXPECT_TRUE(refused.message.startsWith("Chave de acesso NF-e inválida"))
            << method << ": " << refused.message.toStdString();
    }
}

TEST_F(NfeMethods, RefusesADocumentOfAnotherBranchOrCancelled) {
    const QString foreign = takeIn(fiscal::writeNfeXml(spec("0003")));
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0003'");
    const Answer refused = call("GetInfoImpXML", {foreign});
    EXPECT_EQ(refused.error, ErrorCode::Refused);
    EXPECT_TRUE(refused.message.contains("não tem acesso à filial 0003"))
        << refused.message.toStdString();

    fiscal::NfeSpec s = spec();
    s.number = 4400; // the key of the first one holds no recipient
    const QString key = takeIn(fiscal::writeNfeXml(s));
    takeIn(fiscal::writeCancellationXml(key, s.issuerCnpj, "135260000000099", s.issued.addDays(1)));
    const Answer cancelled = call("GetInfoImpXML", {key});
    EXPECT_EQ(cancelled.error, ErrorCode::Refused);
    EXPECT_TRUE(cancelled.message.contains("cancelada")) << cancelled.message.toStdString();
}

TEST_F(NfeMethods, AnswersTheBranchLookUpsOfTheImport) {
    server_.exec("UPDATE PARAMDFE SET IDUTILLOTE = 'S', IDUTILALMOX = 'S', CDALMOXARIFE = '01' "
                 "WHERE CDFILIAL = '0001'");
    EXPECT_EQ(fixture::packetColumn(call("GetVdLote", {"0001"}), "IDUTILLOTE"), QStringList{"S"});

    const QString registration =
        fixture::queryText(server_, "SELECT CDINSCESTA FROM FILIAL WHERE CDFILIAL = '0001'");
    EXPECT_EQ(fixture::packetColumn(call("GetEmpreRelac", {registration, "0001"}), "CDEMPRESA"),
              QStringList{"01"});
    EXPECT_TRUE(
        fixture::packetColumn(call("GetEmpreRelac", {"999", "0001"}), "CDEMPRESA").isEmpty());
    EXPECT_EQ(
        fixture::packetColumn(call("GetImpInscEsta", {"F", "01", registration, "F"}), "CDIMPOSTO"),
        QStringList({"01", "02", "03", "04", "05"}));

    // The first CFOP digit: same state 1, another state 2, a foreign supplier 3.
    const QString ourState =
        fixture::queryText(server_, "SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
    const QString same = fixture::queryText(
        server_, "SELECT NRINSJURFORN FROM FORNECEDOR WHERE IDTPIJURFORN = 'J' AND SGESTADO = '" +
                     ourState + "'");
    const QString other = fixture::queryText(
        server_, "SELECT NRINSJURFORN FROM FORNECEDOR WHERE IDTPIJURFORN = 'J' AND SGESTADO <> '" +
                     ourState + "'");
    ASSERT_FALSE(same.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    EXPECT_EQ(call("GetPrimDigCfop", {"J" + same, "01", registration}).result.toInteger(), 1);
    EXPECT_EQ(call("GetPrimDigCfop", {"J" + other, "01", registration}).result.toInteger(), 2);
    EXPECT_EQ(call("GetPrimDigCfop", {"I12345", "01", registration}).result.toInteger(), 3);
}

} // namespace
