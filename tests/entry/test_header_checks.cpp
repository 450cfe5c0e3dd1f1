// The header checks of a new invoice against the demo company: each refusal names the field at
// fault with the catalogue's text and leaves the focus on it, each accepted value fills what
// depends on it, and the screen follows the operation type typed.

#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/fiscal/access_key.h"
#include "platform/fiscal/brazil_ids.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "screens/pickers/insc_esta.h"
#include "tests/entry/screen_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

// A real NF-e's key: issued 08/2018 by CNPJ 75.335.849/0001-15, series 1, number 1687.
const QString kKey = QStringLiteral("26180875335849000115550010000016871192213331");

// Fixture for the header checks. Screens come from makeScreen, inherited from EntryScreenTest. The
// helpers write header fields straight into the dataset, run one check while catching its refusal
// and the focused control, and read rows from the demo database.
class HeaderChecks : public EntryScreenTest {
protected:
    // A new invoice of branch 0001 on the form tab, as the include command leaves it.
    TfrmLancNFEntrada& newInvoice() {
        TfrmLancNFEntrada& s = makeScreen();
        // The branch parameters load before the list opens and the include command runs. Tests
        // that change PARAMDFE on the server do it before newInvoice, or close cdsParamDFE and
        // call GetParamDFE again.
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        s.sbtIncluirClick();
        return s;
    }

    // Writes into cdsNotaFiscal, not through the edit boxes, so no exit handler fires. Each test
    // then calls the check it wants by hand.
    static void set(TfrmLancNFEntrada& s, const char* field, const QVariant& value) {
        s.Records().cdsNotaFiscal.SetFieldValue(QString::fromLatin1(field), value);
    }
    // Reads back the stored text, which lets tests see normalisation: a company typed as "1" is
    // read back as "01".
    static QString header(TfrmLancNFEntrada& s, const char* field) {
        return s.Records().cdsNotaFiscal.FieldByName(QString::fromLatin1(field)).AsString();
    }

    // The text a check refused with (empty when it passed) and the control left focused.
    struct Outcome {
        QString refusal, focus;
    };
    // A check refuses by throwing host::EAbort. Any other exception leaves run and fails the test.
    // Dialogs are cleared first so that only this check's error boxes count. An abort with no
    // error box gives "(silent)", which never equals an expected text or the empty string.
    Outcome run(TfrmLancNFEntrada& s, const std::function<void()>& check) {
        dialogs.clear();
        Outcome o;
        try {
            check();
        } catch (const host::EAbort&) {
            // When a check shows more than one error box, the last one is what is compared.
            const QStringList errors = dialogs.shown(QStringLiteral("error"));
            o.refusal = errors.isEmpty() ? QStringLiteral("(silent)") : errors.last();
        }
        // Focus is read whether or not the check refused. It is empty when the screen has no
        // focused child.
        if (QWidget* f = s.focusWidget())
            o.focus = f->objectName();
        return o;
    }

    // The first row a query answers on the demo database, by column name; empty when none.
    static QVariantHash demoRow(const QString& sql) {
        nfe::db::TADOIBQuery q(nfe::package::lookupDb());
        q.SetSQL(sql);
        q.Open();
        QVariantHash row;
        // IsEmpty is tested inside the loop condition, so an empty answer leaves the hash empty.
        // Only the first row is read.
        for (int i = 0; !q.IsEmpty() && i < q.FieldNames().size(); ++i)
            row.insert(q.FieldNames()[i], q.Rows().first()[i]);
        return row;
    }

    // The tax id of the demo supplier of code.
    static QString supplierTaxId(TfrmLancNFEntrada& s, const char* code) {
        // Reopens the screen's own qryFornePadr with P_CDFORNECED bound, so that query is left on
        // this supplier. An unknown code gives an empty string.
        auto& q = s.lookups.qryFornePadr;
        TEntryLookups::Reopen(q, {{QStringLiteral("P_CDFORNECED"), QString::fromLatin1(code)}});
        return q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("NRINSJURFORN")).AsString();
    }
};

