// The NF-e/AF product matching screen: the AF items merged to 3 decimals, the relations built from
// the matched items, the product check with its catalogue texts, the grid the branch locks, the
// match remembered for the supplier's next NF-e, and "Abortar".

#include "contract/layouts.h"
#include "imports/rel_pro_af_nfe/match_rules.h"
#include "imports/rel_pro_af_nfe/rel_pro_af_nfe.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "tests/entry/item_fixture.h"

#include <QDir>
#include <QLineEdit>

using nfe::data::DataPacket;
using nfe::data::TClientDataSet;
namespace layouts = nfe::contract::layouts;

namespace {

// Adds every layout field to the dataset in order and then creates it, so the fields must all be
// declared before CreateDataSet. Only string fields get a size; every other kind passes 0.
void declare(TClientDataSet& ds, const QList<nfe::data::FieldDesc>& layout) {
    for (const nfe::data::FieldDesc& f : layout)
        ds.AddField(f.name, f.kind, f.kind == nfe::data::ftString ? f.size : 0);
    ds.CreateDataSet();
}

// Returns midnight of day d in one fixed month, so only the day number tells deliveries apart, and
// the tests print it back with "dd".
QDateTime day(int d) {
    return QDateTime(QDate(2026, 5, d), QTime(0, 0));
}

// One AF delivery line as the tests describe it. delivered defaults to 0, so the whole quantity
// stays open unless a test gives it.
struct AfRow {
    QString af, product, tree;
    double quantity, price;
    QDateTime date;
    double delivered = 0;
};

// Fills each itemAutF field by name, leaving any field not named here as a null QVariant. The
// total is quantity times price, so 2 units at 10.0004 give 20.0008, and the name is "Produto "
// plus the code.
DataPacket afPacket(const QList<AfRow>& rows) {
    DataPacket p;
    p.fields = layouts::itemAutF();
    for (const AfRow& r : rows) {
        nfe::data::PacketRow row;
        for (const nfe::data::FieldDesc& f : p.fields) {
            const QString n = f.name;
            row.values.append(n == u"NRAUTOFORN"    ? QVariant(r.af)
                              : n == u"CDPRODUTO"   ? QVariant(r.product)
                              : n == u"CDARVPROD"   ? QVariant(r.tree)
                              : n == u"NMPRODUTO"   ? QVariant("Produto " + r.product)
                              : n == u"CDMARCA"     ? QVariant("001")
                              : n == u"CDFILDEST"   ? QVariant("0001")
                              : n == u"CDFILLANC"   ? QVariant("0001")
                              : n == u"QTPROGENTAF" ? QVariant(r.quantity)
                              : n == u"VRPREUNIAF"  ? QVariant(r.price)
                              : n == u"VRITEMTOTA"  ? QVariant(r.quantity * r.price)
                              : n == u"VRITEMDESC"  ? QVariant(0.0)
                              : n == u"QTENTREGUE"  ? QVariant(r.delivered)
                              : n == u"QTBAIXADA"   ? QVariant(0.0)
                              : n == u"DTPROGENTAF" ? QVariant(r.date)
                                                    : QVariant());
        }
        p.rows.append(row);
    }
    return p;
}

// Feeds two lines of the same AF, product and tree, with quantities 2 and 3. Prices 10.0004 and
// 10.0001 both round to 10.000, so one row of 5 is expected. Prices 10.001 and 10.002 differ at
// the third decimal, so two rows are expected, the first holding 2. Equal prices give one row of
// 5.
TEST(MergeAF, MergesLinesOfEqualPriceToThreeDecimals) {
    const struct {
        double first, second;
        int rows;
        double quantity;
    } cases[] = {{10.0004, 10.0001, 1, 5}, {10.001, 10.002, 2, 2}, {10.0, 10.0, 1, 5}};
    for (const auto& c : cases) {
        TClientDataSet aux, merged, products;
        aux.SetData(afPacket(
            {{"A1", "P1", "01", 2, c.first, day(20)}, {"A1", "P1", "01", 3, c.second, day(10)}}));
        declare(merged, layouts::itemAutF());
        declare(products, {{"CDPRODUTO", nfe::data::ftString, 10},
                           {"CDMARCA", nfe::data::ftString, 5},
                           {"NRAUTOFORN", nfe::data::ftString, 10},
                           {"DTPROGENTAF", nfe::data::FieldKind::DateTime, 0}});
        rel_pro_af_nfe::MergeAF(aux, merged, products);
        EXPECT_EQ(merged.RecordCount(), c.rows) << c.first << " / " << c.second;
        merged.First();
        EXPECT_DOUBLE_EQ(merged.FieldByName("QTPROGENTAF").AsFloat(), c.quantity);
        // In every case products gets a single P1 row carrying day(10), even though the line with
        // day(10) comes second in the packet.
        ASSERT_EQ(products.RecordCount(), 1);
        EXPECT_EQ(products.FieldByName("DTPROGENTAF").AsDateTime(), day(10))
            << "the product keeps its earliest delivery";
    }
}

// Items relate what they bring, earliest delivery first, never more than a delivery has open.
TEST(RelacionaAF, RelatesWhatTheItemsBringToTheOpenDeliveries) {
    TClientDataSet items, deliveries, relations;
    declare(items, layouts::itensNFe());
    // The first delivery has 10 with 4 already delivered, so 6 are open; the second has all 10
    // open.
    deliveries.SetData(afPacket({{"A1", "P1", "01", 10, 5, day(10), 4}, // 6 open
                                 {"A1", "P1", "01", 10, 5, day(20)},    // 10 open
                                 {"A1", "P2", "02", 10, 7, day(5)}}));
    declare(relations, layouts::nfRelacAF());
    // Appends and posts one NF-e item. The matched product goes in CDINFADPROD, and the item's
    // quantity times its factor gives the units it brings.
    const auto item = [&](const char* seq, const char* product, double qty, double factor) {
        items.Append();
        items.SetFieldValue("NRSEQITPROD", seq);
        items.SetFieldValue("CDINFADPROD", product);
        items.SetFieldValue("QTITEMPROD", qty);
        items.SetFieldValue("VRFATOCONV", factor);
        items.SetFieldValue("CDFORNECED", "000001");
        items.Post();
    };
    item("0001", "P1", 4, 1); // 4 of the first delivery
    item("0002", "P1", 1, 5); // a box of 5: 2 left of the first, 3 of the second
    item("0003", "P3", 9, 1); // no AF line: nothing related
    // The expected rows carry "0002" as CDFILIAL and "NOVOCODIGO" as NRLANCTONF, so the fourth
    // argument is written into each relation.
    rel_pro_af_nfe::RelacionaAF(items, deliveries, relations, "0002");
    QStringList got;
    for (relations.First(); !relations.Eof(); relations.Next())
        got << relations.FieldByName("CDFILIAL").AsString() + " " +
                   relations.FieldByName("NRLANCTONF").AsString() + " " +
                   relations.FieldByName("CDPRODUTO").AsString() + " " +
                   relations.FieldByName("DTPROGENTAF").AsDateTime().toString("dd") + " " +
                   QString::number(relations.FieldByName("QTNFRELACAF").AsFloat());
    // Item 0001 takes 4 of the day 10 delivery, leaving 2 open. Item 0002 brings 1 × 5 = 5 units:
    // 2 close day 10 and 3 go to day 20. The day 10 relations come out as one row of 4 + 2 = 6. P2
    // gets nothing because no item brings it, and P3 has no AF line.
    EXPECT_EQ(got, QStringList({"0002 NOVOCODIGO P1 10 6", "0002 NOVOCODIGO P1 20 3"}));
}

} // namespace

