// Typing the products of a new invoice against the demo company: entering and posting an item,
// the checks that refuse one on its column, deleting and restoring it, returns and batches, and
// what the server answers about an item: its last purchase cost, its labels and audits, the
// branch's fiscal control and batch control.

#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/guard.h"
#include "tests/entry/item_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

// Adds nothing to ItemScreenTest; each case opens its own screen through newPurchase or changing.
class Items : public ItemScreenTest {};

// Posting numbers the items 0001, 0002 in order, fills the product name and the stock flag, and
// copies the item into the auxiliary set. It also brings the server's tax rows, which the work set
// shows for the current item only.
TEST_F(Items, AnItemIsNumberedValuedAndPostedWithItsTaxes) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(), 10, 12.5);
    // The quantity and price give the total; a total typed gives the price.
    EXPECT_DOUBLE_EQ(items.FieldByName(QStringLiteral("VRTOTAITEM")).AsFloat(), 125.0);
    // 10 at 12.50 gives 125.00. A typed total of 130.00 gives back a unit price of 13.00 (130 /
    // 10).
    items.SetFieldValue(QStringLiteral("VRTOTAITEM"), 130.0);
    EXPECT_DOUBLE_EQ(items.FieldByName(QStringLiteral("VRUNITITEM")).AsFloat(), 13.0);
    // The gross checked after the post is the total less this discount: 130.00 − 10.00 = 120.00.
    items.SetFieldValue(QStringLiteral("VRDESCITEM"), 10.0);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();

    EXPECT_EQ(items.FieldByName(QStringLiteral("NRSEQITPROD")).AsString(), "0001");
    EXPECT_DOUBLE_EQ(items.FieldByName(QStringLiteral("VRBRUTITEM")).AsFloat(), 120.0);
    EXPECT_FALSE(items.FieldByName(QStringLiteral("NMPRODUTO")).AsString().isEmpty());
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDATUVRESTOQ")).AsString(), "S");
    EXPECT_EQ(s.cdsItemProdutoAux.RecordCount(), 1);

    // The server's taxes of the item, and totals that are the sum of the items' taxes.
    TClientDataSet& work = s.Records().cdsTrabItProImpos;
    ASSERT_GT(work.RecordCount(), 0);
    // Values are summed in cents rounded with llround, so sums of floats compare exactly.
    // totals(s) is keyed the same way, by tax code.
    QMap<QString, qint64> sum;
    for (work.First(); !work.Eof(); work.Next()) {
        EXPECT_EQ(work.FieldByName(QStringLiteral("NRSEQIMPOIT")).AsString(), "0001");
        sum[work.FieldByName(QStringLiteral("CDIMPOSTOIT")).AsString()] +=
            std::llround(work.FieldByName(QStringLiteral("VRIMPOSIT")).AsFloat() * 100);
    }
    EXPECT_EQ(totals(s), sum);

    typeItem(s, product(1), 2, 7.25);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    // After the second post, every row the work tax set shows carries 0002, the current item's
    // sequence.
    EXPECT_EQ(items.FieldByName(QStringLiteral("NRSEQITPROD")).AsString(), "0002");
    EXPECT_GT(work.RecordCount(), 0) << "the tax grid follows the item";
    for (work.First(); !work.Eof(); work.Next())
        EXPECT_EQ(work.FieldByName(QStringLiteral("NRSEQIMPOIT")).AsString(), "0002");
}

