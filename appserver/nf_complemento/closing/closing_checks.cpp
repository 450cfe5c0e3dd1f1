/*
 * Checks again the invoice values a client sends and turns each fault into a ResultRecord.
 * checkSentValues runs the header, item, tax (with tax totals and charges) and instalment checks
 * in that order, each appending to one list, so records follow that order. All records block
 * except the instalment-sum warning "4". The caller fills SentFacts with the flags and registries,
 * and instalmentsSetBy and payableAmountOf compute two of its fields; stockDateProblem stands
 * apart and answers one text or nothing.
 */
#include "appserver/nf_complemento/closing/closing_checks.h"

#include "appserver/nf_complemento/closing/closing_store.h"
#include "appserver/nf_complemento/payables/instalments.h"
#include "messages/catalog.h"
#include "platform/fiscal/access_key.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>

namespace nfe::appserver::nf::closing {

namespace {

// A blocking record (last field true) with code ERROOUTRO and the fault text.
ResultRecord refusal(const QString& text) {
    return ResultRecord{QStringLiteral("ERROOUTRO"), text, {}, {}, {}, 0, true};
}

QString text1(const char* key) {
    return messages::entryText(QLatin1String(key));
}
QString text2(const char* key) {
    return messages::entryText(QLatin1String(key), QStringLiteral("msgPadrao2"));
}

// Goes through columnValue so text and date-time values give the same day; a missing value gives
// an invalid QDate.
QDate dayOf(const Row& r, const char* field) {
    return columnValue(QLatin1String(field), r.value(QLatin1String(field))).toDateTime().date();
}
QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}
QString money(double v) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v, 'f', 2);
}
// Money compared in whole cents by llround, which rounds halves away from zero, so comparisons
// work on integers rather than doubles.
qint64 cents(double v) {
    return std::llround(v * 100.0);
}
// Only ASCII digits count, and an empty string is false, so callers test emptiness separately.
bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

void headerChecks(const Invoice& inv, const SentFacts& f, QList<ResultRecord>& out) {
    const Row& h = inv.header;
    const QDate issue = dayOf(h, "DTEMISSAO"), entry = dayOf(h, "DTENTRSAID");
    if (!issue.isValid())
        out << refusal(text1("DtEmis_Inf"));
    if (!entry.isValid())
        out << refusal(text1("DtEntr_Inf"));
    // Compared only when both dates are valid, so a missing date gets just its own fault.
    if (issue.isValid() && entry.isValid() && issue > entry)
        out << refusal(QStringLiteral("%1 Emissão %2, entrada %3.")
                           .arg(text1("DataEntr > DataEmiss"), dayText(issue), dayText(entry)));
    if (f.entryAfterProcessing)
        out << refusal(text1("Data_Mai"));
    const double value = h.number(QStringLiteral("VRNOTAFISC"));
    // Non-finite values are always refused; negative ones only when the type is not an adjustment.
    if (!std::isfinite(value) || (value < 0 && !f.isAdjustment))
        out << refusal(QStringLiteral("Valor da nota fiscal não pode ser negativo."));
    const QString key = h.text(QStringLiteral("NRACESSONFE"));
    // An empty access key is allowed; only a present one must be valid.
    if (!key.isEmpty() && !fiscal::isValidAccessKey(key))
        out << refusal(QStringLiteral("%1 (%2)").arg(text2("Chave_Inv"), key));
    if (!f.unknownCounterpart.isEmpty())
        out << refusal(f.unknownCounterpart);
}