TEST_F(HeaderChecks, EachFieldRefusesWithItsTextOnItsBox) {
    // All cases run in order on this one screen. Values a case accepts stay in the header for the
    // cases after it and for the checks at the end.
    TfrmLancNFEntrada& s = newInvoice();
    struct Case {
        const char* name;
        std::function<void()> check;
        const char* refusal; // nullptr: accepted
        // nullptr here means the focus is not compared.
        const char* focus;
    };
    // Order matters. Company "1" and type "1" are accepted after their refusals, so later cases
    // run under company 01 and a purchase. Example: the empty series is refused only because the
    // purchase type is already in place.
    const Case cases[] = {
        {"company required",
         [&] {
             set(s, "CDEMPRESA", QString());
             s.Vd_Empresa(true);
         },
         "Empresa deve ser informada.", "dbeCdEmpresa"},
        {"unknown company",
         [&] {
             set(s, "CDEMPRESA", "99");
             s.Vd_Empresa(false);
         },
         "Empresa não cadastrada", "dbeCdEmpresa"},
        {"company of the branch, normalised",
         [&] {
             set(s, "CDEMPRESA", "1");
             // Accepted. The company is stored as "01" and a state registration is filled, as
             // checked after the loop.
             s.Vd_Empresa(false);
         },
         nullptr, nullptr},
        {"operation type required",
         [&] {
             set(s, "CDTIPOOPER", QString());
             s.Vd_TpOper();
         },
         "Tipo de operação deve ser informado", "dbeCdTipoOper"},
        {"an exit type is not an entry type",
         [&] {
             set(s, "CDTIPOOPER", "51");
             s.Vd_TpOper();
         },
         "Tipo de operação não cadastrado", "dbeCdTipoOper"},
        {"purchase",
         [&] {
             set(s, "CDTIPOOPER", "1");
             // Accepted. The type is stored as "01" and IDORIGDESTNF becomes "F".
             s.Vd_TpOper();
         },
         nullptr, nullptr},
        {"unknown series",
         [&] {
             set(s, "CDSERIEENTR", "XYZ");
             s.Vd_Serie();
         },
         "Série de documentos de entrada não cadastrada.", "dbeSerie"},
        {"series required for a supplier's invoice",
         [&] {
             set(s, "CDSERIEENTR", QString());
             s.Vd_Serie();
         },
         "Série deve ser informada.", "dbeSerie"},
        {"number zero",
         [&] {
             set(s, "NRNOTAFISC", "000");
             // The refusal quotes the text as typed, including the leading zeros.
             s.Vd_Numero();
         },
         "\"000\" não é um número válido.", "dbeNumero"},
        {"number wider than the branch allows",
         [&] {
             set(s, "NRNOTAFISC", "1234567890");
             // Ten digits are more than the branch allows for a number, so the refusal quotes the
             // whole value.
             s.Vd_Numero();
         },
         "\"1234567890\" não é um número válido.", "dbeNumero"},
        {"number required for a purchase",
         [&] {
             set(s, "NRNOTAFISC", QString());
             s.Vd_Numero();
         },
         "Número deve ser informado.", "dbeNumero"},
        {"negative total of a purchase",
         [&] {
             set(s, "VRNOTAFISC", -1.0);
             // The zero total in the next case is accepted, so only a negative total reaches this
             // refusal.
             s.Vd_ValorNF();
         },
         "Valor total da nota fiscal deve ser maior que zero.", "dbeVrNotaFisc"},
        {"zero total",
         [&] {
             set(s, "VRNOTAFISC", 0.0);
             s.Vd_ValorNF();
         },
         nullptr, nullptr},
        {"entry date after the issue date only",
         [&] {
             set(s, "DTEMISSAO", QDateTime(kProcessingDate.addDays(1), QTime(0, 0)));
             // The issue date is set one day past the processing date. This case leaves the entry
             // date untouched and expects it to fall before that issue date.
             s.Vd_DataEntr(false, false);
         },
         "Data de entrada deve ser maior ou igual a data emissão .", "dbdEntrSaid"},
        {"unknown carrier",
         [&] {
             set(s, "NRINSJURTRAN", "11222333000181");
             // This CNPJ is not a carrier in the demo data.
             s.vd_Transpor();
         },
         "Transportadora não cadastrada.", "dbeNrInsJurTran"},
        {"access key of 43 digits",
         [&] {
             set(s, "NRACESSONFE", kKey.left(43));
             // The key's length alone is enough for this refusal.
             s.Vd_ChaveAcesso();
         },
         "Chave de acesso NF-e deve possuir 44 caracteres.", "dbeChaveAcesso"},
        {"inactive supplier is refused when the branch blocks them",
         [&] {
             // Two server changes: the branch is set to block inactive suppliers, and supplier
             // 000002 is marked inactive. cdsParamDFE is then closed and loaded again so the
             // screen reads the flag just written.
             server().exec(QStringLiteral("UPDATE PARAMDFE SET IDBLOQFORIRR = 'S'"));
             server().exec(QStringLiteral(
                 "UPDATE FORNECEDOR SET IDSITUCADA = 'I' WHERE CDFORNECED = '000002'"));
             s.Records().cdsParamDFE.Close();
             s.GetParamDFE(QStringLiteral("0001"));
             set(s, "NRINSJURNF", supplierTaxId(s, "000002"));
             s.Vd_Fornecedor(false);
         },
         "Fornecedor informado encontra-se inativo", "dbeNrInsJurNF"},
        {"unknown supplier",
         [&] {
             set(s, "NRINSJURNF", "99888777000166");
             // This CNPJ matches no demo supplier.
             s.Vd_Fornecedor(false);
         },
         "Fornecedor não cadastrado", "dbeNrInsJurNF"},
        {"empty supplier passes on leaving the field",
         [&] {
             set(s, "NRINSJURNF", QString());
             // With false, an empty supplier passes. The next case shows that true refuses the
             // same empty value.
             s.Vd_Fornecedor(false);
         },
         nullptr, nullptr},
        {"empty supplier stops the closing",
         [&] {
             set(s, "NRINSJURNF", QString());
             s.Vd_Fornecedor(true);
         },
         "Fornecedor deve ser informado.", "dbeNrInsJurNF"},
    };
    // The focus is compared only where a case names one. Every case, accepted or refused, must
    // leave the form tab current.
    for (const Case& c : cases) {
        const Outcome o = run(s, c.check);
        // An accepted case expects an empty refusal, so a silent abort or any error box fails it.
        EXPECT_EQ(o.refusal, c.refusal ? QString::fromUtf8(c.refusal) : QString()) << c.name;
        if (c.focus)
            EXPECT_EQ(o.focus, QString::fromLatin1(c.focus)) << c.name;
        EXPECT_EQ(s.pgcPadrao->currentWidget(), s.tshFormulario) << c.name;
    }
    // What the accepted values filled in.
    EXPECT_EQ(header(s, "CDEMPRESA"), "01");
    EXPECT_FALSE(header(s, "CDINSCESTA").isEmpty());
    EXPECT_EQ(header(s, "CDTIPOOPER"), "01");
    EXPECT_EQ(header(s, "IDORIGDESTNF"), "F");
}