namespace entry::test {
namespace {

class MatchScreen : public ItemScreenTest {
protected:
    // Publishes the entry screen through Cli_dfe99000::frmLancNFEntrada, which the match screen is
    // expected to read, and loads branch 0001's DFE parameters. It then picks the lowest active
    // supplier and makes three products, looking up each product's code by its tree.
    void SetUp() override {
        ItemScreenTest::SetUp();
        TfrmLancNFEntrada& s = makeScreen();
        Cli_dfe99000::frmLancNFEntrada = &s;
        s.medCdFilial->setText(QStringLiteral("0001"));
        s.GetParamDFE(QStringLiteral("0001"));
        supplier_ = scalar("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE IDSITUCADA = 'A'");
        for (int i = 0; i < 3; ++i) {
            trees_ << product(i);
            codes_ << scalar("SELECT CDPRODUTO FROM PRODUTO WHERE CDARVPROD = '" + trees_[i] + "'");
        }
    }
    // Destroys the match screen before the base fixture's teardown runs.
    void TearDown() override {
        screen_.reset();
        ItemScreenTest::TearDown();
    }

    // Item i gets sequence "000i", supplier code "FOR-i" and 4 units at 5.0, totalling 20.0. The
    // four-digit sequences hold only for i from 1 to 9.
    DataPacket nfeItems(int count) {
        DataPacket p;
        p.fields = layouts::itemNFe();
        for (int i = 1; i <= count; ++i) {
            nfe::data::PacketRow row;
            for (const nfe::data::FieldDesc& f : p.fields) {
                const QString n = f.name;
                row.values.append(n == u"NRSEQITPROD"  ? QVariant(QString("000%1").arg(i))
                                  : n == u"CDPRODUTO"  ? QVariant(QString("FOR-%1").arg(i))
                                  : n == u"NMPRODUTO"  ? QVariant(QString("Item %1").arg(i))
                                  : n == u"CDFORNECED" ? QVariant(supplier_)
                                  : n == u"QTITEMPROD" ? QVariant(4.0)
                                  : n == u"VRUNITITEM" ? QVariant(5.0)
                                  : n == u"VRTOTAITEM" ? QVariant(20.0)
                                                       : QVariant());
            }
            p.rows.append(row);
        }
        return p;
    }