void itemChecks(const Invoice& inv, const SentFacts& f, QList<ResultRecord>& out) {
    for (const Row& item : inv.items) {
        const QString seq = item.text(QStringLiteral("NRSEQITPROD"));
        const auto fault = [&](const QString& text) {
            out << refusal(QStringLiteral("Item %1: %2").arg(seq, text));
        };
        const double quantity = item.number(QStringLiteral("QTITEMPROD")),
                     unit = item.number(QStringLiteral("VRUNITITEM")),
                     total = item.number(QStringLiteral("VRTOTAITEM")),
                     discount = item.number(QStringLiteral("VRDESCITEM"));
        // A non-numeric value ends this item's checks, its CFOP and CST included.
        if (!std::isfinite(quantity) || !std::isfinite(unit) || !std::isfinite(total) ||
            !std::isfinite(discount)) {
            fault(QStringLiteral("quantidade ou valor não é um número."));
            continue;
        }
        // An adjustment carries values of any sign; a return may give back none of an item.
        if (!f.isAdjustment) {
            // A return may carry quantity 0, any other type needs more than 0.
            if (f.isReturn && quantity < 0)
                fault(text1("Quant_Inv_<0"));
            else if (!f.isReturn && quantity <= 0)
                fault(text1("Quant_Inv"));
            if (unit < 0)
                fault(QStringLiteral("Valor unitário não pode ser negativo."));
            if (total < 0)
                fault(QStringLiteral("Valor total não pode ser negativo."));
            // Within a cent, as the screen allows; a return's total and an NF-e's are their own.
            else if (!f.isReturn && !f.totalsFromFile &&
                     std::llabs(cents(total) - cents(quantity * unit)) > 1)
                fault(text2("ValorTotal_Dif"));
            if (discount < 0)
                fault(QStringLiteral("Desconto não pode ser negativo."));
            else if (cents(discount) > cents(total))
                fault(text2("Desc_Men"));
        }
        const QString cfop = item.text(QStringLiteral("CDFISOPEITEM"));
        // An empty CFOP passes; any other must be exactly four digits.
        if (!cfop.isEmpty() && (cfop.size() != 4 || !allDigits(cfop)))
            fault(QStringLiteral("%1 (\"%2\")").arg(text2("Cfop_Inv"), cfop));
        const QString cst = item.text(QStringLiteral("CDSITUTRIBPR"));
        // An empty item CST passes; any other must be exactly three digits.
        if (!cst.isEmpty() && (cst.size() != 3 || !allDigits(cst)))
            fault(QStringLiteral("%1 (\"%2\")").arg(text2("Cst_Inv"), cst));
    }
}

void taxChecks(const Invoice& inv, const SentFacts& f, QList<ResultRecord>& out) {
    for (const Row& t : inv.itemTaxes) {
        const QString seq = t.text(QStringLiteral("NRSEQITPROD")),
                      tax = t.text(QStringLiteral("CDIMPOSTO"));
        // An unregistered tax skips its value and CST checks.
        if (!f.taxes.contains(tax)) {
            out << refusal(QStringLiteral("Item %1: imposto %2 não cadastrado.").arg(seq, tax));
            continue;
        }
        const double value = t.number(QStringLiteral("VRIMPOSTOIT")),
                     base = t.number(QStringLiteral("VRBASECALCIT")),
                     rate = t.number(QStringLiteral("VRALIQITEM"));
        // Texts name the tax by its acronym, falling back to its code.
        if (!std::isfinite(value) || !std::isfinite(base) || !std::isfinite(rate) ||
            (!f.isAdjustment && (value < 0 || base < 0 || rate < 0)))
            out << refusal(QStringLiteral("Item %1: o imposto %2 tem valor, base ou alíquota "
                                          "negativa.")
                               .arg(seq, f.taxAcronym.value(tax, tax)));
        // ICMS and ICMS ST: the goods' origin (0 to 8) and two digits; other taxes: two digits.
        // Where the operation type demands CSTs the fiscal rules judge them more closely.
        const QString cst = t.text(QStringLiteral("CDSITUTRIBIT"));
        if (f.cstJudgedByRules || cst.isEmpty())
            continue;
        const bool icms = f.icmsTaxes.contains(tax);
        // E.g. ICMS "090" passes while "900" fails on origin 9; another tax accepts "00" but not
        // "000". Runs even when a value fault was already recorded.
        if (!allDigits(cst) || cst.size() != (icms ? 3 : 2) || (icms && cst[0] > u'8'))
            out << ResultRecord{
                QStringLiteral("CSTINVALID"), seq, cst, f.taxAcronym.value(tax, tax), {}, 0, true};
    }
    for (const Row& t : inv.taxTotals) {
        const QString tax = t.text(QStringLiteral("CDIMPOSTO"));
        const double value = t.number(QStringLiteral("VRTOTIMPONF"));
        if (!f.taxes.contains(tax))
            out << refusal(QStringLiteral("Imposto %1 dos totais não cadastrado.").arg(tax));
        else if (!std::isfinite(value) || (value < 0 && !f.isAdjustment))
            out << refusal(QStringLiteral("O total do imposto %1 não pode ser negativo.")
                               .arg(f.taxAcronym.value(tax, tax)));
    }
    for (const Row& c : inv.charges) {
        const QString charge = c.text(QStringLiteral("CDENCARGO"));
        const double value = c.number(QStringLiteral("VRITEMENCA"));
        // Negative charges are refused even for adjustments, unlike taxes.
        if (!f.charges.contains(charge))
            out << refusal(QStringLiteral("Encargo %1 não cadastrado.").arg(charge));
        else if (!std::isfinite(value) || value < 0)
            out << refusal(QStringLiteral("Encargo %1: %2").arg(charge, text1("ItemEncargo_inv")));
    }
}

