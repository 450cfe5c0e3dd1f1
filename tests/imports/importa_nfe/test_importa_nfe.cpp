// The NF-e import as a clerk runs it, on documents taken in by the intake: the key's checks in
// their order, the supplier page's look-up, and the invoice built from the held document
// (items, taxes, charges, instalments and value) and closed.

#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "imports/importa_nfe/importa_nfe.h"
#include "imports/rel_pro_af_nfe/rel_pro_af_nfe.h"
#include "package/module_vars.h"
#include "tests/appserver/nfe_import/nfe_generator.h"
#include "tests/entry/item_fixture.h"
#include "tests/support/host/modal.h"

#include <QLineEdit>
#include <QStackedWidget>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

class NfeImport : public ItemScreenTest {
protected:
    void SetUp() override {
        ItemScreenTest::SetUp();
        server().exec(
            "UPDATE PARAMDFE SET IDTPIMPNFE = 'C', IDPELANIMPXML = 'N', "
            "IDGERNFIGUALXML = 'S', IDBLOQCMPSAF = 'N', IDUTILNFELANCNF = 'N' WHERE CDFILIAL = "
            "'0001'");
    }
    void TearDown() override {
        screen_.reset();
        ItemScreenTest::TearDown();
    }

    TfrmLancNFEntrada& entryScreen() {
        TfrmLancNFEntrada& s = makeScreen();
        Cli_dfe99000::frmLancNFEntrada = &s;
        s.medCdFilial->setText(QStringLiteral("0001"));
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        return s;
    }

    // A valid document of the seeded company's first supplier to branch 0001.
    nfe::fiscal::NfeSpec spec() {
        nfe::fiscal::NfeSpec s;
        {
            QSqlDatabase db = nfe::db::openConnection(nfe::db::DatabaseUrl::parse(server().url()),
                                                      QStringLiteral("spec"));
            s = nfe::testing::validNfe(db);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spec"));
        return s;
    }

    // Takes a document in on the server's database, as the inbox would, and relates each of its
    // supplier codes to a product, as an earlier import would have left them.
    QString takeIn(const QByteArray& xml) {
        QString key;
        {
            QSqlDatabase db = nfe::db::openConnection(nfe::db::DatabaseUrl::parse(server().url()),
                                                      QStringLiteral("intake"));
            const auto r = nfe::appserver::nfe_import::takeIn(db, xml);
            EXPECT_EQ(r.outcome, nfe::appserver::nfe_import::Outcome::Taken)
                << r.detail.toStdString();
            key = r.key;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("intake"));
        const QString tree = product(0);
        server().exec("INSERT INTO PRODFORNE (CDFORNECED, CDPRODFORN, CDPRODUTO, VRFATOCONV) "
                      "SELECT DISTINCT N.CDFORNECED, I.CDPRODUTO, (SELECT CDPRODUTO FROM PRODUTO "
                      "WHERE CDARVPROD = '" +
                      tree +
                      "'), 1 FROM ITEMNFE I JOIN NOTANFE N ON N.NRACESSONFE = I.NRACESSONFE "
                      "WHERE I.NRACESSONFE = '" +
                      key + "'");
        return key;
    }

    std::unique_ptr<TfrmImportaNFe> nfeScreen() {
        auto f = std::make_unique<TfrmImportaNFe>();
        return f;
    }

    std::unique_ptr<TfrmImportaNFe> screen_;
};

TEST_F(NfeImport, TheKeyIsCheckedInItsOrder) {
    const QString held = takeIn(nfe::fiscal::writeNfeXml(spec()));
    nfe::fiscal::NfeSpec other = spec();
    other.number = 777;
    const QString free = nfe::fiscal::accessKeyOf(other), used = [&] {
        nfe::fiscal::NfeSpec u = spec();
        u.number = 778;
        return nfe::fiscal::accessKeyOf(u);
    }();
    server().exec("UPDATE NOTAFISCAL SET NRACESSONFE = '" + used +
                  "' WHERE NRLANCTONF = (SELECT MIN(NRLANCTONF) FROM NOTAFISCAL)");
    QString blank = held,
            wrongDigit = held.left(43) + QString::number((held.right(1).toInt() + 1) % 10);
    blank[20] = QLatin1Char('_'); // what the box shows where nothing was typed
    entryScreen();
    screen_ = nfeScreen();
    TfrmImportaNFe& f = *screen_;
    ASSERT_EQ(f.ntbPaginas->currentWidget()->objectName(), "Chave_Acesso");

    const struct {
        QString key;
        const char* refusal;
    } cases[] = {
        {"", "Chave de acesso deve ser informada."},
        {held.left(43), "Chave de acesso NF-e deve possuir 44 caracteres."},
        {blank, "Chave de acesso NF-e inválida."},
        {wrongDigit, "Chave de acesso NF-e inválida."},
        {used, "Chave de acesso já cadastrada."},
        {free, "Chave de acesso não cadastrada."},
        {held, ""},
    };
    for (const auto& c : cases) {
        f.medChAcesso->setText(c.key);
        EXPECT_EQ(refusal([&] { f.Vd_ChAcesso(true); }), QString::fromUtf8(c.refusal))
            << c.key.toStdString();
    }

    // A key the server does not hold may start a manual invoice when the branch allows it.
    server().exec("UPDATE PARAMDFE SET IDPELANIMPXML = 'S' WHERE CDFILIAL = '0001'");
    Cli_dfe99000::frmLancNFEntrada->Records().cdsParamDFE.Close();
    Cli_dfe99000::frmLancNFEntrada->GetParamDFE(QStringLiteral("0001"));
    f.medChAcesso->setText(free);
    dialogs.answerMessage(host::mrNo);
    EXPECT_EQ(refusal([&] { f.Vd_ChAcesso(true); }), "");
    EXPECT_FALSE(Cli_dfe99000::frmLancNFEntrada->nfeWork.boLancManual);
    dialogs.answerMessage(host::mrYes);
    EXPECT_EQ(refusal([&] { f.Vd_ChAcesso(true); }), "");
    EXPECT_TRUE(Cli_dfe99000::frmLancNFEntrada->nfeWork.boLancManual);
    EXPECT_EQ(dialogs.shown("message").last(),
              "Não há um XML correspondente a esta chave de acesso. Deseja realizar um "
              "lançamento manual?");
}

// The supplier page looks the document up by what was typed each time: a second confirmation
// with another number never hands back the first document.
TEST_F(NfeImport, TheSupplierPageFindsTheDocumentByWhatWasTyped) {
    server().exec("UPDATE PARAMDFE SET IDTPIMPNFE = 'F' WHERE CDFILIAL = '0001'");
    const nfe::fiscal::NfeSpec s = spec();
    const QString key = takeIn(nfe::fiscal::writeNfeXml(s));
    entryScreen();
    screen_ = nfeScreen();
    TfrmImportaNFe& f = *screen_;
    ASSERT_EQ(f.ntbPaginas->currentWidget()->objectName(), "Fornecedor");
    f.medFornecedor->setText(s.issuerCnpj);
    f.edtSerie->setText("001");
    f.medNumero->setText("4321");
    // A supplier that sells only against AFs needs one for a purchase.
    EXPECT_EQ(refusal([&] { f.sbtConfirmaClick(); }), "Deve ser informada AF para o fornecedor.");
    server().exec("UPDATE FORNECEDOR SET IDBLOQCMPSAFFOR = 'N' WHERE NRINSJURFORN = '" +
                  s.issuerCnpj + "'");
    ASSERT_EQ(refusal([&] { f.sbtConfirmaClick(); }), "");
    TClientDataSet header;
    header.SetData(Cli_dfe99220::astLancNFE.value<nfe::rpc::Value>().toArray().at(0).toPacket());
    EXPECT_EQ(header.FieldByName("NRACESSONFE").AsString(), key);

    const struct {
        const char *series, *number, *refusal;
    } cases[] = {{"1", "4322", "Nota fiscal não encontrada."},
                 {"2", "4321", "Nota fiscal não encontrada."},
                 {"", "4321", "Série deve ser informada."},
                 {"1", "", "Número deve ser informado."}};
    for (const auto& c : cases) {
        f.edtSerie->setText(c.series);
        f.medNumero->setText(c.number);
        EXPECT_EQ(refusal([&] { f.sbtConfirmaClick(); }), c.refusal) << c.series << "/" << c.number;
    }
}

class NfeImportInvoice : public NfeImport {
protected:
    // Runs the import command with the NF-e screen given the key and the matching screen
    // confirmed as proposed.
    void importByKey(TfrmLancNFEntrada& s, const QString& key) {
        host::test::whenModalShows<TfrmImportaNFe>([key](TfrmImportaNFe* f) {
            f->medChAcesso->setText(key);
            f->Confirmar();
        });
        host::test::whenModalShows<TfrmRelProAFNFe>([](TfrmRelProAFNFe* f) { f->Confirmar(); });
        dialogs.answerMessage(host::mrOk); // "A importação foi realizada com sucesso."
        s.sbtImportaNFeClick();
    }

