// The modal routine base and the report base, shown offscreen and driven as a user would.

#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "platform/host/screens/frm_dados_ger_rel.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/host/widget_utils.h"
#include "tests/platform/host/screens/screen_test_support.h"
#include "tests/support/host/modal.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// A routine asking for one value that must not be empty.
class TfrmDemoValor : public host::TfrmRotiGeral {
public:
    // Both edits go under one vertical layout in the base's panCorpo, with edtValor created and
    // placed before edtObs; the Enter test expects Return to move focus from edtValor to edtObs in
    // that order.
    TfrmDemoValor() {
        auto* body = new QVBoxLayout(panCorpo);
        edtValor = new QLineEdit(panCorpo);
        edtObs = new QLineEdit(panCorpo);
        body->addWidget(edtValor);
        body->addWidget(edtObs);
    }
    // Counts every call, whether refused or not. With an empty edtValor it reports through
    // MensErro, which the first test shows leaves the dialog open with no result.
    void sbtConfirmarClick() override {
        ++confirms;
        if (edtValor->text().isEmpty())
            host::MensErro(QStringLiteral("Informe o valor."));
    }
    // Throwing EAbort is how this handler refuses Esc; the Escape test expects the dialog to stay
    // visible when keepOnCancel is set.
    void sbtCancelarClick() override {
        if (keepOnCancel)
            throw host::EAbort();
    }
    QLineEdit *edtValor, *edtObs;
    int confirms = 0;
    bool keepOnCancel = false;
};

// Adds nothing to ScreenTest. Each test gets the scripted dialogs and fails on any Qt warning.
class DialogBases : public host::test::ScreenTest {};

// The first click with an empty value is refused and shows one error. The second, with a value,
// closes the dialog as Accepted, so confirms ends at 2.
TEST_F(DialogBases, ConfirmWithAnAbortingHandlerStaysOpenAndAcceptsOnceTheHandlerPasses) {
    TfrmDemoValor dlg;
    showActive(dlg);
    dlg.sbtConfirmar->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected); // nothing decided yet
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Informe o valor.")});

    dlg.edtValor->setText(QStringLiteral("12,50"));
    dlg.sbtConfirmar->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Two calls show the handler ran on both clicks, not just the one that passed.
    EXPECT_EQ(dlg.confirms, 2);
}

// A routine with little in it still shows its whole caption.
TEST_F(DialogBases, ARoutineIsWideEnoughForItsCaption) {
    TfrmDemoValor dlg;
    dlg.setWindowTitle(QStringLiteral("Inscrição Estadual do Destinatário da Mercadoria"));
    showActive(dlg);
    // The long title is set before showing, so the width is checked against the caption the window
    // actually carries.
    EXPECT_GE(dlg.width(), host::CaptionWidth(&dlg));
}

