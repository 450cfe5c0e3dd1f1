#pragma once

// The demo's application server: runs inside the host on a loopback port over a SQLite file in
// the user's data folder, which is created and filled with the demo data on first run.

#include "platform/rpcserver/app_server.h"

#include <functional>
#include <memory>

namespace host {
class HostContext;
}

// Starts the server over databaseUrl; when the database is new (no operators yet) it is migrated
// and seeded first, reporting the step through progress. Throws std::runtime_error.
std::unique_ptr<nfe::rpcserver::AppServer>
startEmbeddedServer(const QString& databaseUrl,
                    const std::function<void(const QString&)>& progress);

// Fills the branch's name and the branches' processing dates from the database.
void loadBranchInfo(host::HostContext& context, const QString& databaseUrl);

// The demo database in the user's data folder.
QString defaultDemoDatabaseUrl();
