/*
 * Builds the common report dialog: a parameters group above a row of preview, print, PDF and close
 * buttons. Each output path first calls ValidaParametros, then reaches Imprime, whose default
 * builds a text document with CriaDocumento (the standard heading, then MontaRelatorio's body) and
 * prints it. The button handlers are connected through connectGuarded, so a MensErro or any other
 * exception from a subclass's override ends the click with a message instead of unwinding into Qt.
 */
#include "platform/host/screens/frm_dados_ger_rel.h"

#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/screens/keyboard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace host {

namespace {

QPushButton* commandButton(QWidget* owner, QStyle::StandardPixmap icon, const QString& caption,
                           const QString& name) {
    auto* b = new QPushButton(owner->style()->standardIcon(icon), caption, owner);
    b->setObjectName(name);
    b->setMinimumWidth(100);
    return b;
}

// Every line gets its own block, so the next call starts a fresh paragraph with its own size and
// weight.
void addLine(QTextCursor& cursor, const QString& text, qreal pointSize, bool bold) {
    QTextCharFormat format;
    format.setFontPointSize(pointSize);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(text, format);
    cursor.insertBlock();
}

} // namespace

TfrmDadosGerRel::TfrmDadosGerRel(const QString& codigoTela, const QString& codigoRelatorio,
                                 const QString& caption, QWidget* parent)
    : QDialog(parent), codigoTela_(codigoTela), codigoRelatorio_(codigoRelatorio) {
    setObjectName(QStringLiteral("frmDadosGerRel"));
    setWindowTitle(caption);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    grbParametros = new QGroupBox(QStringLiteral("Parâmetros"), this);
    grbParametros->setObjectName(QStringLiteral("grbParametros"));
    // Stretch 1 lets the parameters group take the spare height and keeps the buttons at the
    // bottom.
    column->addWidget(grbParametros, 1);

    auto* row = new QHBoxLayout;
    // The stretch pushes the buttons to the right edge.
    row->addStretch(1);
    sbtVisualizar = commandButton(this, QStyle::SP_FileDialogContentsView,
                                  QStringLiteral("&Visualizar"), QStringLiteral("sbtVisualizar"));
    sbtImprimir = commandButton(this, QStyle::SP_DialogSaveButton, QStringLiteral("&Imprimir"),
                                QStringLiteral("sbtImprimir"));
    sbtSalvarPdf = commandButton(this, QStyle::SP_DriveHDIcon, QStringLiteral("Salvar P&DF"),
                                 QStringLiteral("sbtSalvarPdf"));
    sbtFechar = commandButton(this, QStyle::SP_DialogCloseButton, QStringLiteral("&Fechar"),
                              QStringLiteral("sbtFechar"));
    for (QPushButton* b : {sbtVisualizar, sbtImprimir, sbtSalvarPdf, sbtFechar})
        row->addWidget(b);
    column->addLayout(row);

    connectGuarded(sbtVisualizar, &QPushButton::clicked, this,
                   &TfrmDadosGerRel::sbtVisualizarClick);
    connectGuarded(sbtImprimir, &QPushButton::clicked, this, &TfrmDadosGerRel::sbtImprimirClick);
    connectGuarded(sbtSalvarPdf, &QPushButton::clicked, this, &TfrmDadosGerRel::sbtSalvarPdfClick);
    // Closing only rejects the dialog and cannot throw, so it is connected without guard.
    connect(sbtFechar, &QPushButton::clicked, this, &QDialog::reject);
}

std::unique_ptr<QTextDocument> TfrmDadosGerRel::CriaDocumento() {
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor cursor(doc.get());
    addLine(cursor, windowTitle(), 14, true);
    QString branch = FiliProc();
    // The branch reads as the code alone, or as "code - name" when a name is set.
    if (!NomeFiliProc().isEmpty())
        branch += QStringLiteral(" - ") + NomeFiliProc();
    addLine(cursor, QStringLiteral("Relatório %1    Filial %2").arg(codigoRelatorio_, branch), 9,
            false);
    addLine(cursor,
            QStringLiteral("Emitido em %1 por %2")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")),
                     Operador()),
            9, false);
    // A rule and a fresh block separate the heading from the body.
    cursor.insertHtml(QStringLiteral("<hr/>"));
    cursor.insertBlock();
    MontaRelatorio(cursor);
    return doc;
}

void TfrmDadosGerRel::Imprime(QPrinter& printer) {
    printer.setDocName(windowTitle());
    CriaDocumento()->print(&printer);
}

void TfrmDadosGerRel::sbtVisualizarClick() {
    ValidaParametros();
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("frmVisualizacao"));
    preview.setWindowTitle(windowTitle());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { guard([&] { Imprime(*p); }); });
    preview.exec();
}

void TfrmDadosGerRel::sbtImprimirClick() {
    ValidaParametros();
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog choose(&printer, this);
    // Cancelling the printer dialog prints nothing.
    if (choose.exec() == QDialog::Accepted)
        Imprime(printer);
}

void TfrmDadosGerRel::GravaPdf(const QString& fileName) {
    ValidaParametros();
    // Removing an older file first makes the size check below report on this write only.
    QFile::remove(fileName);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fileName);
        printer.setCreator(QStringLiteral("Rez_ada99000 ") + codigoRelatorio_);
        Imprime(printer);
    } // the file is complete once the printer is gone
    // An empty or missing file after the printer is destroyed means the PDF could not be written.
    if (QFileInfo(fileName).size() <= 0)
        MensErro(QStringLiteral("Não foi possível gravar o arquivo %1.")
                     .arg(QDir::toNativeSeparators(fileName)));
}

void TfrmDadosGerRel::sbtSalvarPdfClick() {
    // The parameters are checked before the file dialog, so the user is not asked for a name for a
    // report that would be refused; GravaPdf checks them again.
    ValidaParametros();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = dialogs().saveFileName(
        windowTitle(), QDir(folder).filePath(windowTitle() + QStringLiteral(".pdf")),
        QStringLiteral("PDF (*.pdf)"));
    if (name.isEmpty())
        return;
    // A name typed without the extension gets ".pdf", while "Relatório.PDF" is kept as it is.
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    GravaPdf(name);
}

void TfrmDadosGerRel::keyPressEvent(QKeyEvent* event) {
    // Keys that EnterInDialog does not take go to the dialog's own handling.
    if (!EnterInDialog(event))
        QDialog::keyPressEvent(event);
}

} // namespace host