// Each case types one bad item and checks three things: the refusal's text, the grid column it
// selects, and the row left in insert. Cancelling lets the next case start from an empty list, as
// the count of 0 afterwards confirms.
TEST_F(Items, EachRefusalShowsItsTextOnItsColumn) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    // The product is deactivated on the server before typing, and the screen refuses it with the
    // same text as a code that does not exist.
    const QString inactive = product(2);
    server().exec(QStringLiteral("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDARVPROD = '%1'")
                      .arg(inactive));
    // Three at 3.333 with a total set apart from them, as an apportionment writes it.
    const auto distributed = [&](double total) {
        typeItem(s, product(), 0, 0);
        items.SetFieldValue(QStringLiteral("VRTOTAITEM"), total);
        // The shared flag is set only around the two assignments and cleared right after, so it
        // does not carry into later cases.
        Cli_dfe99000::boTotaItem = true;
        items.SetFieldValue(QStringLiteral("QTITEMPROD"), 3.0);
        items.SetFieldValue(QStringLiteral("VRUNITITEM"), 3.333);
        Cli_dfe99000::boTotaItem = false;
    };
    const struct {
        const char* name;
        std::function<void()> type;
        const char* column;
        const char* text;
    } cases[] = {
        {"negative quantity", [&] { typeItem(s, product(), -1, 10); }, "QTITEMPROD",
         "Quantidade deve ser maior que zero."},
        {"negative price", [&] { typeItem(s, product(), 1, -10); }, "VRUNITITEM",
         "Valor unitário deve ser maior que zero"},
        {"inactive product", [&] { typeItem(s, inactive, 1, 10); }, "CDARVPROD",
         "Produto não cadastrado ou inativo para a filial."},
        {"unknown product", [&] { typeItem(s, QStringLiteral("9999999"), 1, 10); }, "CDARVPROD",
         "Produto não cadastrado ou inativo para a filial."},
        {"two-digit CST",
         [&] {
             typeItem(s, product(), 1, 10);
             items.SetFieldValue(QStringLiteral("CDSITUTRIBPR"), QStringLiteral("00"));
         },
         "CDSITUTRIBPR", "Situação tributária (CST) do item deve ter 3 digitos."},
        {"three-digit CFOP",
         [&] {
             typeItem(s, product(), 1, 10);
             items.SetFieldValue(QStringLiteral("CDFISOPEITEM"), QStringLiteral("110"));
         },
         "CDFISOPEITEM", "Código fiscal da operação (CFOP) do item deve ter 4 digitos."},
        {"discount of the whole total",
         [&] {
             // 2 × 5.00 = 10.00, and a discount of the full 10.00 is refused, so the discount must
             // stay below the total.
             typeItem(s, product(), 2, 5);
             items.SetFieldValue(QStringLiteral("VRDESCITEM"), 10.0);
         },
         "VRDESCITEM", "Desconto do item deve ser menor que o valor total do item."},
        // Values distributed by code, not typed: the total may differ from quantity x price
        // by a cent of rounding, never more.
        {"total two cents off", [&] { distributed(10.02); }, "VRTOTAITEM",
         "Valor total do item deve ser igual à quantidade multiplicada pelo valor unitário."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.type();
        // fromUtf8, because the expected texts hold accented characters.
        EXPECT_EQ(refusal([&] { items.Post(); }), QString::fromUtf8(c.text));
        EXPECT_EQ(selectedColumn(s.dbgItemProduto), c.column);
        EXPECT_EQ(items.State(), nfe::data::dsInsert) << "the row keeps what was typed";
        items.Cancel();
    }
    EXPECT_EQ(items.RecordCount(), 0);

    // A cent of rounding passes.
    distributed(10.01);
    EXPECT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
}

// The items are 4 × 25.00 and 1 × 40.00. Deleting the first, confirmed with Yes, marks it "S",
// empties its work tax rows and takes its taxes out of the totals. A second Delete unmarks it and
// restores the totals of both items. A No leaves the item as it is.
TEST_F(Items, DeletingMarksTheItemAndItsTaxesLeaveTheTotalsUntilItIsRestored) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(), 4, 25);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    typeItem(s, product(1), 1, 40);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    const QMap<QString, qint64> both = totals(s);
    items.First();
    const QMap<QString, qint64> before = totals(s);

    // The delete starts from the item grid, so that grid is made the current page and focused
    // first.
    s.nbkItensNF->setCurrentWidget(s.dbgItemProduto);
    s.dbgItemProduto->setFocus();
    dialogs.answerMessage(host::mrYes);
    EXPECT_EQ(refusal([&] { items.Delete(); }), "(silent)");
    EXPECT_EQ(dialogs.shown(QStringLiteral("message")).size(), 1);
    EXPECT_EQ(items.RecordCount(), 2) << "an item is marked, never removed";
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "S");
    // The work tax set follows the current item, which is now the marked one, so it shows no rows.
    EXPECT_EQ(s.Records().cdsTrabItProImpos.RecordCount(), 0);
    // What is left is the second item's taxes alone.
    QMap<QString, qint64> second = totals(s);
    EXPECT_NE(second, before);

    dialogs.answerMessage(host::mrYes);
    EXPECT_EQ(refusal([&] { items.Delete(); }), "(silent)");
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "N");
    EXPECT_GT(s.Records().cdsTrabItProImpos.RecordCount(), 0);
    EXPECT_EQ(totals(s), both);

    // Answering no changes nothing.
    dialogs.answerMessage(host::mrNo);
    EXPECT_EQ(refusal([&] { items.Delete(); }), "(silent)");
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "N");
    EXPECT_EQ(totals(s), both);
}

