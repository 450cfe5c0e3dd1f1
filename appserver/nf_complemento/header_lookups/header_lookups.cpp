/*
 * Builds the table that routes each header look-up by the call name the entry screen sends, so
 * that GetNrForn reaches supplierNumberTaken; the keys keep the screen's spelling, including the
 * lower-case start of getVdCAcesso.
 */
#include "appserver/nf_complemento/header_lookups/header_lookups.h"

namespace nfe::appserver::nf {

Handlers headerLookupHandlers() {
    return {
        {"GetModDoc", modelsOfType},
        {"GetModDocFis", modelOfType},
        {"GetModFiscEle", electronicModelOfType},
        {"GetNrForn", supplierNumberTaken},
        {"GetNrClie", clientNumberTaken},
        {"GetNrFilial", branchNumberTaken},
        {"getVdCAcesso", accessKeyTaken},
        {"GetNFOrigem", originInvoices},
        {"GetQualifForn", supplierQualifications},
        {"VerifFornEDI", ediSupplier},
    };
}

} // namespace nfe::appserver::nf
