/*
 * Stands in for the host's other module screens. Each module code is registered with a handler
 * that opens a modal table of the parameters it was called with, one per numbered row, with
 * booleans shown as Sim/Não and dates as dd/MM/yyyy.
 */
#include "apps/nfe-host/host_screens.h"

#include "platform/host/context.h"
#include "platform/host/module_codes.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Dates and date-times both print as day/month/year only; any other type uses QVariant's string
// conversion.
QString describe(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return value.toString();
}

// A modal window that lists the parameters the calling screen passed.
void showReceived(const QString& title, const QVariantList& params) {
    // Parented to the active window so the dialog sits over the screen that called it; with no
    // active window it is top-level.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("Parâmetros recebidos do lançamento de notas fiscais:"), &dialog));
    // The table, labels and buttons are children of dialog and are destroyed with it when the
    // function returns.
    auto* table = new QTableWidget(int(params.size()), 2, &dialog);
    table->setHorizontalHeaderLabels({QStringLiteral("Nº"), QStringLiteral("Valor")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are numbered from 1 in the order the parameters were passed.
    for (int i = 0; i < params.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(describe(params[i])));
    }
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button emits rejected, which ends exec().
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(480, 320);
    dialog.exec();
}

} // namespace

void registerHostScreens(host::HostContext& context) {
    using namespace host::modules;
    const std::pair<QString, QString> screens[] = {
        {RateioProduto, QStringLiteral("Rateio por Produto")},
        {BaseCalcMensal, QStringLiteral("Base de Cálculo Mensal")},
        {EspelhoNFEntrada, QStringLiteral("Espelho de Notas Fiscais de Entrada")},
        {EtiquetaProduto, QStringLiteral("Etiqueta de Produtos")},
        {NFProdRural, QStringLiteral("Nota Fiscal de Produtor Rural Referenciada")},
        {OcorrenciaNF, QStringLiteral("Ocorrências da Nota Fiscal")},
    };
    for (const auto& [code, title] : screens)
        context.registerModule(code,
                               [title](QVariantList& params) { showReceived(title, params); });
}