// Return in edtValor moves focus to edtObs without calling the confirm handler. On the confirm
// button, Return accepts. Esc goes through the cancel handler, which can refuse.
TEST_F(DialogBases, EnterWalksTheFieldsWithoutConfirmingEscCancels) {
    TfrmDemoValor dlg;
    showActive(dlg);
    dlg.edtValor->setFocus();
    QTest::keyClick(dlg.edtValor, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edtObs);
    EXPECT_EQ(dlg.confirms, 0);
    // On the confirm button Enter presses it.
    dlg.edtValor->setText(QStringLiteral("1"));
    dlg.sbtConfirmar->setFocus();
    QTest::keyClick(dlg.sbtConfirmar, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // A fresh dialog is needed, because the first one has already been accepted and hidden.
    TfrmDemoValor other;
    showActive(other);
    other.keepOnCancel = true;
    // With keepOnCancel set, the handler throws EAbort, so Esc leaves the dialog open. Clearing
    // the flag lets the next Esc reject it without ever confirming.
    QTest::keyClick(other.edtValor, Qt::Key_Escape);
    EXPECT_TRUE(other.isVisible()); // the cancel handler refused
    other.keepOnCancel = false;
    QTest::keyClick(other.edtValor, Qt::Key_Escape);
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_EQ(other.confirms, 0);
}

// A report listing three lines, refusing to run without a period.
class TfrmDemoRelatorio : public host::TfrmDadosGerRel {
public:
    // The text test finds the third argument, and "Relatório" followed by the second, in the built
    // document.
    TfrmDemoRelatorio()
        : TfrmDadosGerRel(QStringLiteral("DFE11600"), QStringLiteral("DFE116"),
                          QStringLiteral("Consistência de AF")) {}
    // Without a period, MensErro refuses the run. The preview and PDF tests rely on this happening
    // before Imprime, since prints stays 0 after a refusal.
    void ValidaParametros() override {
        if (!periodo)
            host::MensErro(QStringLiteral("Informe o período."));
    }
    void MontaRelatorio(QTextCursor& cursor) override {
        for (const char* line :
             {"AF 000123  Parafuso sextavado", "AF 000124  Arruela lisa", "AF 000125  Porca M8"})
            cursor.insertText(QString::fromUtf8(line) + QChar('\n'));
    }
    // Counts the calls before delegating, so the preview and save tests can tell whether printing
    // happened.
    void Imprime(QPrinter& printer) override {
        ++prints;
        TfrmDadosGerRel::Imprime(printer);
    }
    bool periodo = false;
    int prints = 0;
};

TEST_F(DialogBases, TheReportDocumentCarriesTheHeadingAndTheBodyAndPrintsToPdf) {
    // The context is installed only around CriaDocumento and cleared straight after, so the
    // heading's operator and branch text come from it and later tests do not see it.
    host::HostContext ctx;
    ctx.operador = QStringLiteral("MARIA");
    ctx.filiProc = QStringLiteral("0001");
    ctx.nomeFiliProc = QStringLiteral("Matriz Curitiba");
    host::setContext(&ctx);
    TfrmDemoRelatorio report;
    const QString text = report.CriaDocumento()->toPlainText();
    host::setContext(nullptr);
    for (const char* part : {"Consistência de AF", "Relatório DFE116",
                             "Filial 0001 - Matriz Curitiba", "por MARIA", "AF 000125  Porca M8"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;

    QTemporaryDir dir;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.filePath(QStringLiteral("relatorio.pdf")));
    // Imprime is called directly, and the PDF is still written even though periodo is still false
    // here.
    report.Imprime(pdf);
    QFile file(pdf.outputFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file starts with the bytes "%PDF-", so reading five bytes is enough to tell that one
    // was written.
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_F(DialogBases, PreviewChecksTheParametersFirstThenDrawsTheReport) {
    TfrmDemoRelatorio report;
    showActive(report);
    report.sbtVisualizar->click(); // refused: no preview opens, so this returns at once
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Informe o período.")});
    EXPECT_EQ(report.prints, 0);

    report.periodo = true;
    QString previewName;
    // The handler is registered before the click, because the preview runs modally. Rejecting it
    // lets click() return, and its objectName is kept for the check below.
    host::test::whenModalShows<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
        previewName = preview->objectName();
        preview->reject();
    });
    report.sbtVisualizar->click();
    EXPECT_EQ(previewName, QStringLiteral("frmVisualizacao"));
    // Uses "at least one" because the preview may call Imprime more than once while drawing its
    // pages.
    EXPECT_GE(report.prints, 1);
}

// Every report saves as PDF the same way: the parameters first, then the file the user names
// (".pdf" added when left out); a cancelled question writes nothing.
TEST_F(DialogBases, SavingAsPdfChecksTheParametersAndWritesTheNamedFile) {
    TfrmDemoRelatorio report;
    showActive(report);
    QTemporaryDir dir;
    report.sbtSalvarPdf->click();
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Informe o período.")});

    report.periodo = true;
    // An empty answer to the save question is a cancelled question, so nothing is printed.
    dialogs.answerSaveFile(QString());
    report.sbtSalvarPdf->click();
    EXPECT_EQ(report.prints, 0);

    // The name has no extension. The file is expected at consistencia.pdf, and prints goes from 0
    // to 1.
    dialogs.answerSaveFile(dir.filePath(QStringLiteral("consistencia")));
    report.sbtSalvarPdf->click();
    EXPECT_EQ(report.prints, 1);
    QFile file(dir.filePath(QStringLiteral("consistencia.pdf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

} // namespace
