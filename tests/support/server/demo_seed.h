#pragma once

// The seeded demo company on a test server, with its demo operator's password set to the
// fixture's, for the tests that call the invoice methods on realistic rows.

#include "appserver/demo/demo_closings.h"
#include "platform/db/seed.h"
#include "tests/support/server/test_server.h"

namespace nfe::fixture {

inline void seedDemoCompany(TestServer& server) {
    server.exec(QStringLiteral("DELETE FROM OPERADOR"));
    {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server.url()), "seed");
        db::seed(db, appserver::demo::withServerPaths(db::SeedOptions::small()));
        db::setOperatorPassword(db, QStringLiteral("DEMO"), kPassword, 1000);
    }
    QSqlDatabase::removeDatabase("seed");
}

} // namespace nfe::fixture
