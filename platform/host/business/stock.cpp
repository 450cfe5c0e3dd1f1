/*
 * Wraps the stock module's checks for the screens. Each server call opens the screen's stock
 * connection with OpenForCall for its own scope, asks one server method, and turns a refusal into
 * a message. ValidaInventario stops on failure, and DescEstoqProdCli cancels the item's edit.
 * HabilitaOperador reports the reason and answers false, while the parameter lookups answer
 * booleans quietly.
 */
#include "platform/host/business/stock.h"

#include "platform/host/business/host_link.h"
#include "platform/host/dialogs.h"

namespace host {

using business::OpenForCall;
using business::refusalOf;

namespace {

// The branch's stock parameter of that name is "S".
bool stockParam(TNetConnection& netEstoque, const QString& branch, const QString& field) {
    OpenForCall open(netEstoque);
    const nfe::rpc::Value answer =
        netEstoque.AppServer(QStringLiteral("GetParamEstoque"), {branch});
    // A non-packet answer, a missing field or an empty packet all give false. Only the first row
    // is read. Example: fields CDFILIAL and IDUTILALMOX with a first row of "01" and "S" make
    // IDUTILALMOX true.
    if (answer.type() != nfe::rpc::ValueType::Packet)
        return false;
    const nfe::data::DataPacket& p = answer.toPacket();
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == field)
            return !p.rows.isEmpty() &&
                   p.rows.first().values.value(i).toString() == QLatin1String("S");
    return false;
}

} // namespace

void ValidaInventario(TNetConnection& netEstoque, const QString& branch, const QDate& date) {
    OpenForCall open(netEstoque);
    const nfe::rpc::Value start = netEstoque.AppServer(QStringLiteral("VerificaInventario"),
                                                       {branch, QDateTime(date, QTime(0, 0))});
    // Only a date-time answer, the count's start, means a count is under way; any other answer
    // lets the operation go on.
    if (start.type() != nfe::rpc::ValueType::DateTime)
        return;
    MensErro(QStringLiteral(
                 "Inventário em andamento na filial %1 desde %2: a movimentação de estoque está "
                 "bloqueada até o encerramento do inventário.")
                 .arg(branch, start.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"))));
}

bool Utiliza_Almoxarifado(TNetConnection& netEstoque, const QString& branch) {
    return stockParam(netEstoque, branch, QStringLiteral("IDUTILALMOX"));
}

bool Utiliza_LocalEstoque(TNetConnection& netEstoque, const QString& branch) {
    return stockParam(netEstoque, branch, QStringLiteral("IDUTILLCESTQ"));
}

bool HabilitaOperador(TNetConnection& netEstoque, const QString& branch, const QString& operador,
                      const QString& localEstoque, const QString& almoxarifado) {
    OpenForCall open(netEstoque);
    const auto refused = refusalOf([&] {
        netEstoque.AppServer(QStringLiteral("HabilitaOperador"),
                             {branch, operador, localEstoque, almoxarifado});
    });
    if (refused)
        MensErro(*refused, false);
    return !refused;
}

bool DescEstoqProdCli(TNetConnection& netEstoque, TNetConnection&, const QString& branch,
                      nfe::data::TClientDataSet& item, bool, bool, bool, bool, bool,
                      bool atualizaEstoque, bool, bool, bool, bool, const QString&, const QString&,
                      const QString&, const QString&, const QString&, const QDateTime&,
                      const QDateTime&) {
    // An operation that moves no stock skips the check and passes the item.
    if (!atualizaEstoque)
        return true;
    const QString product = item.FieldByName(QStringLiteral("CDPRODUTO")).AsString().trimmed();
    if (product.isEmpty())
        return true; // the item's own checks ask for the product
    OpenForCall open(netEstoque);
    const auto refused = refusalOf([&] {
        netEstoque.AppServer(QStringLiteral("VerificaEstoqueProduto"), {branch, product});
    });
    if (!refused)
        return true;
    MensErro(*refused, false);
    // Cancelling the edit discards the item's pending changes and leaves the dataset browsing.
    if (item.Editing())
        item.Cancel();
    return false;
}

bool CriaLancIrreg(const QString& nrLancEstq, QWidget*) {
    const QString text =
        QStringLiteral("O lançamento de estoque %1 deixa produtos com estoque irregular. "
                       "Deseja confirmar a operação mesmo assim?")
            .arg(nrLancEstq);
    // Any answer other than Yes gives false.
    return MessageDlg(text, MsgDlgType::Confirmation, mbYes | mbNo) == mrYes;
}

} // namespace host
