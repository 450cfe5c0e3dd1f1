// GetImpoItem through the in-process server on the seeded tax registry, and the registers the
// entry screen reads around an item's taxes.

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

// Each test seeds its own server and logs in as DEMO. The smallest active supplier is moved to
// Minas Gerais outside the simplified regime, and drink_ is the smallest product with a tax 05
// incidence.
class NfTaxes : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
        // A supplier in Minas Gerais outside the simplified regime, and a soft drink with ICMS ST.
        supplier_ = text("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE IDSITUCADA = 'A'");
        server_.exec(QStringLiteral("UPDATE FORNECEDOR SET SGESTADO = 'MG', CDMUNICIPIO = "
                                    "'3106200' WHERE CDFORNECED = '%1'")
                         .arg(supplier_));
        server_.exec(QStringLiteral("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'N' WHERE "
                                    "CDFORNECED = '%1'")
                         .arg(supplier_));
        drink_ = text("SELECT MIN(CDPRODUTO) FROM INCIDENCIA WHERE CDIMPOSTO = '05'");
    }

    // Returns the first column of the first row, or an empty string when there is none, through a
    // named connection opened per call. The inner scope destroys the query and database handles
    // before removeDatabase, which Qt expects to find with no live handles.
    QString text(const char* sql) {
        const QString name = QStringLiteral("test-text");
        QString value;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), name);
            QSqlQuery q(db);
            q.exec(QString::fromLatin1(sql));
            if (q.next())
                value = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return value;
    }

    // A call with the contract's argument kinds; values by position, the others empty.
    Answer call(const char* method, const QHash<int, Value>& values) {
        static const appserver::RdmNFComplemento module;
        QList<Arg> args;
        for (const rpcserver::ArgDecl& a :
             module.find(QString::fromLatin1(method))->signatures.first()) {
            Value v = values.value(int(args.size()));
            if (v.isNull() && a.kind == ArgKind::String)
                v = Value(QString());
            if (v.isNull() && a.kind == ArgKind::Float)
                v = Value(0.0);
            args.append(Arg{a.kind, a.byRef, v});
        }
        return transport_.call({QStringLiteral("Dfe99000.rdmNFComplemento"),
                                QString::fromLatin1(method), nextRequestId(), session_.token(),
                                args});
    }

    // The screen's item in branch 0001 (Sao Paulo) of a new invoice, type 01, group 001.
    QHash<int, Value> item(const QString& product, double quantity, double total) {
        // Positions used: 0 branch, 2 registration, 4 group, 6 product, 9 total, 10 supplier, 15
        // quantity, 16 launch and 24 item sequence. Tests add 11 (totals) and 32 (origin) as they
        // need them. The unit price is total over quantity, so 1000 / 100 = 10.00, and a zero
        // quantity sends 0 instead of dividing.
        return {{0, "0001"},
                {1, "01"},
                {2, "110042490114"},
                {3, "01"},
                {4, "001"},
                {6, product},
                {7, "00001"},
                {8, Value(QDateTime(QDate(2026, 12, 1), QTime(0, 0)))},
                {9, total},
                {10, supplier_},
                {15, quantity},
                {16, "NOVOCODIGO"},
                {21, quantity > 0 ? total / quantity : 0.0},
                {24, "0001"},
                {30, "0001"}};
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
    QString supplier_, drink_;
};

} // namespace

