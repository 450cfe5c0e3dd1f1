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

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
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
            "IDGERNFIGUALXML = 'S', IDBLOQCMPSAF = 'N', IDUTILNFELANCNF = 'N', VRPETOLEENTR = 0 "
            "WHERE CDFILIAL = '0001'");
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
                      key +
                      "' AND NOT EXISTS (SELECT 1 FROM PRODFORNE P WHERE P.CDFORNECED = "
                      "N.CDFORNECED AND P.CDPRODFORN = I.CDPRODUTO)");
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
    // A document refused before the matching screen opens is imported with matching false.
    void importByKey(TfrmLancNFEntrada& s, const QString& key, bool matching = true) {
        host::test::whenModalShows<TfrmImportaNFe>([key](TfrmImportaNFe* f) {
            f->medChAcesso->setText(key);
            f->Confirmar();
            if (f->isVisible()) // refused: the clerk gives up
                f->reject();
        });
        if (matching) {
            host::test::whenModalShows<TfrmRelProAFNFe>([](TfrmRelProAFNFe* f) { f->Confirmar(); });
            dialogs.answerMessage(host::mrOk); // "A importação foi realizada com sucesso."
        }
        try {
            s.sbtImportaNFeClick();
        } catch (const host::EAbort&) {
        }
    }

    static QString text(const QString& sql) { return nfe::fixture::queryText(server(), sql); }

    // Confirms as the clerk does, saying yes to the closing's questions.
    void closeInvoice(TfrmLancNFEntrada& s) {
        dialogs.answerMessage(host::mrYes); // the closing's confirmation
        try {
            s.sbtConfirmarClick();
        } catch (const host::EAbort&) {
        }
        EXPECT_TRUE(dialogs.shown("error").isEmpty()) << dialogs.log().join('\n').toStdString();
    }

    // What the document fixes stays out of the clerk's reach; the quantity does not.
    static void expectClerkLock(TfrmLancNFEntrada& s) {
        auto& items = s.Records().cdsItemProduto;
        EXPECT_FALSE(items.FieldByName("QTITEMPROD").ReadOnly());
        for (const char* field : {"VRUNITITEM", "NRLANCTONF", "NMPRODUTO", "CDARVPROD"})
            EXPECT_TRUE(items.FieldByName(QString::fromLatin1(field)).ReadOnly()) << field;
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
    // Each tax row keeps its own CST: the ICMS's three characters never reach the IPI, PIS and
    // COFINS rows that follow it.
    auto& t = r.cdsTrabItProImpos;
    for (t.First(); !t.Eof(); t.Next()) {
        const QString cst = t.FieldByName("CDSTRIBIMPOIT").AsString().trimmed();
        EXPECT_EQ(cst.size(), t.FieldByName("CDIMPOSTOIT").AsString() == "01" ? 3 : 2)
            << t.FieldByName("CDIMPOSTOIT").AsString().toStdString() << " " << cst.toStdString();
    }
    ASSERT_TRUE(r.cdsItemEncargo.Locate("IDENCARGO", "F"));
    EXPECT_DOUBLE_EQ(r.cdsItemEncargo.FieldByName("VRITEMENCA").AsFloat(), 10);

    // The clerk may still retype a quantity: the item's own post writes past the lock.
    expectClerkLock(s);
    auto& items = r.cdsItemProduto;
    items.First();
    items.Edit();
    items.FieldByName("QTITEMPROD").SetAsFloat(items.FieldByName("QTITEMPROD").AsFloat());
    EXPECT_NO_THROW(items.Post());

    // Closing writes the assigned launch back into the locked item rows; the clerk's lock on
    // what the document fixes must neither refuse that nor be lifted by it.
    closeInvoice(s);
    const QString launch = h.FieldByName("NRLANCTONF").AsString();
    ASSERT_TRUE(TLancNFEntradaRecords::IsStoredLaunch(launch))
        << dialogs.log().join('\n').toStdString();
    const QString where = " WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch + "'";
    EXPECT_NEAR(text("SELECT VRNOTAFISC FROM NOTAFISCAL" + where).toDouble(), 132.96, 0.005);
    EXPECT_EQ(text("SELECT COUNT(*) FROM ITEMPRODUTO" + where), "2");
    EXPECT_NEAR(text("SELECT SUM(VRORIGPAG) FROM CONTAPAGAR" + where).toDouble(), 132.96, 0.005);
    EXPECT_EQ(text("SELECT NRACESSONFE FROM NOTAFISCAL" + where), key);
    expectClerkLock(s);
}