TEST_F(HeaderChecks, EntryDateWindowOfTheBranch) {
    // Written before newInvoice so the screen loads these values. With NRDIASENTR = 5, processing
    // date −5 is the earliest accepted entry date and −6 the first refused. One day past the
    // processing date is refused as well.
    server().exec(QStringLiteral("UPDATE PARAMDFE SET IDLANCDTMAI = 'N', IDLANCDTMAIFIL = 'N', "
                                 "IDLANCDTMEN = 'S', IDLANCDTMENFIL = 'N', NRDIASENTR = 5"));
    TfrmLancNFEntrada& s = newInvoice();
    set(s, "DTEMISSAO", QDateTime(kProcessingDate.addDays(-40), QTime(0, 0)));
    const struct {
        int offset;
        const char* refusal;
    } cases[] = {
        {0, nullptr},
        {1, "Data entrada deve ser menor ou igual a data de processamento."},
        {-5, nullptr},
        {-6, "Data de entrada informada fora do periodo permitido."},
    };
    for (const auto& c : cases) {
        set(s, "DTENTRSAID", QDateTime(kProcessingDate.addDays(c.offset), QTime(0, 0)));
        // The second argument is true here and false in the first test's entry-date case.
        const Outcome o = run(s, [&] { s.Vd_DataEntr(false, true); });
        EXPECT_EQ(o.refusal, c.refusal ? QString::fromUtf8(c.refusal) : QString()) << c.offset;
        // Focus is checked only for refused dates.
        if (c.refusal)
            EXPECT_EQ(o.focus, QStringLiteral("dbdEntrSaid"));
    }
    // The launch date is the branch's processing date.
    EXPECT_EQ(
        s.Records().cdsNotaFiscal.FieldByName(QStringLiteral("DTLANCAMENNF")).AsDateTime().date(),
        kProcessingDate);
}

