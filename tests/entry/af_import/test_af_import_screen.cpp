// The AF import as a clerk runs it: the selection screen's filter checks and marking rules, its
// confirmation refused with the catalogue's text, and the invoice built from two AFs and from a
// partly received delivery on the entry screen.

#include "entry/af_import/af_work.h"
#include "imports/importa_af/importa_af.h"
#include "package/module_vars.h"
#include "platform/host/date_edit.h"
#include "tests/entry/item_fixture.h"
#include "tests/support/host/modal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

const QString kAf1 = "0000009001", kAf2 = "0000009002", kPilot = "0000009003",
              kInactive = "0000009004";

class AfImportScreen : public ItemScreenTest {
protected:
    void SetUp() override {
        ItemScreenTest::SetUp();
        supplierTaxId_ = scalar(QStringLiteral(
            "SELECT F.NRINSJURFORN FROM FORNECEDOR F JOIN AUTOFORNE A ON A.CDFORNECED = "
            "F.CDFORNECED WHERE A.NRAUTOFORN = '0000009001'"));
        product_ = scalar(QStringLiteral("SELECT CDPRODUTO FROM ITEMAUTOFORNE WHERE NRAUTOFORN = "
                                         "'0000009001' AND VRPREUNIAF = 12.5"));
    }

    // The entry screen on branch 0001 with its parameters, as the AF screen reads them.
    TfrmLancNFEntrada& entryScreen() {
        TfrmLancNFEntrada& s = makeScreen();
        Cli_dfe99000::frmLancNFEntrada = &s;
        s.medCdFilial->setText(QStringLiteral("0001"));
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        return s;
    }

    std::unique_ptr<TfrmImportaAF> afScreen() {
        Cli_dfe99200::stFiliOrigem = QStringLiteral("0001");
        auto screen = std::make_unique<TfrmImportaAF>();
        screen->FormActivate();
        return screen;
    }

    static QStringList listed(TClientDataSet& list) {
        QStringList out;
        for (list.First(); !list.Eof(); list.Next())
            out << list.FieldByName(QStringLiteral("NRAUTOFORN")).AsString();
        return out;
    }

    static void markAf(TfrmImportaAF& f, const QString& af) {
        ASSERT_TRUE(f.ListaAtual().Locate(QStringLiteral("NRAUTOFORN"), af)) << af.toStdString();
        f.MarcaAF();
    }

    QString supplierTaxId_, product_;
};

TEST_F(AfImportScreen, FilterChecksRefuseWithTheCatalogueText) {
    entryScreen();
    auto f = afScreen();
    const QDate day(2024, 6, 1);
    const struct {
        const char* what;
        QDate from, to;
        QString number, delivery, expected;
    } cases[] = {
        {"start without end", day, {}, "", "", "Data final deve ser informada."},
        {"end without start", {}, day, "", "", "Data inicial deve ser informada."},
        {"end before start", day, day.addDays(-1), "", "",
         "Data inicial deve ser menor ou igual "
         "à data final."},
        {"an AF that is not open", {}, {}, "123", "", "Número de AF inválido."},
        {"an unknown delivery", {}, {}, "", "77", "Entrega não cadastrada."},
        {"no dates at all", {}, {}, kAf1, "", ""},
    };
    for (const auto& c : cases) {
        f->medNrEntrega->clear();
        f->depDtInicial->SetDate(c.from);
        f->depDtFinal->SetDate(c.to);
        f->medNumeroAF->setText(c.number);
        f->medNrEntrega->setText(c.delivery);
        EXPECT_EQ(refusal([&] { f->panFiltroExit(); }), c.expected) << c.what;
    }

    // A delivery decides the AFs: the filter's other boxes are cleared and closed, and the list
    // holds the delivery's AF only.
    f->medNrEntrega->setText(QStringLiteral("0000090002"));
    EXPECT_FALSE(f->medFornecedor->isEnabled());
    EXPECT_TRUE(f->medNumeroAF->text().isEmpty());
    EXPECT_EQ(refusal([&] { f->panFiltroExit(); }), QString());
    EXPECT_EQ(Cli_dfe99200::stListaAF, "_" + kAf1 + "_");
    EXPECT_EQ(listed(f->cdsAutoForne), QStringList{kAf1});
    f->medNrEntrega->clear();
    EXPECT_TRUE(f->medFornecedor->isEnabled());
}

