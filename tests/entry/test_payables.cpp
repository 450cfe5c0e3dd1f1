// A new invoice's instalments against the demo company and the in-process server: the split of
// the payable amount by the supplier's payment form, the invoices that owe nothing, and the
// checks of an instalment typed by hand.

#include "package/module_vars.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "tests/entry/screen_fixture.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

// Midnight of the given day, as a QDateTime because the header and instalment dates are set and
// read as date-times; instalments() prints only the date part.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Fixture helpers sit on EntryScreenTest: they set supplier 000001's payment form on the server,
// open a new purchase, and read and write the header and instalment datasets of the screen.
class Payables : public EntryScreenTest {
protected:
    // Supplier 000001 pays by the form `form` ("" for none).
    static void supplierPaysBy(const char* form) {
        // An empty form clears both columns to NULL; otherwise the form type is '1' and the code
        // is the quoted form, so "003" writes IDTPFORPGTFO = '1' and CDFORMAPAGTO = '003'.
        const bool none = !*form;
        server().exec(QStringLiteral("UPDATE FORNECEDOR SET IDTPFORPGTFO = %1, CDFORMAPAGTO = %2 "
                                     "WHERE CDFORNECED = '000001'")
                          .arg(none ? QStringLiteral("NULL") : QStringLiteral("'1'"),
                               none ? QStringLiteral("NULL")
                                    : QStringLiteral("'%1'").arg(QString::fromLatin1(form))));
    }