    // Replaces any screen from an earlier call, destroying it. boControleFecha is set to true
    // before Abre so AbortingAsksFirst can see whether cancelling clears it. Without AFs, an
    // invalid QVariant is passed.
    TfrmRelProAFNFe& open(int items, const std::optional<DataPacket>& afs = std::nullopt) {
        screen_ = std::make_unique<TfrmRelProAFNFe>();
        Cli_dfe99230::boControleFecha = true;
        screen_->Abre(QVariant::fromValue(nfe::rpc::Value(nfeItems(items))),
                      afs ? QVariant::fromValue(nfe::rpc::Value(*afs)) : QVariant());
        return *screen_;
    }

    // Types a product for an item as the clerk does, answering what the post refused with.
    QString choose(TfrmRelProAFNFe& f, const QString& seq, const QString& tree) {
        // refusal returns "" when the post is accepted. An edit left open by an earlier refused
        // post is cancelled first so that Locate can move the cursor. A failing ASSERT_TRUE
        // returns only from the lambda.
        return refusal([&] {
            TClientDataSet& items = f.cdsItensNFe;
            if (items.Editing())
                items.Cancel();
            ASSERT_TRUE(items.Locate("NRSEQITPROD", seq));
            items.Edit();
            items.SetFieldValue("CDARVPROD", tree);
            items.Post();
        });
    }