TEST_F(AfImportScreen, MarksAreOneSuppliersAndTheCountDrivesTheConfirmButton) {
    entryScreen();
    auto f = afScreen();
    ASSERT_EQ(refusal([&] { f->panFiltroExit(); }), QString());
    const QStringList all = listed(f->cdsAutoForne);
    ASSERT_TRUE(all.contains(kAf1) && all.contains(kInactive));
    EXPECT_FALSE(f->sbtConfirmar->isEnabled());
    EXPECT_EQ(refusal([&] { f->MarcaTodos(); }),
              "Não é possível selecionar AF de fornecedores distintos.");

    markAf(*f, kAf1);
    markAf(*f, kAf2);
    EXPECT_EQ(f->Marcados(), 2);
    EXPECT_TRUE(f->sbtConfirmar->isEnabled());
    EXPECT_EQ(refusal([&] { markAf(*f, kInactive); }),
              "Não é possível selecionar AF de fornecedores distintos.");
    EXPECT_EQ(f->Marcados(), 2);
    // Unmarking every row forgets the supplier: another one's AF may be marked then.
    markAf(*f, kAf1);
    markAf(*f, kAf2);
    EXPECT_EQ(f->Marcados(), 0);
    EXPECT_FALSE(f->sbtConfirmar->isEnabled());
    EXPECT_EQ(refusal([&] { markAf(*f, kInactive); }), QString());

    // With the supplier in the filter, the title marks the whole list.
    markAf(*f, kInactive);
    f->medFornecedor->setText(supplierTaxId_);
    ASSERT_EQ(refusal([&] { f->panFiltroExit(); }), QString());
    EXPECT_EQ(refusal([&] { f->MarcaTodos(); }), QString());
    EXPECT_EQ(f->Marcados(), int(f->cdsAutoForne.RecordCount()));
}

// The screen's own parameter record was never filled, so the invoice list could never be
// chosen: the entry screen's branch parameters decide it now.
TEST_F(AfImportScreen, TheBranchsParametersChooseTheInvoiceList) {
    server().exec(QStringLiteral("UPDATE PARAMDFE SET IDUTILINTNFF = 'G', IDUTILINTNFG = 'S' "
                                 "WHERE CDFILIAL = '0001'"));
    entryScreen();
    auto f = afScreen();
    EXPECT_TRUE(f->NFMode());
    EXPECT_EQ(f->ntbGrids->currentWidget()->objectName(), "NotaFiscal");
    EXPECT_FALSE(f->medNumeroNF->isHidden());
}

TEST_F(AfImportScreen, ARefusedConfirmationKeepsTheScreenOpenWithWhatWasTyped) {
    entryScreen();
    auto f = afScreen();
    ASSERT_EQ(refusal([&] { f->panFiltroExit(); }), QString());
    markAf(*f, kInactive);
    EXPECT_EQ(refusal([&] { f->sbtConfirmaClick(); }), "Fornecedor informado encontra-se inativo.");
    EXPECT_FALSE(Cli_dfe99200::boConfirma);
    EXPECT_EQ(f->Marcados(), 1);
    markAf(*f, kInactive);
    markAf(*f, kAf1);
    markAf(*f, kPilot);
    EXPECT_EQ(refusal([&] { f->sbtConfirmaClick(); }),
              "Não é possível selecionar AF piloto junto com AF não piloto.");
}

} // namespace
} // namespace entry::test

