/*
 * Serves CriaVencimentos and GetContAF. createInstalments checks the kind, amount and issue date,
 * then gets the payment form's terms from authorisationTerms (the AF's own form, else its
 * supplier's) or from supplierTerms, and hands them to payables::splitAmount. An empty term list
 * stands for "no payment form" all the way through. knownPayableTypes returns a closure that
 * captures the database by reference and runs one query per code, so the connection must outlive
 * the closure.
 */
#include "appserver/nf_complemento/payables/payables.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "messages/catalog.h"

#include <QDateTime>

namespace nfe::appserver::nf {

namespace {

using payables::Term;

// The terms of a payment form, in instalment order; none when the code is empty or unknown or
// the form has no instalment.
QList<Term> termsOf(QSqlDatabase& db, const QString& form) {
    QList<Term> terms;
    // A blank code returns before any query; otherwise the trimmed code is what gets bound.
    if (form.trimmed().isEmpty())
        return terms;
    auto q = runQuery(db,
                      QStringLiteral("SELECT QTDIASPARC, VRPERCPARC FROM PARCFORMAPAGTO WHERE "
                                     "CDFORMAPAGTO = ? ORDER BY NRPARCELA"),
                      {form.trimmed()});
    while (q.next())
        terms << Term{q.value(0).toInt(), q.value(1).toDouble()};
    return terms;
}

// A supplier without a type of payment form has none, whatever code it still carries: the
// entry screen reads the same column to tell the clerk so.
QList<Term> supplierTerms(QSqlDatabase& db, const QString& supplier) {
    auto q = runQuery(db,
                      QStringLiteral("SELECT IDTPFORPGTFO, CDFORMAPAGTO FROM FORNECEDOR WHERE "
                                     "CDFORNECED = ?"),
                      {supplier});
    // An unknown supplier is refused with the catalogue's Forn_Cad text followed by the code that
    // was sent.
    if (!q.next())
        refuse(messages::entryText(QStringLiteral("Forn_Cad")) + QStringLiteral(": ") + supplier,
               QStringLiteral("Forn_Cad"));
    // A null or blank IDTPFORPGTFO yields no terms even when CDFORMAPAGTO still holds a code.
    if (q.value(0).isNull() || q.value(0).toString().trimmed().isEmpty())
        return {};
    return termsOf(db, q.value(1).toString());
}

// The AF named "CDFILDEST||CDFILLANC||NRAUTOFORN": its own payment form, else its supplier's.
QList<Term> authorisationTerms(CallContext& c, const QString& key) {
    const QStringList parts = key.split(QStringLiteral("||"));
    // The key must split into exactly three parts with the first and third non-blank, and must be
    // at most 40 characters long. For example, "01||02||123" gives dest "01", lanc "02" and number
    // "123". The launch branch may be blank.
    if (parts.size() != 3 || parts[0].trimmed().isEmpty() || parts[2].trimmed().isEmpty() ||
        key.size() > 40)
        refuse(QStringLiteral("AF \"%1\" inválida: esperado filial destino||filial de "
                              "lançamento||número.")
                   .arg(key.left(40)));
    const QString dest = parts[0].trimmed(), lanc = parts[1].trimmed(), number = parts[2].trimmed();
    // The operator's branch is checked before the AF is read.
    requireBranch(c, dest);
    auto q = runQuery(c.db,
                      QStringLiteral("SELECT CDFORMAPAGTO, CDFORNECED FROM AUTOFORNE WHERE "
                                     "CDFILDEST = ? AND CDFILLANC = ? AND NRAUTOFORN = ?"),
                      {dest, lanc, number});
    if (!q.next())
        refuse(QStringLiteral("AF %1 da filial %2 não encontrada.").arg(number, dest));
    const QString form = q.value(0).toString(), supplier = q.value(1).toString();
    // Releases the AUTOFORNE result before termsOf and supplierTerms run their own queries on the
    // same connection.
    q.finish();
    const QList<Term> own = termsOf(c.db, form);
    // The supplier's form is used when the AF names no form, names an unknown one, or names one
    // without instalment rows.
    return own.isEmpty() ? supplierTerms(c.db, supplier) : own;
}

} // namespace

rpc::Value createInstalments(CallContext& c) {
    const QString kind = c.text(0).trimmed();
    if (kind != QLatin1String("A") && kind != QLatin1String("E"))
        refuse(QStringLiteral("Tipo de forma de pagamento \"%1\" inválido: esperado \"A\" (AF) ou "
                              "\"E\" (fornecedor).")
                   .arg(kind.left(10)));
    const rpc::Value& amountArg = c.arg(2);
    // An amount not sent as a float counts as 0, so it is refused as Valor_m just like a
    // non-positive, NaN or out-of-range value.
    const double amount = amountArg.type() == rpc::ValueType::Float ? amountArg.toDouble() : 0.0;
    const auto cents = payables::toCents(amount);
    if (!cents || *cents <= 0)
        refuse(messages::entryText(QStringLiteral("Valor_m")), QStringLiteral("Valor_m"));
    if (c.arg(3).type() != rpc::ValueType::DateTime)
        refuse(messages::entryText(QStringLiteral("DtEmis_Inf")), QStringLiteral("DtEmis_Inf"));
    const QDate issued = c.arg(3).toDateTime().date();

    const QString key = c.text(1).trimmed();
    // For kind "E" only the first 21 characters of the key are used as the supplier code.
    const QList<Term> terms =
        kind == QLatin1String("A") ? authorisationTerms(c, key) : supplierTerms(c.db, key.left(21));
    // The client compares what it asked for with what was split; both are then whole cents.
    c.setRef(2, rpc::Value(double(*cents) / 100.0));
    if (terms.isEmpty())
        return rpc::Value(QString::fromLatin1(kNoPaymentForm));

    QList<rpc::Value> days, dues, values;
    // Three parallel arrays share an index per instalment: days as a double, the due date at
    // midnight, and the value as cents / 100. For example, 100.00 over three equal terms gives
    // values 33.34, 33.33 and 33.33.
    for (const payables::Instalment& i : payables::splitAmount(*cents, terms, issued)) {
        days << rpc::Value(double(i.days));
        dues << rpc::Value(QDateTime(i.due, QTime(0, 0)));
        values << rpc::Value(double(i.cents) / 100.0);
    }
    return rpc::Value(QList<rpc::Value>{rpc::Value(days), rpc::Value(dues), rpc::Value(values)});
}

rpc::Value invoiceAuthorisations(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    static const QString sql = QStringLiteral(
        "SELECT DISTINCT R.CDFILDEST, R.NRAUTOFORN, R.CDFILLANC FROM NFRELACAF R WHERE "
        "R.CDFILIAL = ? AND R.NRLANCTONF = ? ORDER BY R.CDFILDEST, R.CDFILLANC, R.NRAUTOFORN");
    // The invoice is checked with requireInvoice before its AF relations are read.
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::contAF()));
}

std::function<bool(const QString&)> knownPayableTypes(QSqlDatabase& db) {
    return [&db](const QString& code) {
        return runQuery(db, QStringLiteral("SELECT 1 FROM TIPOCTPAGAR WHERE CDTPCTPAGAR = ?"),
                        {code})
            .next();
    };
}

Handlers payableHandlers() {
    return {
        {"CriaVencimentos", createInstalments},
        {"GetContAF", invoiceAuthorisations},
    };
}

} // namespace nfe::appserver::nf
