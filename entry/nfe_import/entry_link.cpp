/*
 * Links the NF-e import to the entry screen through the module-wide frmLancNFEntrada pointer. Each
 * accessor checks that the screen exists: with no screen the writes do nothing, ManualEntry is
 * false and fixedOperType is empty. Branch and parameter reads and the operation type setter are
 * handed to the AF import's link.
 */
#include "entry/nfe_import/entry_link.h"

#include "entry/af_import/entry_link.h"
#include "entry/lanc_nf_entrada.h"
#include "package/module_vars.h"
#include "platform/host/context.h"

namespace entry_nfe {

namespace {
TfrmLancNFEntrada* entry() {
    return Cli_dfe99000::frmLancNFEntrada.data();
}
} // namespace

// Falls back to the processing branch when the AF link reports no branch.
QString entryBranch() {
    const QString branch = entry_af::entryBranch();
    return branch.isEmpty() ? host::FiliProc() : branch;
}

// Trims the AF link's text, so a parameter holding only blanks reads as empty.
QString entryParam(const char* field) {
    return entry_af::entryParam(field).trimmed();
}

QString fixedOperType() {
    TfrmLancNFEntrada* e = entry();
    return e && Cli_dfe99000::boImportaAF ? e->stTipoOperImport : QString();
}

void SetImportOperType(const QString& code) {
    entry_af::SetImportOperType(code);
}

void ClearManualEntry() {
    if (TfrmLancNFEntrada* e = entry())
        e->nfeWork.boLancManual = false;
}

void SetManualEntry() {
    if (TfrmLancNFEntrada* e = entry())
        e->nfeWork.boLancManual = true;
}

bool ManualEntry() {
    TfrmLancNFEntrada* e = entry();
    return e && e->nfeWork.boLancManual;
}

void StoreChoice(const QString& key, const QDateTime& issued) {
    if (TfrmLancNFEntrada* e = entry()) {
        e->nfeWork.stChaveAcesso = key;
        e->nfeWork.dtEmissaoNFe = issued;
    }
}

} // namespace entry_nfe