namespace entry::test {
namespace {

class AfImportInvoice : public AfImportScreen {
protected:
    // Runs the import command with the AF screen driven as a clerk would: the filter's supplier
    // or delivery, the AFs marked, confirmed.
    void importAfs(TfrmLancNFEntrada& s, const QStringList& afs, const QString& delivery = {}) {
        host::test::whenModalShows<TfrmImportaAF>([this, afs, delivery](TfrmImportaAF* f) {
            if (delivery.isEmpty())
                f->medFornecedor->setText(supplierTaxId_);
            else
                f->medNrEntrega->setText(delivery);
            EXPECT_EQ(refusal([&] { f->panFiltroExit(); }), QString());
            for (const QString& af : afs)
                markAf(*f, af);
            f->Confirmar();
        });
        s.sbtImportaAFClick();
        ASSERT_TRUE(Cli_dfe99200::boConfirma);
        // The clerk types the invoice's series, number and dates and leaves the emission data.
        auto& h = s.Records().cdsNotaFiscal;
        h.SetFieldValue(QStringLiteral("CDSERIEENTR"), QStringLiteral("1"));
        h.SetFieldValue(QStringLiteral("NRNOTAFISC"), QStringLiteral("445566"));
        h.SetFieldValue(QStringLiteral("DTENTRSAID"), QDateTime(kProcessingDate, QTime(0, 0)));
        dialogs.answerMessage(host::mrOk); // "A importação foi realizada com sucesso."
        s.GetNFE();
    }

