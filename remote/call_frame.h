#pragma once

// The frame every loader and remote operation of the entry screen runs in: the connection is
// counted open for the operation, the call is tried four times (the first try and three silent
// reconnects) before the operator is asked whether to reconnect, "Sim" retries for as long as
// the operator wants, anything else abandons the operation silently, and the count is restored
// however the operation ends.

#include "platform/rpc/net_connection.h"

#include <QStringList>
#include <functional>

class QWidget;

namespace nfe::data {
struct DataPacket;
class TClientDataSet;
} // namespace nfe::data

namespace nfe::remote {

class CallFrame {
public:
    // owner: the form the progress window shows over (the main screen).
    explicit CallFrame(QWidget* owner = nullptr) : owner_(owner) {}

    // The "name=count" list of the connections (created with the main screen, freed with it).
    QStringList counts;

    void ConnectServer(host::TNetConnection& connection, bool connect);

    // Runs attempt (the remote call and whatever loads its answer) with the progress text shown,
    // retrying it as described above; throws host::EAbort when the operator gives up. Inside an
    // attempt the calls repeat their request ids, so a write the server already stored is
    // answered again instead of written twice. A silent abort raised by the attempt itself is
    // not a connection failure: it ends the operation without retry.
    void callWithRetry(host::TNetConnection& connection, const QString& progressText,
                       const std::function<void()>& attempt, QWidget* owner = nullptr);

    // The loaders' shape: calls method, checks the result with CheckResultServ and hands the
    // packet to setData (the target dataset's SetData), all inside the retried block. The packet
    // is handed over as the only copy, so setData may take its cells instead of copying them.
    // owner: the window the progress shows over, when not the main screen (a dialog that asked).
    void load(host::TNetConnection& connection, const QString& progressText, const QString& method,
              const QList<host::Param>& params,
              const std::function<void(data::DataPacket&&)>& setData, QWidget* owner = nullptr);
    // The same into a dataset: SetData replaces its rows and change log with the answer's. A
    // failed or abandoned call leaves the dataset as it was.
    void load(host::TNetConnection& connection, const QString& progressText, const QString& method,
              const QList<host::Param>& params, data::TClientDataSet& target);

private:
    void reconnect(host::TNetConnection& connection, QWidget* owner);
    QWidget* owner_;
};

// Counts a connection open for a scope (ConnectServer true) and releases it (false) however the
// scope ends.
class CountedConnection {
public:
    CountedConnection(CallFrame& frame, host::TNetConnection& connection);
    ~CountedConnection();
    CountedConnection(const CountedConnection&) = delete;
    CountedConnection& operator=(const CountedConnection&) = delete;

private:
    CallFrame& frame_;
    host::TNetConnection& connection_;
};

} // namespace nfe::remote