// The recipient's manifestation, as the server hands it over: unknown or not carried out
// blocks the import with its name, and so do denied and cancelled documents; no code at all
// lets it through rather than failing.
TEST_F(NfeImportInvoice, TheRecipientsManifestationDecidesTheImport) {
    const QString blocked = QStringLiteral(
        "Operação Bloqueada! Nota Fiscal com Manifestação %1. Para inclusão desta nota é preciso "
        "alterar a manifestação do usuário.");
    const struct {
        const char* code; // IDSTATUSMANIF; null for none
        const char* refusal;
    } cases[] = {{nullptr, ""},
                 {" ", ""},
                 {"4", ""},
                 {"8", ""},
                 {"2", "Denegada"},
                 {"3", "Cancelada"},
                 {"5", "Operação desconhecida"},
                 {"6", "Operação Não Realizada"}};
    int number = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code ? c.code : "null");
        nfe::fiscal::NfeSpec doc = spec();
        doc.number = ++number;
        const QString key = takeIn(nfe::fiscal::writeNfeXml(doc));
        server().exec(
            QStringLiteral("UPDATE NOTANFE SET IDSTATUSMANIF = %1 WHERE NRACESSONFE = "
                           "'%2'")
                .arg(c.code ? "'" + QString::fromLatin1(c.code) + "'" : QStringLiteral("NULL"),
                     key));
        dialogs.clear();
        TfrmLancNFEntrada& s = entryScreen();
        importByKey(s, key, !*c.refusal);
        const QStringList errors = dialogs.shown("error");
        if (*c.refusal) {
            EXPECT_EQ(errors, QStringList{blocked.arg(QString::fromUtf8(c.refusal))});
            EXPECT_EQ(s.Records().cdsItemProduto.RecordCount(), 0);
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            EXPECT_EQ(s.Records().cdsItemProduto.RecordCount(), 2);
        }
    }
}

QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(NFE_SOURCE_DIR "/tests/fixtures/nfe/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Suppliers' real documents, taken in by the intake at a branch that is their recipient, imported
// by key and closed: the stored invoice carries the document's totals and its instalments.
TEST_F(NfeImportInvoice, RealDocumentsAreClosedWithTheirTotals) {
    const struct {
        const char* file;
        const char *issuer, *recipientKind, *recipient, *recipientIe;
        int items, instalments;
        double vNF, vProd, vICMS;
        const char* refusal; // a part of the import's error, when it is refused
    } cases[] = {
        {"26180875335849000115550010000016871192213331-nfe.xml", "75335849000115", "J",
         "37148260000119", "803879214167", 3, 2, 5780.00, 5780.00, 0, ""},
        {"35180834128745000152550010000474281920007498-nfe.xml", "34128745000152", "F",
         "68161525650", "ISENTO", 6, 1, 347.28, 294.64, 41.67, ""},
        {"35180834128745000152550010000476861118934859-nfe.xml", "34128745000152", "J",
         "95398560000152", "125747467409", 41, 1, 3251.92, 3115.23, 353.56, ""},
        {"cancelada_55_new.xml", "58716523000119", "J", "10702368000155", "244827055110", 2, 1,
         581.55, 581.55, 104.68, "cancelada pelo emitente"},
    };
    const QString branchBefore =
        text("SELECT IDTPIJURFILI || '|' || NRINSJURFILI || '|' || CDINSCESTA FROM FILIAL WHERE "
             "CDFILIAL = '0001'");
    const auto restoreBranch = qScopeGuard([&] {
        const QStringList b = branchBefore.split('|');
        server().exec(QStringLiteral("UPDATE FILIAL SET IDTPIJURFILI = '%1', NRINSJURFILI = '%2', "
                                     "CDINSCESTA = '%3' WHERE CDFILIAL = '0001'")
                          .arg(b.value(0), b.value(1), b.value(2)));
    });
    // The documents are years old: the branch puts no limit on an emission date's age.
    server().exec("UPDATE PARAMDFE SET NRDIASBLOQDTEMI = 0, NRDIASAVISDTEMI = 0 WHERE CDFILIAL = "
                  "'0001'");
    int supplier = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        server().exec(QStringLiteral("UPDATE FILIAL SET IDTPIJURFILI = '%1', NRINSJURFILI = '%2', "
                                     "CDINSCESTA = '%3' WHERE CDFILIAL = '0001'")
                          .arg(QLatin1String(c.recipientKind), QLatin1String(c.recipient),
                               QLatin1String(c.recipientIe)));
        // The issuer becomes a supplier like the seeded ones, its instalments from the XML.
        if (text(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE NRINSJURFORN = '%1'")
                     .arg(QLatin1String(c.issuer))) == u"0") {
            const QString code = QStringLiteral("XML%1").arg(++supplier);
            server().exec(
                QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, IDTPIJURFORN, NRINSJURFORN, "
                               "NMRAZSOCFORN, IDBLOQCMPSAFFOR, CDPAIS, SGESTADO, CDMUNICIPIO) "
                               "SELECT '%1', 'J', '%2', 'Fornecedor do XML', 'N', CDPAIS, "
                               "SGESTADO, CDMUNICIPIO FROM FORNECEDOR WHERE CDFORNECED = (SELECT "
                               "MIN(CDFORNECED) FROM FORNECEDOR WHERE IDSITUCADA = 'A')")
                    .arg(code, QLatin1String(c.issuer)));
            server().exec(QStringLiteral("INSERT INTO PARAMFORNE (CDFORNECED, IMPVENCXML) VALUES "
                                         "('%1', 'S')")
                              .arg(code));
        }
        const QString key = takeIn(fixture(c.file));
        dialogs.clear();
        TfrmLancNFEntrada& s = entryScreen();
        importByKey(s, key, !*c.refusal);
        if (*c.refusal) {
            EXPECT_TRUE(dialogs.shown("error").join('\n').contains(QLatin1String(c.refusal)))
                << dialogs.log().join('\n').toStdString();
            EXPECT_EQ(s.Records().cdsItemProduto.RecordCount(), 0);
            continue;
        }
        ASSERT_EQ(s.Records().cdsItemProduto.RecordCount(), c.items)
            << dialogs.log().join('\n').toStdString();
        closeInvoice(s);
        const QString launch = s.Records().cdsNotaFiscal.FieldByName("NRLANCTONF").AsString();
        ASSERT_TRUE(TLancNFEntradaRecords::IsStoredLaunch(launch))
            << dialogs.log().join('\n').toStdString();
        const QString where = " WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch + "'";
        EXPECT_NEAR(text("SELECT VRNOTAFISC FROM NOTAFISCAL" + where).toDouble(), c.vNF, 0.005);
        EXPECT_NEAR(text("SELECT VRPRODUTOS FROM NOTAFISCAL" + where).toDouble(), c.vProd, 0.005);
        EXPECT_NEAR(text("SELECT COALESCE(SUM(VRIMPOSTOIT), 0) FROM ITEMPROIMPOS" + where +
                         " AND CDIMPOSTO = '01'")
                        .toDouble(),
                    c.vICMS, 0.005);
        EXPECT_EQ(text("SELECT COUNT(*) FROM ITEMPRODUTO" + where).toInt(), c.items);
        EXPECT_EQ(text("SELECT COUNT(*) FROM CONTAPAGAR" + where).toInt(), c.instalments);
        EXPECT_EQ(text("SELECT NRACESSONFE FROM NOTAFISCAL" + where), key);
    }
}

// For the documentation: the key page with a held document's key typed, and the invoice the
// import built from it, on its items.
TEST_F(NfeImportInvoice, ScreenshotOfTheImport) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    nfe::fiscal::NfeSpec doc = spec();
    doc.issued = QDateTime(kProcessingDate.addDays(-1), QTime(9, 30));
    const QString key = takeIn(nfe::fiscal::writeNfeXml(doc));
    TfrmLancNFEntrada& s = entryScreen();
    host::test::whenModalShows<TfrmImportaNFe>([&](TfrmImportaNFe* f) {
        f->medChAcesso->setText(key);
        QTest::qWait(50);
        EXPECT_TRUE(f->grab().save(QDir(folder).filePath(QStringLiteral("nfe-import.png"))));
        f->Confirmar();
    });
    host::test::whenModalShows<TfrmRelProAFNFe>([](TfrmRelProAFNFe* f) { f->Confirmar(); });
    dialogs.answerMessage(host::mrOk);
    try {
        s.sbtImportaNFeClick();
    } catch (const host::EAbort&) {
    }
    ASSERT_GT(s.Records().cdsItemProduto.RecordCount(), 0)
        << dialogs.log().join('\n').toStdString();
    s.resize(1280, 760);
    s.pgcPadrao->setCurrentIndex(1); // the invoice, with its items
    QTest::qWait(50);
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("nfe-import-invoice.png"))));
}

} // namespace
} // namespace entry::test
