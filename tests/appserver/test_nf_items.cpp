// GetNrSeqItProd: the sequence of a stored invoice's item by product and unit price, which a
// return typed against a list of documents takes.

#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;

namespace {

class NfItems : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
        // Picks the lowest launch of branch 0001 with more than one item, compared as integers
        // rather than text, then padded back to the stored ten-digit form, e.g. 42 becomes
        // "0000000042".
        launch_ = QString::number(server_.exec(QStringLiteral(
                                      "SELECT MIN(CAST(NRLANCTONF AS INTEGER)) FROM (SELECT "
                                      "NRLANCTONF FROM ITEMPRODUTO WHERE CDFILIAL = '0001' GROUP "
                                      "BY NRLANCTONF HAVING COUNT(*) > 1) T")))
                      .rightJustified(10, QLatin1Char('0'));
        // Its second item sells product 000003 (a leaf of the tree) at 12.50, its third the same
        // product at 13.00.
        const char* const prices[] = {"12.5", "13"};
        // Pass 0 sets item "0002" to 12.5 and pass 1 sets item "0003" to 13, the sequence being
        // "000" followed by i + 2.
        for (int i = 0; i < 2; ++i)
            server_.exec(QStringLiteral("UPDATE ITEMPRODUTO SET CDPRODUTO = '000003', "
                                        "VRUNITITEM = %1 WHERE CDFILIAL = '0001' AND NRLANCTONF "
                                        "= '%2' AND NRSEQITPROD = '%3'")
                             .arg(QString::fromLatin1(prices[i]), launch_,
                                  QStringLiteral("000%1").arg(i + 2)));
    }

    Answer sequence(const QString& branch, const QString& launch, const QString& product,
                    const QString& price) {
        // All four values travel as strings, so the server itself parses the price; this is what
        // lets the tests send "12,50" or "doze".
        QList<Arg> args;
        for (const QString& v : {branch, launch, product, price})
            args << Arg{ArgKind::String, false, v};
        // Needs the token from the login in SetUp; each call takes a new request id.
        return transport_.call({QStringLiteral("Dfe99000.rdmNFComplemento"),
                                QStringLiteral("GetNrSeqItProd"), nextRequestId(), session_.token(),
                                args});
    }

    fixture::TestServer server_;
    ClientSession session_;
    // Declared after server_, so server_ is already built and its port is known when transport_ is
    // constructed from it; reordering these fields would read the port too early.
    HttpTransport transport_{"127.0.0.1", server_.port()};
    QString launch_;
};

} // namespace

// A null launch means the seeded launch_. "12.499" still answers item 0002, because the price is
// matched to the cent, while "12.51" matches nothing and answers an empty string.
TEST_F(NfItems, AnswersTheItemOfTheProductAtThatPriceToTheCent) {
    const struct {
        const char *launch, *product, *price, *sequence;
    } cases[] = {
        {nullptr, "000003", "12.50", "0002"},  {nullptr, "000003", "12,50", "0002"},
        {nullptr, "000003", "12.499", "0002"}, {nullptr, "000003", "13", "0003"},
        {nullptr, "000003", "12.51", ""},      {nullptr, "ZZZZZZ", "12.50", ""},
        {"NOVOCODIGO", "000003", "12.50", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.price);
        const Answer a =
            sequence(QStringLiteral("0001"), c.launch ? QString::fromLatin1(c.launch) : launch_,
                     QString::fromLatin1(c.product), QString::fromLatin1(c.price));
        // A price or product with no matching item is not an error: the call succeeds and only the
        // result is empty.
        ASSERT_FALSE(a.failed()) << a.message.toStdString();
        EXPECT_EQ(a.result.toString(), c.sequence);
    }
}

// Each case is refused: a price that is not a number, a launch branch 0001 does not hold, and an
// unknown branch.
TEST_F(NfItems, RefusesAPriceThatIsNoNumberAndALaunchTheBranchDoesNotHold) {
    EXPECT_TRUE(
        sequence(QStringLiteral("0001"), launch_, QStringLiteral("000003"), QStringLiteral("doze"))
            .failed());
    EXPECT_TRUE(sequence(QStringLiteral("0001"), QStringLiteral("9999999999"),
                         QStringLiteral("000003"), QStringLiteral("1"))
                    .failed());
    EXPECT_TRUE(
        sequence(QStringLiteral("9999"), launch_, QStringLiteral("000003"), QStringLiteral("1"))
            .failed());
}