    // A new purchase of supplier 000001, typed as a clerk types it, issued on 01/06/2024.
    TfrmLancNFEntrada& newPurchase() {
        TfrmLancNFEntrada& s = makeScreen();
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        s.sbtIncluirClick();
        s.activateWindow();
        // The window must be active before the focus and key clicks below, since QTest key events
        // go to the focused widget.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
        auto& q = s.lookups.qryFornePadr;
        // The supplier lookup is reopened for 000001 only to read its NRINSJURFORN, which is then
        // typed into the document box as a clerk would.
        TEntryLookups::Reopen(q, {{QStringLiteral("P_CDFORNECED"), QStringLiteral("000001")}});
        s.dbeNrInsJurNF->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(s.dbeNrInsJurNF, q.FieldByName(QStringLiteral("NRINSJURFORN")).AsString());
        // Tabbing out of the box is what fills the header's supplier, checked below; any dialogs
        // shown on the way are printed if it fails.
        QTest::keyClick(s.dbeNrInsJurNF, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(header(s, "CDFORNECED"), "000001") << dialogs.log().join('\n').toStdString();
        set(s, "DTEMISSAO", day(2024, 6, 1));
        set(s, "DTENTRSAID", day(2024, 6, 10));
        // Messages raised while opening the purchase are dropped so each test sees only those of
        // its own steps.
        dialogs.clear();
        return s;
    }

    // Writes straight into the header record, not through a widget, yet the dataset's change
    // handling still runs: setting VRNOTAFISC alone generates the instalments in the first test.
    static void set(TfrmLancNFEntrada& s, const char* field, const QVariant& value) {
        s.Records().cdsNotaFiscal.SetFieldValue(QString::fromLatin1(field), value);
    }
    static QString header(TfrmLancNFEntrada& s, const char* field) {
        return s.Records().cdsNotaFiscal.FieldByName(QString::fromLatin1(field)).AsString();
    }

    // Each instalment as "seq days dd/MM/yyyy value".
    static QStringList instalments(TfrmLancNFEntrada& s) {
        QStringList out;
        TClientDataSet& p = s.Records().cdsContaPagar;
        // An inactive payables dataset yields an empty list rather than an error, which the tests
        // read as no instalments.
        if (!p.Active())
            return out;
        // Walks from the first record to Eof, leaving the cursor past the last one, so callers
        // that edit afterwards call First() again.
        for (p.First(); !p.Eof(); p.Next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(p.FieldByName(QStringLiteral("NRSEQVENPAG")).AsString())
                       .arg(p.FieldByName(QStringLiteral("QTDIASVENPAG")).AsFloat())
                       .arg(p.FieldByName(QStringLiteral("DTORIGVENPAG"))
                                .AsDateTime()
                                .date()
                                .toString(QStringLiteral("dd/MM/yyyy")))
                       .arg(p.FieldByName(QStringLiteral("VRORIGPAG")).AsFloat(), 0, 'f', 2);
        // Days go through the default number format, so 30.0 prints as "30"; values keep two
        // decimals, e.g. "333.34".
        return out;
    }
};

TEST_F(Payables, TheInvoiceValueIsSplitByTheSuppliersPaymentForm) {
    supplierPaysBy("003"); // 30/60/90 days
    TfrmLancNFEntrada& s = newPurchase();
    // Typing the value generates them at once: the rounding difference goes to the first.
    set(s, "VRNOTAFISC", 1000.0);
    // 1000 / 3 is 333.33 three times, 999.99 in all, so the 0.01 left goes to the first; the dates
    // are the issue date 01/06 plus 30, 60 and 90 days.
    EXPECT_EQ(instalments(s), (QStringList{"01 30 01/07/2024 333.34", "02 60 31/07/2024 333.33",
                                           "03 90 30/08/2024 333.33"}));
    EXPECT_EQ(s.TotalVencimentos(), 1000.0);
    TClientDataSet& p = s.Records().cdsContaPagar;
    p.First();
    EXPECT_EQ(p.FieldByName(QStringLiteral("IDSTATPAG")).AsString(), "A");
    // A new instalment starts with status "A" and its current value equal to its original value.
    EXPECT_EQ(p.FieldByName(QStringLiteral("VRATUAPAG")).AsFloat(), 333.34);
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList());
}

TEST_F(Payables, ASupplierWithoutPaymentFormStopsTheGeneration) {
    supplierPaysBy("");
    TfrmLancNFEntrada& s = newPurchase();
    // refusal returns the text of the message that stopped the call, or an empty string when
    // nothing stopped it.
    EXPECT_EQ(refusal([&] { set(s, "VRNOTAFISC", 250.0); }),
              "Operação bloqueada! AF e/ou Fornecedor sem forma de pagamento definida.");
    EXPECT_TRUE(instalments(s).isEmpty());
}

// Invoices that owe nothing, or whose payables are not this screen's, get no instalment and no
// message.
TEST_F(Payables, InvoicesThatOweNothingGetNoInstalment) {
    supplierPaysBy("002");
    const struct {
        const char* name;
        std::function<void(TfrmLancNFEntrada&)> prepare;
    } cases[] = {
        {"value 0", [](TfrmLancNFEntrada& s) { set(s, "VRNOTAFISC", 0.0); }},
        {"type without payables", [](TfrmLancNFEntrada& s) { set(s, "CDTIPOOPER", "07"); }},
        {"client's invoice", [](TfrmLancNFEntrada& s) { set(s, "IDORIGDESTNF", "C"); }},
        {"payable released", [](TfrmLancNFEntrada& s) { set(s, "IDDOCFINANC", "L"); }},
        {"integrated elsewhere", [](TfrmLancNFEntrada& s) { set(s, "CDINTEGRACAO", "X-0042"); }},
        {"withheld taxes take it all",
         [](TfrmLancNFEntrada& s) {
             TClientDataSet& totals = s.Records().cdsTrabImposNFTot;
             if (!totals.Active())
                 totals.CreateDataSet();
             // The flag is put back to its earlier value, not forced on, so the loop's own setting
             // still decides how GravaVencimento runs.
             const bool was = Cli_dfe99000::boAlteraNF;
             Cli_dfe99000::boAlteraNF = false;
             totals.Append();
             totals.SetFieldValue(QStringLiteral("CDIMPOSTOT"), QStringLiteral("99"));
             totals.SetFieldValue(QStringLiteral("IDTRATIMPO"), QStringLiteral("R"));
             // A withheld ('R') tax of 400 matches the invoice value of 400 set by the loop,
             // leaving nothing to pay.
             totals.SetFieldValue(QStringLiteral("VRIMPOSTOT"), 400.0);
             totals.Post();
             Cli_dfe99000::boAlteraNF = was;
         }},
    };
    // Each case opens a fresh purchase, and SCOPED_TRACE names the case in any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmLancNFEntrada& s = newPurchase();
        Cli_dfe99000::boAlteraNF = false; // typed without the change hooks
        set(s, "VRNOTAFISC", 400.0);
        c.prepare(s);
        // The hooks are back on before the call, so GravaVencimento itself must skip these
        // invoices, with no refusal, no instalment and no dialog at all.
        Cli_dfe99000::boAlteraNF = true;
        EXPECT_EQ(refusal([&] { s.GravaVencimento(); }), QString());
        EXPECT_TRUE(instalments(s).isEmpty()) << instalments(s).join(", ").toStdString();
        EXPECT_EQ(dialogs.log(), QStringList());
    }
}

