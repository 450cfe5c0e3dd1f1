// Where the branch compares items with AF products, an item of an invoice that came from AFs names
// the AF product it stands for, picked in the products-of-AF dialog: a new item when it is posted
// (the post stops so the clerk sees the code and posts again), an item being deleted instead of
// going.

#include "imports/prod_nf_af.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/pictures.h"
#include "tests/entry/item_fixture.h"
#include "tests/support/host/modal.h"
#include "tests/support/host/qt_warnings.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

class AFProducts : public ItemScreenTest {
protected:
    // Stores a purchase of T001 received from AF "AF9", whose products are T001 and the first
    // grocery product, under the same brand; answers the screen opened on it for change.
    TfrmLancNFEntrada& invoiceFromAnAF() {
        addProductT001();
        const QString launch = storedPurchaseOfT001(QStringLiteral("881301"), {5});
        const QString supplier =
            scalar(QStringLiteral("SELECT CDFORNECED FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND "
                                  "NRLANCTONF = '%1'")
                       .arg(launch));
        const QString brand = scalar(QStringLiteral("SELECT MIN(CDMARCA) FROM MARCA"));
        grocery_ = product(0);
        const QString groceryId = scalar(
            QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDARVPROD = '%1'").arg(grocery_));
        for (const QString& sql :
             {// No price warning: the stored purchase gives T001 a last cost.
              QStringLiteral("UPDATE PARAMDFE SET DSPARFILFIS = 'SN', IDBLOQCMPSAF = 'N', "
                             "VRPETOLEENTR = 0 WHERE CDFILIAL = '0001'"),
              // T001 moves its own stock, which the host's check asks of a changed item.
              QStringLiteral("UPDATE PRODUTO SET CDPRODESTO = 'T001' WHERE CDPRODUTO = 'T001'"),
              QStringLiteral("INSERT INTO PRODFILI (CDFILIAL, CDPRODUTO) VALUES ('0001', 'T001')"),
              QStringLiteral("INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, DTAUTOFORN, "
                             "CDFORNECED, CDEMPRESA) VALUES ('0001', '0001', 'AF9', '2024-06-01', "
                             "'%1', '01')")
                  .arg(supplier),
              QStringLiteral(
                  "INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, "
                  "CDPRODUTO, CDMARCA, QTITEMAF, VRPREUNIAF, VRITEMTOTA) VALUES ('0001', "
                  "'0001', 'AF9', 'T001', '%1', 2, 5, 10), ('0001', '0001', 'AF9', "
                  "'%2', '%1', 2, 5, 10)")
                  .arg(brand, groceryId),
              QStringLiteral("INSERT INTO NFRELACAF (CDFILIAL, CDFILLANC, NRLANCTONF, CDFILDEST, "
                             "NRAUTOFORN, CDPRODUTO, CDMARCA, QTNFRELACAF, VRNFRELACAF) VALUES "
                             "('0001', '0001', '%1', '0001', 'AF9', 'T001', '%2', 1, 5)")
                  .arg(launch, brand)})
            server().exec(sql);
        TfrmLancNFEntrada& s = changing(launch);
        // The dialog reads the item and the invoice from the entry screen the package opened.
        Cli_dfe99000::frmLancNFEntrada = &s;
        return s;
    }

    // Acts on the dialog once it is the active window, so keys and clicks reach its grids.
    static void whenDialogShows(std::function<void(TfrmProdNFAF*)> act) {
        host::test::whenModalShows<TfrmProdNFAF>([act](TfrmProdNFAF* d) {
            // The offscreen platform may hand activation back to the screen below once the
            // dialog's loading progress window has gone; the test waits until the dialog keeps it
            // (active at a few checks in a row).
            int activeChecks = 0;
            const bool kept = QTest::qWaitFor(
                [d, &activeChecks] {
                    if (QApplication::activeWindow() == d)
                        return ++activeChecks >= 3;
                    activeChecks = 0;
                    d->activateWindow();
                    return false;
                },
                10000);
            EXPECT_TRUE(kept) << "the dialog never kept the activation";
            act(d);
        });
    }

    // Watches, while it lives, for the dialog opening where it should not: it is closed at once
    // (so the test goes on) and counted.
    class Unasked {
    public:
        Unasked() {
            QObject::connect(&poll_, &QTimer::timeout, [this] {
                if (auto* d = qobject_cast<TfrmProdNFAF*>(QApplication::activeModalWidget())) {
                    ++opened;
                    d->sbtCancelar->click();
                }
            });
            poll_.start(5);
        }
        int opened = 0;

    private:
        QTimer poll_;
    };

    static QString marks(TfrmProdNFAF* d) {
        QString out;
        const auto& check = d->cdsProdAF.FieldByName(QStringLiteral("IDCHECK"));
        for (int recNo = 1; recNo <= d->cdsProdAF.RecordCount(); ++recNo)
            out += d->cdsProdAF.ValueAt(recNo, check).toString();
        return out;
    }

    static void clickBox(TfrmProdNFAF* d, int row) {
        const QModelIndex box = d->dbgProdAF->model()->index(
            row, host::IndiceCol(*d->dbgProdAF, QStringLiteral("IDCHECK")));
        const QPoint at = d->dbgProdAF->visualRect(box).center();
        QTest::mousePress(d->dbgProdAF->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(d->dbgProdAF->viewport(), Qt::LeftButton, {}, at);
    }

    static QString formatted(const QString& code) {
        return host::DBPictObj(host::kPictProduto).Formata(code);
    }

    QString grocery_;
    host::test::FailOnQtWarnings qtWarnings;
};

TEST_F(AFProducts, ANewItemTakesTheOneAFProductMarkedAndOnlyAnItemNamingNoneAsks) {
    TfrmLancNFEntrada& s = invoiceFromAnAF();
    TClientDataSet& items = s.Records().cdsItemProduto;
    const QString typed = product(1); // no AF's product
    typeItem(s, typed, 1, 5);
    items.SetFieldValue(QStringLiteral("CDPRODEMIS"), QStringLiteral("X-1"));

    bool shown = false;
    whenDialogShows([&](TfrmProdNFAF* d) {
        shown = true;
        // The item above, the AF's products below, by code, none marked; codes as the tree
        // writes them.
        EXPECT_EQ(d->cdsProdNF.RecordCount(), 1);
        EXPECT_EQ(host::GridText(*d->dbgProdNF, QStringLiteral("CDARVPROD")), formatted(typed));
        EXPECT_EQ(host::GridText(*d->dbgProdAF, QStringLiteral("CDARVPROD")), formatted(grocery_));
        EXPECT_EQ(marks(d), "NN");
        EXPECT_EQ(QApplication::focusWidget(), d->dbgProdAF);

        d->sbtConfirmar->click();
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
                  QStringList{"Produto AF deve ser informado."});
        EXPECT_TRUE(d->isVisible());

        // Space marks and unmarks the current product, a click its box; never two at once.
        QTest::keyClick(d->dbgProdAF, Qt::Key_Space);
        EXPECT_EQ(marks(d), "SN");
        clickBox(d, 1);
        EXPECT_EQ(marks(d), "SN");
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")).last(), "Só pode ser marcado um produto.");
        QTest::keyClick(d->dbgProdAF, Qt::Key_Up);
        QTest::keyClick(d->dbgProdAF, Qt::Key_Space);
        clickBox(d, 1);
        EXPECT_EQ(marks(d), "NS");

        QTest::keyClick(d->dbgProdAF, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), d->dbgProdNF);
        QTest::keyClick(d->dbgProdNF, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), d->dbgProdAF);

        dialogs.clear(); // the dialog's own refusals are checked above; the post's come next
        d->sbtConfirmar->click();
    });
    // The post stops with the AF product's code in the issuer's code, for the clerk to see.
    EXPECT_EQ(refusal([&] { items.Post(); }), "(silent)") << dialogs.log().join('\n').toStdString();
    ASSERT_TRUE(shown);
    EXPECT_EQ(items.State(), nfe::data::dsInsert);
    EXPECT_EQ(Cli_dfe99900::stProd, "9999001");
    EXPECT_EQ(items.FieldByName(QStringLiteral("CDPRODEMIS")).AsString(), formatted("9999001"));

    // Posting again does not ask again: the item already names an AF product; nor does an item
    // of one of the AFs' own products.
    const auto postWithoutAsking = [&] {
        Unasked unasked;
        EXPECT_EQ(refusal([&] { items.Post(); }), QString())
            << dialogs.log().join('\n').toStdString();
        EXPECT_EQ(unasked.opened, 0);
    };
    postWithoutAsking();
    EXPECT_EQ(items.FieldByName(QStringLiteral("CDPRODEMIS")).AsString(), "9999001");
    typeItem(s, grocery_, 1, 5);
    items.SetFieldValue(QStringLiteral("CDPRODEMIS"), QStringLiteral("X-1"));
    postWithoutAsking();
    EXPECT_EQ(items.FieldByName(QStringLiteral("CDPRODEMIS")).AsString(), "X-1");
}

