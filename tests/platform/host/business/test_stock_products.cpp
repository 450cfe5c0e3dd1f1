/*
 * Tests the host's stock and product routines against the shared BusinessTest server: the
 * inventory lock, product validation, the fiscal group lookup, warehouse and stock location
 * rights, the item stock check, the product search SQL, and two routines that open a host screen
 * or ask the user. A refusal shows up as EAbort or a false result, plus a message on the scripted
 * error dialog. Seeded PRODUTO rows changed by a test are put back at its end because the database
 * serves the whole suite; rows inserted into other tables stay.
 */
#include "platform/db/query.h"
#include "platform/host/business/products.h"
#include "platform/host/business/stock.h"
#include "platform/host/module_codes.h"
#include "tests/platform/host/business/business_fixture.h"

using namespace host;
using host::test::BusinessTest;

TEST_F(BusinessTest, InventoryUnderWayStopsStockFromItsDate) {
    // Branch 0002 gets an inventory in state 'A' dated 05/06 and branch 0003 one in state 'E'
    // dated 01/06; branch 0001 has none.
    exec("INSERT INTO INVENTARIO (CDFILIAL, NRINVENTARIO, DTINVENTARIO, IDSITUINVENT) "
         "VALUES ('0002', '000001', '2024-06-05 00:00:00', 'A'), ('0003', '000001', '2024-06-01 "
         "00:00:00', 'E')");
    // 04/06 is the day before 0002's inventory, so stock still moves; 0003's inventory in state
    // 'E' blocks nothing even days after its date.
    EXPECT_NO_THROW(ValidaInventario(netEstoque, "0002", QDate(2024, 6, 4)));
    EXPECT_NO_THROW(ValidaInventario(netEstoque, "0003", QDate(2024, 6, 11)));
    EXPECT_NO_THROW(ValidaInventario(netEstoque, "0001", QDate(2024, 6, 11)));
    EXPECT_TRUE(dialogs.log().isEmpty());
    // The inventory's own date is already blocked, with a single message giving branch and date,
    // and the connection is closed afterwards.
    EXPECT_THROW(ValidaInventario(netEstoque, "0002", QDate(2024, 6, 5)), EAbort);
    EXPECT_EQ(dialogs.shown("error"), QStringList{"Inventário em andamento na filial 0002 desde "
                                                  "05/06/2024: a movimentação de estoque está "
                                                  "bloqueada até o encerramento do inventário."});
    EXPECT_FALSE(netEstoque.Connected());
}

TEST_F(BusinessTest, ProductValidationRefusesWhatCannotBeBought) {
    // 000004 is made inactive and 000005 loses its stock product code; both are restored at the
    // end of the test.
    exec("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = '000004'");
    exec("UPDATE PRODUTO SET CDPRODESTO = NULL WHERE CDPRODUTO = '000005'");
    struct Case {
        const char* branch;
        const char* product;
        const char* blocksNoStock;
        QString refusal; // empty: accepted
    } cases[] = {
        {"0001", "000003", "N", ""},
        {"0001", "0101001", "N", ""}, // by its product-tree code
        {"0001", "999999", "N", "Produto 999999 não cadastrado."},
        {"0001", "000004", "N", "Produto 000004 inativo."},
        {"0001", "000002", "N", "Produto 000002 não é do último nível da árvore de produtos."},
        {"0003", "000003", "N", "Produto 000003 inativo na filial 0003."},
        {"0001", "000005", "N", ""},
        {"0001", "000005", "S",
         "Produto 000005 não controla estoque e a filial 0001 bloqueia sua compra."},
    };
    // The two 000005 cases differ only in the third argument: with "N" a product without a stock
    // code is accepted, with "S" the branch refuses it. 0101001 is accepted as the tree code of
    // 000003, and 000002, its parent, is refused as not a last-level product.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.branch) + " " + c.product + " " + c.blocksNoStock);
        dialogs.clear();
        if (c.refusal.isEmpty()) {
            EXPECT_NO_THROW(Validacao_Produto(c.branch, c.product, c.blocksNoStock));
            EXPECT_TRUE(dialogs.log().isEmpty());
        } else {
            EXPECT_THROW(Validacao_Produto(c.branch, c.product, c.blocksNoStock), EAbort);
            EXPECT_EQ(dialogs.shown("error"), QStringList{c.refusal});
        }
    }
    exec("UPDATE PRODUTO SET IDPRODATIVPR = 'S', CDPRODESTO = CDPRODUTO WHERE CDPRODUTO IN "
         "('000004', '000005')");
}

