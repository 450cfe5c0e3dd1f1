/*
 * The screen-reading functions go through the module-wide entry screen pointer and give empty
 * text, or do nothing, when no screen is open.
 */
#include "entry/af_import/entry_link.h"

#include "contract/methods.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/records/field_text.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_edits.h"
#include "remote/connections.h"

namespace entry_af {

TfrmLancNFEntrada* entryScreen() {
    return Cli_dfe99000::frmLancNFEntrada.data();
}

QString entryBranch() {
    TfrmLancNFEntrada* e = entryScreen();
    return e ? e->branchCode() : QString();
}

QString entryParam(const char* field) {
    TfrmLancNFEntrada* e = entryScreen();
    return e ? records::FieldText(e->Records().cdsParamDFE, field) : QString();
}

void SetImportOperType(const QString& code) {
    TfrmLancNFEntrada* e = entryScreen();
    if (!e)
        return;
    // Both the screen's own string and its visible type box take the code.
    e->stTipoOperImport = code;
    e->dbeCdTipoOper->setText(code);
}

void AbandonImport(const QString& code) {
    SetImportOperType(code);
    // The AF-import marker is cleared even when no entry screen is open.
    Cli_dfe99000::boImportaAF = false;
}

QString ChosenRegistration() {
    TfrmLancNFEntrada* e = entryScreen();
    return e ? e->stInscEsta : QString();
}

void bindToEntryModule(host::TNetConnection& connection) {
    connection.ServerName = QString::fromLatin1(nfe::contract::kNFComplemento);
    connection.ThrowException = false;
    // The server address is taken just before each connect.
    connection.OnBeforeConnect = nfe::remote::takeHostAddress;
}

} // namespace entry_af
