// The label screen against a real server: opening on a closed invoice of the labelling branch,
// the six checks of a new group, numbering after a deletion, the three-decimal cover, a refused
// save that keeps everything, and the printed page read back bar code by bar code.

#include "contract/labels.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/dialogs.h"
#include "screens/gera_etiqueta/gera_etiqueta.h"
#include "screens/gera_etiqueta/label_pages.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/qt_warnings.h"
#include "tests/support/server/nf_calls.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ZXing/ReadBarcode.h>
#include <memory>

namespace {

using nfe::data::TClientDataSet;

QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmGeraEtiqueta"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

class LabelScreen : public entry::test::EntryScreenTest {
protected:
    void SetUp() override {
        EntryScreenTest::SetUp();
        launch_ =
            value(QStringLiteral("SELECT MIN(NRLANCTONF) FROM ETIQUETA WHERE CDFILIAL = '0002'"));
        product_ = value(QStringLiteral("SELECT NMPRODUTO FROM PRODUTO P JOIN ITEMPRODUTO I ON "
                                        "I.CDPRODUTO = P.CDPRODUTO WHERE I.CDFILIAL = '0002' AND "
                                        "I.NRLANCTONF = '%1' AND I.NRSEQITPROD = '0001'")
                             .arg(launch_));
    }
    static QString value(const QString& sql) { return nfe::fixture::queryText(server(), sql); }
    // Item 0001 of the invoice weighs `quantity` and has no label yet; the others keep theirs.
    void freshItem(double quantity) {
        server().exec(QStringLiteral("DELETE FROM ETIQUETA WHERE CDFILIAL = '0002' AND NRLANCTONF "
                                     "= '%1' AND NRSEQITPROD = '0001'")
                          .arg(launch_));
        server().exec(QStringLiteral("UPDATE ITEMPRODUTO SET QTITEMPROD = %2 WHERE CDFILIAL = "
                                     "'0002' AND NRLANCTONF = '%1' AND NRSEQITPROD = '0001'")
                          .arg(launch_)
                          .arg(quantity));
    }
    TfrmGeraEtiqueta& open(TClientDataSet* regera = nullptr, const QString& branch = "0002",
                           QString launch = {}) {
        screen_ = std::make_unique<TfrmGeraEtiqueta>();
        screen_->FormCreate({branch, QStringLiteral("Centro Distribuição Curitiba"),
                             launch.isEmpty() ? launch_ : launch, QStringLiteral("123456"),
                             QStringLiteral("1")},
                            regera);
        return *screen_;
    }
    // Types a group's count and weight and asks for it; the refusal's text, empty when generated.
    QString generate(const QString& count, const QString& weight) {
        screen_->edtQtdeEtiqueta->setText(count);
        screen_->edtPeso->setText(weight);
        return refusal([this] { screen_->btnGeraEtiquetaClick(); });
    }
    // The current item's labels as "sequence:weight", in order.
    QStringList itemLabels() {
        QStringList out;
        TClientDataSet& ds = screen_->cdsInsEtiqueta;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName("NRSEQITPROD").AsString() == Cli_dfe99950::stNrseqitprod)
                out << ds.FieldByName("NRSEQETIQ").AsString() + ":" +
                           QString::number(ds.FieldByName("VRPESOETIQ").AsFloat());
        return out;
    }
    qint64 storedLabels(const QString& item) {
        return value(QStringLiteral("SELECT COUNT(*) FROM ETIQUETA WHERE CDFILIAL = '0002' AND "
                                    "NRLANCTONF = '%1' AND NRSEQITPROD = '%2'")
                         .arg(launch_, item))
            .toLongLong();
    }

    QString launch_, product_;
    std::unique_ptr<TfrmGeraEtiqueta> screen_;
    host::test::FailOnQtWarnings qtWarnings_;
};

TEST_F(LabelScreen, OpensOnTheInvoicesLabelledItemsAndGroupsTheirStoredLabels) {
    TfrmGeraEtiqueta& s = open();
    const qint64 items = value(QStringLiteral("SELECT COUNT(*) FROM ITEMPRODUTO WHERE CDFILIAL = "
                                              "'0002' AND NRLANCTONF = '%1'")
                                   .arg(launch_))
                             .toLongLong();
    EXPECT_EQ(s.cdsProdEtiq.RecordCount(), items);
    // The demo gave each item two labels of half its quantity: one group of two, covered.
    EXPECT_EQ(s.cdsEtiqueta.RecordCount(), 1);
    EXPECT_EQ(s.cdsEtiqueta.FieldByName("QTETIQPROD").AsFloat(), 2);
    EXPECT_EQ(s.cdsRelEtiquetas.RecordCount(), s.cdsInsEtiqueta.RecordCount());
    EXPECT_EQ(s.lblQtdeAcumulada->text(),
              "Qtde. Acumulada: " +
                  QLocale().toString(s.cdsProdEtiq.FieldByName("QTITEMPROD").AsFloat(), 'f', 3));

    // Items being relabelled (no longer listed by the entry screen) lose their available labels.
    TClientDataSet regera;
    regera.AddField("NRSEQITPROD", nfe::data::ftString, 4);
    regera.CreateDataSet();
    regera.AppendRecord({QStringLiteral("0001")});
    TfrmGeraEtiqueta& again = open(&regera);
    QSet<QString> labelled;
    for (again.cdsInsEtiqueta.First(); !again.cdsInsEtiqueta.Eof(); again.cdsInsEtiqueta.Next())
        labelled.insert(again.cdsInsEtiqueta.FieldByName("NRSEQITPROD").AsString());
    EXPECT_EQ(labelled, QSet<QString>{"0001"});
    EXPECT_TRUE(regera.IsEmpty());

    // The head office labels nothing it receives.
    const QString headOffice =
        value("SELECT MIN(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0001'");
    EXPECT_EQ(refusal([&] { open(nullptr, "0001", headOffice); }), msg("Prod_NEtiq"));
}