void instalmentChecks(const Invoice& inv, const SentFacts& f, QList<ResultRecord>& out) {
    if (inv.payables.isEmpty())
        return;
    const QDate issue = dayOf(inv.header, "DTEMISSAO");
    QList<payables::PayableLine> lines;
    for (const Row& p : inv.payables) {
        payables::PayableLine l;
        l.due = dayOf(p, "DTORIGVENPAG");
        l.value = p.number(QStringLiteral("VRORIGPAG"));
        l.type = p.text(QStringLiteral("CDTPCTPAGAR"));
        // Days are judged only for instalments this closing sets; a null day count becomes NaN for
        // checkInstalments.
        if (f.instalmentsSet.contains(p.text(QStringLiteral("NRSEQVENPAG"))))
            l.days = p.value(QStringLiteral("QTDIASVENPAG")).isNull()
                         ? std::numeric_limits<double>::quiet_NaN()
                         : p.number(QStringLiteral("QTDIASVENPAG"));
        lines << l;
    }
    // With no knownPayableType given, every account type is accepted.
    const auto known =
        f.knownPayableType
            ? f.knownPayableType
            : std::function<bool(const QString&)>([](const QString&) { return true; });
    // Non-finite values are left out; the sum only feeds the warning.
    double sum = 0;
    for (const payables::PayableLine& l : lines)
        sum += std::isfinite(l.value) ? l.value : 0;
    for (const payables::PayableProblem& problem :
         payables::checkInstalments(lines, f.payableAmount, issue, known)) {
        // A negative index marks a fault of the whole set, reported as the warning with sum,
        // payable amount and their difference, e.g. 100 against 90 gives 10.
        if (problem.index < 0) {
            // The screen's own split decides what is payable: worth a look, not a block.
            out << ResultRecord{QStringLiteral("4"),
                                QStringLiteral("VENC"),
                                QString::number(sum, 'f', 2),
                                QString::number(f.payableAmount, 'f', 2),
                                {},
                                sum - f.payableAmount,
                                false};
            continue;
        }
        // The index fits both lists, since lines was built one to one from inv.payables in the
        // same order.
        const Row& p = inv.payables[problem.index];
        const payables::PayableLine& l = lines[problem.index];
        QString text;
        if (problem.key == u"QtDias_Dif")
            text = QStringLiteral("Nº de dias (%1) não corresponde ao vencimento %2, a %3 dias "
                                  "da emissão %4.")
                       .arg(p.text(QStringLiteral("QTDIASVENPAG")), dayText(l.due))
                       .arg(issue.daysTo(l.due))
                       .arg(dayText(issue));
        else if (problem.key == u"Valor_m")
            text = QStringLiteral("%1 (%2)").arg(text1("Valor_m"), money(l.value));
        else if (problem.key == u"DtVenc_Inv")
            text = QStringLiteral("%1 Vencimento %2, emissão %3.")
                       .arg(text1("DtVenc_Inv"), dayText(l.due), dayText(issue));
        else if (problem.key == u"TpCtPag_N")
            text = QStringLiteral("%1 (%2)").arg(text1("TpCtPag_N"), l.type);
        else
            text = messages::entryText(problem.key);
        out << refusal(
            QStringLiteral("Parcela %1: %2").arg(p.text(QStringLiteral("NRSEQVENPAG")), text));
    }
}

} // namespace

