// The freight-bill screen against the real server and the demo company: linking a freight bill
// to a purchase from the entry screen's toggle, the filters' checks, a side linked already, and
// the toggle released on an invoice shown (the link, read-only) or typed (its document dropped).

#include "package/creators.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/db_grid.h"
#include "screens/conhe_transp/conhe_transp.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/modal.h"
#include "tests/support/host/qt_warnings.h"
#include "tests/support/server/nf_calls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using nfe::data::TClientDataSet;

// The demo's documents at branch 0001: a purchase and a freight bill no link names yet, and a
// purchase already linked with the freight bill that carried it.
const QString kFreePurchase = QStringLiteral(
    "SELECT MIN(N.NRLANCTONF) FROM NOTAFISCAL N WHERE N.CDFILIAL = '0001' AND N.CDTIPOOPER = "
    "'01' AND N.IDSTATUS <> 'C' AND N.CDMODDOCFISC NOT IN ('57', '08') AND NOT EXISTS (SELECT 1 "
    "FROM ITEMNOTAFISC R WHERE R.CDFILIAL = N.CDFILIAL AND R.NRLANCTONF = N.NRLANCTONF)");
const QString kFreeBill = QStringLiteral(
    "SELECT MIN(N.NRLANCTONF) FROM NOTAFISCAL N WHERE N.CDFILIAL = '0001' AND N.CDMODDOCFISC IN "
    "('57', '08') AND N.IDSTATUS <> 'C' AND NOT EXISTS (SELECT 1 FROM ITEMNOTAFISC R WHERE "
    "R.CDFILIALIT = N.CDFILIAL AND R.NRLANCTONFIT = N.NRLANCTONF)");
const QString kLinkedPurchase = QStringLiteral(
    "SELECT MIN(R.NRLANCTONF) FROM ITEMNOTAFISC R JOIN NOTAFISCAL F ON F.CDFILIAL = R.CDFILIALIT "
    "AND F.NRLANCTONF = R.NRLANCTONFIT WHERE R.CDFILIAL = '0001' AND F.CDMODDOCFISC IN ('57', "
    "'08')");

class ConheTranspTest : public entry::test::EntryScreenTest {
protected:
    static QString value(const QString& sql) { return nfe::fixture::queryText(server(), sql); }
    static QString text(const TClientDataSet& ds, const char* field) {
        return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
    }
    // The freight bill a stored purchase is linked with ("" when none).
    static QString linkOf(const QString& purchase) {
        return value("SELECT MIN(NRLANCTONFIT) FROM ITEMNOTAFISC WHERE CDFILIAL = '0001' AND "
                     "NRLANCTONF = '" +
                     purchase + "'");
    }

    // A freight screen of its own in linking mode, both lists loaded for every status.
    TfrmConheTransp& linkingScreen() {
        Cli_dfe99700::boAlteraDoc = true;
        screen_ = std::make_unique<TfrmConheTransp>();
        screen_->show();
        for (TfrmConheTransp::Side* side : {&screen_->transp, &screen_->compra}) {
            side->status->setCurrentIndex(3); // "Todas"
            screen_->panFiltroExit(*side);
        }
        return *screen_;
    }
    // Marks (or unmarks) the row of launch of branch 0001, as the space bar does.
    static void markRow(TfrmConheTransp::Side& side, const QString& launch) {
        ASSERT_TRUE(side.list->Locate(QStringLiteral("CDFILIAL;NRLANCTONF"),
                                      QVariantList{QStringLiteral("0001"), launch}))
            << launch.toStdString();
        QTest::keyClick(side.grid, Qt::Key_Space);
    }

    std::unique_ptr<TfrmConheTransp> screen_;
    host::test::FailOnQtWarnings qtWarnings;
};

