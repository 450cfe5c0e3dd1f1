#include <QApplication>
#include <QLabel>
#include <QMainWindow>

// Until the host framework lands, the program opens a window that says what is coming.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lançamento NF Complemento/Importação"));
    auto* label = new QLabel(QStringLiteral(
        "O módulo de notas fiscais de entrada ainda está em construção.\n"
        "A base de dados em memória e os pacotes de dados já estão disponíveis."));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(800, 480);
    window.show();
    return app.exec();
}