// Entering the instalment grid checks what the header still owes, as entering the items does,
// before the payable amount is split: a triangular purchase without its remittance gets none.
TEST_F(Payables, EnteringTheInstalmentsChecksTheHeaderBeforeSplittingTheAmount) {
    supplierPaysBy("002"); // 30 days
    const struct {
        const char* triangular;
        const char* refusal;
        int instalments;
    } cases[] = {
        {"S", "Fornecedor da nota fiscal de remessa deve ser informado.", 0},
        {"N", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triangular);
        // The operation type is changed on the server before the screen opens, so the new purchase
        // reads the triangular setting of this case.
        server().exec(QStringLiteral("UPDATE TIPOOPERAC SET IDOPTRIANGULAR = '%1' WHERE "
                                     "IDENTRSAIDOP = 'E' AND CDTIPOOPER = '01'")
                          .arg(QString::fromLatin1(c.triangular)));
        TfrmLancNFEntrada& s = newPurchase();
        // The update only touches entry type 01, so the purchase must default to it for the case
        // to mean anything.
        ASSERT_EQ(header(s, "CDTIPOOPER"), "01");
        Cli_dfe99000::boAlteraNF = false; // typed without the change hooks
        set(s, "VRNOTAFISC", 500.0);
        Cli_dfe99000::boAlteraNF = true;
        // With the hooks off, setting the value made no instalment, so any instalment counted
        // below comes from entering the grid.
        ASSERT_TRUE(instalments(s).isEmpty());
        s.pgcPadrao->setCurrentWidget(s.tshVencimento);
        if (QWidget* before = QApplication::focusWidget())
            before->clearFocus(); // coming from no control of the screen
        // Only the messages raised by focusing the grid are compared.
        dialogs.clear();
        // Tab focus on the grid is what runs its entry check: with 'S' it refuses for the missing
        // remittance supplier and makes none, with 'N' it makes the single 30-day instalment.
        s.dbgContaPagar->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
                  c.refusal ? QStringList{QString::fromUtf8(c.refusal)} : QStringList());
        EXPECT_EQ(instalments(s).size(), c.instalments) << instalments(s).join(", ").toStdString();
    }
}

TEST_F(Payables, AnInstalmentTypedByHandIsChecked) {
    supplierPaysBy("002"); // 30 days
    TfrmLancNFEntrada& s = newPurchase();
    set(s, "VRNOTAFISC", 500.0);
    // 500 at 30 days from 01/06 gives one instalment due 01/07.
    ASSERT_EQ(instalments(s), QStringList{"01 30 01/07/2024 500.00"});
    s.pgcPadrao->setCurrentWidget(s.tshVencimento);
    TClientDataSet& p = s.Records().cdsContaPagar;
    const struct {
        const char* field;
        QVariant value;
        const char* refusal;
        const char* column;
    } cases[] = {
        {"DTORIGVENPAG", day(2024, 5, 31),
         "Data de vencimento deve ser maior ou igual à data de emissão.", "DTORIGVENPAG"},
        {"QTDIASVENPAG", -1.0, "Nº de dias deve ser maior ou igual a zero.", "QTDIASVENPAG"},
        {"VRORIGPAG", 0.0, "Valor deve ser maior que zero.", "VRORIGPAG"},
        {"CDTPCTPAGAR", "999", "Tipo de conta a pagar não cadastrado.", "CDTPCTPAGAR"},
        // The issue date itself is a due date of 0 days; a known type brings its class.
        {"DTORIGVENPAG", day(2024, 6, 1), "", nullptr},
        {"CDTPCTPAGAR", "2", "", nullptr},
    };
    // Each case edits the first instalment; refused values are cancelled, while accepted ones stay
    // posted and carry into later cases and the checks after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        p.First();
        p.Edit();
        p.SetFieldValue(QString::fromLatin1(c.field), c.value);
        // Messages are read as UTF-8 because they carry accented letters.
        EXPECT_EQ(refusal([&] { p.Post(); }), QString::fromUtf8(c.refusal));
        if (c.column) {
            // A refusal sends the clerk back to the instalment tab with the grid on the column of
            // the field at fault.
            EXPECT_EQ(s.pgcPadrao->currentWidget(), s.tshVencimento);
            EXPECT_EQ(QString(s.dbgContaPagar->SelectedField()->FieldName()),
                      QString::fromLatin1(c.column));
            p.Cancel();
        }
    }
    // The due date 01/06 equals the issue date, so its days became 0; the value is untouched.
    EXPECT_EQ(instalments(s), QStringList{"01 0 01/06/2024 500.00"});
    // Type "2" is stored as "000002" and brings class 210102 with it.
    EXPECT_EQ(p.FieldByName(QStringLiteral("CDTPCTPAGAR")).AsString(), "000002");
    EXPECT_EQ(p.FieldByName(QStringLiteral("CDCLASSFINA")).AsString(), "210102");
    // At closing no due date may lie before the issue date either.
    set(s, "DTEMISSAO", day(2024, 6, 5));
    EXPECT_EQ(refusal([&] { s.Vd_DataVenc(); }),
              "Data de vencimento deve ser maior ou igual à data de emissão.");
}

