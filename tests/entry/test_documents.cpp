// The small lists of a new invoice against the demo company: its charges, the documents it
// cites and its additional messages, and the origin invoice a return names.

#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "tests/entry/screen_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

class Documents : public EntryScreenTest {
protected:
    // Builds the screen through the fixture, loads the parameters of branch "0001", opens an empty
    // list and presses the include button. Only then does it write the operation type straight
    // into the header. That write runs no exit handler, so a test that needs what the type sets up
    // must call dbeCdTipoOperExit itself.
    TfrmLancNFEntrada& newInvoice(const char* type) {
        TfrmLancNFEntrada& s = makeScreen();
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        s.sbtIncluirClick();
        s.Records().cdsNotaFiscal.SetFieldValue(QStringLiteral("CDTIPOOPER"),
                                                QString::fromLatin1(type));
        // Refusals put the focus on the field at fault: the window must hold the keyboard.
        s.activateWindow();
        // This is EXPECT and not ASSERT because gtest's ASSERT macros can only return from a void
        // function, and this one returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
        return s;
    }

    // Gives the object name of the widget that holds the application's focus, or an empty string
    // when none does. A name comparison then fails plainly instead of dereferencing null.
    static QString focused() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
};

TEST_F(Documents, ChargesStartAtZeroTakeNoNegativeValueAndAreNeverRemoved) {
    TfrmLancNFEntrada& s = newInvoice("09");
    TClientDataSet& charges = s.Records().cdsItemEncargo;
    // Type "09" comes first: the call adds nothing. Once the header says "01", the same call adds
    // four rows, so the call reads the type from the header each time it runs.
    s.AddDefaultCharges();
    EXPECT_EQ(charges.RecordCount(), 0) << "an invoice of type 09 carries no charges";

    s.Records().cdsNotaFiscal.SetFieldValue(QStringLiteral("CDTIPOOPER"), QStringLiteral("01"));
    s.AddDefaultCharges();
    ASSERT_EQ(charges.RecordCount(), 4);
    for (charges.First(); !charges.Eof(); charges.Next())
        EXPECT_EQ(charges.FieldByName(QStringLiteral("VRITEMENCA")).AsFloat(), 0.0);

    // Each case pairs a value typed into the first charge with the text refusal() must report when
    // posting. An empty text means the post is accepted, and a null QVariant stands for a value
    // left blank.
    const struct {
        QVariant value;
        const char* refusal;
    } cases[] = {
        {-0.01, "Valor do item deve ser maior ou igual a zero."},
        {QVariant(), "Valor do item deve ser informado."},
        {0.0, ""},
        {12.5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        // Each case edits the first row again. A refused post is cancelled below, and an accepted
        // one is already posted, so every Edit starts from browse.
        charges.First();
        charges.Edit();
        charges.SetFieldValue(QStringLiteral("VRITEMENCA"), c.value);
        EXPECT_EQ(refusal([&] { charges.Post(); }), QString::fromUtf8(c.refusal));
        // A non-empty refusal must also put the focus on the charges grid with its value column
        // selected. The row is then still being edited, so Cancel drops the refused value.
        if (*c.refusal) {
            EXPECT_EQ(focused(), "dbgItemEncargo");
            EXPECT_EQ(s.dbgItemEncargo->SelectedField()->FieldName(), "VRITEMENCA");
            charges.Cancel();
        }
    }
    // Deleting a charge is refused with no message, which refusal() reports as "(silent)". The
    // count check shows that all four rows are still there.
    EXPECT_EQ(refusal([&] { charges.Delete(); }), "(silent)");
    EXPECT_EQ(charges.RecordCount(), 4);
}

TEST_F(Documents, AdditionalDataNumberFromOneAndTakeARegisteredMessage) {
    TfrmLancNFEntrada& s = newInvoice("01");
    TClientDataSet& messages = s.Records().cdsDadosAdic;
    // CreateDataSet runs only when the dataset is not open yet, so the test works whether or not
    // the new invoice has already opened it.
    if (!messages.Active())
        messages.CreateDataSet();
    messages.Append();
    EXPECT_EQ(messages.FieldByName(QStringLiteral("NRDADOADIC")).AsString(), "001");
    // The row to pick is queued before the edit button is clicked, so the search dialog, when
    // shown, takes the row that holds this text.
    dialogs.pickRowWith(QStringLiteral("ICMS recolhido"));
    s.dbgDadosAdicEditButtonClick();
    // Only the active messages are offered.
    EXPECT_EQ(dialogs.shown(QStringLiteral("search")), QStringList{"Mensagem (3 rows)"});
    EXPECT_EQ(messages.FieldByName(QStringLiteral("CDMENSAGEM")).AsString(), "002");
    EXPECT_EQ(messages.FieldByName(QStringLiteral("DSDADOADIC")).AsString(),
              "ICMS recolhido por substituição tributária.");
    messages.Post();
    messages.Append();
    // After the first row is posted, the next append is numbered "002", one past it.
    EXPECT_EQ(messages.FieldByName(QStringLiteral("NRDADOADIC")).AsString(), "002");
    messages.Cancel();
}

TEST_F(Documents, APurchaseCitesDocumentsFreelyAndRemovesThemOnlyWhenConfirmed) {
    TfrmLancNFEntrada& s = newInvoice("01");
    TClientDataSet& related = s.Records().cdsItemNotaFisc;
    if (!related.Active())
        related.CreateDataSet();
    related.Append();
    EXPECT_EQ(related.FieldByName(QStringLiteral("NRSEQUITNOTA")).AsString(), "001");
    // For type "01" any text is accepted as a cited document, as the empty refusal on Post shows.
    related.SetFieldValue(QStringLiteral("LANCAMENTO"), QStringLiteral("qualquer texto"));
    EXPECT_EQ(refusal([&] { related.Post(); }), QString());
    // The screen's list of cited items is set by hand to this row's text, so the confirmed delete
    // can be seen removing it.
    Cli_dfe99000::stlItemNF = {QStringLiteral("qualquer texto")};

    // The delete is made as a clerk would make it: on the form tab, on the grid's page, with the
    // grid focused.
    s.pgcPadrao->setCurrentWidget(s.tshFormulario);
    s.nbkItensNF->setCurrentIndex(1);
    s.dbgItemNotaFisc->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focused(), "dbgItemNotaFisc");
    // The first answer is "No": the delete is dropped silently and the row stays. The second
    // answer is "Yes": the row and its entry in stlItemNF both go.
    dialogs.answerMessage(host::mrNo);
    EXPECT_EQ(refusal([&] { related.Delete(); }), "(silent)");
    EXPECT_EQ(related.RecordCount(), 1);
    dialogs.answerMessage(host::mrYes);
    EXPECT_EQ(refusal([&] { related.Delete(); }), QString());
    EXPECT_EQ(related.RecordCount(), 0);
    EXPECT_TRUE(Cli_dfe99000::stlItemNF.isEmpty());
    EXPECT_EQ(dialogs.shown(QStringLiteral("message")).value(0), "Confirma exclusão do ítem ?");
}