// The AF relations of an item follow its deletion mark by product, brand and unit price, a free
// item's price of 0 included.
TEST_F(Items, DeletingAFreeItemMarksItsAFRelations) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(), 1, 10);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    // A free item (a bonus the supplier's AF priced at 0), as stored by another desk.
    const auto checks = items.BeforePost;
    const auto after = items.AfterPost;
    items.BeforePost = nullptr;
    items.AfterPost = nullptr;
    items.Edit();
    items.SetFieldValue(QStringLiteral("VRUNITITEM"), 0.0);
    items.Post();
    items.BeforePost = checks;
    items.AfterPost = after;
    const auto header = [&s](const char* f) {
        return s.Records().cdsNotaFiscal.FieldByName(QString::fromLatin1(f)).AsString();
    };
    TClientDataSet& relations = s.Records().cdsNFRelacAF;
    // The relation set may not be open on a new invoice, so it is created before rows are added.
    if (!relations.Active())
        relations.CreateDataSet();
    // The two relations share the product and the invoice and differ only in price. Only the one
    // at 0.00, the item's price, is marked by the delete, in the order they were appended.
    for (const double price : {0.0, 5.0}) {
        relations.Append();
        relations.SetFieldValue(QStringLiteral("CDFILIAL"), header("CDFILIAL"));
        relations.SetFieldValue(QStringLiteral("NRLANCTONF"), header("NRLANCTONF"));
        relations.SetFieldValue(QStringLiteral("CDPRODUTO"),
                                items.FieldByName(QStringLiteral("CDPRODUTO")).AsString());
        relations.SetFieldValue(QStringLiteral("VRNFRELACAF"), price);
        relations.SetFieldValue(QStringLiteral("IDDELETE"), QStringLiteral("N"));
        relations.Post();
    }
    s.nbkItensNF->setCurrentWidget(s.dbgItemProduto);
    s.dbgItemProduto->setFocus();
    dialogs.answerMessage(host::mrYes);
    EXPECT_EQ(refusal([&] { items.Delete(); }), "(silent)");
    QStringList marks;
    for (relations.First(); !relations.Eof(); relations.Next())
        marks << relations.FieldByName(QStringLiteral("IDDELETE")).AsString();
    EXPECT_EQ(marks, (QStringList{"S", "N"}));
}

// Entering the item grid of an invoice being typed without items starts the first one at its
// code; an invoice only looked at starts nothing.
TEST_F(Items, EnteringTheEmptyItemGridStartsTheFirstItem) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    // The item grid is entered from outside with tab focus. On an invoice being typed, this starts
    // an insert with the product code column selected.
    s.pgcPadrao->setCurrentWidget(s.tshFormulario);
    s.nbkItensNF->setCurrentWidget(s.dbgItemProduto);
    if (QWidget* before = QApplication::focusWidget())
        before->clearFocus(); // coming from no control of the screen
    s.dbgItemProduto->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(items.State(), nfe::data::dsInsert) << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(selectedColumn(s.dbgItemProduto), "CDARVPROD");
    items.Cancel();

    if (QWidget* before = QApplication::focusWidget())
        before->clearFocus(); // coming from no control of the screen
    // Cancelling the header's edit leaves the invoice only looked at, so entering the grid again
    // leaves the items in browse.
    s.Records().cdsNotaFiscal.Cancel();
    s.dbgItemProduto->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(items.State(), nfe::data::dsBrowse);
}