TEST_F(HeaderChecks, IssueDateBlockAndWarning) {
    TfrmLancNFEntrada& s = newInvoice(); // the demo blocks 90 days back and warns at 30
    // A static flag that outlives a screen. It is reset so an earlier test cannot change what this
    // one expects.
    Cli_dfe99000::boAvisDtEmis = false;
    set(s, "DTEMISSAO", QDateTime(kProcessingDate.addDays(-91), QTime(0, 0)));
    EXPECT_EQ(run(s, [&] { s.Vd_DataEmiss(false); }).refusal,
              QStringLiteral("Data de emissão fora do período permitido."));
    // Refusing the warning keeps the date and the clerk on it; accepting it is remembered.
    set(s, "DTEMISSAO", QDateTime(kProcessingDate.addDays(-31), QTime(0, 0)));
    // The alert is answered with 11. The test expects this to keep the focus on the issue date and
    // leave boAvisDtEmis false. Answering 10 below sets the flag.
    dialogs.answerAlert(11);
    EXPECT_EQ(run(s, [&] { s.Vd_DataEmiss(false); }).focus, QStringLiteral("dbdDtEmissao"));
    EXPECT_FALSE(Cli_dfe99000::boAvisDtEmis);
    dialogs.answerAlert(10);
    run(s, [&] { s.Vd_DataEmiss(false); });
    EXPECT_TRUE(Cli_dfe99000::boAvisDtEmis);
    // A third run with the flag set shows no error box.
    EXPECT_EQ(run(s, [&] { s.Vd_DataEmiss(false); }).refusal, QString());
}

