#pragma once

// TfrmDadosGerRel: the base of the report dialogs. It carries the screen code and the report
// code, a parameters area grbParametros for the report's choices, and "&Visualizar"
// (sbtVisualizar: print preview), "&Imprimir" (sbtImprimir: the printer dialog) and "&Fechar"
// (sbtFechar). A report fills the body of a text document (MontaRelatorio) under the standard
// heading, or paints its pages itself by overriding Imprime (labels, bar codes).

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
    QPushButton* sbtFechar;

    // Checks the parameters before anything is drawn; throw (MensErro) to stop.
    virtual void ValidaParametros() {}
    // Writes the report's body at cursor, below the heading.
    virtual void MontaRelatorio(QTextCursor& cursor) { (void)cursor; }
    // Draws the whole report on printer; the default prints CriaDocumento().
    virtual void Imprime(QPrinter& printer);
    // The heading (caption, report code, branch, when and by whom) followed by the body.
    std::unique_ptr<QTextDocument> CriaDocumento();

    virtual void sbtVisualizarClick();
    virtual void sbtImprimirClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString codigoTela_;
    QString codigoRelatorio_;
};

} // namespace host
