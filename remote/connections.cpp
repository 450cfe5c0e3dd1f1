/*
 * Sets up the entry screen's five connections, each pointed at its server module, with exceptions
 * off and the host's address taken at every connect. open connects them in the order
 * inOpeningOrder gives and can add one count to each in the frame. close disconnects them in that
 * same order.
 */
#include "remote/connections.h"

#include "contract/methods.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "remote/call_frame.h"

namespace nfe::remote {

void takeHostAddress(host::TNetConnection& connection) {
    connection.Host = host::WebURL();
    connection.Port = host::WebPort();
}

EntryConnections::EntryConnections()
    : netLancNFEntrada(QStringLiteral("netLancNFEntrada")),
      netDocFiscEntr(QStringLiteral("netDocFiscEntr")), netEstoque(QStringLiteral("netEstoque")),
      netAutoriza(QStringLiteral("netAutoriza")), netInfoProd(QStringLiteral("netInfoProd")) {
    netLancNFEntrada.ServerName = contract::kNFComplemento;
    netDocFiscEntr.ServerName = contract::kDocFiscEntrada;
    netEstoque.ServerName = contract::kEstoque;
    netAutoriza.ServerName = contract::kAutoriza;
    netInfoProd.ServerName = contract::kInfoProd;
    // Both settings go through inOpeningOrder, so a connection left out of that array would keep
    // the defaults.
    for (host::TNetConnection* c : inOpeningOrder()) {
        c->ThrowException = false;
        c->OnBeforeConnect = takeHostAddress;
    }
}

std::array<host::TNetConnection*, 5> EntryConnections::inOpeningOrder() {
    return {&netEstoque, &netDocFiscEntr, &netLancNFEntrada, &netInfoProd, &netAutoriza};
}

void EntryConnections::open(CallFrame& frame, bool keepConnected, QWidget* owner) {
    host::ActiveShowAvi(owner, 6);
    try {
        for (host::TNetConnection* c : inOpeningOrder())
            c->SetConnected(true);
        // Without keepConnected each count stays at 0 after the direct connect, so the first
        // CountedConnection's release (1 back to 0) closes the connection. With it, the count is 1
        // and the releases go 2 back to 1.
        if (keepConnected)
            for (host::TNetConnection* c : inOpeningOrder())
                frame.ConnectServer(*c, true);
    } catch (...) {
        // The progress window is hidden before the failure is passed on, so a connection that will
        // not open does not leave it on screen.
        host::DeactiveShowAvi();
        throw;
    }
    host::DeactiveShowAvi();
}

void EntryConnections::close() {
    // close bypasses the counts: the frame's entries keep their numbers while the connections are
    // closed.
    for (host::TNetConnection* c : inOpeningOrder())
        c->SetConnected(false);
}

} // namespace nfe::remote