// The screen's totals go in, and the test checks the item's five tax rows, the merged totals, and
// the same item bought from a supplier in the simplified regime.
TEST_F(NfTaxes, ComputesAnItemFromTheRegistryAndAddsItToTheTotals) {
    ASSERT_FALSE(drink_.isEmpty());
    QHash<int, Value> args = item(drink_, 100, 1000.0);
    // The totals the screen holds: 10.00 of ICMS from an earlier item and a withheld IRRF.
    data::DataPacket totals{contract::layouts::impoNFAF(), {}};
    // In the impoNFAF layout, values[1] is the amount and values[4] the tax code, as the byTax map
    // below reads them.
    totals.rows << data::PacketRow{
        data::RowState::Unchanged,
        {"ICMS", 10.0, "0001", "NOVOCODIGO", "01", "", "", "C", 0.0, "P"},
        {}};
    totals.rows << data::PacketRow{data::RowState::Unchanged,
                                   {"IRRF", 5.0, "0001", "NOVOCODIGO", "06", "", "", "R", 0.0, "C"},
                                   {}};
    args.insert(11, Value(totals));
    // The answer is an array of three values: the item's taxes, the updated totals and a flag
    // expected to be S.
    const Answer a = call("GetImpoItem", args);
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const QList<Value>& answer = a.result.toArray();
    ASSERT_EQ(answer.size(), 3);
    EXPECT_EQ(answer[2].toString(), "S");

    // From Minas Gerais into Sao Paulo, R$ 1.000,00 of soft drinks (NCM 2202: IPI 2.6%, MVA 70%):
    // IPI 26.00; ICMS 12% = 120.00; MVA (1.70 x 0.88 / 0.82) - 1 = 82.44%, ST base
    // 1026 x 1.8244 = 1871.83, ST 1871.83 x 18% - 120.00 = 216.93; PIS and COFINS on
    // 1000 - 120 = 880.00: 14.52 and 66.88.
    const data::DataPacket& taxes = answer[0].toPacket();
    EXPECT_EQ(taxes.fields, contract::layouts::impoItemAF());
    data::TClientDataSet rows;
    rows.SetData(taxes);
    const struct {
        const char* code;
        double base, rate, value;
        const char* fiscalCode;
        const char* cst;
        const char* cfop;
    } expected[] = {
        {"01", 1000.00, 12, 120.00, "1", "010", "2403"}, {"02", 1000.00, 2.6, 26.00, "1", "00", ""},
        {"03", 880.00, 1.65, 14.52, "1", "50", ""},      {"04", 880.00, 7.6, 66.88, "1", "50", ""},
        {"05", 1871.83, 18, 216.93, "3", "010", "2403"},
    };
    ASSERT_EQ(rows.RecordCount(), int(std::size(expected)));
    rows.First();
    // Rows are expected in tax-code order, 01 to 05, because each step simply moves on with
    // Next().
    for (const auto& e : expected) {
        SCOPED_TRACE(e.code);
        const auto field = [&](const char* f) -> data::TField& {
            return rows.FieldByName(QString::fromLatin1(f));
        };
        EXPECT_EQ(field("CDIMPOSTOIT").AsString(), e.code);
        EXPECT_EQ(field("CDPRODUTO").AsString(), drink_);
        EXPECT_DOUBLE_EQ(field("VRBCALCIMPOIT").AsFloat(), e.base);
        EXPECT_DOUBLE_EQ(field("VRALIQIMPOIT").AsFloat(), e.rate);
        EXPECT_DOUBLE_EQ(field("VRIMPOSIT").AsFloat(), e.value);
        // Every row carries the same VRCONTIMPOIT, the total plus IPI plus ICMS ST: 1000.00 +
        // 26.00 + 216.93 = 1242.93.
        EXPECT_DOUBLE_EQ(field("VRCONTIMPOIT").AsFloat(), 1000.00 + 26.00 + 216.93);
        EXPECT_EQ(field("CDFISCIMPOIT").AsString(), e.fiscalCode);
        EXPECT_EQ(field("CDSITUTRIBIT").AsString(), e.cst);
        EXPECT_EQ(field("CDFISCOPERIT").AsString(), e.cfop);
        rows.Next();
    }

    // The totals keep the screen's rows and grow by the item: ICMS 10.00 + 120.00.
    const data::DataPacket& out = answer[1].toPacket();
    EXPECT_EQ(out.fields, contract::layouts::impoNFAF());
    QHash<QString, double> byTax;
    for (const data::PacketRow& r : out.rows)
        byTax.insert(r.values[4].toString(), r.values[1].toDouble());
    EXPECT_DOUBLE_EQ(byTax.value("01"), 130.00);
    EXPECT_DOUBLE_EQ(byTax.value("06"), 5.00);
    EXPECT_DOUBLE_EQ(byTax.value("02"), 26.00);
    EXPECT_DOUBLE_EQ(byTax.value("05"), 216.93);
    // Six rows: the two sent in, with ICMS merged into its row, plus new rows for IPI, PIS, COFINS
    // and ICMS ST.
    EXPECT_EQ(out.rows.size(), 6);

    // A supplier in the simplified regime: nothing to credit of ICMS and IPI, PIS on 1000.00.
    server_.exec(QStringLiteral("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'S' WHERE "
                                "CDFORNECED = '%1'")
                     .arg(supplier_));
    const Answer simplified = call("GetImpoItem", item(drink_, 100, 1000.0));
    ASSERT_FALSE(simplified.failed()) << simplified.message.toStdString();
    data::TClientDataSet s;
    s.SetData(simplified.result.toArray()[0].toPacket());
    ASSERT_TRUE(s.Locate("CDIMPOSTOIT", "01"));
    EXPECT_DOUBLE_EQ(s.FieldByName("VRIMPOSIT").AsFloat(), 0.0);
    EXPECT_EQ(s.FieldByName("CDFISCIMPOIT").AsString(), "3");
    ASSERT_TRUE(s.Locate("CDIMPOSTOIT", "03"));
    // 1000.00 x 1.65% = 16.50, against 14.52 on the 880.00 base above.
    EXPECT_DOUBLE_EQ(s.FieldByName("VRIMPOSIT").AsFloat(), 16.50);
}