// The checks of a new group in their order; a count of "0" is refused before the weight's
// value is looked at. Item of 10: 4 labels of 2,5 fit, and then nothing more does.
TEST_F(LabelScreen, GeneratingChecksCountAndWeightInOrder) {
    freshItem(10);
    open();
    const struct {
        const char* count;
        const char* weight;
        const char* refused; // catalogue key; null: generated
    } steps[] = {
        {"", "", "Qtde_dev"},       {"", "2,5", "Qtde_dev"},
        {"4", "", "Peso_dev"},      {"0", "", "Peso_dev"},
        {"0", "2,5", "Qtde_maior"}, {"0", "0", "Qtde_maior"},
        {"4", "0", "Peso_maior"},   {"5", "2,5", "Etiq_Peso_maior"},
        {"4", "2,5", nullptr},      {"1", "0,001", "Etiquetas_Lancadas"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(generate(step.count, step.weight), step.refused ? msg(step.refused) : QString())
            << step.count << " x " << step.weight;
    EXPECT_EQ(itemLabels(), QStringList({"00001:2.5", "00002:2.5", "00003:2.5", "00004:2.5"}));
}

TEST_F(LabelScreen, NumberingGoesOnAfterTheHighestRemainingLabel) {
    freshItem(10);
    TfrmGeraEtiqueta& s = open();
    ASSERT_EQ(generate("2", "1"), QString());   // 00001, 00002
    ASSERT_EQ(generate("1", "2"), QString());   // 00003
    ASSERT_EQ(generate("2", "1,5"), QString()); // 00004, 00005
    // The middle group (weight 2, holding 00003) goes, with its printing row.
    ASSERT_TRUE(s.cdsEtiqueta.Locate("VRPESOETIQ", 2.0));
    s.sbtExcluirClick();
    ASSERT_EQ(generate("1", "3"), QString());
    EXPECT_EQ(itemLabels(),
              QStringList({"00001:1", "00002:1", "00004:1.5", "00005:1.5", "00006:3"}));
    // Each label's bar code is its keys and sequence, and each available label prints.
    for (TClientDataSet& ds = s.cdsInsEtiqueta; !ds.Eof(); ds.Next()) {
        const QString code = ds.FieldByName("CDCODBARRAETIQ").AsString();
        EXPECT_EQ(code.size(), nfe::contract::labels::kBarCodeLength);
        EXPECT_TRUE(s.cdsRelEtiquetas.Locate("CDCODBARRAETIQ", code)) << code.toStdString();
    }
    EXPECT_EQ(s.cdsRelEtiquetas.RecordCount(), s.cdsInsEtiqueta.RecordCount());
}

// Only a group of available labels is deleted: a used one stays without a word, one an order
// took is refused with the order's number.
TEST_F(LabelScreen, DeletingAGroupOfUsedOrOrderedLabelsIsRefused) {
    launch_ = value("SELECT NRLANCTONF FROM ETIQUETA WHERE IDSTATUSETIQ = 'U'");
    server().exec(QStringLiteral("UPDATE ETIQUETA SET NRPEDEXOL = '0000000077' WHERE NRLANCTONF "
                                 "= '%1' AND NRSEQITPROD = '0002'")
                      .arg(launch_));
    TfrmGeraEtiqueta& s = open();
    const int labels = s.cdsInsEtiqueta.RecordCount();
    const struct {
        const char* item;
        const char* status;
        QString refused;
    } cases[] = {
        {"0001", "U", QStringLiteral("(silent)")},
        {"0002", "A", messages::Format(msg("Exist_Pedido"), {"0000000077"})},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(s.cdsProdEtiq.Locate("NRSEQITPROD", QString::fromLatin1(c.item)));
        ASSERT_TRUE(s.cdsEtiqueta.Locate("IDSTATUSETIQ", QString::fromLatin1(c.status)));
        EXPECT_EQ(refusal([&] { s.sbtExcluirClick(); }), c.refused) << c.item;
    }
    EXPECT_EQ(s.cdsInsEtiqueta.RecordCount(), labels);
}

// 10 = 3 x 3,3333 covers the item at its three decimals: the screen closes and the labels are
// stored. Compared as raw doubles, 0,0001 would remain that no label could ever fill.
TEST_F(LabelScreen, AnItemIsCoveredToItsThreeDecimalsBeforeTheScreenCloses) {
    freshItem(10);
    TfrmGeraEtiqueta& s = open();
    ASSERT_EQ(generate("3", "3"), QString());
    dialogs.clear();
    s.show();
    s.sbtFechar->click();
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{messages::Format(msg("Etiquetas_Insuf"),
                                           {product_, QStringLiteral("1,000"),
                                            s.cdsProdEtiq.FieldByName("SGUNIDADE").AsString()})});

    ASSERT_TRUE(s.cdsEtiqueta.Locate("VRPESOETIQ", 3.0));
    s.sbtExcluirClick();
    ASSERT_EQ(generate("3", "3,3333"), QString());
    s.sbtFechar->click();
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(storedLabels("0001"), 3);
}

// A refused save leaves the screen open with every label it had; once the server takes them the
// screen closes.
TEST_F(LabelScreen, ARefusedSaveKeepsTheScreenAndItsLabels) {
    freshItem(5);
    TfrmGeraEtiqueta& s = open();
    ASSERT_EQ(generate("2", "2,5"), QString());
    const int before = s.cdsInsEtiqueta.RecordCount();
    server().exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    s.show();
    dialogs.clear();
    s.sbtFechar->click();
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(s.cdsInsEtiqueta.RecordCount(), before);
    EXPECT_EQ(storedLabels("0001"), 0);

    server().exec("INSERT INTO OPERFILIAL (CDOPERADOR, CDFILIAL) VALUES ('DEMO', '0002')");
    s.sbtFechar->click();
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(storedLabels("0001"), 2);
}

// The labels printed to PDF, the first page rasterised by pdftoppm: every bar code reads back,
// with zxing-cpp's reader, as its label's 23 characters.
TEST_F(LabelScreen, EveryPrintedBarCodeReadsBackAsItsLabel) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    freshItem(12.5);
    TfrmGeraEtiqueta& s = open();
    ASSERT_EQ(generate("5", "2,5"), QString());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("etiquetas.pdf"));
    s.GravaPdf(pdf);
    ASSERT_EQ(QProcess::execute(pdftoppm, {"-r", "200", "-png", "-f", "1", "-l", "1", "-singlefile",
                                           pdf, dir.filePath("page")}),
              0);
    const QImage page = QImage(dir.filePath("page.png")).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());

    const int labels = std::min(int(s.cdsRelEtiquetas.RecordCount()), label_pages::kPorPagina);
    ASSERT_GE(labels, 5);
    const qreal dotsPerMm = 200 / 25.4;
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128);
    for (int i = 0; i < labels; ++i) {
        const QRectF mm = label_pages::BarCodeRect(i);
        const QImage bars = page.copy(QRectF(mm.left() * dotsPerMm, mm.top() * dotsPerMm,
                                             mm.width() * dotsPerMm, mm.height() * dotsPerMm)
                                          .toAlignedRect());
        const ZXing::Result read =
            ZXing::ReadBarcode({bars.bits(), bars.width(), bars.height(), ZXing::ImageFormat::Lum,
                                int(bars.bytesPerLine())},
                               hints);
        s.cdsRelEtiquetas.SetRecNo(i + 1);
        const QString expected = s.cdsRelEtiquetas.FieldByName("CDCODBARRAETIQ").AsString();
        ASSERT_TRUE(read.isValid()) << "label " << i << ": " << expected.toStdString();
        EXPECT_EQ(QString::fromStdString(read.text()), expected) << "label " << i;
    }
}