// The clerk on a purchase presses the toggle, leaves the freight filter with Tab (which loads the
// list), marks a freight bill and the purchase, and confirms: the link is stored, the screen
// closes and the entry screen shows the freight bill among its related documents, toggle down.
TEST_F(ConheTranspTest, LinkingFromTheEntryScreenStoresTheLinkAndShowsIt) {
    const QString purchase = value(kFreePurchase), bill = value(kFreeBill);
    ASSERT_FALSE(purchase.isEmpty() || bill.isEmpty());
    TfrmLancNFEntrada& entry = entryOn(purchase);
    ASSERT_FALSE(entry.mnuConheTransp->isChecked());

    bool accepted = false;
    host::test::whenModalShows<TfrmConheTransp>([&](TfrmConheTransp* d) {
        EXPECT_TRUE(d->sbtConfirmar->isEnabled());
        EXPECT_EQ(d->cbbStatusTransp->currentText(), QStringLiteral("Pendente"));
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        d->cbbStatusTransp->setCurrentIndex(3);
        d->cbbStatusTransp->setFocus(Qt::OtherFocusReason);
        // The activation under way may move the focus once more before it settles.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (QApplication::focusWidget() != d->cbbStatusTransp)
                d->cbbStatusTransp->setFocus(Qt::OtherFocusReason);
            return QApplication::focusWidget() == d->cbbStatusTransp;
        }));
        QTest::keyClick(d->cbbStatusTransp, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d->dbgPadrao);
        // The panel's exit runs once the focus change is over.
        QTest::qWait(50);
        EXPECT_FALSE(d->cdsNfTransp.IsEmpty());
        markRow(d->transp, bill);
        d->compra.status->setCurrentIndex(3);
        d->panFiltroCompExit();
        markRow(d->compra, purchase);
        d->sbtConfirmar->click();
        accepted = d->result() == QDialog::Accepted;
        if (!accepted)
            d->reject();
    });
    entry.mnuConheTransp->trigger();
    EXPECT_TRUE(accepted) << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(linkOf(purchase), bill);
    EXPECT_EQ(text(entry.Records().cdsItemNotaFisc, "NRLANCTONFIT"), bill);
    EXPECT_TRUE(entry.mnuConheTransp->isChecked());
}

TEST_F(ConheTranspTest, FiltersAreCheckedWhenTheirPanelIsLeft) {
    TfrmConheTransp& s = linkingScreen();
    TfrmConheTransp::Side& side = s.transp;
    struct Case {
        const char *supplier, *from, *to;
        QString refusal;
    };
    const Case cases[] = {
        {"99.999.999/0001-91", "", "", "Fornecedor não cadastrado."},
        {"", "", "30/06/2024", "Data de entrada Inicial deve ser informada."},
        {"", "01/05/2024", "", "Data de entrada Final deve ser informada."},
        {"", "30/06/2024", "01/05/2024",
         "Data de entrada inicial deve ser menor ou igual a data  de entrada final."},
        {"", "01/05/2024", "30/06/2024", ""},
    };
    for (const Case& c : cases) {
        side.supplier->setText(QString::fromLatin1(c.supplier));
        side.from->setText(QString::fromLatin1(c.from));
        side.to->setText(QString::fromLatin1(c.to));
        EXPECT_EQ(refusal([&] { s.panFiltroExit(side); }), c.refusal) << c.supplier << c.from;
    }

    // A carrier typed bare is found, shown in its picture with its name, and narrows the list.
    const QString carrier =
        value("SELECT MIN(NRINSJURNF) FROM NOTAFISCAL WHERE CDMODDOCFISC = '57'");
    side.supplier->setText(carrier);
    side.from->clear();
    side.to->clear();
    s.panFiltroExit(side);
    EXPECT_EQ(side.supplier->text().size(), 18) << side.supplier->text().toStdString();
    EXPECT_FALSE(side.supplierName->text().isEmpty());
    ASSERT_FALSE(s.cdsNfTransp.IsEmpty());
    for (s.cdsNfTransp.First(); !s.cdsNfTransp.Eof(); s.cdsNfTransp.Next())
        EXPECT_EQ(s.cdsNfTransp.FieldByName(QStringLiteral("NRINSJURFORN")).AsString(), carrier);

    // Entering the panel again closes its list until it is left.
    s.panFiltroEnter(side);
    EXPECT_FALSE(s.cdsNfTransp.Active());
}