TEST_F(BusinessTest, FiscalGroupOfTheCounterpartElseTheDefault) {
    // Two rows for F0042 at 0001 on entries: one with an empty operation type giving 002, one for
    // type 07 giving 003.
    exec("INSERT INTO GRUPOFISCPART (IDORIGDEST, CDPARTICIP, CDFILIAL, IDENTRSAIDOP, CDTIPOOPER, "
         "CDGRUPOFISC) "
         "VALUES ('F', 'F0042', '0001', 'E', '', '002'), ('F', 'F0042', '0001', 'E', '07', '003')");
    // An unknown counterpart gets the default; F0042 with type 01 falls to the empty-type row,
    // type 07 takes its own row, another branch falls back to the default, and a default of 999 or
    // empty returns an empty string instead of being passed through.
    EXPECT_EQ(Consulta_GrupoFiscal("F", "F0099", "0001", "E", "01", "001"), "001");
    EXPECT_EQ(Consulta_GrupoFiscal("F", "F0042", "0001", "E", "01", "001"), "002");
    EXPECT_EQ(Consulta_GrupoFiscal("F", "F0042", "0001", "E", "07", "001"), "003");
    EXPECT_EQ(Consulta_GrupoFiscal("F", "F0042", "0002", "E", "07", "001"), "001");
    EXPECT_EQ(Consulta_GrupoFiscal("F", "F0099", "0001", "E", "01", "999"), "");
    EXPECT_EQ(Consulta_GrupoFiscal("F", "F0099", "0001", "E", "01", ""), "");
}

TEST_F(BusinessTest, WarehousesAndTheOperatorsRightOverThem) {
    EXPECT_TRUE(Utiliza_Almoxarifado(netEstoque, "0001"));
    EXPECT_TRUE(Utiliza_LocalEstoque(netEstoque, "0001"));
    // A branch the operator does not work at is refused by the server, not answered "no".
    EXPECT_THROW(Utiliza_Almoxarifado(netEstoque, "9999"), nfe::rpc::ServerError);

    // Lets DEMO move warehouse 000002 at branch 0002; the arguments are branch, operator, stock
    // location, warehouse.
    exec("INSERT INTO OPERALMOX (CDOPERADOR, CDFILIAL, CDALMOXARIFE) VALUES ('DEMO', '0002', "
         "'000002')");
    EXPECT_TRUE(HabilitaOperador(netEstoque, "0001", "DEMO", "000003", "000001"));
    EXPECT_TRUE(HabilitaOperador(netEstoque, "0002", "DEMO", "000001", "000002"));
    EXPECT_TRUE(dialogs.log().isEmpty());
    // Unknown location, unknown warehouse, a warehouse DEMO is not enabled for at 0002, and an
    // operator without the branch each return false and add one error, in this order.
    EXPECT_FALSE(HabilitaOperador(netEstoque, "0001", "DEMO", "000009", "000001"));
    EXPECT_FALSE(HabilitaOperador(netEstoque, "0001", "DEMO", "", "000077"));
    EXPECT_FALSE(HabilitaOperador(netEstoque, "0002", "DEMO", "000001", "000001"));
    EXPECT_FALSE(HabilitaOperador(netEstoque, "0002", "SUPFIL2", "", ""));
    EXPECT_EQ(
        dialogs.shown("error"),
        QStringList({"Local de estoque 000009 não cadastrado no almoxarifado 000001.",
                     "Almoxarifado 000077 não cadastrado na filial 0001.",
                     "O operador DEMO não está habilitado a movimentar o almoxarifado 000001.",
                     "O operador SUPFIL2 não tem acesso à filial 0002."}));
}

