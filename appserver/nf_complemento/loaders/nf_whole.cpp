// GetNFDadosGerais: the whole invoice in one answer, so opening an invoice costs one round trip.

#include "appserver/common/nf_access.h"
#include "appserver/nf_complemento/loaders/nf_loaders.h"

namespace nfe::appserver::nf {

namespace {

constexpr int kElements = 11;

// The screen shows element 1 when element 0 is not "S".
rpc::Value failure(const QString& message) {
    QList<rpc::Value> answer{QStringLiteral("N"), message};
    while (answer.size() < kElements)
        answer.append(rpc::Value());
    return rpc::Value(answer);
}

} // namespace

// Arguments: branch, launch, the counterpart's person type, tax id and branch, the return mark,
// three operation-type attributes, the counterpart kind, the header's state and the origin
// list. The rows depend only on the launch; the rest describes the screen's state.
rpc::Value loadWholeInvoice(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireBranch(c, branch);
    if (isNewLaunch(launch) || !invoiceExists(c.db, branch, launch))
        return failure(QStringLiteral("Lançamento %1 não encontrado na filial %2.")
                           .arg(launch.trimmed(), branch));
    return rpc::Value(QList<rpc::Value>{
        QStringLiteral("S"),
        QString(),
        loadNotaFiscal(c.db, branch, launch),
        loadItemNotaFisc(c.db, branch, launch),
        loadItemProduto(c.db, branch, launch),
        loadItemEncargo(c.db, branch, launch),
        loadContaPagar(c.db, branch, launch),
        loadDadosAdic(c.db, branch, launch),
        loadImposNFTot(c.db, branch, launch),
        loadItemProImpos(c.db, branch, launch),
        loadItensNFOrig(c.db, branch, launch),
    });
}

} // namespace nfe::appserver::nf