// For the documentation: the dialog over a new item, the AF's second product marked.
TEST_F(AFProducts, ScreenshotOfTheDialog) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    TfrmLancNFEntrada& s = invoiceFromAnAF();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(1), 1, 5);
    items.SetFieldValue(QStringLiteral("CDPRODEMIS"), QStringLiteral("X-1"));
    whenDialogShows([&](TfrmProdNFAF* d) {
        clickBox(d, 1);
        QDir().mkpath(folder);
        QApplication::processEvents();
        EXPECT_TRUE(d->grab().save(QDir(folder).filePath(QStringLiteral("prod-nf-af.png"))));
        d->sbtCancelar->click();
    });
    refusal([&] { items.Post(); });
}

TEST_F(AFProducts, AnItemBeingDeletedIsKeptUnderTheAFProductChosenOrGoesWhenNoneIs) {
    TfrmLancNFEntrada& s = invoiceFromAnAF();
    TClientDataSet& items = s.Records().cdsItemProduto;
    ASSERT_TRUE(items.Locate(QStringLiteral("NRSEQITPROD"), QStringLiteral("0001")));

    dialogs.answerMessage(host::mrYes);
    whenDialogShows([&](TfrmProdNFAF* d) {
        EXPECT_EQ(host::GridText(*d->dbgProdNF, QStringLiteral("CDARVPROD")), formatted("9999001"));
        clickBox(d, 0);
        d->sbtConfirmar->click();
    });
    EXPECT_EQ(refusal([&] { items.Delete(); }), "(silent)");
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "N") << "kept";
    EXPECT_EQ(items.FieldByName(QStringLiteral("CDPRODEMIS")).AsString(),
              formatted(grocery_).remove(u'.'));

    // Cancelling the dialog lets the deletion go on.
    dialogs.answerMessage(host::mrYes);
    whenDialogShows([](TfrmProdNFAF* d) { d->sbtCancelar->click(); });
    refusal([&] { items.Delete(); });
    EXPECT_EQ(items.FieldByName(QStringLiteral("IDDELETE")).AsString(), "S");
}

} // namespace
} // namespace entry::test