// "03" opens a return. The origin holds 5 of the product. 5.001 is refused, with the quantity
// column selected on dbgItemsNFForn and stValidQuant set to "N". −1 gets a different text, because
// 0 is allowed here. Both 0 and 5 post, and a product the origin lacks is refused.
TEST_F(Items, AReturnQuantityAboveWhatIsLeftOfTheOriginIsRefused) {
    TfrmLancNFEntrada& s = newPurchase("03");
    const QString code = product();
    // The product's internal id, which the origin row and the item row both carry beside the typed
    // code.
    const QString id =
        scalar(QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDARVPROD = '%1'").arg(code));
    // The origin invoice's item the return names.
    TClientDataSet& origin = s.Records().cdsItemNFOrigem;
    if (!origin.Active())
        origin.CreateDataSet();
    origin.Append();
    origin.SetFieldValue(QStringLiteral("CDPRODUTO"), id);
    origin.SetFieldValue(QStringLiteral("CDARVPROD"), code);
    origin.SetFieldValue(QStringLiteral("QTITEMPROD"), 5.0);
    origin.Post();

    // The return's item as the origin delivered it; the clerk types the quantity returned.
    TClientDataSet& items = s.Records().cdsItemProduto;
    // The row is built in a copy and loaded as a server packet, so it enters the item set without
    // passing the post checks.
    TClientDataSet row;
    row.SetData(items.Data());
    row.Append();
    for (const auto& [field, value] :
         QList<std::pair<const char*, QVariant>>{{"NRSEQITPROD", "0001"},
                                                 {"CDARVPROD", code},
                                                 {"CDPRODUTO", id},
                                                 {"CDSITUTRIBPR", "000"},
                                                 {"CDFISOPEITEM", "1202"},
                                                 {"QTITEMPROD", 5.0},
                                                 {"VRUNITITEM", 10.0},
                                                 {"VRTOTAITEM", 50.0},
                                                 {"IDITEMORIGEM", "S"},
                                                 {"QTITEMORIG", 5.0},
                                                 {"QTITRELACNFSUBS", 5.0},
                                                 {"IDDELETE", "N"}})
        row.SetFieldValue(QString::fromLatin1(field), value);
    row.Post();
    TLancNFEntradaRecords::LoadServerPacket(items, row.Data());
    // Each call edits the loaded item and changes only its quantity.
    const auto returnOf = [&](double quantity) {
        items.Edit();
        items.SetFieldValue(QStringLiteral("QTITEMPROD"), quantity);
    };
    returnOf(5.001);
    EXPECT_EQ(refusal([&] { items.Post(); }),
              "Quantidade deve ser menor ou igual à quantidade original. Favor verificar pois "
              "este produto já pode ter sido utilizado em outra nota fiscal que utiliza o mesmo "
              "documento de origem.");
    EXPECT_EQ(selectedColumn(s.dbgItemsNFForn), "QTITEMPROD");
    EXPECT_EQ(Cli_dfe99000::stValidQuant, "N");
    items.Cancel();

    returnOf(-1);
    EXPECT_EQ(refusal([&] { items.Post(); }), "Quantidade deve ser maior que ou igual a zero.");
    items.Cancel();

    // Nothing returned of the item: no tax rows, though the totals are the server's again.
    returnOf(0);
    // The total goes to 0 with the quantity, so it still equals 0 × 10.00.
    items.SetFieldValue(QStringLiteral("VRTOTAITEM"), 0.0);
    EXPECT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(s.Records().cdsTrabItProImpos.RecordCount(), 0);
    EXPECT_TRUE(s.Records().cdsTrabImposNFTot.Active());

    // All of it may go back; a product the origin does not hold may not.
    returnOf(5);
    EXPECT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    items.Edit();
    items.SetFieldValue(QStringLiteral("CDARVPROD"), product(1));
    EXPECT_EQ(refusal([&] { items.Post(); }), "Produto não cadastrado na nota fiscal informada.");
    items.Cancel();
}

TEST_F(Items, ItemsWithoutBatchControlTakeTheBlankBatch) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    for (int i = 0; i < 2; ++i) {
        typeItem(s, product(i), 1, 10);
        ASSERT_EQ(refusal([&] { items.Post(); }), QString())
            << dialogs.log().join('\n').toStdString();
    }
    // Counted from the raw packet rows, which hold every item's tax rows whatever the set shows,
    // so a change to any item's taxes would show up.
    const qsizetype taxRows = s.Records().cdsTrabItProImpos.Data().rows.size();
    items.First();
    // With the cursor on the first item, the fill covers both items. Neither is batch-controlled,
    // so each gets a single blank as batch and sub-batch.
    s.PreencheLote();
    for (items.First(); !items.Eof(); items.Next()) {
        EXPECT_EQ(items.FieldByName(QStringLiteral("NRLOTEESTQ")).AsString(), " ");
        EXPECT_EQ(items.FieldByName(QStringLiteral("NRSUBLOTE")).AsString(), " ");
    }
    EXPECT_EQ(s.Records().cdsTrabItProImpos.Data().rows.size(), taxRows)
        << "a batch changes no tax";
}

