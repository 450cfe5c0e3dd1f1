// GetRomaneioNF: the invoice list of a branch for the criteria of the list filter.

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/loaders/nf_loaders.h"
#include "contract/layouts.h"

#include <QDateTime>

namespace nfe::appserver::nf {

namespace {

// A list of more codes than any branch has is a broken or hostile client, not a filter.
constexpr int kMaxListCodes = 500;

// The arguments in the order the server receives them.
enum Arg {
    Branch,
    Series,
    OperTypes,
    TaxId,
    FromBranch,
    EntryFrom,
    EntryTo,
    IssueFrom,
    IssueTo,
    Kind,
    NoIssue,
    Client
};

// The base list query, with two placeholders: the receiving branch, then the operator, whose
// branches limit the invoices listed. Only entry invoices ('E') are listed. The left joins keep an
// invoice even when a joined name is missing.
const QString& listSelect() {
    static const QString sql =
        selectOf(layouts::romaneioNF(), QStringLiteral("N"),
                 {{"NMRAZSOCFORN", "F.NMRAZSOCFORN"},
                  {"NMTIPOOPER", "O.NMTIPOOPER"},
                  {"NMRAZSOCCLIE", "C.NMRAZSOCCLIE"},
                  {"NMFILIAL", "E.NMFILIAL"},
                  {"NMRAZSOCEMPR", "M.NMRAZSOCEMPR"}}) +
        QStringLiteral(
            " FROM NOTAFISCAL N"
            " LEFT JOIN FORNECEDOR F ON F.CDFORNECED = N.CDFORNECED"
            " LEFT JOIN CLIENTE C ON C.CDCLIENTE = N.CDCLIENTE"
            " LEFT JOIN FILIAL E ON E.CDFILIAL = N.CDFILIEMIT"
            " LEFT JOIN EMPRESA M ON M.CDEMPRESA = N.CDEMPRESA"
            " LEFT JOIN TIPOOPERAC O ON O.IDENTRSAIDOP = N.IDENTRSAIDOP AND O.CDTIPOOPER = "
            "N.CDTIPOOPER"
            " WHERE N.CDFILIRECE = ? AND N.IDENTRSAIDOP = 'E'"
            " AND N.CDFILIAL IN (SELECT P.CDFILIAL FROM OPERFILIAL P WHERE P.CDOPERADOR = ?)");
    return sql;
}

// Collects extra AND clauses with their binds in the same order. Clauses must be added in the
// order their placeholders should be filled.
class Where {
public:
    void equals(const QString& column, const QString& value) {
        // A blank value adds no condition, so an empty filter field means "any".
        if (value.trimmed().isEmpty())
            return;
        sql_ += QStringLiteral(" AND %1 = ?").arg(column);
        binds_ << value.trimmed();
    }
    void in(const QString& column, const std::optional<QStringList>& codes, const QString& what) {
        // No list at all means no condition on that column.
        if (!codes)
            return;
        if (codes->size() > kMaxListCodes)
            refuse(
                QStringLiteral("Lista de %1 com mais de %2 códigos.").arg(what).arg(kMaxListCodes));
        // One placeholder per code: three codes give " AND column IN (?,?,?)" with three binds.
        QStringList marks(codes->size(), QStringLiteral("?"));
        sql_ += QStringLiteral(" AND %1 IN (%2)").arg(column, marks.join(QLatin1Char(',')));
        for (const QString& code : *codes)
            binds_ << code;
    }
    // Whole days: the end day is included whatever the time of day the row holds.
    void days(const QString& column, const rpc::Value& from, const rpc::Value& to) {
        // An argument that is not a date leaves that end of the range open.
        if (from.type() == rpc::ValueType::DateTime) {
            sql_ += QStringLiteral(" AND %1 >= ?").arg(column);
            // The start is moved back to midnight, so the whole first day counts.
            binds_ << QDateTime(from.toDateTime().date(), QTime(0, 0));
        }
        if (to.type() == rpc::ValueType::DateTime) {
            sql_ += QStringLiteral(" AND %1 < ?").arg(column);
            // The end becomes midnight of the next day with a strict "<". An end on day D
            // therefore keeps rows up to 23:59 on D, whatever their time.
            binds_ << QDateTime(to.toDateTime().date().addDays(1), QTime(0, 0));
        }
    }
    QString sql_;
    QVariantList binds_;
};

} // namespace

rpc::Value listInvoices(CallContext& c) {
    // Refuses an operator who does not work at the branch before any filter is read.
    const QString branch = c.text(Branch);
    requireBranch(c, branch);
    // The kind may be blank (no filter) or one of C, F and L.
    const QString kind = c.text(Kind).trimmed();
    if (!kind.isEmpty() && kind != QLatin1String("C") && kind != QLatin1String("F") &&
        kind != QLatin1String("L"))
        refuse(QStringLiteral("Tipo de remetente inválido: %1.").arg(kind));

    // The branch and operator are bound first, matching the two placeholders of listSelect, before
    // any clause appends its own.
    Where where;
    where.binds_ << branch << c.session->operatorCode;
    where.in(QStringLiteral("N.CDSERIEENTR"), parseCodeList(c.text(Series)),
             QStringLiteral("séries"));
    where.in(QStringLiteral("N.CDTIPOOPER"), parseCodeList(c.text(OperTypes)),
             QStringLiteral("tipos de operação"));
    where.equals(QStringLiteral("N.NRINSJURNF"), c.text(TaxId));
    where.equals(QStringLiteral("N.CDFILIEMIT"), c.text(FromBranch));
    where.days(QStringLiteral("N.DTENTRSAID"), c.arg(EntryFrom), c.arg(EntryTo));
    // A "T" here drops the issue-date range, whatever dates were sent.
    if (c.text(NoIssue).trimmed() != QLatin1String("T"))
        where.days(QStringLiteral("N.DTEMISSAO"), c.arg(IssueFrom), c.arg(IssueTo));
    where.equals(QStringLiteral("N.IDORIGDESTNF"), kind);
    where.equals(QStringLiteral("N.CDCLIENTE"), c.text(Client));

    const QString sql = listSelect() + where.sql_ +
                        QStringLiteral(" ORDER BY N.DTENTRSAID, N.CDFILIAL, N.NRLANCTONF");
    // The same layout describes the columns of listSelect and the answered packet.
    return rpc::Value(queryPacket(c.db, sql, where.binds_, layouts::romaneioNF()));
}

} // namespace nfe::appserver::nf