    static double sum(TClientDataSet& ds, const char* field, const QString& product = {}) {
        double total = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (product.isEmpty() ||
                ds.FieldByName(QStringLiteral("CDPRODUTO")).AsString() == product)
                total += ds.FieldByName(QString::fromLatin1(field)).AsFloat();
        return total;
    }
};

TEST_F(AfImportInvoice, TwoAfsOfASupplierBecomeOneInvoice) {
    TfrmLancNFEntrada& s = entryScreen();
    importAfs(s, {kAf1, kAf2});
    auto& r = s.Records();
    auto& h = r.cdsNotaFiscal;
    EXPECT_EQ(h.FieldByName(QStringLiteral("NRINSJURNF")).AsString(), supplierTaxId_);
    EXPECT_EQ(Cli_dfe99000::stIdNFImpAF, "S");
    // Three items: the first product of both AFs at one price merged, the free sample left out.
    auto& items = r.cdsItemProduto;
    ASSERT_EQ(items.RecordCount(), 3) << dialogs.log().join('\n').toStdString();
    EXPECT_DOUBLE_EQ(sum(items, "QTITEMPROD", product_), 130);
    EXPECT_DOUBLE_EQ(sum(items, "VRTOTAITEM", product_), 1625);
    // Each open delivery related once, with what it still expects.
    EXPECT_EQ(r.cdsNFRelacAF.RecordCount(), 5);
    EXPECT_DOUBLE_EQ(sum(r.cdsNFRelacAF, "QTNFRELACAF", product_), 130);
    // Freight of both AFs on one charge, the discount subtracted from the value.
    ASSERT_TRUE(r.cdsItemEncargo.Locate(QStringLiteral("CDENCARGO"), QStringLiteral("01")));
    EXPECT_DOUBLE_EQ(r.cdsItemEncargo.FieldByName(QStringLiteral("VRITEMENCA")).AsFloat(), 50);
    const double goods = sum(items, "VRTOTAITEM") - sum(items, "VRDESCITEM");
    EXPECT_NEAR(goods, 1625 + 293.8 - 14.69 + 64, 1e-6);
    EXPECT_NEAR(h.FieldByName(QStringLiteral("VRNOTAFISC")).AsFloat(),
                goods + 50 - 10 + sum(s.afWork.cdsArredonda, "VRIMPITMAF"), 0.01);
    EXPECT_TRUE(dialogs.shown(QStringLiteral("message"))
                    .join('\n')
                    .contains(QStringLiteral("A importação foi realizada com sucesso.")));
}

// A supplier of a relation group may have had any member issue the invoice: the header's
// supplier is left for the clerk, who is compared with the AF's.
TEST_F(AfImportInvoice, ASupplierOfARelationGroupIsLeftForTheClerk) {
    const QString afSupplier = scalar(
        QStringLiteral("SELECT CDFORNECED FROM AUTOFORNE WHERE NRAUTOFORN = '%1'").arg(kAf1));
    server().exec(QStringLiteral("UPDATE FORNECEDOR SET CDFORNERELAC = '%1' WHERE CDFORNECED = "
                                 "(SELECT MAX(CDFORNECED) FROM FORNECEDOR WHERE CDFORNECED <> "
                                 "'%1' AND IDSITUCADA = 'A')")
                      .arg(afSupplier));
    TfrmLancNFEntrada& s = entryScreen();
    importAfs(s, {kAf1});
    EXPECT_TRUE(
        s.Records().cdsNotaFiscal.FieldByName(QStringLiteral("NRINSJURNF")).AsString().isEmpty());
    EXPECT_TRUE(Cli_dfe99000::boAFFornBran);
    EXPECT_EQ(Cli_dfe99000::stNRINSJURAF, supplierTaxId_);
    EXPECT_EQ(s.Records().cdsItemProduto.RecordCount(), 2); // the body is built all the same
}

// The warehouse received 30 of the 40 the first delivery still expects: the invoice brings the
// 30 and relates them to that delivery, which the closing accepts and counts.
TEST_F(AfImportInvoice, APartlyReceivedDeliveryIsBilledRelatedAndClosed) {
    TfrmLancNFEntrada& s = entryScreen();
    importAfs(s, {kAf1}, QStringLiteral("0000090001"));
    auto& r = s.Records();
    ASSERT_EQ(r.cdsItemProduto.RecordCount(), 2) << dialogs.log().join('\n').toStdString();
    EXPECT_DOUBLE_EQ(sum(r.cdsItemProduto, "QTITEMPROD", product_), 30);
    EXPECT_DOUBLE_EQ(sum(r.cdsItemProduto, "VRTOTAITEM", product_), 375);
    EXPECT_DOUBLE_EQ(sum(r.cdsNFRelacAF, "QTNFRELACAF", product_), 30);

    // The invoice as built, closed by the server's closing.
    nfe::fixture::closing_calls::Draft d;
    d.supplier = scalar(
        QStringLiteral("SELECT CDFORNECED FROM AUTOFORNE WHERE NRAUTOFORN = '%1'").arg(kAf1));
    d.taxId = supplierTaxId_;
    d.number = QStringLiteral("445566");
    d.entry = kProcessingDate;
    auto& items = r.cdsItemProduto;
    for (items.First(); !items.Eof(); items.Next())
        d.items.append({items.FieldByName(QStringLiteral("CDPRODUTO")).AsString(),
                        items.FieldByName(QStringLiteral("QTITEMPROD")).AsFloat(),
                        items.FieldByName(QStringLiteral("VRUNITITEM")).AsFloat()});
    auto& rel = r.cdsNFRelacAF;
    for (rel.First(); !rel.Eof(); rel.Next())
        d.afRelations.append({rel.FieldByName(QStringLiteral("NRAUTOFORN")).AsString(),
                              rel.FieldByName(QStringLiteral("CDPRODUTO")).AsString(),
                              rel.FieldByName(QStringLiteral("CDMARCA")).AsString(),
                              rel.FieldByName(QStringLiteral("DTPROGENTAF")).AsDateTime().date(),
                              rel.FieldByName(QStringLiteral("QTNFRELACAF")).AsFloat(),
                              rel.FieldByName(QStringLiteral("VRNFRELACAF")).AsFloat()});
    nfe::fixture::closing_calls::Desk desk(server().port());
    const auto closed = desk.close(d);
    ASSERT_FALSE(closed.failed()) << closed.codes.join(',').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(QTENTREGUE) FROM PROGENTAF WHERE NRAUTOFORN = "
                                    "'%1' AND CDPRODUTO = '%2' AND NRENTREGA = '0000090001'")
                         .arg(kAf1, product_))
                  .toDouble(),
              50);
}

} // namespace
} // namespace entry::test

#include "imports/consiste_af/consiste_af.h"
#include "platform/host/dbctrls/db_grid.h"

#include <QProcess>
#include <QTemporaryDir>