// A transfer bills simple remittances of the issuing branch: what is typed is read as a launch of
// the receiving branch, and only a stored remittance not billed yet may be cited.
TEST_F(Documents, ATransferCitesOnlyRemittancesItMayBill) {
    TfrmLancNFEntrada& s = newInvoice("05");
    // Running the type's exit handler applies what type "05" sets up. ASSERT stops the test if the
    // type itself is refused.
    ASSERT_EQ(refusal([&] { s.dbeCdTipoOperExit(); }), QString());
    // The issuing branch, "0002", differs from the receiving branch "0001" that typed launches are
    // read against.
    s.Records().cdsNotaFiscal.SetFieldValue(QStringLiteral("CDFILIEMIT"), QStringLiteral("0002"));
    TClientDataSet& related = s.Records().cdsItemNotaFisc;
    if (!related.Active())
        related.CreateDataSet();
    // A pending insert or edit is cancelled, so every case's Append starts from browse.
    if (related.State() != nfe::data::dsBrowse)
        related.Cancel();
    const struct {
        const char* typed;
        const char* refusal;
        const char* shown; // the row's text after the check
    } cases[] = {
        {"", "Lançamento deve ser informado.", ""},
        {"987654", "Lançamento não cadastrado.", "0001 - 0000987654"},
        // A stored purchase of the branch is no remittance of the issuing branch.
        {"3", "Lançamento de simples remessa já cobrado anteriormente em outro documento.",
         "0001 - 0000000003"},
    };
    // A refused row still shows the normalised text. "987654" becomes "0001 - 0000987654": the
    // receiving branch, " - ", then the number zero-padded to ten digits. "3" becomes "0001 -
    // 0000000003" in the same way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        related.Append();
        related.SetFieldValue(QStringLiteral("LANCAMENTO"), QString::fromLatin1(c.typed));
        EXPECT_EQ(refusal([&] { related.Post(); }), QString::fromUtf8(c.refusal));
        EXPECT_EQ(related.FieldByName(QStringLiteral("LANCAMENTO")).AsString(),
                  QString::fromLatin1(c.shown));
        // Every row is cancelled whether it was refused or not, which the final count relies on.
        related.Cancel();
    }
    EXPECT_EQ(related.RecordCount(), 0) << "nothing refused is kept";
}

