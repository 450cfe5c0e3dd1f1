#pragma once

// ConnectServer: the reference-counted open and close of a connection. The counts live in a list
// of "name=count" entries owned by the main screen, one per connection component, so that nested
// operations keep the connection open until the outermost one ends (0, 1, 2, 1, 0).

#include "platform/rpc/net_connection.h"

#include <QStringList>

namespace nfe::remote {

// connect: opens the connection when its count is "0", then adds one. Disconnect: subtracts one,
// never below 0, and closes the connection when the count is then "0".
void ConnectServer(QStringList& counts, host::TNetConnection& connection, bool connect);

// The count stored for a connection name ("0" when it has no entry yet).
QString connectionCount(const QStringList& counts, const QString& name);

} // namespace nfe::remote