// Leaving the supplier's box offers to make the instalments again only for another supplier:
// passing through it, as leaving the header does, keeps what the clerk typed.
TEST_F(Payables, TheInstalmentsAreOfferedAgainOnlyForAnotherSupplier) {
    supplierPaysBy("002");
    TfrmLancNFEntrada& s = newPurchase();
    set(s, "VRNOTAFISC", 500.0);
    ASSERT_EQ(instalments(s).size(), 1);
    // With the same supplier, leaving the document box or the header asks nothing and keeps the
    // instalments.
    EXPECT_EQ(refusal([&] { s.dbeNrInsJurNFExit(); }), QString());
    EXPECT_EQ(refusal([&] { s.panExit(); }), QString());
    EXPECT_TRUE(dialogs.shown(QStringLiteral("message")).isEmpty());

    auto& q = s.lookups.qryFornePadr;
    TEntryLookups::Reopen(q, {{QStringLiteral("P_CDFORNECED"), QStringLiteral("000002")}});
    set(s, "IDTPIJURNF", q.FieldByName(QStringLiteral("IDTPIJURFORN")).AsString());
    set(s, "NRINSJURNF", q.FieldByName(QStringLiteral("NRINSJURFORN")).AsString());
    // The queued answer declines the offer to make the instalments again.
    dialogs.answerMessage(host::mrNo);
    EXPECT_EQ(refusal([&] { s.dbeNrInsJurNFExit(); }), QString());
    EXPECT_EQ(dialogs.shown(QStringLiteral("message")).size(), 1);
    // A second exit with the supplier unchanged asks nothing more.
    EXPECT_EQ(refusal([&] { s.dbeNrInsJurNFExit(); }), QString());
    EXPECT_TRUE(dialogs.shown(QStringLiteral("message")).isEmpty()) << "asked once per supplier";
}

// Making the instalments again for another supplier skips the checks of a hand-typed one only
// while it runs: an instalment typed afterwards is checked and its due date follows its days.
TEST_F(Payables, AfterRegeneratingThemHandTypedInstalmentsAreCheckedAgain) {
    supplierPaysBy("002");
    TfrmLancNFEntrada& s = newPurchase();
    set(s, "VRNOTAFISC", 500.0);
    auto& q = s.lookups.qryFornePadr;
    TEntryLookups::Reopen(q, {{QStringLiteral("P_CDFORNECED"), QStringLiteral("000002")}});
    set(s, "IDTPIJURNF", q.FieldByName(QStringLiteral("IDTPIJURFORN")).AsString());
    set(s, "NRINSJURNF", q.FieldByName(QStringLiteral("NRINSJURFORN")).AsString());
    // This time the offer is accepted, so the instalments are made again for supplier 000002.
    dialogs.answerMessage(host::mrYes);
    ASSERT_EQ(refusal([&] { s.dbeNrInsJurNFExit(); }), QString());
    ASSERT_EQ(dialogs.shown(QStringLiteral("message")).size(), 1);
    // The generation flag is off again once the regeneration has run, which is what lets the
    // checks below apply.
    EXPECT_FALSE(Cli_dfe99000::boGeraVenc);

    s.pgcPadrao->setCurrentWidget(s.tshVencimento);
    TClientDataSet& p = s.Records().cdsContaPagar;
    p.First();
    p.Edit();
    p.SetFieldValue(QStringLiteral("QTDIASVENPAG"), -1.0);
    // The refused post leaves the record in edit, so the next value is set and posted without
    // calling Edit again.
    EXPECT_EQ(refusal([&] { p.Post(); }), "Nº de dias deve ser maior ou igual a zero.");
    p.SetFieldValue(QStringLiteral("QTDIASVENPAG"), 10.0);
    EXPECT_EQ(refusal([&] { p.Post(); }), QString());
    // Section 1 to 2 picks the days and the date: 01/06 plus 10 days is 11/06.
    EXPECT_EQ(instalments(s).first().section(u' ', 1, 2), "10 11/06/2024");
}

TEST_F(Payables, Screenshot) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    // Without a folder in NFE_SCREENSHOTS the test is skipped, so normal runs write no file.
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    supplierPaysBy("003");
    TfrmLancNFEntrada& s = newPurchase();
    // A fixed size keeps the image the same from run to run.
    s.resize(1100, 640);
    set(s, "CDSERIEENTR", QStringLiteral("1"));
    set(s, "NRNOTAFISC", QStringLiteral("000012345"));
    set(s, "VRNOTAFISC", 1000.0);
    s.pgcPadrao->setCurrentWidget(s.tshVencimento);
    // Pending events run before the grab so the switched tab and its grid are laid out.
    QApplication::processEvents();
    // The folder is created if missing, since saving the image into a missing folder would fail.
    QDir().mkpath(folder);
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("entry-payables.png"))));
}

} // namespace
} // namespace entry::test