TEST_F(HeaderChecks, AccessKeyDuplicateAndManifestation) {
    // Series, number, model and issue date are set to agree with kKey before the key is checked,
    // and the check passes.
    TfrmLancNFEntrada& s = newInvoice();
    set(s, "CDSERIEENTR", "1");
    set(s, "NRNOTAFISC", "1687");
    set(s, "CDMODDOCFISC", "55");
    set(s, "DTEMISSAO", QDateTime(QDate(2018, 8, 20), QTime(0, 0)));
    set(s, "NRACESSONFE", kKey);
    EXPECT_EQ(run(s, [&] { s.Vd_ChaveAcesso(); }).refusal, QString());

    // A key another invoice already carries.
    server().exec(QStringLiteral("UPDATE NOTAFISCAL SET NRACESSONFE = '%1' WHERE NRLANCTONF = "
                                 "(SELECT MIN(NRLANCTONF) FROM NOTAFISCAL)")
                      .arg(kKey));
    const Outcome taken = run(s, [&] { s.Vd_ChaveAcesso(); });
    EXPECT_EQ(taken.refusal, QStringLiteral("Chave de acesso já cadastrada."));
    EXPECT_EQ(taken.focus, QStringLiteral("dbeChaveAcesso"));
    // The key is cleared again so the manifestation cases below are not refused as duplicates.
    server().exec(
        QStringLiteral("UPDATE NOTAFISCAL SET NRACESSONFE = NULL WHERE NRACESSONFE = '%1'")
            .arg(kKey));

    // The recipient's manifestation of the NF-e: denied, cancelled, unknown or not performed
    // stop a new invoice.
    server().exec(
        QStringLiteral(
            "INSERT INTO NOTANFE (NRACESSONFE, CDFILIRECE, CDEMPRESA, IDTPIJURNF, NRINSJURNF, "
            "CDMODDOCFISC, NRNOTAFISC, DTEMISSAO, DTHRRECEBIDO) VALUES ('%1', '0001', '01', 'J', "
            "'75335849000115', '55', '1687', '2018-08-20 00:00:00', '2018-08-21 00:00:00')")
            .arg(kKey));
    const struct {
        const char* code;
        const char* refusal;
    } manifestations[] = {
        {"1", nullptr},
        {"2", "Operação Bloqueada! Nota Fiscal Denegada."},
        {"3", "Operação Bloqueada! Nota Fiscal Cancelada."},
        {"4", nullptr},
        {"5", "Operação Bloqueada! Nota Fiscal com Manifestação Operação desconhecida. Para "
              "inclusão desta nota é preciso alterar a manifestação do usuário."},
        {"6", "Operação Bloqueada! Nota Fiscal com Manifestação Operação Não Realizada. Para "
              "inclusão desta nota é preciso alterar a manifestação do usuário."},
    };
    // Codes 1 and 4 pass. Codes 2, 3, 5 and 6 refuse with their own texts. The UPDATE has no
    // WHERE, so it rewrites every NOTANFE row.
    for (const auto& m : manifestations) {
        server().exec(QStringLiteral("UPDATE NOTANFE SET IDSTATUSMANIF = '%1'").arg(m.code));
        EXPECT_EQ(run(s, [&] { s.Vd_ChaveAcesso(); }).refusal,
                  m.refusal ? QString::fromUtf8(m.refusal) : QString())
            << m.code;
    }
}

