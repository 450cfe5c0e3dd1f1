#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/header_lookups/header_lookups.h"
#include "appserver/nf_complemento/header_lookups/lookup_arguments.h"

namespace nfe::appserver::nf {

namespace {

constexpr int kBranchLength = 4, kLaunchLength = 10;

// How each duplicate-number look-up names its counterpart and where its branch argument is.
struct Counterpart {
    const char* column; // the NOTAFISCAL column holding the counterpart's code
    int length;
    const char* what;
    int typeArg; // the operation type, which only the supplier's look-up receives; -1: none
    int branchArg;
};
const Counterpart kSupplier{"CDFORNECED", 21, "Código do fornecedor", 7, 8};
const Counterpart kClient{"CDCLIENTE", 21, "Código do cliente", -1, 7};
const Counterpart kIssuingBranch{"CDFILIEMIT", kBranchLength, "Filial emitente", -1, 7};

// On an edit the invoice being changed must not find itself: it is named by its branch and
// launch, which must be a stored invoice of a branch the operator works at.
struct Excluded {
    QString branch, launch;
};
Excluded invoiceBeingEdited(CallContext& c, bool inserting) {
    const QString branch =
        boundedText(c, 4, kBranchLength, QStringLiteral("Filial da nota fiscal"));
    const QString launch = boundedText(c, 5, kLaunchLength, QStringLiteral("Número do lançamento"));
    if (inserting)
        return {};
    if (isNewLaunch(launch))
        refuse(QStringLiteral("Lançamento não informado: a alteração de uma nota fiscal precisa "
                              "da filial e do lançamento dela."));
    requireInvoice(c, branch, launch);
    return {branch, launch};
}

// The condition that leaves out the named invoice, with its binds; nothing when none is named
// (a null bound value would make the condition unknown and leave out every row).
QString notTheInvoice(const Excluded& self, QVariantList& binds) {
    if (isNewLaunch(self.launch))
        return {};
    binds << self.branch << self.launch;
    return QStringLiteral(" AND NOT (T.CDFILIAL = ? AND T.NRLANCTONF = ?)");
}

// The branch's stored invoices from the counterpart with the series and number, cancelled ones
// aside, as the unique indexes of NOTAFISCAL count them. Numbers are compared without their
// leading zeros: an invoice imported from its XML keeps the number as the document wrote it.
rpc::Value numberTaken(CallContext& c, const Counterpart& kind) {
    const QString party = boundedText(c, 0, kind.length, QString::fromUtf8(kind.what));
    const QString series = boundedText(c, 1, 5, QStringLiteral("Série"));
    const QString number = boundedText(c, 2, 20, QStringLiteral("Número da nota fiscal"));
    const QString mark = markText(c, 3, {QStringLiteral("T"), QStringLiteral("N")},
                                  QStringLiteral("Marca de inclusão"));
    const bool inserting = c.arg(6).toBool();
    if (inserting != (mark == QLatin1String("T")))
        refuse(
            QStringLiteral("A marca \"%1\" contradiz o indicador de inclusão (%2).")
                .arg(mark, inserting ? QStringLiteral("inclusão") : QStringLiteral("alteração")));
    const Excluded self = invoiceBeingEdited(c, inserting);
    // A supplier's number is one document whatever the type it was entered under, so the type
    // is only checked for its size.
    if (kind.typeArg >= 0)
        boundedText(c, kind.typeArg, 2, QStringLiteral("Tipo de operação"));
    // The dispatcher has checked the branch argument as sent; it is used as sent.
    const QString branch = c.text(kind.branchArg);

    data::DataPacket answer;
    answer.fields = layouts::confNum();
    if (party.isEmpty() || series.isEmpty() || number.isEmpty())
        return rpc::Value(answer);
    QString sql = selectOf(layouts::confNum(), QStringLiteral("T")) +
                  QStringLiteral(" FROM NOTAFISCAL T WHERE T.CDFILIRECE = ? AND T.%1 = ? AND "
                                 "T.CDSERIEENTR = ? AND LTRIM(T.NRNOTAFISC, '0') = LTRIM(?, '0') "
                                 "AND T.IDSTATUS <> 'C'")
                      .arg(QLatin1String(kind.column));
    QVariantList binds{branch, party, series, number};
    sql += notTheInvoice(self, binds) +
           QStringLiteral(" ORDER BY T.DTENTRSAID, T.CDFILIAL, T.NRLANCTONF");
    return rpc::Value(queryPacket(c.db, sql, binds, layouts::confNum()));
}

} // namespace

rpc::Value supplierNumberTaken(CallContext& c) {
    return numberTaken(c, kSupplier);
}

rpc::Value clientNumberTaken(CallContext& c) {
    return numberTaken(c, kClient);
}

rpc::Value branchNumberTaken(CallContext& c) {
    return numberTaken(c, kIssuingBranch);
}

// An NF-e is one document whoever enters it, so the key is looked for in every branch; the
// invoice itself is named by its branch and launch run together, as the screen keeps them.
rpc::Value accessKeyTaken(CallContext& c) {
    const QString key = accessKeyArgument(c, 0);
    const QString invoice = c.text(1).trimmed();
    // The NF-e import screen sends one blank: no invoice of its own to leave out.
    const bool excludesNothing = invoice.isEmpty() && c.text(1) == u" ";
    if (invoice.size() < kBranchLength && !excludesNothing)
        refuse(QStringLiteral("Filial da nota fiscal não informada para a verificação da chave de "
                              "acesso."));
    const Excluded self{invoice.left(kBranchLength), invoice.mid(kBranchLength).trimmed()};
    if (self.launch.size() > kLaunchLength)
        refuse(
            QStringLiteral("Número do lançamento com mais de %1 caracteres.").arg(kLaunchLength));
    if (!excludesNothing)
        requireInvoice(c, self.branch, self.launch);
    QVariantList binds{key};
    const QString sql =
        selectOf(layouts::vdCAcesso(), QStringLiteral("T"),
                 {{QStringLiteral("NMRAZSOCFORN"), QStringLiteral("F.NMRAZSOCFORN")}}) +
        QStringLiteral(" FROM NOTAFISCAL T LEFT JOIN FORNECEDOR F ON F.CDFORNECED = T.CDFORNECED "
                       "WHERE T.NRACESSONFE = ? AND T.IDSTATUS <> 'C'") +
        notTheInvoice(self, binds) + QStringLiteral(" ORDER BY T.CDFILIAL, T.NRLANCTONF");
    return rpc::Value(queryPacket(c.db, sql, binds, layouts::vdCAcesso()));
}

} // namespace nfe::appserver::nf
