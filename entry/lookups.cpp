/*
 * Holds the SQL of the entry screen's reference lookups and loads each text into its query once,
 * at construction. Callers then bind and open a query through Reopen, which clears every parameter
 * before binding the pairs it is given, so a value left from an earlier open never narrows the
 * next one. OperationAttribute reads one entry operation type's row through qryTpOper into a
 * string vector ordered by kAttributeFields. It reuses that vector until the code changes or the
 * vector is emptied.
 */
#include "entry/lookups.h"

#include "package/lookup_db.h"

namespace {

// Entry types in use that this screen launches: without the branch's blocking every one of them;
// with it, those not blocked for the branch plus the blocked ones it releases, each with the
// branch's own AF requirement. (Narrowing the unblocked case to type "03" and the import types
// would refuse "01", the type every new invoice starts with.)
constexpr auto kTipoOperac = R"(
SELECT * FROM (
  SELECT T.CDTIPOOPER, T.NMTIPOOPER, T.IDENTRSAIDOP, T.IDUTILOPER,
         COALESCE(T.IDORIGDESTOP, 'F') AS IDORIGDESTOP, T.IDGERAVENC, T.IDUTILVENC, T.IDUTILEMISNF,
         T.IDATUESTTPOP, T.IDOPERDEVONF, T.DSOPERNFORIG, 'N' AS IDEXIGEAF, T.IDINFCPFCNPJNF,
         T.CDFORNECEDPADR, T.DSOPERNFAVISTA, T.IDREARATMANNF
    FROM TIPOOPERAC T
   WHERE T.IDENTRSAIDOP = 'E' AND T.IDUTILOPER <> 'N'
     AND (COALESCE(:P_IDUTBLOQOPAF, 'N') <> 'S'
          OR NOT EXISTS (SELECT 1 FROM PARAMBLOQNFAFIL B
                          WHERE B.CDFILIAL = :P_CDFILIAL AND B.IDENTRSAIDOP = 'E'
                            AND B.CDTIPOOPER = T.CDTIPOOPER))
  UNION
  SELECT T.CDTIPOOPER, T.NMTIPOOPER, T.IDENTRSAIDOP, T.IDUTILOPER,
         COALESCE(T.IDORIGDESTOP, 'F') AS IDORIGDESTOP, T.IDGERAVENC, T.IDUTILVENC, T.IDUTILEMISNF,
         T.IDATUESTTPOP, T.IDOPERDEVONF, T.DSOPERNFORIG, B.IDEXIGEAF, T.IDINFCPFCNPJNF,
         T.CDFORNECEDPADR, T.DSOPERNFAVISTA, T.IDREARATMANNF
    FROM TIPOOPERAC T
    JOIN PARAMBLOQNFAFIL B ON B.IDENTRSAIDOP = T.IDENTRSAIDOP AND B.CDTIPOOPER = T.CDTIPOOPER
   WHERE COALESCE(:P_IDUTBLOQOPAF, 'N') = 'S' AND B.CDFILIAL = :P_CDFILIAL
     AND B.IDLIBERATPOPFIL = 'S' AND T.IDENTRSAIDOP = 'E'
) TIPOS
WHERE (COALESCE(:P_CDTIPOOPER, '') = '' OR CDTIPOOPER = :P_CDTIPOOPER)
ORDER BY CDTIPOOPER)";

// A branch with no central purchasing branch reports its own code as CDFILCENTCMP, and an unset
// IDCNTRRESC reads as 'N'. COALESCE turns a null P_CDFILIAL into '', so both null and empty list
// every branch.
constexpr auto kFiliRece = R"(
SELECT CDFILIAL, NMFILIAL, CDEMPRESA, CDINSCESTA, CDINSCMUNI,
       COALESCE(CDFILCENTCMP, CDFILIAL) AS CDFILCENTCMP, IDFUNCAOFILI,
       COALESCE(IDCNTRRESC, 'N') AS IDCNTRRESC
  FROM FILIAL
 WHERE (COALESCE(:P_CDFILIAL, '') = '' OR CDFILIAL = :P_CDFILIAL)
 ORDER BY CDFILIAL)";

// With P_TODOS 'T' every company matches whatever P_EMPRESA holds; IDEMPRRELAC is the constant 'N'
// in every row of this query.
constexpr auto kEmpresa = R"(
SELECT E.CDEMPRESA, E.NMRAZSOCEMPR, 'N' AS IDEMPRRELAC
  FROM EMPRESA E
 WHERE (E.CDEMPRESA = :P_EMPRESA OR :P_TODOS = 'T')
 ORDER BY E.CDEMPRESA)";