// Nothing is restored between cases, so each setup stays in force for every case after it;
// messages are matched by containment.
TEST_F(NfTaxes, RefusesWhatCannotBeComputedNamingTheTaxAndTheItem) {
    // plain is the smallest active product of level 3 under tree 01. other is the largest of that
    // level whatever its state, and the third case deactivates it.
    const QString plain = text("SELECT MIN(CDPRODUTO) FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                               "IDPRODATIVPR = 'S' AND CDARVPROD LIKE '01%'");
    const QString other = text("SELECT MAX(CDPRODUTO) FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                               "CDARVPROD LIKE '01%'");
    const struct {
        QString setup;
        QString product;
        double quantity;
        const char* message;
    } cases[] = {
        {"", plain, -1, "Item 0001: a quantidade não pode ser negativa."},
        {"", "999999", 1, "Produto 999999 não cadastrado."},
        {QStringLiteral("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = '%1'").arg(other),
         other, 1, "inativo"},
        {"DELETE FROM ALIQIMPNCM WHERE CDIMPOSTO = '05'", drink_, 1,
         "ICMSST do item 0001: não há MVA cadastrada para o produto."},
        {"UPDATE INCIDENCIA SET CDSITUTRIB = '00' WHERE CDIMPOSTO = '01'", plain, 1,
         "ICMS do item 0001: a situação tributária (CST) \"00\" deve ter 3 dígitos."},
        // Read before the engine runs: the cases above would meet it first.
        {"UPDATE IMPOSTO SET IDCALCIMPO = NULL WHERE CDIMPOSTO = '03'", plain, 1,
         "PIS do item 0001: o cadastro do imposto não diz como calculá-lo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (!c.setup.isEmpty())
            server_.exec(c.setup);
        // A quantity of -1 with a total of 100 reaches the server with a unit price of -100.
        const Answer a = call("GetImpoItem", item(c.product, c.quantity, 100.0));
        EXPECT_EQ(a.error, ErrorCode::Refused);
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.message))) << a.message.toStdString();
    }

    // The header is not taken on trust: the registration must be one the branch receives for,
    // and the branch one the operator works at.
    QHash<int, Value> otherRegistration = item(plain, 1, 100.0);
    otherRegistration.insert(2, "9016453230");
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    QHash<int, Value> foreignBranch = item(plain, 1, 100.0);
    foreignBranch.insert(0, "0002");
    // Each pair is an otherwise valid item of plain with one header position changed, plus the
    // text its refusal must contain.
    for (const auto& [args, words] :
         {std::pair{otherRegistration, "não recebe notas da empresa 01 com a inscrição estadual "
                                       "9016453230"},
          std::pair{foreignBranch, "não tem acesso à filial 0002"}}) {
        const Answer a = call("GetImpoItem", args);
        EXPECT_EQ(a.error, ErrorCode::Refused) << words;
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(words))) << a.message.toStdString();
    }
}

