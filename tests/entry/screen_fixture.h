#pragma once

// The entry screen against a real application server: an in-process server over a fresh database
// holding the small demo company (branch "0001" of company "01", processing date 11/06/2024),
// the demo operator logged in, the host context pointing at that server and database, and the
// scripted dialogs installed. The company is seeded once per test suite into a template; each
// test gets its own copy of it and the package's module variables as at load, so what a test
// changes, or leaves behind when it fails, never reaches the next; makeScreen() gives it a screen.

#include "entry/lanc_nf_entrada.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "platform/rpc/session.h"
#include "remote/call_frame.h"
#include "remote/connections.h"
#include "tests/support/host/scripted_dialogs.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/test_server.h"

#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace entry::test {

class EntryScreenTest : public ::testing::Test {
protected:
    static inline const QDate kProcessingDate{2024, 6, 11};

    static void SetUpTestSuite() {
        template_ = new nfe::fixture::TestServer();
        nfe::fixture::seedDemoCompany(*template_);
    }
    static void TearDownTestSuite() {
        delete template_;
        template_ = nullptr;
    }

    void SetUp() override {
        server_ = new nfe::fixture::TestServer(nfe::fixture::TestServer::CopyOf{*template_});
        // The package is loaded once per process: its units' initialization runs again here.
        package::finalizeUnits();
        package::initializeUnits();
        nfe::rpc::ClientSession::process().login("127.0.0.1", server_->port(), "DEMO",
                                                 nfe::fixture::kPassword);
        context.operador = QStringLiteral("DEMO");
        context.filiProc = QStringLiteral("0001");
        context.nomeFiliProc = QStringLiteral("Matriz São Paulo");
        context.webPort = server_->port();
        context.databaseUrl = server_->url();
        context.setDataProc(kProcessingDate);
        host::setContext(&context);
    }
    void TearDown() override {
        delete screen_.data();
        host::setContext(nullptr);
        nfe::rpc::ClientSession::process().setToken({});
        delete server_;
        server_ = nullptr;
    }

    // A new entry screen, shown offscreen (FormCreate and FormShow have run).
    TfrmLancNFEntrada& makeScreen() {
        delete screen_.data();
        screen_ = new TfrmLancNFEntrada();
        screen_->show();
        return *screen_;
    }

    static nfe::fixture::TestServer& server() { return *server_; }

    // Branch 0001's whole list into the screen's list records, as the filter loads it.
    static void loadWholeList(TfrmLancNFEntrada& screen) {
        nfe::remote::EntryConnections connections;
        nfe::remote::CallFrame frame;
        QString branch = QStringLiteral("0001"), all = QStringLiteral("T"), noIssue = all;
        QString series = all, types = all, taxId, from, kind, customer;
        QDateTime d1, d2, d3, d4;
        frame.load(connections.netLancNFEntrada, QString(), QStringLiteral("GetRomaneioNF"),
                   {host::Ref(branch), host::Ref(series), host::Ref(types), host::Ref(taxId),
                    host::Ref(from), host::Ref(d1), host::Ref(d2), host::Ref(d3), host::Ref(d4),
                    host::Ref(kind), host::Ref(noIssue), host::Ref(customer)},
                   screen.Records().cdsRomaneioNF);
    }

    // The entry screen out of sight on the list row of launch, where the secondary screens find
    // it (frmLancNFEntrada); hidden so that no focus change of theirs counts as leaving its panels.
    TfrmLancNFEntrada& entryOn(const QString& launch) {
        TfrmLancNFEntrada& entry = makeScreen();
        entry.hide();
        Cli_dfe99000::frmLancNFEntrada = &entry;
        entry.GetParamDFE(QStringLiteral("0001"));
        loadWholeList(entry);
        entry.dtsRomaneioNF->SetEnabled(true);
        EXPECT_TRUE(entry.Records().cdsRomaneioNF.Locate(QStringLiteral("NRLANCTONF"), launch));
        entry.cdsRomaneioNFAfterOpen();
        return entry;
    }

    // The error a step refused with, "(silent)" for a refusal without text, empty when it passed.
    QString refusal(const std::function<void()>& step) {
        dialogs.clear();
        try {
            step();
        } catch (const host::EAbort&) {
            const QStringList errors = dialogs.shown(QStringLiteral("error"));
            return errors.isEmpty() ? QStringLiteral("(silent)") : errors.last();
        }
        return {};
    }

    host::HostContext context;
    host::test::ScriptedDialogs dialogs;

private:
    static inline nfe::fixture::TestServer* template_ = nullptr;
    static inline nfe::fixture::TestServer* server_ = nullptr;
    QPointer<TfrmLancNFEntrada> screen_;
};

} // namespace entry::test