    static double sum(TClientDataSet& ds, const char* field) {
        double total = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            total += ds.FieldByName(QString::fromLatin1(field)).AsFloat();
        return total;
    }
};

TEST_F(NfeImportInvoice, TheInvoiceIsTheDocument) {
    nfe::fiscal::NfeSpec doc = spec();
    doc.issued = QDateTime(kProcessingDate.addDays(-1), QTime(9, 30)); // received the next day
    doc.items.append(doc.items.first());
    doc.items.last().code = "BRINDE";
    doc.items.last().unitPrice = 0;
    doc.items.last().freight = 0;
    doc.items.last().ipiRate = 0;
    const QString key = takeIn(nfe::fiscal::writeNfeXml(doc));
    TfrmLancNFEntrada& s = entryScreen();
    importByKey(s, key);
    auto& r = s.Records();
    auto& h = r.cdsNotaFiscal;
    ASSERT_EQ(r.cdsItemProduto.RecordCount(), 2) << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(h.FieldByName("NRACESSONFE").AsString(), key);
    EXPECT_EQ(h.FieldByName("IDNFGERADAVIAXML").AsString(), "S");
    EXPECT_EQ(h.FieldByName("NRNOTAFISC").AsString().toInt(), 4321);
    EXPECT_EQ(r.cdsContaPagar.RecordCount(), 2);
    EXPECT_NEAR(h.FieldByName("VRNOTAFISC").AsFloat(), 52.2 + 69.65 - 1.5 + 10 + 2.61, 0.005);
    EXPECT_NEAR(sum(r.cdsContaPagar, "VRORIGPAG"), h.FieldByName("VRNOTAFISC").AsFloat(), 0.005);
    r.cdsTrabItProImpos.SetFiltered(false);
    EXPECT_EQ(r.cdsTrabItProImpos.RecordCount(), 8);
    ASSERT_TRUE(r.cdsItemEncargo.Locate("IDENCARGO", "F"));
    EXPECT_DOUBLE_EQ(r.cdsItemEncargo.FieldByName("VRITEMENCA").AsFloat(), 10);
}

} // namespace
} // namespace entry::test