// Each call must reserve the code it hands out: the second call answers the next number, and both
// exceed every stored product code.
TEST_F(NfTaxes, RegistersAroundTheItemTaxes) {
    // Two clerks asking for a new product code never receive the same one.
    const Answer first = call("GetProxCodProd", {{0, "0001"}});
    const Answer second = call("GetProxCodProd", {{0, "0001"}});
    ASSERT_FALSE(first.failed()) << first.message.toStdString();
    const QString a = first.result.toArray()[1].toString(),
                  b = second.result.toArray()[1].toString();
    EXPECT_EQ(a.toLongLong() + 1, b.toLongLong());
    EXPECT_GT(a.toLongLong(), text("SELECT MAX(CDPRODUTO) FROM PRODUTO").toLongLong());

    // The branch's group per tax, and its default group through the reference.
    const Answer branchGroups = call("GetGrpImpFili", {{0, "0001"}});
    ASSERT_FALSE(branchGroups.failed()) << branchGroups.message.toStdString();
    // The row count must match GRUPOIMPFILI for the branch, and the one by-reference value carries
    // the default group, 001.
    EXPECT_EQ(branchGroups.result.toPacket().rows.size(),
              server_.exec("SELECT COUNT(*) FROM GRUPOIMPFILI WHERE CDFILIAL = '0001'"));
    ASSERT_EQ(branchGroups.refs.size(), 1);
    EXPECT_EQ(branchGroups.refs[0].value.toString(), "001");

    const Answer frameworks = call("GetEnquadramentoLegal", {});
    ASSERT_FALSE(frameworks.failed()) << frameworks.message.toStdString();
    EXPECT_EQ(frameworks.result.toPacket().rows.size(), 2);

    // The groups with incidences for the registration; an empty group receives the default.
    const Answer groups =
        call("GetGrpImpInscEsta", {{0, "0001"}, {1, "01"}, {2, "110042490114"}, {3, "01"}});
    ASSERT_FALSE(groups.failed()) << groups.message.toStdString();
    EXPECT_EQ(groups.result.toPacket().rows.size(), 2);
    ASSERT_EQ(groups.refs.size(), 1);
    EXPECT_EQ(groups.refs[0].value.toString(), text("SELECT CDGRUPOFISC FROM PARAMDFE WHERE "
                                                    "CDFILIAL = '0001'"));
}