TEST_F(Documents, AnOriginNamedByTheInvoiceMustBeKnown) {
    // An order on another's account names the supplier's invoice it came with; it may leave it
    // for later, but what it names must be one of the supplier's invoices.
    TfrmLancNFEntrada& s = newInvoice("14");
    ASSERT_EQ(refusal([&] { s.dbeCdTipoOperExit(); }), QString());
    // For type "14" the exit handler shows the origin page at index 0.
    ASSERT_EQ(s.nbkNFOrigem->currentIndex(), 0);
    // The two boxes are enabled by hand, so the typed text and the exit handlers act on them.
    s.dbeCdSerie->setEnabled(true);
    s.dbeNrNotaFisc->setEnabled(true);
    const struct {
        QLineEdit* box;
        const char* typed;
        // Each case carries the exit handler of its own box, so refusal() runs the check that
        // belongs to the typed field.
        std::function<void()> exit;
        const char* refusal;
    } cases[] = {
        {s.dbeCdSerie, "", [&] { s.dbeCdSerieExit(); }, ""},
        {s.dbeCdSerie, "ZZ", [&] { s.dbeCdSerieExit(); },
         "Série da nota fiscal de origem não cadastrada."},
        {s.dbeNrNotaFisc, "", [&] { s.dbeNrNotaFiscExit(); }, ""},
        {s.dbeNrNotaFisc, "999999", [&] { s.dbeNrNotaFiscExit(); },
         "Nº da nota fiscal de origem não cadastrado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(refusal(c.exit), QString::fromUtf8(c.refusal));
        // An empty box is accepted. An unknown series or number is refused and puts the focus back
        // on the box at fault.
        if (*c.refusal) {
            EXPECT_EQ(focused(), c.box->objectName());
        }
    }
}

TEST_F(Documents, AReturnThatRequiresItsOriginCannotLeaveItOut) {
    TfrmLancNFEntrada& s = newInvoice("03");
    ASSERT_EQ(refusal([&] { s.dbeCdTipoOperExit(); }), QString());
    // For type "03" the exit handler shows the origin page at index 1, where a single origin or a
    // list can be chosen.
    ASSERT_EQ(s.nbkNFOrigem->currentIndex(), 1);
    const QString required = QStringLiteral("Nº da nota fiscal de origem deve ser informado.");
    // One origin: its number.
    s.rbtUnica->click();
    EXPECT_EQ(refusal([&] { s.Vd_NFOrigObrig(); }), required);
    EXPECT_EQ(focused(), "dbeNumeroSaida");
    // A list of origins: at least one chosen.
    s.rbtLista->click();
    EXPECT_FALSE(s.dbeNumeroSaida->isEnabled());
    EXPECT_TRUE(s.btpLista->isEnabled());
    EXPECT_EQ(refusal([&] { s.Vd_NFOrigObrig(); }), required);
    EXPECT_EQ(focused(), "rbtLista");
    // A list holding one origin, in the comma-led text the screen keeps, is enough to pass the
    // check.
    Cli_dfe99000::stListDevol = QStringLiteral(",0001 - 0000000001");
    EXPECT_EQ(refusal([&] { s.Vd_NFOrigObrig(); }), QString());
}

TEST_F(Documents, Screenshot) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    TfrmLancNFEntrada& s = newInvoice("03");
    s.resize(1100, 640);
    ASSERT_EQ(refusal([&] { s.dbeCdTipoOperExit(); }), QString());
    s.rbtLista->click();
    TClientDataSet& related = s.Records().cdsItemNotaFisc;
    if (!related.Active())
        related.CreateDataSet();
    if (related.State() != nfe::data::dsBrowse)
        related.Cancel();
    // The related-document checks are off only while this made-up origin row is posted, so a
    // launch that is not stored is still accepted. They are turned back on at once.
    s.Records().SetRelatedDocumentChecks(false);
    related.Append();
    related.SetFieldValue(QStringLiteral("LANCAMENTO"), QStringLiteral("0001 - 0000000042"));
    related.SetFieldValue(QStringLiteral("CDFILIALIT"), QStringLiteral("0001"));
    related.SetFieldValue(QStringLiteral("NRLANCTONFIT"), QStringLiteral("0000000042"));
    related.SetFieldValue(QStringLiteral("CDSERIEENTR"), QStringLiteral("1"));
    related.SetFieldValue(QStringLiteral("NRNOTAFISC"), QStringLiteral("000004217"));
    related.SetFieldValue(QStringLiteral("NMRAZSOCFORN"), QStringLiteral("Mercado Boa Vista Ltda"));
    related.SetFieldValue(QStringLiteral("VRNOTAFISC"), 1873.4);
    related.Post();
    s.Records().SetRelatedDocumentChecks(true);
    // Pending events are processed, so the widgets paint the new row before grab() takes the
    // picture. mkpath creates the folder if it is missing.
    QApplication::processEvents();
    QDir().mkpath(folder);
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("entry-return-origin.png"))));
}

} // namespace
} // namespace entry::test
