#include "platform/data/dataset.h"
#include "platform/host/context.h"
#include "platform/rpc/session.h"
#include "remote/call_frame.h"
#include "remote/connect_server.h"
#include "remote/connections.h"
#include "remote/param_dfe.h"
#include "tests/support/host/scripted_dialogs.h"
#include "tests/support/server/test_server.h"

#include <gtest/gtest.h>

using namespace nfe;

namespace {

// Stand-ins under the real modules' names that answer one row for the branch asked and count.
class BranchModule : public rpcserver::DataModule {
public:
    BranchModule(const QString& module, const QString& method, std::atomic<int>& calls)
        : DataModule(module) {
        // Each call bumps the counter it holds by reference and returns a one-row packet whose
        // CDFILIAL is the call's first text argument, so the dataset shows which branch was asked
        // for.
        add(method, "S", rpcserver::Access::Read, [&calls](rpcserver::CallContext& c) {
            ++calls;
            data::DataPacket p;
            p.fields = {{"CDFILIAL", data::FieldKind::String, 4}};
            p.rows = {{data::RowState::Unchanged, {c.text(0)}, {}}};
            return rpc::Value(p);
        });
    }
};

} // namespace

TEST(ParamDFE, TheBranchAlreadyLoadedMakesNoServerCall) {
    std::atomic<int> paramCalls{0}, groupCalls{0};
    std::vector<std::unique_ptr<rpcserver::DataModule>> standIns;
    standIns.push_back(
        std::make_unique<BranchModule>("Dfe00000.rdmDocFiscEntrada", "GetParamDFE", paramCalls));
    standIns.push_back(
        std::make_unique<BranchModule>("Dfe99000.rdmNFComplemento", "GetImpFili", groupCalls));
    fixture::TestServer app({}, false, std::move(standIns));
    rpc::ClientSession::process().login("127.0.0.1", app.port(), fixture::kOperator,
                                        fixture::kPassword);
    host::HostContext context;
    context.webPort = app.port();
    host::setContext(&context);
    host::test::ScriptedDialogs dialogs;

    remote::EntryConnections connections;
    remote::CallFrame frame;
    data::TClientDataSet cdsParamDFE, cdsGrupoImpFili;
    remote::GetParamDFE(frame, connections, "0001", cdsParamDFE, cdsGrupoImpFili);
    // Asking again for branch 0001 leaves both counters at 1.
    remote::GetParamDFE(frame, connections, "0001", cdsParamDFE, cdsGrupoImpFili);
    EXPECT_EQ(paramCalls, 1);
    EXPECT_EQ(groupCalls, 1);
    EXPECT_EQ(cdsParamDFE.FieldByName("CDFILIAL").AsString(), "0001");

    // Branch 0002 differs from the loaded one, so the parameter call runs again and both datasets
    // now hold 0002.
    remote::GetParamDFE(frame, connections, "0002", cdsParamDFE, cdsGrupoImpFili);
    EXPECT_EQ(paramCalls, 2);
    EXPECT_EQ(cdsGrupoImpFili.FieldByName("CDFILIAL").AsString(), "0002");
    EXPECT_EQ(frame.counts, QStringList({"netDocFiscEntr=0", "netLancNFEntrada=0"}));
    EXPECT_FALSE(connections.netDocFiscEntr.Connected());

    host::setContext(nullptr);
    rpc::ClientSession::process().setToken({});
}