TEST_F(NfTaxes, ApportionsAStoredInvoicesChargesWithTheRemainderOnTheLastItem) {
    // The smallest launch with at least three items is cut down to three items of 100.00 each,
    // with a single charge of 10.00.
    const QString launch =
        text("SELECT MIN(NRLANCTONF) FROM (SELECT NRLANCTONF FROM ITEMPRODUTO "
             "WHERE CDFILIAL = '0001' GROUP BY NRLANCTONF HAVING COUNT(*) >= 3) T");
    ASSERT_FALSE(launch.isEmpty());
    // Three items of 100.00 and a freight of 10.00: 3.33, 3.33 and 3.34 on the last.
    const QString where =
        QStringLiteral(" WHERE CDFILIAL = '0001' AND NRLANCTONF = '%1'").arg(launch);
    // NRSEQITPROD is compared as text, which orders correctly here because the codes are
    // zero-padded to four digits.
    server_.exec(QStringLiteral("DELETE FROM ITEMPRODUTO") + where +
                 QStringLiteral(" AND NRSEQITPROD > '0003'"));
    server_.exec(QStringLiteral("UPDATE ITEMPRODUTO SET VRTOTAITEM = 100") + where);
    server_.exec(QStringLiteral("DELETE FROM ITEMENCARGO") + where);
    server_.exec(QStringLiteral("INSERT INTO ITEMENCARGO (CDFILIAL, NRLANCTONF, CDENCARGO, "
                                "VRITEMENCA) VALUES ('0001', '%1', '01', 10)")
                     .arg(launch));
    const QString plain = text("SELECT MIN(CDPRODUTO) FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                               "CDARVPROD LIKE '01%'");
    // Item 0001 takes 10.00 / 3 = 3.33 of the charge and the last item takes 10.00 - 2 x 3.33 =
    // 3.34, giving bases of 103.33 and 103.34. 12% of either rounds to 12.40.
    for (const auto& [sequence, base, icms] :
         {std::tuple{"0001", 103.33, 12.40}, std::tuple{"0003", 103.34, 12.40}}) {
        SCOPED_TRACE(sequence);
        QHash<int, Value> args = item(plain, 10, 100.0);
        // Sending the stored launch instead of NOVOCODIGO makes the charges come from that
        // invoice.
        args.insert(16, launch);
        args.insert(24, sequence);
        const Answer a = call("GetImpoItem", args);
        ASSERT_FALSE(a.failed()) << a.message.toStdString();
        data::TClientDataSet rows;
        rows.SetData(a.result.toArray()[0].toPacket());
        ASSERT_TRUE(rows.Locate("CDIMPOSTOIT", "01"));
        EXPECT_DOUBLE_EQ(rows.FieldByName("VRBCALCIMPOIT").AsFloat(), base);
        EXPECT_DOUBLE_EQ(rows.FieldByName("VRIMPOSIT").AsFloat(), icms); // 12% from Minas Gerais
    }
}

// Per tax the most specific rule of the registry applies. Products of the grocery group (IPI 0%
// by their classification) bought from Minas Gerais at 12%: 1.000,00 gives ICMS 120,00 and PIS
// and COFINS on 880,00 (14,52 and 66,88 by the incidences of every product).
TEST_F(NfTaxes, TheMostSpecificRuleOfTheRegistryApplies) {
    // Four distinct products, one per OFFSET in code order, so a case can change one product
    // without touching the others.
    QStringList products;
    for (int i = 0; i < 4; ++i)
        products << text(QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                                        "IDPRODATIVPR = 'S' AND CDARVPROD LIKE '01%' ORDER BY "
                                        "CDPRODUTO LIMIT 1 OFFSET %1")
                             .arg(i)
                             .toLatin1()
                             .constData());
    // Inserts an entry incidence for company 01 and the seeded registration, with CST 50; a null
    // group writes NULL, giving an incidence without group. The first arg fills %1 to %3 and the
    // second fills %4 with the rate.
    const auto incidence = [](const QString& product, const char* group, const char* tax,
                              double rate) {
        return QStringLiteral("INSERT INTO INCIDENCIA (IDENTRSAIDIN, CDEMPRESA, CDINSCESTA, "
                              "CDTIPOOPER, CDGRUPOFISC, CDIMPOSTO, CDPRODUTO, VRALIQUOTA, "
                              "CDSITUTRIB) VALUES ('E', '01', '110042490114', '01', %1, '%2', "
                              "'%3', %4, '50')")
            .arg(group ? QStringLiteral("'%1'").arg(QLatin1String(group)) : QStringLiteral("NULL"),
                 QLatin1String(tax), product)
            .arg(rate);
    };
    // Registers an IPI rate (tax 02) for an NCM prefix of any length.
    const auto ncmRate = [](const char* ncm, double rate) {
        return QStringLiteral("INSERT INTO ALIQIMPNCM (CDIMPOSTO, CDNCM, VRALIQUOTA) VALUES "
                              "('02', '%1', %2)")
            .arg(QLatin1String(ncm))
            .arg(rate);
    };
    // Cases run in order on a shared registry. The NCM cases start with all four prefixes
    // registered and each deletes the longest, so 2%, then 4%, then 8% of 1000.00 give 20.00,
    // 40.00 and 80.00. The second origin case makes product 3 imported, and the third case still
    // sees it that way.
    const struct {
        const char* name;
        QStringList setup;
        int product;
        const char* group;
        const char* origin; // the item's IDORIGEMPROD
        const char* tax;
        double value;
        const char* cst; // empty: not checked
    } cases[] = {
        // COFINS 3% of the product over 7,6% of every product: 880,00 x 3%.
        {"the product's incidence over every product's",
         {incidence(products[0], nullptr, "04", 3)},
         0,
         "001",
         "",
         "04",
         26.40,
         ""},
        // PIS of the product in group 001 at 0,65% over its PIS without group at 1%.
        {"the fiscal group's incidence over one without group",
         {incidence(products[1], "001", "03", 0.65), incidence(products[1], nullptr, "03", 1)},
         1,
         "001",
         "",
         "03",
         5.72,
         ""},
        // Without a group only incidences without one apply: no ICMS, PIS 1% on 1.000,00.
        {"without a group, the incidence without group", {}, 1, "", "", "03", 10.00, ""},
        // IPI by classification 99887766: of 8, 6, 4 and 2 digits the longest registered wins.
        {"the whole classification",
         {QStringLiteral("UPDATE PRODUTO SET CDNCM = '99887766' WHERE CDPRODUTO = '%1'")
              .arg(products[2]),
          ncmRate("99", 9), ncmRate("9988", 8), ncmRate("998877", 4), ncmRate("99887766", 2)},
         2,
         "001",
         "",
         "02",
         20.00,
         ""},
        {"six digits without the whole one",
         {"DELETE FROM ALIQIMPNCM WHERE CDNCM = '99887766'"},
         2,
         "001",
         "",
         "02",
         40.00,
         ""},
        {"four digits without six",
         {"DELETE FROM ALIQIMPNCM WHERE CDNCM = '998877'"},
         2,
         "001",
         "",
         "02",
         80.00,
         ""},
        // An item declared imported travels between states at 4%, whatever the product says.
        {"the item's origin over the product's", {}, 3, "001", "1", "01", 40.00, "100"},
        {"the item's national origin over an imported product",
         {QStringLiteral("UPDATE PRODUTO SET IDORIGMERC = '1' WHERE CDPRODUTO = '%1'")
              .arg(products[3])},
         3,
         "001",
         "0",
         "01",
         120.00,
         "000"},
        {"the product's origin when the item has none", {}, 3, "001", "", "01", 40.00, "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& sql : c.setup)
            server_.exec(sql);
        // Every case buys 100 units for 1000.00. Position 4 sets the group and position 32 the
        // origin, and an empty text stands for none.
        QHash<int, Value> args = item(products[c.product], 100, 1000.0);
        args.insert(4, c.group);
        args.insert(32, c.origin);
        const Answer a = call("GetImpoItem", args);
        ASSERT_FALSE(a.failed()) << a.message.toStdString();
        data::TClientDataSet rows;
        rows.SetData(a.result.toArray()[0].toPacket());
        ASSERT_TRUE(rows.Locate("CDIMPOSTOIT", c.tax));
        EXPECT_DOUBLE_EQ(rows.FieldByName("VRIMPOSIT").AsFloat(), c.value);
        if (*c.cst)
            EXPECT_EQ(rows.FieldByName("CDSITUTRIBIT").AsString(), c.cst);
    }
}
