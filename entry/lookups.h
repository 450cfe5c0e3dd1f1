#pragma once

// The entry screen's reference lookups: the queries it reads straight from the database for the
// receiving branch, the company, the operation types, the counterparts (supplier, client,
// issuing branch), the state registration and the carrier. Parameters are :P_ names bound as
// text; a "list all" parameter left empty or cleared matches every row.

#include "platform/db/query.h"

#include <QString>
#include <QStringList>

class TEntryLookups {
public:
    using TADOIBQuery = nfe::db::TADOIBQuery;

    TEntryLookups();
    TEntryLookups(const TEntryLookups&) = delete;
    TEntryLookups& operator=(const TEntryLookups&) = delete;

    // The operation types this screen offers (P_CDTIPOOPER empty lists them all, P_CDFILIAL,
    // P_IDUTBLOQOPAF "S" applies the branch's blocked and released types).
    TADOIBQuery qryTipoOperac;
    // Receiving branch by P_CDFILIAL (empty: every branch).
    TADOIBQuery qryFiliRece;
    // Company by P_EMPRESA, or every company with P_TODOS "T".
    TADOIBQuery qryEmpresa;
    // Supplier with its address by P_NRINSJURFORN (empty: every supplier).
    TADOIBQuery qryFornecedor;
    // Active client by P_NRINSJURCLIE or all with P_TODOS "T"; P_CDCLIENTE narrows to one code
    // unless P_TCDCLIENTE is "T".
    TADOIBQuery qryCliente;
    // Issuing branch with its address by P_CDFILIAL (empty: every branch).
    TADOIBQuery qryFiliEmit;
    // A company's state registration (P_CDEMPRESA, P_CDINSCESTA), from its branches and from the
    // companies related to a branch.
    TADOIBQuery qryInscrEstad;
    // Carrier with its town by P_NRINSJURTRAN, or every carrier with P_TODOS "T".
    TADOIBQuery qryPesqTransp;
    // The attribute flags of one entry operation type (P_CDTIPOOPER).
    TADOIBQuery qryTpOper;

    // ---- the header checks' own lookups
    // The company at the branch (P_CDEMPRESA, P_CDFILIAL): its own or a related company, with the
    // chosen state registration (P_CDINSCESTA) unless P_TCDINSCESTA is "T".
    TADOIBQuery qryValidEmpr;
    // The last branch that works off-line, and the last off-line invoice of P_CDFILIAL.
    TADOIBQuery qryFiliOffLine;
    TADOIBQuery qryNFOffLine;
    // Entry series: every series (P_CDSERIE empty) or one (qryVdSerieEntr, P_CDSERIEENTR).
    TADOIBQuery qrySerieEntr;
    TADOIBQuery qryVdSerieEntr;
    // The branch's products that release invoices without AF (P_CDFILIAL).
    TADOIBQuery qryParamCMPProd1;
    // The operation type's default supplier (P_CDFORNECED).
    TADOIBQuery qryFornePadr;
    // Active suppliers of the remittance invoice: one by P_NRINSJURFORN, or all.
    TADOIBQuery qryVdForneNFRemessa;
    TADOIBQuery qryForneNFRemessa;
    // Suppliers related to an AF's supplier (P_IDTPIJURFORN, P_NRINSJURFORN): its relation group,
    // those related to it and the one it is related to.
    TADOIBQuery qryVdForRelFor;
    // The operation type if the supplier may use it (P_CDTIPOOPER, P_CDFORNECED), and the types
    // it may use.
    TADOIBQuery qryVdTOperForn;
    TADOIBQuery qryTOperFornDisp;
    // The supplier search: every supplier, or those of an AF supplier's relation group.
    TADOIBQuery qryPesqForn;
    // The registry of charges an invoice starts with.
    TADOIBQuery qryEncargo;
    // The active messages an invoice's additional data are chosen from.
    TADOIBQuery qryMensagem;
    // ---- the payables' lookups
    // A tax's withholding indicator (P_CDIMPOSTO): IDDESCRFONTE "R" when not set.
    TADOIBQuery qryImposto;
    // The CFOP of an item when it does not compose the payables of the operation type
    // (P_IDENTRSAIDOP, P_CDTIPOOPER, P_CDFISOPEITEM).
    TADOIBQuery qrySubtVrBruto;
    // One type of payable (P_CDTPCTPAGAR), and all of them for the search.
    TADOIBQuery qryVdTpCtPag;
    TADOIBQuery qryTpCtPag;
    // qryPesqForn lists an AF supplier's related suppliers (true) or every supplier (false).
    void UseRelatedSupplierSearch(bool related);

    // Closes query, binds each (name, value) pair the query has, and opens it on the host's
    // lookup database. Parameters the query does not have are skipped.
    static void Reopen(TADOIBQuery& query, const QList<std::pair<QString, QString>>& params);

    // Element index (0..18) of the attribute vector of operation type code; empty for an
    // unknown type or index. The type's row is read again only when the code changes or after
    // Forget().
    QString OperationAttribute(const QString& code, int index);
    void Forget() {
        attributesOf_.clear();
        attributes_.clear();
    }

private:
    QString attributesOf_;
    QStringList attributes_;
};
