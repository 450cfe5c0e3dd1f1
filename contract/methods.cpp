/*
 * Builds the one table of remote methods by expanding each module's X-macro list from methods.h
 * with a small macro that stamps in that module's name, then serves the table whole or by lookup.
 * Entries keep module order (NF complement, fiscal entry, stock, product info, authorisation) and,
 * within a module, the order of its list, which is the order allMethods hands out.
 */
#include "contract/methods.h"

#include <algorithm>

namespace nfe::contract {

namespace {

// Each NFE_* macro turns one X(...) entry into a RemoteMethod initializer; #name stringizes the
// bare token, so the wire name is the identifier exactly as written, case included (getVdCAcesso
// keeps its lowercase g). The trailing comma lets the entries of all five lists run together in
// one array.
#define NFE_NF(name, signatures, access, branch, state)                                            \
    {kNFComplemento, #name, signatures, Access::access, branch, State::state},
#define NFE_DFE(name, signatures, access, branch, state)                                           \
    {kDocFiscEntrada, #name, signatures, Access::access, branch, State::state},
#define NFE_EST(name, signatures, access, branch, state)                                           \
    {kEstoque, #name, signatures, Access::access, branch, State::state},
#define NFE_INFO(name, signatures, access, branch, state)                                          \
    {kInfoProd, #name, signatures, Access::access, branch, State::state},
#define NFE_AUT(name, signatures, access, branch, state)                                           \
    {kAutoriza, #name, signatures, Access::access, branch, State::state},

constexpr RemoteMethod kMethods[] = {
    NFE_CONTRACT_NF_COMPLEMENTO(NFE_NF)    //
    NFE_CONTRACT_DOC_FISC_ENTRADA(NFE_DFE) //
    NFE_CONTRACT_ESTOQUE(NFE_EST)          //
    NFE_CONTRACT_INFO_PROD(NFE_INFO)       //
    NFE_CONTRACT_AUTORIZA(NFE_AUT)         //
};

} // namespace

std::span<const RemoteMethod> allMethods() {
    return kMethods;
}

// A linear scan that needs both module and name to match exactly and case-sensitively, comparing
// the table's Latin-1 views against the caller's UTF-16 view. The first match wins, and the
// pointer refers into the static table, so it stays valid for the program's life.
const RemoteMethod* findMethod(QStringView module, QStringView name) {
    const auto it =
        std::find_if(std::begin(kMethods), std::end(kMethods), [&](const RemoteMethod& m) {
            return QLatin1StringView(m.module.data(), qsizetype(m.module.size())) == module &&
                   QLatin1StringView(m.name.data(), qsizetype(m.name.size())) == name;
        });
    return it == std::end(kMethods) ? nullptr : it;
}

} // namespace nfe::contract
