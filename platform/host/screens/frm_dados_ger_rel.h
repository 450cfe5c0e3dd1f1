#pragma once

// TfrmDadosGerRel: the base of the report dialogs. It carries the screen code and the report
// code, a parameters area grbParametros for the report's choices, and "&Visualizar"
// (sbtVisualizar: print preview), "&Imprimir" (sbtImprimir: the printer dialog), "Salvar P&DF"
// (sbtSalvarPdf: a PDF file the user names) and "&Fechar" (sbtFechar).
//
// A report overrides at most three things:
//  - ValidaParametros: refuse (MensErro) before anything is drawn;
//  - MontaRelatorio: write the body of a text document under the standard heading (the AF
//    consistency report and other lists);
//  - or Imprime: paint the pages itself on the printer it is given (labels, bar codes).
// Preview, printer and PDF all go through Imprime, so a report prints the same everywhere;
// GravaPdf writes it to a file without asking (what sbtSalvarPdf and the tests call).

#include <QDialog>
#include <memory>

class QGroupBox;
class QPrinter;
class QPushButton;
class QTextCursor;
class QTextDocument;

namespace host {

class TfrmDadosGerRel : public QDialog {
    Q_OBJECT
public:
    TfrmDadosGerRel(const QString& codigoTela, const QString& codigoRelatorio,
                    const QString& caption, QWidget* parent = nullptr);

    const QString& CodigoTela() const { return codigoTela_; }
    const QString& CodigoRelatorio() const { return codigoRelatorio_; }

    QGroupBox* grbParametros;
    QPushButton* sbtVisualizar;
    QPushButton* sbtImprimir;
    QPushButton* sbtSalvarPdf;
    QPushButton* sbtFechar;

    // Checks the parameters before anything is drawn; throw (MensErro) to stop.
    virtual void ValidaParametros() {}
    // Writes the report's body at cursor, below the heading.
    virtual void MontaRelatorio(QTextCursor& cursor) { (void)cursor; }
    // Draws the whole report on printer; the default prints CriaDocumento().
    virtual void Imprime(QPrinter& printer);
    // The heading (caption, report code, branch, when and by whom) followed by the body.
    std::unique_ptr<QTextDocument> CriaDocumento();

    // Checks the parameters and writes the report to fileName as PDF; MensErro when the file
    // cannot be written.
    void GravaPdf(const QString& fileName);

    virtual void sbtVisualizarClick();
    virtual void sbtImprimirClick();
    // Asks for a file name (the caption as the proposed name) and writes the PDF there.
    virtual void sbtSalvarPdfClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString codigoTela_;
    QString codigoRelatorio_;
};

} // namespace host
