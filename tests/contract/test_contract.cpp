// Both tiers agree on the wire: the server serves exactly the contract's methods, and the entry
// screen's records hold exactly the contract's layouts, so neither side can drift alone.

#include "appserver/modules.h"
#include "contract/layouts.h"
#include "contract/methods.h"
#include "tests/entry/records_fixture.h"

#include <gtest/gtest.h>
#include <set>

using namespace nfe;
using namespace records::test;

namespace {

// Turns the contract's string_view names and signatures into QString so they compare directly with
// what the server modules report.
QString text(std::string_view s) {
    return contract::toQString(s);
}

} // namespace

// Every (module, method) pair the standard modules serve goes into a set, and each contract method
// is then removed from it. Anything left over is served without being declared. A second pass
// checks each served method's signatures, access, branch argument and handler against its contract
// entry.
TEST(Contract, TheServerServesEveryContractMethodAsDeclaredAndNothingElse) {
    std::set<std::pair<QString, QString>> served;
    for (const auto& module : appserver::standardModules())
        for (const rpcserver::MethodEntry& m : module->methods())
            served.insert({module->name(), m.name});

    for (const contract::RemoteMethod& method : contract::allMethods()) {
        const QString module = text(method.module), name = text(method.name);
        SCOPED_TRACE((module + '.' + name).toStdString());
        // An erase count of 1 proves the method is served and also removes it, so after the loop
        // the set holds only undeclared methods. A missing method stops the test here, before the
        // leftover check.
        ASSERT_EQ(served.erase({module, name}), 1u);
    }
    // Only the first leftover method's name is printed, without its module; the set's order
    // decides which one.
    EXPECT_TRUE(served.empty())
        << "served outside the contract: "
        << (served.empty() ? QString() : served.begin()->second).toStdString();

    for (const auto& module : appserver::standardModules())
        for (const rpcserver::MethodEntry& m : module->methods()) {
            const contract::RemoteMethod* method = contract::findMethod(module->name(), m.name);
            ASSERT_NE(method, nullptr);
            SCOPED_TRACE(m.name.toStdString());
            QList<rpcserver::Signature> declared;
            // The contract keeps all overloads of a method in one string separated by '/'. For
            // example, "a/b" yields two parsed signatures, compared in order against the served
            // list.
            for (const QString& s : text(method->signatures).split('/'))
                declared.append(rpcserver::parseSignature(s));
            EXPECT_EQ(m.signatures, declared);
            EXPECT_EQ(m.access == rpcserver::Access::Write,
                      method->access == contract::Access::Write);
            EXPECT_EQ(m.branchArg, method->branchArg);
            // A handler must be present exactly when the contract marks the method Built. A
            // Planned method is still listed by the module, but with no handler.
            EXPECT_EQ(bool(m.handler), method->state == contract::State::Built);
        }
}

TEST(Contract, EveryBranchArgumentIsAStringOfEverySignature) {
    for (const contract::RemoteMethod& method : contract::allMethods()) {
        // A negative branchArg marks a method without a branch argument, so there is nothing to
        // check.
        if (method.branchArg < 0)
            continue;
        SCOPED_TRACE(std::string(method.name));
        for (const QString& s : text(method.signatures).split('/')) {
            const rpcserver::Signature sig = rpcserver::parseSignature(s);
            // Asserting first keeps the next line from indexing past the signature. A branchArg of
            // 2, for example, needs at least three arguments in every overload.
            ASSERT_LT(method.branchArg, sig.size());
            EXPECT_EQ(sig[method.branchArg].kind, rpc::ArgKind::String);
        }
    }
}

// The fields the server sends, as the client holds them: every non-calculated field, in order.
QList<data::FieldDesc> sentFields(const data::TClientDataSet& ds) {
    // Size is taken along with name and type, so a mismatch in any of the three fails the layout
    // comparison.
    QList<data::FieldDesc> fields;
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (!ds.Fields(i).Calculated())
            fields.append({ds.Fields(i).FieldName(), ds.Fields(i).DataType(), ds.Fields(i).Size()});
    return fields;
}

