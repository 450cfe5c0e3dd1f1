/*
 * Registers each method the contract lists for this module and attaches the handler given under
 * the same name. The constructor checks that the contract and the handlers agree, and throws
 * std::logic_error on the first mismatch. A module whose handlers disagree with the contract
 * therefore fails to construct. Planned methods are still registered, with an empty handler.
 */
#include "appserver/common/contract_module.h"

#include <stdexcept>

namespace nfe::appserver {

namespace {

[[noreturn]] void misdeclared(const QString& module, const QString& method, const char* why) {
    throw std::logic_error((module + QLatin1Char('.') + method).toStdString() + ": " + why);
}

} // namespace

ContractModule::ContractModule(const char* moduleName, const Handlers& handlers)
    : DataModule(QString::fromLatin1(moduleName)) {
    for (const contract::RemoteMethod& declared : contract::allMethods()) {
        if (contract::toQString(declared.module) != name())
            continue;
        const QString method = contract::toQString(declared.name);
        // A name missing from handlers gives a default-constructed Handler, which tests false; the
        // two checks below rely on that.
        Handler handler = handlers.value(method);
        if (declared.state == contract::State::Built && !handler)
            misdeclared(name(), method, "the contract says built, the module has no handler");
        if (declared.state == contract::State::Planned && handler)
            misdeclared(name(), method, "the module has a handler, the contract says planned");
        add(method, contract::toQString(declared.signatures),
            declared.access == contract::Access::Write ? Access::Write : Access::Read,
            std::move(handler), declared.branchArg);
    }
    // This second pass catches handler names the first pass never looked up, such as a misspelled
    // method. It works because find sees every name add registered above.
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
        if (!find(it.key()))
            misdeclared(name(), it.key(), "the module has a handler the contract does not list");
}

} // namespace nfe::appserver
