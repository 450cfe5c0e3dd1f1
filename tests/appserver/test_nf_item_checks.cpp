// What the entry screen asks the server about an item: the last purchase cost, batch and fiscal
// control, labels, audits, the AFs an invoice came from and the AF products an item may stand
// for; and the audit's hold on an item.

#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

class ItemChecks : public ClosingServer {
public:
    Answer ask(const QString& method, const QList<Value>& values) {
        return desk_->call(method, fixture::nfArgs(method, values));
    }
    QString one(const QString& method, const QList<Value>& values, const QString& field) {
        return fixture::packetColumn(ask(method, values), field).value(0);
    }
    // A stored invoice of the branch: its first launch with the given item count or more.
    QString launchOf(const QString& branch, const QString& table) {
        return text("SELECT MIN(NRLANCTONF) FROM " + table + " WHERE CDFILIAL = '" + branch + "'");
    }
};

TEST_F(ItemChecks, LastPurchaseCostIsTheLatestNetUnitCostInStockUnits) {
    // Two purchases: the earlier brings T001 at 5,00 and T002 at 2,50; the later T001 at 6,00
    // and T003, a box of 12 of the stock product T004, at 36,00 less 6,00 of discount.
    Draft earlier = draft();
    earlier.entry = fixture::today().addDays(-1);
    Draft later = draft();
    later.number = "777002";
    later.items = {{"T001", 4, 6.0}, {"T003", 1, 36.0}};
    ASSERT_FALSE(desk_->close(earlier).failed());
    const Result last = desk_->close(later);
    ASSERT_FALSE(last.failed());
    server_.exec("UPDATE ITEMPRODUTO SET VRFATOCONV = 12, VRDESCITEM = 6 WHERE CDPRODUTO = 'T003'");

    const auto cost = [&](const QString& branch, const QString& product) {
        return one("GetCustoCmpProd", {branch, product}, "VRLIQCMPPROD").toDouble();
    };
    const struct {
        const char* branch;
        const char* product;
        double expected;
    } cases[] = {
        {"0001", "T001", 6.0},         // the later purchase wins
        {"0001", "T002", 2.5},         // only the earlier one bought it
        {"0001", "T004", 30.0 / 12.0}, // bought as T003: per stock unit, net of discount
        {"0001", "T003", 0},           // not a stock product of its own
        {"0002", "T001", 0},           // another branch never bought it
        {"", "T001", 0},               // an item without its movement branch yet
    };
    for (const auto& c : cases)
        EXPECT_NEAR(cost(c.branch, c.product), c.expected, 1e-9) << c.branch << " " << c.product;
    EXPECT_EQ(one("GetCustoCmpProd", {"0001", "T001"}, "NRLANCTONF"), last.launch);

    // A cancelled purchase no longer counts.
    server_.exec("UPDATE NOTAFISCAL SET IDSTATUS = 'C' WHERE NRLANCTONF = '" + last.launch + "'");
    EXPECT_NEAR(cost("0001", "T001"), 5.0, 1e-9);
}

TEST_F(ItemChecks, BatchAndFiscalControlAreTheBranchs) {
    const QString batched = text("SELECT MIN(CDPRODUTO) FROM PRODFILI WHERE CDFILIAL = '0002' AND "
                                 "IDUTCTRLLOTE = 'S'");
    ASSERT_FALSE(batched.isEmpty());
    const struct {
        const char* branch;
        QString product;
        const char* expected;
    } batches[] = {
        {"0002", batched, "S"}, {"0002", "T001", "N"}, {"0001", batched, "N"}, {"", batched, "N"}};
    for (const auto& c : batches)
        EXPECT_EQ(one("GetProdFili", {c.branch, c.product}, "IDUTCTRLLOTE"), c.expected)
            << c.branch << " " << c.product.toStdString();
    for (const auto& [branch, expected] : {std::pair{"0001", "S"}, std::pair{"0002", "N"}})
        EXPECT_EQ(ask("Utiliza_ControleFiscal", {branch}).result.toString(), expected) << branch;
}