TEST_F(LabelScreen, ScreenshotOfTheLabelsAndTheirPage) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    freshItem(10);
    // A batch with its validity, as a weighed product usually has.
    server().exec(QStringLiteral("UPDATE ITEMPRODUTO SET NRLOTEESTQ = 'L240611', NRSUBLOTE = "
                                 "'01' WHERE CDFILIAL = '0002' AND NRLANCTONF = '%1'")
                      .arg(launch_));
    server().exec(
        QStringLiteral("INSERT INTO SALDOESTOQUE (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
                       "NRLOTEESTQ, NRSUBLOTE, QTSALDO, DTVALILOTE) SELECT '0002', CDPRODUTO, "
                       "'000001', '000001', 'L240611', '01', 10, '2024-09-30 00:00:00' FROM "
                       "(SELECT DISTINCT CDPRODUTO FROM "
                       "ITEMPRODUTO WHERE CDFILIAL = '0002' AND NRLANCTONF = '%1') P")
            .arg(launch_));
    TfrmGeraEtiqueta& s = open();
    ASSERT_EQ(generate("4", "2,5"), QString());
    s.show();
    QApplication::processEvents();
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath("labels.png")));
    QTemporaryDir dir;
    s.GravaPdf(dir.filePath("etiquetas.pdf"));
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("pdftoppm"), {"-r", "72", "-png", "-f", "1", "-l", "1",
                                                       "-singlefile", dir.filePath("etiquetas.pdf"),
                                                       QDir(folder).filePath("labels-pdf-page")}),
        0);
    s.hide();
}

} // namespace
