#pragma once

// The seeded demo company on a test server, with its demo operator's password set to the
// fixture's, for the tests that call the invoice methods on realistic rows.

#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "platform/db/seed.h"
#include "tests/support/server/test_server.h"

namespace nfe::fixture {

inline void seedDemoCompany(TestServer& server) {
    server.exec(QStringLiteral("DELETE FROM OPERADOR"));
    {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server.url()), "seed");
        db::SeedOptions options = db::SeedOptions::small();
        options.takeInNfe = appserver::nfe_import::takeInGenerated;
        db::seed(db, options);
        db::setOperatorPassword(db, QStringLiteral("DEMO"), kPassword, 1000);
    }
    QSqlDatabase::removeDatabase("seed");
}

} // namespace nfe::fixture