// A supplier of alphanumeric CNPJ (July 2026): the clerk types its NF-e's key, letters in lower
// case; the box upper-cases them, takes none where the CNPJ does not stand, and the key's CNPJ is
// compared with the supplier's.
TEST_F(HeaderChecks, AKeyOfAnAlphanumericCnpjIsTypedInUpperCaseAndMatchesTheSupplier) {
    TfrmLancNFEntrada& s = newInvoice();
    // A stored NF-e whose supplier's parameters have IDVERINSFORCHNFE = 'S' and whose tax id
    // matches the LIKE pattern. The ASSERT stops the test when the demo has none.
    const QVariantHash stored = demoRow(QStringLiteral(
        "SELECT N.NRACESSONFE, F.CDFORNECED, F.NRINSJURFORN, N.NRNOTAFISC, N.DTEMISSAO FROM "
        "NOTANFE N JOIN FORNECEDOR F ON F.CDFORNECED = N.CDFORNECED JOIN PARAMFORNE P ON "
        "P.CDFORNECED = F.CDFORNECED WHERE P.IDVERINSFORCHNFE = 'S' AND F.NRINSJURFORN LIKE "
        "'NE%'"));
    ASSERT_FALSE(stored.isEmpty());
    const auto value = [&stored](const char* f) { return stored[QLatin1String(f)].toString(); };
    const QString key = value("NRACESSONFE");
    ASSERT_EQ(key.size(), 44);
    set(s, "CDFORNECED", value("CDFORNECED"));
    set(s, "NRINSJURNF", value("NRINSJURFORN"));
    set(s, "CDSERIEENTR", "1");
    set(s, "NRNOTAFISC", value("NRNOTAFISC"));
    set(s, "CDMODDOCFISC", "55");
    set(s, "DTEMISSAO", stored[QStringLiteral("DTEMISSAO")].toDateTime());
    // Keystrokes reach the box only in an active window, so the test waits for activation.
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));

    // Clears the box, types from position 0, then tabs out so the exit check runs. processEvents
    // lets queued work finish. Returns the last error box, or empty.
    const auto type = [&](const QString& text) {
        dialogs.clear();
        s.dbeChaveAcesso->setFocus(Qt::MouseFocusReason);
        s.dbeChaveAcesso->selectAll();
        QTest::keyClick(s.dbeChaveAcesso, Qt::Key_Delete);
        s.dbeChaveAcesso->setCursorPosition(0);
        QTest::keyClicks(s.dbeChaveAcesso, text);
        QTest::keyClick(s.dbeChaveAcesso, Qt::Key_Tab);
        QApplication::processEvents();
        const QStringList errors = dialogs.shown(QStringLiteral("error"));
        return errors.isEmpty() ? QString() : errors.last();
    };
    // The lower-case key is accepted and stored exactly as the demo key, so the box upper-cased
    // every letter. On failure the dialog log is printed.
    EXPECT_EQ(type(key.toLower()), QString()) << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(header(s, "NRACESSONFE"), key);

    // A letter in the state code is not taken: 43 characters are left.
    EXPECT_EQ(type(key.left(1) + "a" + key.mid(2)),
              QStringLiteral("Chave de acesso NF-e deve possuir 44 caracteres."));
    // The right characters, but the key of another issuer than the invoice's supplier.
    const QString otherIssuer = nfe::fiscal::completeAccessKey(
        key.left(6) + nfe::fiscal::completeCnpj(QStringLiteral("NE7RA2B80002")) + key.mid(20, 23));
    EXPECT_EQ(type(otherIssuer),
              QStringLiteral("Chave de acesso NF-e inválida ou não pertence a nota fiscal "
                             "informada."));
    // After the refusal the clerk stays on the key box.
    EXPECT_EQ(s.focusWidget(), s.dbeChaveAcesso);
}

