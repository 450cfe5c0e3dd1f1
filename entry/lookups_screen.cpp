// The screen's side of the operation-type lookups: the attribute vector of the type in force and
// the validation query of the types this screen launches.

#include "entry/lanc_nf_entrada.h"
#include "platform/host/dbctrls/db_edits.h"

QString TfrmLancNFEntrada::TipoOper(int index) const {
    // While an invoice is typed the type box holds the type in force; otherwise it may still
    // show the last invoice opened while the list has moved to another row.
    QString code = records_.cdsNotaFiscal.Editing() ? dbeCdTipoOper->text().trimmed() : QString();
    if (code.isEmpty())
        code = currentOperType;
    return lookups.OperationAttribute(code, index);
}

void TfrmLancNFEntrada::ReopenTipoOperac(const QString& code) {
    const auto& params = records_.cdsParamDFE;
    const QString blocking = params.Active() && !params.IsEmpty()
                                 ? params.FieldByName(QStringLiteral("IDUTBLOQOPAF")).AsString()
                                 : QStringLiteral("N");
    TEntryLookups::Reopen(lookups.qryTipoOperac, {{QStringLiteral("P_CDTIPOOPER"), code},
                                                  {QStringLiteral("P_CDFILIAL"), branchCode()},
                                                  {QStringLiteral("P_IDUTBLOQOPAF"), blocking}});
}

std::optional<QString> TfrmLancNFEntrada::OpenTipoOperac(const QString& code) {
    ReopenTipoOperac(code);
    if (lookups.qryTipoOperac.IsEmpty())
        return std::nullopt;
    currentOperType = code;
    return lookups.qryTipoOperac.FieldByName(QStringLiteral("IDORIGDESTOP")).AsString();
}