// Marking: the space bar toggles the current row; the mark column's title marks every row, or
// unmarks them all when the current one is marked. Confirming needs both current rows marked,
// and a side linked already is refused naming both current rows.
TEST_F(ConheTranspTest, ConfirmingNeedsBothRowsMarkedAndRefusesASideLinkedAlready) {
    const QString purchase = value(kFreePurchase), bill = value(kFreeBill);
    const QString linked = value(kLinkedPurchase);
    const QString linkedBill = linkOf(linked);
    TfrmConheTransp& s = linkingScreen();

    const int mark = host::IndiceCol(*s.dbgNfCompra, QStringLiteral("IDCHECK"));
    s.dbgNfCompra->horizontalHeader()->sectionClicked(mark);
    const auto marked = [&](TClientDataSet& list) {
        int n = 0;
        for (list.First(); !list.Eof(); list.Next())
            n += text(list, "IDCHECK") == u"C";
        return n;
    };
    EXPECT_EQ(marked(s.cdsNfCompra), s.cdsNfCompra.RecordCount());
    s.dbgNfCompra->horizontalHeader()->sectionClicked(mark);
    EXPECT_EQ(marked(s.cdsNfCompra), 0);
    // A click on the current row's mark toggles it, once each time.
    const QPoint box =
        s.dbgPadrao->visualRect(s.dbgPadrao->model()->index(s.cdsNfTransp.RecNo() - 1, mark))
            .center();
    QTest::mouseClick(s.dbgPadrao->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(text(s.cdsNfTransp, "IDCHECK"), "C");
    QTest::mouseClick(s.dbgPadrao->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(text(s.cdsNfTransp, "IDCHECK"), "U");

    markRow(s.compra, purchase);
    EXPECT_EQ(refusal([&] { s.sbtConfirmaClick(); }),
              "Documento de Conhecimento de Transporte deve ser informado.");
    markRow(s.transp, bill);
    markRow(s.compra, purchase); // unmarked again
    EXPECT_EQ(refusal([&] { s.sbtConfirmaClick(); }), "Documento de Compra deve ser informado.");

    // The freight bill of a stored link, with a free purchase.
    markRow(s.transp, bill);
    markRow(s.transp, linkedBill);
    markRow(s.compra, purchase);
    EXPECT_EQ(refusal([&] { s.sbtConfirmaClick(); }),
              "Conhecimento de transporte Lançamento:   0001/" + linkedBill +
                  " já associado a nota de compra Lançamento:   0001/" + purchase + ".");
    EXPECT_EQ(linkOf(purchase), QString());
}

// Released on a linked purchase only shown: the toggle stays down and the screen shows the link
// read-only. Released while the purchase is typed: its related document goes, no screen opens.
TEST_F(ConheTranspTest, ReleasingTheToggleViewsTheLinkOrDropsItWhileTyping) {
    const QString purchase = value(kLinkedPurchase), bill = linkOf(purchase);
    TfrmLancNFEntrada& entry = entryOn(purchase);
    ASSERT_TRUE(entry.mnuConheTransp->isChecked());

    QStringList shown;
    host::test::whenModalShows<TfrmConheTransp>([&](TfrmConheTransp* d) {
        EXPECT_FALSE(d->sbtConfirmar->isEnabled());
        EXPECT_FALSE(d->panFiltroTransp->isEnabled() || d->panFiltroComp->isEnabled());
        for (TClientDataSet* list : {&d->cdsNfTranspAux, &d->cdsNfCompraAux})
            for (list->First(); !list->Eof(); list->Next())
                shown << text(*list, "NRLANCTONF");
        d->reject();
    });
    entry.mnuConheTransp->trigger();
    EXPECT_TRUE(shown.contains(bill) && shown.contains(purchase)) << shown.join(',').toStdString();
    EXPECT_TRUE(entry.mnuConheTransp->isChecked());

    TClientDataSet& header = entry.Records().cdsNotaFiscal;
    if (!header.Active())
        header.CreateDataSet();
    header.Append();
    // Typing operation type 01 on the header enables the toggle again.
    entry.mnuConheTransp->setEnabled(true);
    const int before = entry.Records().cdsItemNotaFisc.RecordCount();
    entry.mnuConheTransp->trigger();
    EXPECT_FALSE(entry.mnuConheTransp->isChecked());
    EXPECT_EQ(entry.Records().cdsItemNotaFisc.RecordCount(), before - 1);
    EXPECT_EQ(entry.Records().cdsItemNotaFisc.ChangeCount(), 1);
    header.Cancel();
}

TEST_F(ConheTranspTest, Screenshot) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    QDir().mkpath(folder);
    TfrmConheTransp& s = linkingScreen();
    markRow(s.transp, value(kFreeBill));
    markRow(s.compra, value(kFreePurchase));
    QApplication::processEvents();
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("freight-bills.png"))));
}

} // namespace