TEST_F(RecordsTest, TheScreensTravellingRecordsHoldTheContractsLayouts) {
    namespace L = contract::layouts;
    const std::pair<data::TClientDataSet*, const L::Layout*> cases[] = {
        {&rec.cdsRomaneioNF, &L::romaneioNF()},     {&rec.cdsNotaFiscal, &L::notaFiscal()},
        {&rec.cdsParamDFE, &L::paramDFE()},         {&rec.cdsItemProduto, &L::itemProduto()},
        {&rec.cdsItemProImpos, &L::itemProImpos()}, {&rec.cdsImposNFTot, &L::imposNFTot()},
        {&rec.cdsItemEncargo, &L::itemEncargo()},   {&rec.cdsContaPagar, &L::contaPagar()},
        {&rec.cdsDadosAdic, &L::dadosAdic()},       {&rec.cdsItemNotaFisc, &L::itemNotaFisc()},
        {&rec.cdsItemNFOrigem, &L::itemNFOrigem()}, {&rec.cdsNFRelacAF, &L::nfRelacAF()},
    };
    for (const auto& [ds, layout] : cases) {
        SCOPED_TRACE(ds->Name().toStdString());
        // Comparing whole lists checks field order as well as names, types and sizes.
        EXPECT_EQ(sentFields(*ds), *layout);
        // A packet in the contract's layout, as the server answers it, opens the record.
        data::DataPacket p;
        p.fields = *layout;
        // A single Unchanged row holding one empty QVariant per field is enough. A RecordCount of
        // 1 then shows SetData accepted the packet.
        p.rows.append({data::RowState::Unchanged, QVariantList(layout->size()), {}});
        EXPECT_NO_THROW(ds->SetData(p));
        EXPECT_EQ(ds->RecordCount(), 1);
    }
}

// ContractModule checks its handlers against the contract while it is being constructed and throws
// std::logic_error on any disagreement. Here GetParamDFE alone is accepted for kDocFiscEntrada.
TEST(Contract, AModuleThatDisagreesWithTheContractDoesNotStart) {
    struct Module : appserver::ContractModule {
        explicit Module(const appserver::Handlers& handlers)
            : ContractModule(contract::kDocFiscEntrada, handlers) {}
    };
    const appserver::Handler answer = [](rpcserver::CallContext&) { return rpc::Value(true); };
    EXPECT_NO_THROW(Module({{"GetParamDFE", answer}}));
    EXPECT_THROW(Module({}), std::logic_error); // built, no handler
    EXPECT_THROW(Module({{"GetParamDFE", answer}, {"Extra", answer}}),
                 std::logic_error); // not listed
    struct Planned : appserver::ContractModule {
        Planned() : ContractModule(contract::kNFComplemento, handlersWithPlanned()) {}
        // Gives a handler to every kNFComplemento method the contract lists, whether Built or
        // Planned.
        static appserver::Handlers handlersWithPlanned() {
            appserver::Handlers all;
            for (const contract::RemoteMethod& m : contract::allMethods())
                if (m.module == contract::kNFComplemento)
                    all.insert(text(m.name), [](rpcserver::CallContext&) { return rpc::Value(); });
            return all;
        }
    };
    bool anyPlanned = false;
    for (const contract::RemoteMethod& m : contract::allMethods())
        anyPlanned |= m.module == contract::kNFComplemento && m.state == contract::State::Planned;
    // Whether any method is still Planned depends on the contract table as it stands, so the
    // expectation is chosen at run time.
    if (anyPlanned) // a handler for a method the contract says planned
        EXPECT_THROW(Planned(), std::logic_error);
    else // every method built: a handler for each is the whole module
        EXPECT_NO_THROW(Planned());
}