// The last purchase of the product at the branch that receives it (the typed item has no movement
// branch of its own) against the item's net unit price, with a tolerance of 10 %.
TEST_F(Items, APriceOutsideTheToleranceOfTheLastPurchaseWarns) {
    addProductT001();
    priceTolerance_ = 10;
    const struct {
        double lastCost;
        int answer; // 0: no warning; 10 "Confirmar"; 11 "Abandonar"
    } cases[] = {{110.00, 0}, {90.00, 0}, {110.01, 11}, {89.99, 10}};
    // Each case stores its earlier purchase under a new number: 881001, 881002 and so on.
    int number = 881000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastCost);
        storedPurchaseOfT001(QString::number(++number), {c.lastCost});
        TfrmLancNFEntrada& s = newPurchase();
        TClientDataSet& items = s.Records().cdsItemProduto;
        // Two at 105,00 less a discount of 10,00: a net unit price of 100,00.
        typeItem(s, QStringLiteral("9999001"), 2, 105);
        items.SetFieldValue(QStringLiteral("VRDESCITEM"), 10.0);
        // The answer is queued before the post, which shows the alert while it runs.
        if (c.answer)
            dialogs.answerAlert(c.answer);
        const QString refused = refusal([&] { items.Post(); });
        const QStringList alerts = dialogs.shown(QStringLiteral("alert"));
        if (!c.answer) {
            EXPECT_EQ(refused, QString()) << dialogs.log().join('\n').toStdString();
            EXPECT_TRUE(alerts.isEmpty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1);
        // The cost is shown with two decimals and a comma, right-justified to 34 characters; the
        // product's 100,00 is right-justified to 30.
        const QString cost = QString::number(c.lastCost, 'f', 2).replace(u'.', u',');
        EXPECT_EQ(alerts.first(), "O preço unitário deste produto pode estar irregular. "
                                  "Valores:\r\n\r\nÚltima compra :" +
                                      cost.rightJustified(34) + "\r\nValor do produto :" +
                                      QStringLiteral("100,00").rightJustified(30) +
                                      " [Confirmar,Abandonar]");
        // Abandonar stops the post silently and keeps the row in insert, while Confirmar lets it
        // post.
        EXPECT_EQ(refused, c.answer == 11 ? "(silent)" : QString());
        EXPECT_EQ(items.State(), c.answer == 11 ? nfe::data::dsInsert : nfe::data::dsBrowse);
    }
}