// The LEFT JOIN keeps a supplier whose town has no MUNICIPIO row, with a null NMMUNICIPIO. Each
// filter drops out when its parameter is empty, so cleared parameters list every supplier by name.
constexpr auto kFornecedor = R"(
SELECT F.IDTPIJURFORN, F.NRINSJURFORN, F.NMRAZSOCFORN, F.DSENDEFORN, F.NMBAIRFORN, F.NRCEPFORN,
       F.SGESTADO, M.NMMUNICIPIO, F.CDFORNECED, F.IDSITUCADA, F.IDTPFORPGTFO, F.IDBLOQCMPSAFFOR,
       F.CDPAIS, F.CDMUNICIPIO
  FROM FORNECEDOR F
  LEFT JOIN MUNICIPIO M
    ON M.CDPAIS = F.CDPAIS AND M.SGESTADO = F.SGESTADO AND M.CDMUNICIPIO = F.CDMUNICIPIO
 WHERE (COALESCE(:P_NRINSJURFORN, '') = '' OR F.NRINSJURFORN = :P_NRINSJURFORN)
   AND (COALESCE(:P_IDTPIJURFORN, '') = '' OR F.IDTPIJURFORN = :P_IDTPIJURFORN)
 ORDER BY F.NMRAZSOCFORN)";

// Only active clients match. Without P_TODOS 'T', only the registration in P_NRINSJURCLIE matches.
// An empty P_CDCLIENTE, or P_TCDCLIENTE 'T', lifts the client code filter.
constexpr auto kCliente = R"(
SELECT A.CDCLIENTE, A.IDTPIJURCLIE, A.NRINSJURCLIE, A.NMRAZSOCCLIE, A.NMFANTCLIE
  FROM CLIENTE A
 WHERE A.IDCLIEATIV = 'S'
   AND (A.NRINSJURCLIE = :P_NRINSJURCLIE OR :P_TODOS = 'T')
   AND (COALESCE(:P_CDCLIENTE, '') = '' OR A.CDCLIENTE = :P_CDCLIENTE
        OR COALESCE(:P_TCDCLIENTE, '') = 'T')
 ORDER BY A.NMRAZSOCCLIE)";

// The LEFT JOIN keeps a branch whose town has no MUNICIPIO row; an empty P_CDFILIAL lists every
// branch.
constexpr auto kFiliEmit = R"(
SELECT F.CDFILIAL, F.NMFILIAL, F.IDTPIJURFILI, F.NRINSJURFILI, F.DSENDEFILI, F.NMBAIRFILI,
       F.NRCEPFILI, F.SGESTADO, M.NMMUNICIPIO, F.CDPAIS, F.CDMUNICIPIO
  FROM FILIAL F
  LEFT JOIN MUNICIPIO M
    ON M.CDPAIS = F.CDPAIS AND M.SGESTADO = F.SGESTADO AND M.CDMUNICIPIO = F.CDMUNICIPIO
 WHERE (COALESCE(:P_CDFILIAL, '') = '' OR F.CDFILIAL = :P_CDFILIAL)
 ORDER BY F.CDFILIAL)";

// UNION drops the rows found in both tables, and ORDER BY 4 sorts the merged rows by CDFILIAL, the
// fourth column.
constexpr auto kInscrEstad = R"(
SELECT CDEMPRESA, CDINSCESTA, CDINSCMUNI, CDFILIAL FROM FILIAL
 WHERE CDEMPRESA = :P_CDEMPRESA AND CDINSCESTA = :P_CDINSCESTA
UNION
SELECT CDEMPRESA, CDINSCESTA, CDINSCMUNI, CDFILIAL FROM EMPRCNTRFIL
 WHERE CDEMPRESA = :P_CDEMPRESA AND CDINSCESTA = :P_CDINSCESTA
 ORDER BY 4)";

// These are inner joins, so a carrier whose state or town row is missing never appears, even with
// P_TODOS 'T'.
constexpr auto kPesqTransp = R"(
SELECT T.NRINSJURTRAN, T.NMRAZSOCTRAN, T.DSENDETRAN, M.NMMUNICIPIO, T.SGESTADO, T.NRINSESTTRAN,
       T.IDTPIJURTRAN
  FROM TRANSPORT T
  JOIN ESTADO E ON E.CDPAIS = T.CDPAIS AND E.SGESTADO = T.SGESTADO
  JOIN MUNICIPIO M
    ON M.CDPAIS = T.CDPAIS AND M.SGESTADO = T.SGESTADO AND M.CDMUNICIPIO = T.CDMUNICIPIO
 WHERE (T.NRINSJURTRAN = :P_NRINSJURTRAN OR :P_TODOS = 'T')
 ORDER BY T.NRINSJURTRAN)";