TEST_F(BusinessTest, ItemStockCheckLeavesARefusedItemInBrowse) {
    exec("UPDATE PRODUTO SET CDPRODESTO = NULL WHERE CDPRODUTO = '000006'");
    nfe::data::TClientDataSet item(QStringLiteral("cdsItemProduto"));
    item.AddField(QStringLiteral("CDPRODUTO"), nfe::data::ftString, 10);
    item.CreateDataSet();
    // Each call appends a row holding the product and runs the check; updatesStock is the only
    // flag varied.
    const auto check = [&](const QString& product, bool updatesStock) {
        item.Append();
        item.FieldByName("CDPRODUTO").SetAsString(product);
        return DescEstoqProdCli(netEstoque, netEstoque, "0001", item, false, false, true, true,
                                false, updatesStock, false, false, false, false, "E", "01", "F0001",
                                "", "", QDateTime(), QDateTime());
    };
    // An accepted item keeps its row in dsInsert, so Cancel drops it before the next append.
    EXPECT_TRUE(check("000003", true));
    EXPECT_EQ(item.State(), nfe::data::dsInsert);
    item.Cancel();
    EXPECT_TRUE(check("000006", false));
    item.Cancel();
    // 000006 without a stock product passes while stock is not updated, but is refused when it is,
    // and the refusal posts or cancels the row, leaving the dataset in dsBrowse.
    EXPECT_FALSE(check("000006", true));
    EXPECT_EQ(item.State(), nfe::data::dsBrowse);
    EXPECT_EQ(dialogs.shown("error"),
              QStringList{"O produto 000006 não movimenta estoque ativo na filial 0001."});
    exec("UPDATE PRODUTO SET CDPRODESTO = CDPRODUTO WHERE CDPRODUTO = '000006'");
}

TEST_F(BusinessTest, ProductSearchOffersActiveLastLevelProducts) {
    // A separate named connection runs the returned SQL; it is released before removeDatabase so
    // the name can be dropped.
    QSqlDatabase db = nfe::db::openConnection(nfe::db::DatabaseUrl::parse(serverUrl()), "search");
    const auto codes = [&](const ProductSearchSql& sql, const QString& branch) {
        nfe::db::TADOIBQuery q(db);
        // Both dialect texts are set so the query can use whichever matches the backend;
        // P_CDFILIAL is bound only when the text has that parameter.
        q.SetSQL(nfe::db::Dialect::SQLite, sql.sqlite);
        q.SetSQL(nfe::db::Dialect::PostgreSQL, sql.postgres);
        q.ParamByName("P_CDNVPRODUTO").AsInteger = 3;
        if (q.HasParam("P_CDFILIAL"))
            q.ParamByName("P_CDFILIAL").AsString = branch;
        q.Open();
        QStringList found;
        for (q.First(); !q.Eof(); q.Next())
            found << q.FieldByName("CDPRODUTO").AsString();
        return found;
    };
    // The plain search at 0003 still lists 000003, which is inactive there, and leaves out its
    // parent 000002; the cached variant drops 000003 at 0003 but keeps it at 0001.
    const QStringList all = codes(SQL_Pesquisa_Produto("0003", "N"), "0003");
    EXPECT_TRUE(all.contains("000003"));
    EXPECT_FALSE(all.contains("000002"));
    EXPECT_FALSE(codes(SQL_Pesquisa_ProdutoCache("0003", "N"), "0003").contains("000003"));
    EXPECT_TRUE(codes(SQL_Pesquisa_ProdutoCache("0001", "N"), "0001").contains("000003"));
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("search");
}

TEST_F(BusinessTest, RuralProducerInvoiceOpensTheHostScreen) {
    QVariantList given;
    // The registered handler captures what the routine passes: here the branch and the invoice
    // number.
    context.registerModule(modules::NFProdRural, [&](QVariantList& params) { given = params; });
    EXPECT_TRUE(CriaNFProdRural("0001", "0000000042"));
    EXPECT_EQ(given, (QVariantList{"0001", "0000000042"}));
}

TEST_F(BusinessTest, IrregularStockAsksTheUser) {
    // The two queued answers are used in order: Yes makes the first call return true, No makes the
    // second return false.
    dialogs.answerMessage(mrYes).answerMessage(mrNo);
    EXPECT_TRUE(CriaLancIrreg("000123", nullptr));
    EXPECT_FALSE(CriaLancIrreg("000123", nullptr));
}