// Labels printed for a stored invoice's items at a branch that labels what it receives: all used
// blocks a new quantity and the delete; one still available asks to regenerate them.
TEST_F(Items, PrintedLabelsBlockOrRegenerateAsTheirStatusSays) {
    addProductT001();
    const QString launch = storedPurchaseOfT001(QStringLiteral("881101"), {5, 6});
    server().exec(QStringLiteral("UPDATE PARAMDFE SET IDETIQPRODOL = 'S' WHERE CDFILIAL = '0001'"));
    server().exec(QStringLiteral("UPDATE FILIAL SET IDFUNCAOFILI = 'O' WHERE CDFILIAL = '0001'"));
    // Item 0001 gets a label of status "U" and item 0002 one of status "A", at a branch set to
    // label what it receives.
    for (const auto& [item, status] : {std::pair{"0001", "U"}, std::pair{"0002", "A"}})
        server().exec(QStringLiteral("INSERT INTO ETIQUETA (CDFILIAL, NRLANCTONF, NRSEQITPROD, "
                                     "NRSEQETIQ, CDPRODUTO, QTETIQPROD, VRPESOETIQ, IDSTATUSETIQ, "
                                     "CDCODBARRAETIQ) VALUES ('0001', '%1', '%2', '1', 'T001', 1, "
                                     "1, '%3', 'ETQ%2')")
                          .arg(launch, QString::fromLatin1(item), QString::fromLatin1(status)));
    TfrmLancNFEntrada& s = changing(launch);
    TClientDataSet& items = s.Records().cdsItemProduto;
    s.dbgItemProduto->SetSelectedIndex(
        host::IndiceCol(*s.dbgItemProduto, QStringLiteral("QTITEMPROD")));
    // Clears the dialogs so each call's dialogs are its own, then calls the key handler directly
    // and returns whether the key was let through.
    const auto typeDigit = [&] {
        dialogs.clear();
        bool passed = false;
        host::guard([&] { passed = s.dbgItemProdutoKeyPress(u'3'); });
        return passed;
    };
    const QString used = "Operação Bloqueada! Este produto possui etiquetas já utilizadas.";

    ASSERT_TRUE(items.Locate(QStringLiteral("NRSEQITPROD"), QStringLiteral("0001")));
    dialogs.clear();
    // A real key press on the grid shows the error, and the direct call returns false for the same
    // item. Delete is refused with the same text and leaves the item unmarked.
    QTest::keyClick(s.dbgItemProduto, Qt::Key_3);
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList{used}) << "typed in the grid";
    EXPECT_FALSE(typeDigit());
    EXPECT_EQ(refusal([&] { items.Delete(); }), used);
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "N");

    ASSERT_TRUE(items.Locate(QStringLiteral("NRSEQITPROD"), QStringLiteral("0002")));
    // For 0002 the clerk is asked whether to regenerate the labels. No drops the key and keeps
    // both fetched labels in cdsEtiqRegera. Yes lets the key through and leaves one.
    dialogs.answerMessage(host::mrNo);
    EXPECT_FALSE(typeDigit());
    EXPECT_EQ(s.cdsEtiqRegera.RecordCount(), 2) << "fetched once, kept when the clerk says no";
    dialogs.answerMessage(host::mrYes);
    EXPECT_TRUE(typeDigit());
    EXPECT_EQ(dialogs.shown(QStringLiteral("message")),
              QStringList{"Este produto possui etiquetas, confirmando a alteração da quantidade "
                          "as etiquetas serão regeradas. Deseja regerar?"});
    EXPECT_EQ(s.cdsEtiqRegera.RecordCount(), 1) << "the item's labels are to be printed again";
}

TEST_F(Items, AnAuditedItemIsNotDeleted) {
    addProductT001();
    const QString launch = storedPurchaseOfT001(QStringLiteral("881201"), {5});
    server().exec(QStringLiteral("INSERT INTO AUDITITEMNF (CDFILIAL, NRLANCTONF, NRSEQITPROD, "
                                 "NRAUDITORIA, DTAUDITORIA) VALUES ('0001', '%1', '0001', '1', "
                                 "'2024-06-11 10:00:00')")
                      .arg(launch));
    TfrmLancNFEntrada& s = changing(launch);
    TClientDataSet& items = s.Records().cdsItemProduto;
    // Yes is queued for any confirmation, yet the audit row refuses the delete, and the item stays
    // unmarked in the set's one row.
    dialogs.answerMessage(host::mrYes);
    EXPECT_EQ(refusal([&] { items.Delete(); }),
              "Item não pode ser excluído. Existe auditoria para o mesmo.");
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "N");
    EXPECT_EQ(items.RecordCount(), 1);
}

// The CST and CFOP are asked only where the branch keeps fiscal control.
TEST_F(Items, FiscalCodesAreRequiredOnlyWhereTheBranchKeepsFiscalControl) {
    for (const char* control : {"S", "N"}) {
        SCOPED_TRACE(control);
        // The parameter is updated before each new screen opens. With "S", an empty CST is refused
        // both on leaving its column and on posting. With "N", both pass, and the expected text is
        // empty.
        server().exec(QStringLiteral("UPDATE PARAMDFE SET IDCONTFISCAL = '%1' WHERE CDFILIAL = "
                                     "'0001'")
                          .arg(QString::fromLatin1(control)));
        TfrmLancNFEntrada& s = newPurchase();
        TClientDataSet& items = s.Records().cdsItemProduto;
        typeItem(s, product(), 1, 10);
        items.SetFieldValue(QStringLiteral("CDSITUTRIBPR"), QString());
        const QString required = control == QLatin1String("S")
                                     ? QStringLiteral("Situação tributária (CST) do item deve "
                                                      "ser informada.")
                                     : QString();
        s.dbgItemProduto->SetSelectedIndex(
            host::IndiceCol(*s.dbgItemProduto, QStringLiteral("CDSITUTRIBPR")));
        EXPECT_EQ(refusal([&] { s.dbgItemProdutoColExit(); }), required) << "leaving the column";
        EXPECT_EQ(refusal([&] { items.Post(); }), required)
            << dialogs.log().join('\n').toStdString();
    }
}

