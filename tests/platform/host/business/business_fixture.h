#pragma once

// One application server over a small seeded SQLite file for the whole program, the operator DEMO
// logged in, the host context pointing at it, and scripted dialogs that also answer the
// supervisor's password dialog.

#include "appserver/demo/demo_closings.h"
#include "platform/db/seed.h"
#include "platform/host/context.h"
#include "platform/rpc/session.h"
#include "tests/support/host/scripted_dialogs.h"
#include "tests/support/server/test_server.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace host::test {

// The scripted windows answer the password dialog too.
using ReleaseDialogs = ScriptedDialogs;

// Seeded: branches 0001-0003 processing 11/06/2024; DEMO ("demo", not a supervisor) and
// SUPERVISOR ("super") at every branch; PARAMDFE.CDGRUPOFISC "001"; the first leaf product
// 000003 (tree code 0101001, under 000001 and 000002) inactive at branch 0003. Added here:
// SUPFIL, a supervisor of branch 0002 only.
class BusinessTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        server_ = new nfe::fixture::TestServer;
        server_->exec(QStringLiteral("DELETE FROM OPERADOR"));
        {
            QSqlDatabase db =
                nfe::db::openConnection(nfe::db::DatabaseUrl::parse(server_->url()), "seed");
            nfe::db::SeedOptions options = nfe::db::SeedOptions::small();
            options.closeInvoices = nfe::appserver::demo::closeDemoInvoices;
            nfe::db::seed(db, options);
        }
        QSqlDatabase::removeDatabase("seed");
        const nfe::db::PasswordHash h = nfe::db::makePasswordHash("supfil", 1000);
        server_->exec(
            QStringLiteral(
                "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH, DSSENHASAL, "
                "NRITERSENHA, IDSUPERVISOR, IDATIVO) VALUES ('SUPFIL', 'Supervisora', '%1', '%2', "
                "1000, 'S', 'S')")
                .arg(h.hashHex, h.saltHex));
        server_->exec(QStringLiteral(
            "INSERT INTO OPERFILIAL (CDOPERADOR, CDFILIAL) VALUES ('SUPFIL', '0002')"));
        nfe::rpc::ClientSession::process().login("127.0.0.1", server_->port(), "DEMO", "demo");
    }
    static void TearDownTestSuite() {
        nfe::rpc::ClientSession::process().setToken({});
        delete server_;
        server_ = nullptr;
    }

protected:
    void SetUp() override {
        context.operador = QStringLiteral("DEMO");
        context.webPort = server_->port();
        setContext(&context);
        netEstoque.ServerName = QStringLiteral("Est00000.rdmEstoque");
        netAutoriza.ServerName = QStringLiteral("Est.rdmAutoriza");
        for (TNetConnection* c : {&netEstoque, &netAutoriza}) {
            c->Host = QStringLiteral("127.0.0.1");
            c->Port = server_->port();
        }
    }
    void TearDown() override { setContext(nullptr); }

    static const QString& serverUrl() { return server_->url(); }
    static qint64 count(const QString& sql) { return server_->exec(sql); }
    static void exec(const QString& sql) { server_->exec(sql); }

    HostContext context;
    ReleaseDialogs dialogs;
    TNetConnection netEstoque, netAutoriza;

private:
    static inline nfe::fixture::TestServer* server_ = nullptr;
};

} // namespace host::test
