#pragma once

// The entry screen's five connections, one per remote data module, and their opening and
// closing with the screen. Their before-connect handlers take the server's address from the
// host (WebURL, WebPort) at every connect.

#include "platform/rpc/net_connection.h"

#include <array>

class QWidget;

namespace nfe::remote {

class CallFrame;

struct EntryConnections {
    EntryConnections();

    host::TNetConnection
        netLancNFEntrada; // "Dfe99000.rdmNFComplemento": every method but GetParamDFE
    host::TNetConnection netDocFiscEntr; // "Dfe00000.rdmDocFiscEntrada": GetParamDFE
    host::TNetConnection netEstoque;     // "Est00000.rdmEstoque": the host's stock routines
    host::TNetConnection netAutoriza;    // "Est.rdmAutoriza": supervisor release
    host::TNetConnection netInfoProd;    // "Est.rdmInfoProd"

    // The order in which the screen opens and closes them.
    std::array<host::TNetConnection*, 5> inOpeningOrder();

    // With the progress window shown: connects all five; with keepConnected, counts each one
    // open once more so later operations never close them. The window is hidden however it ends.
    void open(CallFrame& frame, bool keepConnected, QWidget* owner = nullptr);
    void close();
};

// The before-connect handler every connection of the screen uses: the host's address.
void takeHostAddress(host::TNetConnection& connection);

} // namespace nfe::remote