    QString supplier_;
    QStringList trees_, codes_;
    std::unique_ptr<TfrmRelProAFNFe> screen_;
};

TEST_F(MatchScreen, ChecksTheProductWithTheCatalogueTexts) {
    // Without AFs: any registered product, which fills the item's system product.
    TfrmRelProAFNFe& f = open(2);
    // A tree code with no product is refused with the catalogue text.
    EXPECT_EQ(choose(f, "0001", "99999999"), "Produto não cadastrado.");
    EXPECT_EQ(choose(f, "0001", trees_[0]), "");
    EXPECT_EQ(f.cdsItensNFe.FieldByName("CDINFADPROD").AsString(), codes_[0]);
    f.cdsItensNFe.Locate("NRSEQITPROD", "0002");
    // Calls the check directly on item 0002, which has no product chosen.
    EXPECT_EQ(refusal([&] { f.Vd_Produto(true); }), "Produto deve ser informado.");

    // The weighing branch takes only its OL products.
    server().exec("UPDATE FILIAL SET IDFUNCAOFILI = 'O' WHERE CDFILIAL = '0001'");
    server().exec("DELETE FROM PRODUTOOL WHERE CDPRODUTO = '" + codes_[1] + "'");
    TfrmRelProAFNFe& ol = open(1);
    EXPECT_EQ(choose(ol, "0001", trees_[1]), "Produto OL não relacionado.");
    server().exec("UPDATE FILIAL SET IDFUNCAOFILI = 'C' WHERE CDFILIAL = '0001'");

    // With AFs and IDPERIMPSPRAF "S": only the AFs' products, each for one item.
    server().exec("UPDATE PARAMINTEGRA SET IDPERIMPSPRAF = 'S'");
    TfrmRelProAFNFe& af = open(2, afPacket({{"A1", codes_[0], trees_[0], 8, 5, day(10)}}));
    EXPECT_EQ(choose(af, "0001", trees_[1]), "Produto informado não é oriundo da AF.");
    EXPECT_EQ(choose(af, "0001", trees_[0]), "");
    // Product 0 is already taken by item 0001, so item 0002 is refused, while choosing it again
    // for 0001 is accepted.
    EXPECT_EQ(choose(af, "0002", trees_[0]),
              "Produto da AF já relacionado a um produto da nota fiscal.");
    EXPECT_EQ(choose(af, "0001", trees_[0]), "") << "the item's own earlier choice is no clash";
}

TEST_F(MatchScreen, ALockedBranchGridIsReadOnlyAndConfirmsWithoutChecks) {
    server().exec("UPDATE PARAMDFE SET IDBLOQALTPROXML = 'S' WHERE CDFILIAL = '0001'");
    // The cached parameter dataset is closed so that GetParamDFE reads the row updated above
    // instead of the one SetUp loaded.
    Cli_dfe99000::frmLancNFEntrada->Records().cdsParamDFE.Close(); // read again, not kept
    Cli_dfe99000::frmLancNFEntrada->GetParamDFE(QStringLiteral("0001"));
    TfrmRelProAFNFe& f = open(2);
    for (f.cdsItensNFe.First(); !f.cdsItensNFe.Eof(); f.cdsItensNFe.Next()) {
        // Every item is flagged IDNOTALTERA "S", and the grid stays read-only on each row.
        EXPECT_EQ(f.cdsItensNFe.FieldByName("IDNOTALTERA").AsString(), "S");
        EXPECT_TRUE(f.dbgPadrao->ReadOnlyGrid());
    }
    EXPECT_EQ(refusal([&] { f.sbtConfirmarClick(); }), "") << "no product asked for";
}

TEST_F(MatchScreen, ConfirmingRelatesTheAfAndRemembersTheMatchForTheNextNfe) {
    TfrmRelProAFNFe& f = open(1, afPacket({{"A1", codes_[0], trees_[0], 3, 5, day(10)},
                                           {"A1", codes_[0], trees_[0], 8, 5, day(20)}}));
    EXPECT_FALSE(f.dbgPadrao->ReadOnlyGrid());
    EXPECT_TRUE(f.dbgAF->isEnabled());
    // The two lines share AF, product and price, so they merge into one.
    EXPECT_EQ(f.cdsItensAF.RecordCount(), 1) << "one AF line at one price";
    ASSERT_EQ(choose(f, "0001", trees_[0]), "");
    f.cdsItensNFe.Edit();
    // 4 boxes × 2 = 8 units, which is more than the first delivery's 3, so the relation must spill
    // into the second delivery.
    f.cdsItensNFe.SetFieldValue("VRFATOCONV", 2.0); // 4 boxes of 2
    f.cdsItensNFe.Post();
    ASSERT_EQ(refusal([&] { f.sbtConfirmarClick(); }), "");

    TClientDataSet& relations = Cli_dfe99000::frmLancNFEntrada->Records().cdsNFRelacAF;
    QStringList got;
    for (relations.First(); !relations.Eof(); relations.Next())
        got << relations.FieldByName("CDFILIAL").AsString() + " " +
                   QString::number(relations.FieldByName("QTNFRELACAF").AsFloat());
    // CDFILIAL is the screen's branch "0001". 8 units are split as 3 of day 10 and 5 of day 20.
    EXPECT_EQ(got, QStringList({"0001 3", "0001 5"})) << "8 units: 3 of the first, 5 of the second";
    EXPECT_TRUE(Cli_dfe99230::astLancamento.isValid());

    // The supplier's next NF-e comes with the product proposed and its factor.
    TfrmRelProAFNFe& next = open(1);
    EXPECT_EQ(next.cdsItensNFe.FieldByName("CDARVPROD").AsString(), trees_[0]);
    EXPECT_EQ(next.cdsItensNFe.FieldByName("IDORIGPROP").AsString(), "F");
    EXPECT_DOUBLE_EQ(next.cdsItensNFe.FieldByName("VRFATOCONV").AsFloat(), 2.0);
}

TEST_F(MatchScreen, AbortingAsksFirst) {
    TfrmRelProAFNFe& f = open(1);
    dialogs.answerMessage(host::mrNo);
    // Answering No leaves the flag set and gives "(silent)"; answering Yes clears it.
    EXPECT_EQ(refusal([&] { f.sbtCancelarClick(); }), "(silent)");
    EXPECT_TRUE(Cli_dfe99230::boControleFecha);
    dialogs.answerMessage(host::mrYes);
    EXPECT_EQ(refusal([&] { f.sbtCancelarClick(); }), "");
    EXPECT_FALSE(Cli_dfe99230::boControleFecha);
    EXPECT_EQ(dialogs.shown("message").last(), "Abortar operação?");
}

// The picture of the screen for the documentation, taken when NFE_SCREENSHOTS names a folder: an
// NF-e of three items, one proposed from the supplier's remembered code with a price far from the
// last purchase, against an AF line delivered in two dates.
TEST_F(MatchScreen, ScreenshotMatching) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    // Maps the supplier's code FOR-1 to product 0 with factor 1, so item 0001 is proposed.
    server().exec(
        "INSERT INTO PRODFORNE (CDFORNECED, CDPRODFORN, CDPRODUTO, VRFATOCONV) VALUES ('" +
        supplier_ + "', 'FOR-1', '" + codes_[0] + "', 1)");
    server().exec("UPDATE PARAMDFE SET VRPERTOLPRECO = 10");
    // The item priced 3.9 lies about 28% below the NF-e's 5.0, outside the 10 tolerance set above.
    // The date moved after it makes that note the latest by entry date.
    server().exec("UPDATE ITEMPRODUTO SET CDPRODUTO = '" + codes_[0] +
                  "', VRUNITITEM = 3.9 WHERE CDFILIAL = '0001' AND NRLANCTONF = (SELECT "
                  "MAX(NRLANCTONF) FROM ITEMPRODUTO WHERE CDFILIAL = '0001')");
    server().exec("UPDATE NOTAFISCAL SET DTENTRSAID = '2099-01-01 00:00:00' WHERE CDFILIAL = "
                  "'0001' AND NRLANCTONF = (SELECT MAX(NRLANCTONF) FROM ITEMPRODUTO WHERE CDFILIAL "
                  "= '0001')");
    TfrmRelProAFNFe& f = open(3, afPacket({{"0000009001", codes_[0], trees_[0], 6, 5, day(10)},
                                           {"0000009001", codes_[0], trees_[0], 6, 5, day(20)},
                                           {"0000009001", codes_[1], trees_[1], 4, 5, day(10)}}));
    // A fixed size keeps the picture the same on every run, and the 50 ms wait lets the shown
    // window paint before the grab.
    f.resize(1240, 520);
    f.show();
    QTest::qWait(50);
    EXPECT_TRUE(f.grab().save(QDir(folder).filePath("nfe-matching.png")));
}

} // namespace
} // namespace entry::test