TEST_F(ItemChecks, LabelsAuditsAndAfsOfAStoredInvoice) {
    const QString labelled = launchOf("0002", "ETIQUETA");
    const QStringList statuses =
        fixture::packetColumn(ask("GetVerifEtiq", {"0002", labelled}), "IDSTATUSETIQ");
    EXPECT_EQ(statuses.size(),
              count("ETIQUETA", "NRLANCTONF = '" + labelled + "' AND CDFILIAL = '0002'"));
    const QString used = text("SELECT NRLANCTONF FROM ETIQUETA WHERE IDSTATUSETIQ = 'U'");
    EXPECT_TRUE(
        fixture::packetColumn(ask("GetVerifEtiq", {"0002", used}), "IDSTATUSETIQ").contains("U"));

    const QString audited = launchOf("0003", "AUDITITEMNF");
    for (const char* item : {"0001", "1"})
        EXPECT_EQ(
            fixture::packetColumn(ask("GetProdAudit", {"0003", audited, item}), "NRAUDITORIA"),
            QStringList{"0000000001"})
            << item;
    EXPECT_TRUE(fixture::packetColumn(ask("GetProdAudit", {"0003", audited, "0002"}), "NRAUDITORIA")
                    .isEmpty());

    // The Curitiba purchase received from an AF to the pilot warehouse; the head office's did not.
    const QString fromAf = launchOf("0002", "NFRELACAF");
    EXPECT_TRUE(ask("GetVerifAfPiloto", {"0002", fromAf}).result.toBool());
    EXPECT_FALSE(ask("GetVerifAfPiloto", {"0001", launchOf("0001", "NOTAFISCAL")}).result.toBool());
    const QStringList afProducts =
        fixture::packetColumn(ask("GetVerifNFImpAF", {"0002", fromAf}), "CDPRODUTO");
    EXPECT_TRUE(afProducts.contains(text("SELECT CDPRODUTO FROM NFRELACAF")));
    EXPECT_TRUE(fixture::packetColumn(ask("GetVerifNFImpAF", {"0001", "NOVOCODIGO"}), "CDPRODUTO")
                    .isEmpty());

    // Nothing of a branch the operator does not work at, nor of a launch it does not hold.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    const struct {
        const char* method;
        QList<Value> args;
    } refused[] = {
        {"GetVerifEtiq", {"0002", labelled}},
        {"GetVerifAfPiloto", {"0002", fromAf}},
        {"GetVerifNFImpAF", {"0002", fromAf}},
        {"GetProdFili", {"0002", "T001"}},
        {"GetCustoCmpProd", {"0002", "T001"}},
        {"Utiliza_ControleFiscal", {"0002"}},
        {"GetProdAudit", {"0001", "9999999999", "0001"}},
        {"GetCustoCmpProd", {"0001", "NAOEXISTE"}},
    };
    for (const auto& c : refused)
        EXPECT_EQ(ask(c.method, c.args).error, ErrorCode::Refused) << c.method;
}