QList<ResultRecord> checkSentValues(const Invoice& invoice, const SentFacts& facts) {
    QList<ResultRecord> out;
    headerChecks(invoice, facts, out);
    itemChecks(invoice, facts, out);
    taxChecks(invoice, facts, out);
    instalmentChecks(invoice, facts, out);
    return out;
}

// Without a delta nothing is set. Inserted rows always count; modified rows count when no original
// is known or the days or due date differs from it after columnValue normalises both; other states
// never count.
QSet<QString> instalmentsSetBy(const std::optional<Rows>& payableDelta) {
    QSet<QString> out;
    if (!payableDelta)
        return out;
    for (const Row& r : *payableDelta) {
        const QString seq = r.text(QStringLiteral("NRSEQVENPAG"));
        if (r.state == data::RowState::Inserted) {
            out.insert(seq);
        } else if (r.state == data::RowState::Modified) {
            bool changed = !r.hasOriginal();
            for (const char* field : {"QTDIASVENPAG", "DTORIGVENPAG"}) {
                const QString name = QLatin1String(field);
                changed = changed || (r.has(name) && columnValue(name, r.value(name)) !=
                                                         columnValue(name, r.originalValue(name)));
            }
            if (changed)
                out.insert(seq);
        }
    }
    return out;
}

// E.g. value 1000 with a withheld tax of 50 and an outside item with no VRBRUTITEM, total 200 and
// discount 20, gives 1000 - 50 - 180 = 770. A negative or non-finite result gives 0.
double payableAmountOf(const Invoice& invoice, const QSet<QString>& withheldTaxes,
                       const QSet<QString>& cfopsOutsidePayables) {
    double amount = invoice.header.number(QStringLiteral("VRNOTAFISC"));
    for (const Row& t : invoice.taxTotals)
        if (withheldTaxes.contains(t.text(QStringLiteral("CDIMPOSTO"))))
            amount -= t.number(QStringLiteral("VRTOTIMPONF"));
    for (const Row& item : invoice.items)
        if (cfopsOutsidePayables.contains(item.text(QStringLiteral("CDFISOPEITEM"))))
            amount -= item.value(QStringLiteral("VRBRUTITEM")).isNull()
                          ? item.number(QStringLiteral("VRTOTAITEM")) -
                                item.number(QStringLiteral("VRDESCITEM"))
                          : item.number(QStringLiteral("VRBRUTITEM"));
    return std::isfinite(amount) && amount > 0 ? amount : 0;
}

// An invalid sent date is no problem; the entry-date check runs first, so a date failing both
// reports only that one, and an invalid bound skips its check.
std::optional<QString> stockDateProblem(const QDate& sent, const QDate& entry,
                                        const QDate& earliest) {
    if (!sent.isValid())
        return std::nullopt;
    if (entry.isValid() && sent > entry)
        return QStringLiteral("Data de estoque %1 posterior à data de entrada %2.")
            .arg(dayText(sent), dayText(entry));
    if (earliest.isValid() && sent < earliest)
        return QStringLiteral("Data de estoque %1 anterior às datas de entrada e de "
                              "processamento (%2).")
            .arg(dayText(sent), dayText(earliest));
    return std::nullopt;
}

} // namespace nfe::appserver::nf::closing
