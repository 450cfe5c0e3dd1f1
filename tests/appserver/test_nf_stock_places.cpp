// GetProdAlmoLoca: the items of an invoice with the warehouse, location and batch they are kept
// in, for the entry screen's warehouse/location picker.

#include "appserver/modules.h"
#include "contract/layouts.h"
#include "platform/data/dataset.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;

namespace {

// Each test gets its own seeded server, a session logged in as DEMO and an HTTP transport to that
// server.
class StockPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
    }

    Answer places(const QString& branch, const QString& launch) {
        return transport_.call(
            {QStringLiteral("Dfe99000.rdmNFComplemento"),
             QStringLiteral("GetProdAlmoLoca"),
             nextRequestId(),
             session_.token(),
             {Arg{ArgKind::String, false, branch}, Arg{ArgKind::String, false, launch}}});
    }
    // A stored invoice of the branch with exactly three items.
    QString invoiceWithItems(const QString& branch) {
        // MIN over the integer cast picks the numerically smallest launch with exactly three item
        // rows. rightJustified then restores the ten-digit zero-padded form, so 42 becomes
        // 0000000042.
        return QString::number(
                   server_.exec(QStringLiteral("SELECT MIN(CAST(NRLANCTONF AS INTEGER)) FROM "
                                               "(SELECT NRLANCTONF FROM ITEMPRODUTO WHERE "
                                               "CDFILIAL = '%1' GROUP BY NRLANCTONF "
                                               "HAVING COUNT(*) = 3) T")
                                    .arg(branch)))
            .rightJustified(10, QLatin1Char('0'));
    }

    // server_ must stay declared before transport_, because members are built in declaration order
    // and transport_ reads server_.port() as it is built.
    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
};

} // namespace

TEST_F(StockPlaces, AnswersEveryItemWithWhereItIsKept) {
    const QString launch = invoiceWithItems("0001");
    // The first item is moved to the second warehouse's dock, in a batch of its own.
    server_.exec(QStringLiteral("UPDATE ITEMPRODUTO SET CDALMOXARIFE = '000002', CDLOCALESTOQ = "
                                "'000001', NRLOTEESTQ = 'L2024-07', NRSUBLOTE = '02' "
                                "WHERE CDFILIAL = '0001' AND NRLANCTONF = '%1' AND NRSEQITPROD = "
                                "(SELECT MIN(NRSEQITPROD) FROM ITEMPRODUTO WHERE CDFILIAL = '0001' "
                                "AND NRLANCTONF = '%1')")
                     .arg(launch));
    const Answer a = places("0001", launch);
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const data::DataPacket p = a.result.toPacket();
    EXPECT_EQ(p.fields, contract::layouts::prodAlmoLoca());
    EXPECT_EQ(p.rows.size(), 3);
    data::TClientDataSet items;
    items.SetData(p);
    // Only the item with the lowest sequence was moved, and the checks read the first row, so the
    // answer is expected to list items by sequence.
    items.First();
    const auto text = [&](const char* field) {
        return items.FieldByName(QString::fromLatin1(field)).AsString();
    };
    EXPECT_EQ(text("CDALMOXARIFE"), "000002");
    EXPECT_EQ(text("CDLOCALESTOQ"), "000001");
    EXPECT_EQ(text("NRLOTEESTQ"), "L2024-07");
    EXPECT_EQ(text("NRSUBLOTE"), "02");
    // The product's tree code and name come from the product register.
    EXPECT_EQ(server_.exec(QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE CDPRODUTO = '%1' "
                                          "AND CDARVPROD = '%2' AND NMPRODUTO = '%3'")
                               .arg(text("CDPRODUTO"), text("CDARVPROD"), text("NMPRODUTO"))),
              1);

    // An invoice still being typed has nothing stored yet.
    for (const char* launch : {"NOVOCODIGO", ""}) {
        // Both a new-invoice code and an empty launch give an empty packet rather than a refusal.
        const Answer none = places("0001", QString::fromLatin1(launch));
        ASSERT_FALSE(none.failed()) << none.message.toStdString();
        EXPECT_TRUE(none.result.toPacket().rows.isEmpty()) << launch;
    }
}

TEST_F(StockPlaces, ForeignBranchAndUnknownLaunchAreRefused) {
    // The launch is looked up straight in the database before DEMO loses access to branch 0002, so
    // only the call is refused.
    const QString foreign = invoiceWithItems("0002");
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    // The branch check comes first: a launch that exists at 0002 and one that does not are refused
    // alike, with the access text. An unknown launch at a branch DEMO works in is refused by its
    // number.
    const struct {
        QString branch, launch;
        const char* words;
    } cases[] = {
        {"0002", foreign, "não tem acesso à filial 0002"},
        {"0002", "NOVOCODIGO", "não tem acesso à filial 0002"},
        {"0001", "9999999999", "Lançamento 9999999999 não encontrado"},
    };
    for (const auto& c : cases) {
        const Answer a = places(c.branch, c.launch);
        EXPECT_EQ(a.error, ErrorCode::Refused) << c.words;
        // The expected words are UTF-8 literals with accents, hence fromUtf8 before they are
        // compared with the server's message.
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.words))) << a.message.toStdString();
    }
}