TEST_F(HeaderChecks, ADuplicateNumberOfTheSupplierIsRefusedOnLeavingTheCounterpart) {
    TfrmLancNFEntrada& s = newInvoice();
    // The earliest purchase at branch 0001 whose supplier is active and which has both a series
    // and a number.
    const QVariantHash stored = demoRow(QStringLiteral(
        "SELECT N.CDFORNECED, N.NRINSJURNF, N.CDSERIEENTR, N.NRNOTAFISC, N.DTENTRSAID "
        "FROM NOTAFISCAL N JOIN FORNECEDOR F ON F.CDFORNECED = N.CDFORNECED "
        "WHERE N.CDFILIRECE = '0001' AND N.CDTIPOOPER = '01' AND F.IDSITUCADA = 'A' "
        "AND N.CDSERIEENTR IS NOT NULL AND N.NRNOTAFISC IS NOT NULL ORDER BY N.NRLANCTONF"));
    ASSERT_FALSE(stored.isEmpty());
    const auto value = [&stored](const char* f) { return stored[QLatin1String(f)].toString(); };
    set(s, "NRINSJURNF", value("NRINSJURNF"));
    set(s, "CDSERIEENTR", value("CDSERIEENTR"));
    set(s, "NRNOTAFISC", value("NRNOTAFISC"));
    // Called directly: leaving the counterpart group runs the duplicate-number check.
    const Outcome o = run(s, [&] { s.grbFornecedorExit(); });
    // The refusal shows the stored entry date in this format, after a \r line break.
    const QString when = stored[QStringLiteral("DTENTRSAID")].toDateTime().toString(
        QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    EXPECT_EQ(o.refusal, QStringLiteral("Documento informado já cadastrado para a filial 0001,\r"
                                        "data de entrada %1.")
                             .arg(when));
    // The focus goes to the number, not to the supplier box.
    EXPECT_EQ(o.focus, QStringLiteral("dbeNumero"));
    // Another number of the same supplier passes, and the new invoice gets its charges.
    set(s, "NRNOTAFISC", "987654");
    EXPECT_EQ(run(s, [&] { s.grbFornecedorExit(); }).refusal, QString());
    EXPECT_EQ(header(s, "CDFORNECED"), value("CDFORNECED"));
    EXPECT_GT(s.Records().cdsItemEncargo.RecordCount(), 0);
}

// The clerk types a registered supplier's CNPJ and tabs out: the supplier is the invoice's.
TEST_F(HeaderChecks, TypingASupplierAndTabbingOutFillsTheHeader) {
    TfrmLancNFEntrada& s = newInvoice();
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    // The typing below goes to the supplier box, so it needs focus first.
    s.dbeNrInsJurNF->setFocus(Qt::OtherFocusReason);
    // An unknown CNPJ first: refused, and the clerk is kept on the box to correct it.
    QTest::keyClicks(s.dbeNrInsJurNF, QStringLiteral("99888777000166"));
    // Tab fires the exit check. processEvents lets its error box be recorded before the
    // assertions.
    QTest::keyClick(s.dbeNrInsJurNF, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Fornecedor não cadastrado")});
    // The refused tax id keeps the focus, so the clerk can retype it.
    EXPECT_TRUE(s.dbeNrInsJurNF->hasFocus());
    // Selecting all lets the typed tax id replace the refused one.
    s.dbeNrInsJurNF->selectAll();
    QTest::keyClicks(s.dbeNrInsJurNF, supplierTaxId(s, "000001"));
    QTest::keyClick(s.dbeNrInsJurNF, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(header(s, "CDFORNECED"), QStringLiteral("000001"))
        << dialogs.log().join('\n').toStdString();
    EXPECT_FALSE(s.edtNmFornecedor->text().isEmpty());
    EXPECT_GT(s.Records().cdsItemEncargo.RecordCount(), 0);
    // The clerk goes on to the series without being told it is missing: the counterpart's
    // check waits until the series and number are left too.
    EXPECT_TRUE(s.dbeSerie->hasFocus());
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")).size(), 1);
    // Series and number typed and tabbed out of: both are the invoice's, and nothing is refused.
    QTest::keyClicks(s.dbeSerie, QStringLiteral("1"));
    QTest::keyClick(s.dbeSerie, Qt::Key_Tab);
    QApplication::processEvents();
    // ASSERT, because typing the number only means something when that box has the focus.
    ASSERT_TRUE(s.dbeNumero->hasFocus()) << dialogs.log().join('\n').toStdString();
    QTest::keyClicks(s.dbeNumero, QStringLiteral("98765"));
    QTest::keyClick(s.dbeNumero, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(header(s, "CDSERIEENTR"), QStringLiteral("1"));
    // Still one error box after leaving the number: the duplicate check passed.
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")).size(), 1)
        << dialogs.log().join('\n').toStdString();
}

// A company that receives at the branch under a second state registration is asked which one
// the invoice comes under when its code is left; the choice fills the header's registrations.
TEST_F(HeaderChecks, LeavingACompanyWithTwoRegistrationsAsksForOne) {
    // Gives company 01 a second registration at branch 0001. It is inserted before newInvoice.
    server().exec(QStringLiteral("INSERT INTO EMPRCNTRFIL (CDFILIAL, CDEMPRESA, CDINSCESTA, "
                                 "CDINSCMUNI) VALUES ('0001', '01', '0960023456', '00012345')"));
    TfrmLancNFEntrada& s = newInvoice();
    // A static pointer, set to this screen before its exit handler runs.
    Cli_dfe99000::frmLancNFEntrada = &s;
    int asked = 0;
    // The picker opens modally inside dbeCdEmpresaExit and blocks that call. A timer started
    // beforehand checks every 5 ms for it, fills in the registration and confirms. It stops after
    // 400 ticks, about 2 seconds.
    const auto choose = [&asked] {
        auto* poll = new QTimer();
        poll->setInterval(5);
        // tries is a counter owned by the lambda, made writable by mutable. Each tick with no
        // picker increments it.
        QObject::connect(poll, &QTimer::timeout, [poll, &asked, tries = 0]() mutable {
            auto* picker = qobject_cast<TfrmInscEsta*>(QApplication::activeModalWidget());
            if (!picker && ++tries < 400)
                return;
            // The timer stops and deletes itself on both paths, found or timed out.
            poll->stop();
            poll->deleteLater();
            // On timeout, asked stays 0 and the EXPECT_EQ below fails.
            if (!picker)
                return;
            ++asked;
            picker->edtInscEsta->setText(QStringLiteral("0960023456"));
            picker->Confirmar();
        });
        poll->start();
    };
    set(s, "CDEMPRESA", "1");
    choose();
    EXPECT_EQ(run(s, [&] { s.dbeCdEmpresaExit(); }).refusal, QString());
    // The picker was answered exactly once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(header(s, "CDEMPRESA"), "01");
    EXPECT_EQ(header(s, "CDINSCESTA"), "0960023456");
    // The municipal registration comes from the same EMPRCNTRFIL row as the state one chosen.
    EXPECT_EQ(header(s, "CDINSCMUNI"), "00012345");
    // Leaving the box again keeps the registration chosen and asks nothing.
    EXPECT_EQ(run(s, [&] { s.dbeCdEmpresaExit(); }).refusal, QString());
    EXPECT_EQ(header(s, "CDINSCESTA"), "0960023456");
}

TEST_F(HeaderChecks, TheScreenFollowsTheOperationType) {
    TfrmLancNFEntrada& s = newInvoice();
    // Each case gives the type typed, the page nbkDestino must show, the counterpart group's title
    // and the stored IDORIGDESTNF.
    const struct {
        const char* type;
        int counterpartPage;
        const char* caption;
        const char* kind;
    } cases[] = {
        {"03", 0, "Cliente", "C"},
        {"05", 2, "Fornecedor", "L"},
        {"01", 1, "Fornecedor", "F"},
    };
    for (const auto& c : cases) {
        set(s, "CDTIPOOPER", QString::fromLatin1(c.type));
        // Called directly on the same screen each time. An ASSERT, not an EXPECT, stops the loop
        // on any refusal, since the later checks would mean nothing.
        const Outcome o = run(s, [&] { s.dbeCdTipoOperExit(); });
        ASSERT_EQ(o.refusal, QString()) << c.type;
        EXPECT_EQ(s.nbkDestino->currentIndex(), c.counterpartPage) << c.type;
        EXPECT_EQ(s.grbFornecedor->title(), QString::fromLatin1(c.caption)) << c.type;
        EXPECT_EQ(header(s, "IDORIGDESTNF"), QString::fromLatin1(c.kind)) << c.type;
    }
    // A transfer names its documents in the related-invoice notebook page.
    set(s, "CDTIPOOPER", "05");
    // The type goes back to 05 after ending on 01, so the item notebook is checked for a transfer.
    run(s, [&] { s.dbeCdTipoOperExit(); });
    // Page 1 of nbkItensNF is expected for a transfer. grbDadosProd is retitled to match.
    EXPECT_EQ(s.nbkItensNF->currentIndex(), 1);
    EXPECT_EQ(s.grbDadosProd->title(), QStringLiteral("Notas Fiscais de Simples Remessa"));
}

} // namespace
} // namespace entry::test