// Only entry types (IDENTRSAIDOP 'E') match. OperationAttribute reads these columns by name
// through kAttributeFields, so their order in the SELECT does not matter.
constexpr auto kTpOper = R"(
SELECT IDOPERDEVONF, IDUTLLISTORI, IDNFORIGOBRI, DSOPERNFORIG, IDDCORIGRELAC, IDATUESTTPOP,
       IDINFCPFCNPJNF, IDNFPRESTSERV, IDNFESTCANC, IDNFAJUSTE, IDOBINFCSTICMENT, IDOBINFCSTCFOPEN,
       IDTIPOOPERELE, IDNFRETIND, IDOPTRIANGULAR, IDENTRTERCEIRO, IDORIGDESTOP, IDNFIMPORTACAO
  FROM TIPOOPERAC
 WHERE (IDENTRSAIDOP = 'E') AND (CDTIPOOPER = :P_CDTIPOOPER))";

// The attribute vector in the order callers index it; IDOBINFCSTCFOPEN fills two places.
const char* const kAttributeFields[] = {
    "IDOPERDEVONF",     "IDUTLLISTORI",     "IDNFORIGOBRI",     "DSOPERNFORIG",  "IDDCORIGRELAC",
    "IDATUESTTPOP",     "IDINFCPFCNPJNF",   "IDNFPRESTSERV",    "IDNFESTCANC",   "IDNFAJUSTE",
    "IDOBINFCSTICMENT", "IDOBINFCSTCFOPEN", "IDOBINFCSTCFOPEN", "IDTIPOOPERELE", "IDNFRETIND",
    "IDOPTRIANGULAR",   "IDORIGDESTOP",     "IDENTRTERCEIRO",   "IDNFIMPORTACAO"};

} // namespace

// Only the SQL text is set here; no query is opened until Reopen binds its parameters.
TEntryLookups::TEntryLookups() {
    qryTipoOperac.SetSQL(QString::fromLatin1(kTipoOperac));
    qryFiliRece.SetSQL(QString::fromLatin1(kFiliRece));
    qryEmpresa.SetSQL(QString::fromLatin1(kEmpresa));
    qryFornecedor.SetSQL(QString::fromLatin1(kFornecedor));
    qryCliente.SetSQL(QString::fromLatin1(kCliente));
    qryFiliEmit.SetSQL(QString::fromLatin1(kFiliEmit));
    qryInscrEstad.SetSQL(QString::fromLatin1(kInscrEstad));
    qryPesqTransp.SetSQL(QString::fromLatin1(kPesqTransp));
    qryTpOper.SetSQL(QString::fromLatin1(kTpOper));
}

// Closing first lets the parameters be rebound. Every parameter is cleared before the pairs are
// bound, so one left out of params reads as empty, which the COALESCE tests above treat as no
// filter. Example: Reopen(qryFiliRece, {}) lists every branch.
void TEntryLookups::Reopen(TADOIBQuery& query, const QList<std::pair<QString, QString>>& params) {
    query.Close();
    for (const QString& name : query.ParamNames())
        query.ParamByName(name).AsString = QString();
    for (const auto& [name, value] : params)
        if (query.HasParam(name))
            query.ParamByName(name).AsString = value;
    // The lookup database is set again on each reopen, just before Open.
    query.SetDatabase(nfe::package::lookupDb());
    query.Open();
}

// The row is read again when code differs from the cached code or the vector is empty. A type with
// no row leaves the vector empty, so it is queried again on every call.
QString TEntryLookups::OperationAttribute(const QString& code, int index) {
    if (code != attributesOf_ || attributes_.isEmpty()) {
        Reopen(qryTpOper, {{QStringLiteral("P_CDTIPOOPER"), code}});
        attributesOf_ = code;
        attributes_.clear();
        // A found row fills all 19 places from its first row. Index 16 is IDORIGDESTOP, so a type
        // with an empty counterpart kind returns 'F' there.
        if (!qryTpOper.IsEmpty())
            for (const char* field : kAttributeFields)
                attributes_ << qryTpOper.FieldByName(QString::fromLatin1(field)).AsString();
        // A type without a counterpart kind takes suppliers.
        if (!attributes_.isEmpty() && attributes_[16].isEmpty())
            attributes_[16] = QStringLiteral("F");
    }
    // An index outside 0..18, or any index for a type with no row, yields an empty string.
    return index >= 0 && index < attributes_.size() ? attributes_[index] : QString();
}