namespace entry::test {
namespace {

// The report compares the invoice being typed, whose relations exist only on screen. The list
// row of a new invoice names the processing branch: on another branch than the invoice's, the
// screen used to fetch the relations again by the row's keys and found none.
TEST_F(AfImportInvoice, TheReportComparesANewInvoiceOnAnotherProcessingBranch) {
    context.filiProc = QStringLiteral("0002");
    TfrmLancNFEntrada& s = entryScreen();
    importAfs(s, {kAf1}, QStringLiteral("0000090001"));
    // The clerk typed a higher price for the first product than the AF's, beyond the tolerance.
    auto& items = s.Records().cdsItemProduto;
    ASSERT_TRUE(items.Locate(QStringLiteral("CDPRODUTO"), product_));
    items.Edit();
    items.SetFieldValue(QStringLiteral("VRUNITITEM"), 14.0);
    items.SetFieldValue(QStringLiteral("VRTOTAITEM"), 420.0);
    items.Post();

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("consistencia.pdf"));
    QStringList priceOk, quantityOk;
    host::test::whenModalShows<TfrmConsisteAF>([&](TfrmConsisteAF* r) {
        for (r->cdsItens.First(); !r->cdsItens.Eof(); r->cdsItens.Next()) {
            priceOk << r->cdsItens.FieldByName(QStringLiteral("IDPRECOOK")).AsString();
            quantityOk << r->cdsItens.FieldByName(QStringLiteral("IDQTDEOK")).AsString();
        }
        r->GravaPdf(pdf);
        r->reject();
    });
    s.sbtConsisteAFClick();
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(priceOk, (QStringList{"N", "S"}));
    EXPECT_EQ(quantityOk, (QStringList{"S", "S"}));

    // The PDF holds the report's text.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished());
    const QString written = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(written.contains(QStringLiteral("Consistência de AF"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Divergente")));
    EXPECT_TRUE(written.contains(kAf1)) << written.toStdString();
}

TEST_F(AfImportInvoice, AnInvoiceNotFromAnAfHasNothingToCompare) {
    TfrmLancNFEntrada& s = newPurchase();
    EXPECT_EQ(refusal([&] { s.sbtConsisteAFClick(); }),
              QStringLiteral("Nota fiscal não foi lançada através de uma importação de AF."));
}

} // namespace
} // namespace entry::test

#include <QDir>

namespace entry::test {
namespace {

// The documentation's pictures (scripts/screenshots): the AF screen with two AFs of the demo
// supplier marked, and the consistency report of the invoice built from a partly received
// delivery, a price typed above the AF's.
TEST_F(AfImportInvoice, ScreenshotOfTheImportAndTheReport) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    TfrmLancNFEntrada& s = entryScreen();
    host::test::whenModalShows<TfrmImportaAF>([&](TfrmImportaAF* f) {
        f->medFornecedor->setText(supplierTaxId_);
        EXPECT_EQ(refusal([&] { f->panFiltroExit(); }), QString());
        markAf(*f, kAf1);
        markAf(*f, kAf2);
        QTest::qWait(50);
        EXPECT_TRUE(f->grab().save(QDir(folder).filePath(QStringLiteral("af-import.png"))));
        f->Confirmar();
    });
    s.sbtImportaAFClick();
    auto& h = s.Records().cdsNotaFiscal;
    h.SetFieldValue(QStringLiteral("CDSERIEENTR"), QStringLiteral("1"));
    h.SetFieldValue(QStringLiteral("NRNOTAFISC"), QStringLiteral("445566"));
    h.SetFieldValue(QStringLiteral("DTENTRSAID"), QDateTime(kProcessingDate, QTime(0, 0)));
    dialogs.answerMessage(host::mrOk);
    s.GetNFE();
    auto& items = s.Records().cdsItemProduto;
    ASSERT_TRUE(items.Locate(QStringLiteral("CDPRODUTO"), product_));
    items.Edit();
    items.SetFieldValue(QStringLiteral("VRUNITITEM"), 13.4);
    items.Post();
    s.resize(1280, 760);
    QTest::qWait(50);
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("af-import-invoice.png"))));
    host::test::whenModalShows<TfrmConsisteAF>([&](TfrmConsisteAF* r) {
        QTest::qWait(50);
        EXPECT_TRUE(r->grab().save(QDir(folder).filePath(QStringLiteral("af-consistency.png"))));
        r->reject();
    });
    s.sbtConsisteAFClick();
}

} // namespace
} // namespace entry::test