// The products an item of an invoice from AFs may be said to stand for: each product and brand of
// the invoice's AFs once, none marked; the item's own row comes as an empty structure.
TEST_F(ItemChecks, AFProductsToChooseFromAreEachProductAndBrandOfTheInvoicesAFsOnce) {
    const QString fromAf = launchOf("0002", "NFRELACAF");
    const QString where = "CDFILIAL = '0002' AND NRLANCTONF = '" + fromAf + "'";
    const QString lanc = text("SELECT CDFILLANC FROM NFRELACAF WHERE " + where);
    const QString af = text("SELECT NRAUTOFORN FROM NFRELACAF WHERE " + where);
    const QString product = text("SELECT CDPRODUTO FROM NFRELACAF WHERE " + where);
    const QString brand = text("SELECT CDMARCA FROM NFRELACAF WHERE " + where);
    // A second AF the invoice also received from holds the first one's product and brand again,
    // and T002.
    server_.exec("INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, DTAUTOFORN, CDFORNECED, "
                 "CDEMPRESA) SELECT CDFILDEST, CDFILLANC, 'AF2', DTAUTOFORN, CDFORNECED, CDEMPRESA "
                 "FROM AUTOFORNE WHERE CDFILDEST = '0002' AND CDFILLANC = '" +
                 lanc + "' AND NRAUTOFORN = '" + af + "'");
    for (const QString& item : {product, QStringLiteral("T002")})
        server_.exec("INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, "
                     "CDMARCA, QTITEMAF, VRPREUNIAF, VRITEMTOTA) VALUES ('0002', '" +
                     lanc + "', 'AF2', '" + item + "', '" + brand + "', 1, 1, 1)");
    server_.exec("INSERT INTO NFRELACAF (CDFILIAL, CDFILLANC, NRLANCTONF, CDFILDEST, NRAUTOFORN, "
                 "CDPRODUTO, CDMARCA, QTNFRELACAF, VRNFRELACAF) VALUES ('0002', '" +
                 lanc + "', '" + fromAf + "', '0002', 'AF2', 'T002', '" + brand + "', 1, 1)");

    const Answer choices = ask("GetProdAF", {"0002", fromAf});
    const QStringList codes = fixture::packetColumn(choices, "CDARVPROD");
    const QStringList brands = fixture::packetColumn(choices, "CDMARCA");
    QStringList pairs;
    for (qsizetype i = 0; i < codes.size(); ++i)
        pairs << codes[i] + '/' + brands[i];
    const QString repeated =
        text("SELECT CDARVPROD FROM PRODUTO WHERE CDPRODUTO = '" + product + "'") + '/' + brand;
    EXPECT_EQ(pairs.count(repeated), 1) << pairs.join(' ').toStdString();
    EXPECT_TRUE(codes.contains(text("SELECT CDARVPROD FROM PRODUTO WHERE CDPRODUTO = 'T002'")));
    EXPECT_EQ(pairs.size(), QSet<QString>(pairs.begin(), pairs.end()).size());
    QStringList sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(codes, sorted);
    EXPECT_EQ(fixture::packetColumn(choices, "IDCHECK"), QStringList(codes.size(), "N"));
    EXPECT_FALSE(fixture::packetColumn(choices, "NMPRODUTO").contains(QString()));
    EXPECT_LT(codes.size(),
              fixture::packetColumn(ask("GetVerifNFImpAF", {"0002", fromAf}), "CDARVPROD").size());
    EXPECT_TRUE(
        fixture::packetColumn(ask("GetProdAF", {"0001", "NOVOCODIGO"}), "CDARVPROD").isEmpty());

    const Answer structure = ask("GetProdNF", {});
    ASSERT_FALSE(structure.failed()) << structure.message.toStdString();
    const data::DataPacket empty = structure.result.toPacket();
    QStringList fields;
    for (const data::FieldDesc& f : empty.fields)
        fields << f.name + QString::number(f.size);
    EXPECT_EQ(fields, (QStringList{"CDARVPROD20", "NRSEQITPROD4", "NMPRODUTO50"}));
    EXPECT_TRUE(empty.rows.isEmpty());

    // Nothing of a launch the branch does not hold, nor of a branch the operator does not work at.
    EXPECT_EQ(ask("GetProdAF", {"0002", "9999999999"}).error, ErrorCode::Refused);
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    EXPECT_EQ(ask("GetProdAF", {"0002", fromAf}).error, ErrorCode::Refused);
}

TEST_F(ItemChecks, AnAuditedItemStaysAndKeepsItsInvoice) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed());
    server_.exec("INSERT INTO AUDITITEMNF (CDFILIAL, NRLANCTONF, NRSEQITPROD, NRAUDITORIA, "
                 "DTAUDITORIA) VALUES ('0001', '" +
                 first.launch + "', '0002', 'A1', '2026-01-01')");

    Draft without = d;
    without.items[1].removed = true;
    const Result refused = desk_->close(altered(without, d, first.launch));
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(refused.objectOf("ERROOUTRO").contains("O item 0002 não pode ser excluído"));
    EXPECT_EQ(count("ITEMPRODUTO", "NRLANCTONF = '" + first.launch + "'"), 2);

    const Answer deletion = desk_->call("DeletaNotaFiscal", deletionArgs(first.launch));
    ASSERT_FALSE(deletion.failed()) << deletion.message.toStdString();
    EXPECT_EQ(fixture::packetColumn(deletion, "CDERRO"), QStringList{"Nao_Excl"});
    EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + first.launch + "'"), 1);
}

} // namespace
