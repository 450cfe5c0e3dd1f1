/*
 * Gives the matching screen access to the open entry screen held in
 * Cli_dfe99000::frmLancNFEntrada. Each function checks that pointer first and falls back to null
 * or an empty text when no entry screen is open. The branch falls back to host::FiliProc() also
 * when the screen's branch code is empty.
 */
#include "entry/rel_pro_af_nfe/entry_link.h"

#include "entry/lanc_nf_entrada.h"
#include "entry/records/field_text.h"
#include "package/module_vars.h"
#include "platform/host/context.h"

namespace entry_match {

nfe::data::TClientDataSet* relacoesAF() {
    TfrmLancNFEntrada* e = Cli_dfe99000::frmLancNFEntrada.data();
    return e ? &e->Records().cdsNFRelacAF : nullptr;
}

QString dfeParam(const char* field) {
    TfrmLancNFEntrada* e = Cli_dfe99000::frmLancNFEntrada.data();
    return e ? records::FieldText(e->Records().cdsParamDFE, field).trimmed() : QString();
}

QString invoiceBranch() {
    TfrmLancNFEntrada* e = Cli_dfe99000::frmLancNFEntrada.data();
    const QString branch = e ? e->branchCode() : QString();
    return branch.isEmpty() ? host::FiliProc() : branch;
}

} // namespace entry_match
