// Starting an NF-e import on the entry screen (sbtImportaNFeClick): the NF-e screen, the company's
// state registration, and a new invoice whose header comes from the held document; or a manual
// invoice with the key locked when the clerk asked for one.

#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/creators.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::TrimmedText;

void TfrmLancNFEntrada::sbtImportaNFeClick() {
    const entry_edit::InvoiceView v(records_);
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
        host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);
    boImportaNFe = true;
    nfeWork.clear();
    Vd_FiliInat();
    Cli_dfe99220::CriaImportaNFe();
    if (!Cli_dfe99220::boConfirma) {
        boImportaNFe = false;
        return;
    }
    const QString key = nfeWork.stChaveAcesso;
    const QDateTime issued = nfeWork.dtEmissaoNFe;
    const bool manual = nfeWork.boLancManual;
    if (!manual)
        nfeWork.take(Cli_dfe99220::astLancNFE.value<nfe::rpc::Value>());

    // A company that receives under more than one registration at the branch picks one.
    stInscEsta.clear();
    const QString company = TrimmedText(nfeWork.cdsNotaNFe, "CDEMPRESA");
    if (!company.isEmpty()) {
        nfe::db::TADOIBQuery registrations;
        registrations.SetSQL(QStringLiteral(
            "SELECT E.CDINSCESTA FROM EMPRCNTRFIL E, FILIAL F WHERE E.CDFILIAL = :P_CDFILIAL AND "
            "E.CDEMPRESA = :P_CDEMPRESA AND F.CDFILIAL = E.CDFILIAL AND E.CDINSCESTA <> "
            "F.CDINSCESTA UNION ALL SELECT F.CDINSCESTA FROM FILIAL F WHERE F.CDFILIAL = "
            ":P_CDFILIAL AND F.CDEMPRESA = :P_CDEMPRESA"));
        registrations.SetDatabase(nfe::package::lookupDb());
        registrations.ParamByName(QStringLiteral("P_CDFILIAL")).AsString = branchCode();
        registrations.ParamByName(QStringLiteral("P_CDEMPRESA")).AsString = company;
        registrations.Open();
        if (registrations.RecordCount() > 1) {
            boRetornoInscEsta = Cli_dfe99250::CriaInscEsta(true);
            if (!boRetornoInscEsta) {
                sbtCancelarClick();
                return;
            }
        }
    }
    const QString registration = stInscEsta;

    if (manual) {
        // A normal new invoice, with the key the server does not hold filled in and locked.
        sbtIncluirClick();
        stInscEsta = registration;
        if (!key.isEmpty()) {
            boBloqAltChAcs = true;
            records_.cdsNotaFiscal.SetFieldValue(QStringLiteral("NRACESSONFE"), key);
            records_.cdsNotaFiscal.FieldByName(QStringLiteral("NRACESSONFE")).SetTag(1);
            dbeChaveAcesso->setEnabled(false);
            dbeNrInsJurNF->setFocus(Qt::OtherFocusReason);
        } else {
            dbeCdFilial->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    nfeWork.dtEmissaoNFe = issued;
    NFeHeader(registration, true);
    dbdEntrSaid->setFocus(Qt::OtherFocusReason);
    // The key page leaves nothing to type: the body is built at once.
    if (v.param("IDTPIMPNFE") == u"C")
        panEmisDataExit();
}