// Codes take digits only, read-only columns take nothing, and the filter holds inside the open
// cell editor as well as on the grid.
TEST_F(Items, TheItemGridDropsCharactersAColumnCannotHold) {
    TfrmLancNFEntrada& s = newPurchase();
    typeItem(s, product(), 1, 10);
    host::TDBGrid& grid = *s.dbgItemProduto;
    // Selects the column, calls the key handler directly and reports whether the key was kept.
    const auto passes = [&](const char* column, QChar key) {
        grid.SetSelectedIndex(host::IndiceCol(grid, QString::fromLatin1(column)));
        bool passed = false;
        host::guard([&] { passed = s.dbgItemProdutoKeyPress(key); });
        return passed;
    };
    // Digits pass in the CST and CFOP columns, while a sign, a letter or a dot does not. A comma
    // passes in the quantity column.
    const struct {
        const char* column;
        char key;
        bool passes;
    } cases[] = {
        {"CDSITUTRIBPR", '0', true},  {"CDSITUTRIBPR", '%', false}, {"CDSITUTRIBPR", 'a', false},
        {"CDFISOPEITEM", '.', false}, {"CDFISOPEITEM", '5', true},  {"QTITEMPROD", ',', true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passes(c.column, QChar::fromLatin1(c.key)), c.passes) << c.column << " " << c.key;
    // The first column is typed only while its item is new.
    const QByteArray first = grid.Column(0).FieldName.toLatin1();
    EXPECT_TRUE(passes(first.constData(), u'1')) << "while the item is new";
    // Once posted, the item is no longer new, so its first column refuses the same key.
    ASSERT_EQ(refusal([&] { s.Records().cdsItemProduto.Post(); }), QString());
    EXPECT_FALSE(passes(first.constData(), u'1'));

    grid.SetSelectedIndex(host::IndiceCol(grid, QStringLiteral("CDSITUTRIBPR")));
    grid.edit(grid.currentIndex());
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->clear();
    // Only the digits of "0a6%0" stay in the open editor, giving "060", so the filter holds inside
    // the cell as well.
    QTest::keyClicks(editor, QStringLiteral("0a6%0"));
    EXPECT_EQ(editor->text(), "060");
}

// Enter on an item's last column posts it from the open cell; Ctrl+Delete asks to delete an
// item, except on an invoice bound to its XML, whose items are the file's.
TEST_F(Items, EnterOnTheLastColumnPostsAndCtrlDeleteSparesAnXmlInvoicesItems) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    host::TDBGrid& grid = *s.dbgItemProduto;
    s.nbkItensNF->setCurrentWidget(&grid);
    typeItem(s, product(), 2, 5);
    // stColunaDesc names the discount column. Enter in its open editor posts the item as 0001 with
    // a discount of 1.
    grid.SetSelectedIndex(host::IndiceCol(grid, Cli_dfe99000::stColunaDesc));
    grid.edit(grid.currentIndex());
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("1"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
    ASSERT_TRUE(items.Locate(QStringLiteral("NRSEQITPROD"), QStringLiteral("0001")))
        << "posted, with its sequence";
    EXPECT_DOUBLE_EQ(items.FieldByName(QStringLiteral("VRDESCITEM")).AsFloat(), 1.0)
        << "with the discount typed in the open cell";

    // On an invoice not bound to its XML, Ctrl+Delete asks one confirmation, answered No. On a
    // bound invoice no message appears. In neither case is the item marked.
    for (const char* xml : {"N", "S"}) {
        SCOPED_TRACE(xml);
        const bool bound = QLatin1String(xml) == QLatin1String("S");
        s.Records().cdsNotaFiscal.SetFieldValue(QStringLiteral("IDNFGERADAVIAXML"),
                                                QString::fromLatin1(xml));
        ASSERT_TRUE(items.Locate(QStringLiteral("NRSEQITPROD"), QStringLiteral("0001")));
        grid.setFocus();
        dialogs.clear();
        if (!bound)
            dialogs.answerMessage(host::mrNo);
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(dialogs.shown(QStringLiteral("message")).size(), bound ? 0 : 1)
            << dialogs.log().join('\n').toStdString();
        EXPECT_NE(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "S");
    }
}

// At a branch that keeps stock, a product kept in batches takes the AF's batch or asks for one;
// the others take the blank batch.
TEST_F(Items, ABatchControlledItemTakesTheAFsBatchOrAsksForOne) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    const QString batched = scalar(
        QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDARVPROD = '%1'").arg(product(1)));
    // The branch's row for the product is removed first, so the inserted row with IDUTCTRLLOTE "S"
    // alone describes it there.
    server().exec(QStringLiteral("DELETE FROM PRODFILI WHERE CDFILIAL = '0001' AND CDPRODUTO = "
                                 "'%1'")
                      .arg(batched));
    server().exec(QStringLiteral("INSERT INTO PRODFILI (CDFILIAL, CDPRODUTO, IDPRODATIV, "
                                 "IDUTCTRLLOTE) VALUES ('0001', '%1', 'A', 'S')")
                      .arg(batched));
    for (int i = 0; i < 2; ++i) {
        typeItem(s, product(i), 1, 10);
        ASSERT_EQ(refusal([&] { items.Post(); }), QString())
            << dialogs.log().join('\n').toStdString();
    }
    // Locates the item by sequence and reads its batch; the result of Locate is not checked.
    const auto batchOf = [&](const char* item) {
        items.Locate(QStringLiteral("NRSEQITPROD"), QString::fromLatin1(item));
        return items.FieldByName(QStringLiteral("NRLOTEESTQ")).AsString();
    };

    // No AF in hand, and the stock routine gives none: asked once more, then the fill stops.
    items.First();
    // With no AF rows, the fill refuses once with "Lote deve ser informado." and stops. Item 0001
    // keeps the blank batch, 0002 is left blank or empty, and no item stays in edit.
    EXPECT_EQ(refusal([&] { s.PreencheLote(); }), "Lote deve ser informado.");
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(batchOf("0001"), " ");
    EXPECT_EQ(batchOf("0002").trimmed(), "");
    EXPECT_EQ(items.State(), nfe::data::dsBrowse);

    // An AF packet of one unchanged row with batch L77 and sub-batch 2, in fields of 20 and 10
    // characters.
    nfe::data::DataPacket af;
    af.fields = {{QStringLiteral("NRLOTEESTQ"), nfe::data::FieldKind::String, 20},
                 {QStringLiteral("NRSUBLOTE"), nfe::data::FieldKind::String, 10}};
    af.rows.append(
        {nfe::data::RowState::Unchanged, {QStringLiteral("L77"), QStringLiteral("2")}, {}});
    s.cdsItemAutF.SetData(af);
    items.First();
    // With the AF in hand the fill passes, and only the batch-controlled item takes L77.
    EXPECT_EQ(refusal([&] { s.PreencheLote(); }), QString())
        << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(batchOf("0001"), " ");
    EXPECT_EQ(batchOf("0002"), "L77");
}

// A picture of a new invoice with items and their taxes and totals, for the documentation, taken
// when NFE_SCREENSHOTS names a folder.
TEST_F(Items, ScreenshotOfAnInvoiceWithItemsAndTaxes) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    // Skipped when the variable is unset or empty.
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    const struct {
        int product;
        double quantity, unit;
    } typed[] = {{0, 24, 8.9}, {1, 10, 32.5}, {3, 6, 119.9}};
    for (const auto& t : typed) {
        typeItem(s, product(t.product), t.quantity, t.unit);
        ASSERT_EQ(refusal([&] { items.Post(); }), QString())
            << dialogs.log().join('\n').toStdString();
    }
    items.First();
    // A fixed size gives the same layout in every picture. processEvents runs pending layout and
    // paint events before the grab.
    s.resize(1100, 640);
    s.pgcPadrao->setCurrentWidget(s.tshFormulario);
    s.nbkItensNF->setCurrentWidget(s.dbgItemProduto);
    QApplication::processEvents();
    // mkpath creates the folder and any missing parents; save returns false on failure, which the
    // expectation reports.
    QDir().mkpath(folder);
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("entry-items-taxes.png"))));
}

} // namespace
} // namespace entry::test
