/*
 * Splits an amount into instalments in whole cents and checks the instalment lines a client sends.
 * toCents turns values into integer cents; splitAmount divides cents in proportion to integer
 * weights built from each term's share, giving any remainder to the first term. payableLines reads
 * the lines from a data packet, and checkInstalments reports per-line and total problems as
 * message and field codes.
 */
#include "appserver/nf_complemento/payables/instalments.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace nfe::appserver::nf::payables {

namespace {

// Beyond this no invoice value is meant; it also keeps amount × weight inside 128 bits.
constexpr double kMaxValue = 1e13;

// Shares are compared as integers (ten-thousandths), so equal shares such as 100/3 % get
// exactly equal parts instead of parts that differ by a binary fraction.
qint64 weightOf(double share) {
    // Shares are capped at 1e9 before scaling; a zero, negative or non-finite share weighs 0.
    return std::isfinite(share) && share > 0 ? std::llround(std::min(share, 1e9) * 10000.0) : 0;
}

} // namespace

std::optional<qint64> toCents(double value) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxValue)
        return std::nullopt;
    // Rejects non-finite values and those above kMaxValue in magnitude; for example 12.34 becomes
    // 1234.
    return std::llround(value * 100.0);
}

QList<Instalment> splitAmount(qint64 amountCents, const QList<Term>& terms, const QDate& issued) {
    if (amountCents <= 0 || terms.isEmpty())
        return {};
    QList<qint64> weights;
    qint64 total = 0;
    for (const Term& t : terms) {
        weights << weightOf(t.share);
        total += weights.last();
    }
    // When no term has a positive share, every term gets weight 1 and the amount is split evenly.
    if (total <= 0) {
        weights.fill(1);
        total = weights.size();
    }
    QList<qint64> parts(terms.size(), 0);
    qint64 given = 0;
    // Terms after the first get the truncated proportional part, and the first takes the rest. For
    // 100 cents over three equal shares, the weights are 333333 each, the later parts are 33 and
    // 33, and the first is 34.
    for (qsizetype i = 1; i < terms.size(); ++i) {
        // The product is taken in 128 bits, since cents up to 1e15 times weights up to 1e13 exceed
        // 64 bits.
        parts[i] = qint64(__int128(amountCents) * weights[i] / total);
        given += parts[i];
    }
    parts[0] = amountCents - given;

    QList<Instalment> out;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        // Parts that come to zero are dropped: 2 cents over three equal terms yields one
        // instalment of 2. Negative days count as the issue date.
        if (parts[i] <= 0)
            continue;
        const int days = std::max(0, terms[i].days);
        out << Instalment{days, issued.addDays(days), parts[i]};
    }
    return out;
}

QList<PayableProblem> checkInstalments(const QList<PayableLine>& lines, double amount,
                                       const QDate& issued,
                                       const std::function<bool(const QString&)>& knownType) {
    QList<PayableProblem> problems;
    qint64 sum = 0;
    bool sumKnown = true;
    for (int i = 0; i < lines.size(); ++i) {
        const PayableLine& l = lines[i];
        const auto cents = toCents(l.value);
        // A value that cannot be turned into cents is reported and also makes the total unknown,
        // so the total check below reports it too.
        if (!cents || *cents <= 0)
            problems << PayableProblem{i, QStringLiteral("Valor_m"), QStringLiteral("VRORIGPAG")};
        if (cents)
            sum += *cents;
        else
            sumKnown = false;
        // Only one date problem per line is reported: missing, then before issue, then a day count
        // that, truncated, differs from the days between issue and due date.
        if (!l.due.isValid())
            problems << PayableProblem{i, QStringLiteral("DtVenc_Inf"),
                                       QStringLiteral("DTORIGVENPAG")};
        else if (issued.isValid() && l.due < issued)
            problems << PayableProblem{i, QStringLiteral("DtVenc_Inv"),
                                       QStringLiteral("DTORIGVENPAG")};
        else if (l.days && issued.isValid() &&
                 !(std::isfinite(*l.days) && std::trunc(*l.days) == double(issued.daysTo(l.due))))
            problems << PayableProblem{i, QStringLiteral("QtDias_Dif"),
                                       QStringLiteral("QTDIASVENPAG")};
        // Types are checked only when not blank, and are passed to knownType trimmed.
        if (!l.type.trimmed().isEmpty() && !knownType(l.type.trimmed()))
            problems << PayableProblem{i, QStringLiteral("TpCtPag_N"),
                                       QStringLiteral("CDTPCTPAGAR")};
    }
    const auto expected = toCents(amount);
    // Index -1 marks the problem of the whole set: the lines' cents must equal the amount's
    // exactly, and an empty list is never checked.
    if (!lines.isEmpty() && (!sumKnown || !expected || sum != *expected))
        problems << PayableProblem{-1, QStringLiteral("VrVenc<>VrTotNF"),
                                   QStringLiteral("VRORIGPAG")};
    return problems;
}

QList<PayableLine> payableLines(const data::DataPacket& packet) {
    // Columns are found by exact name; a missing one gives -1, which at reads as null.
    const auto column = [&packet](const char* name) {
        for (qsizetype i = 0; i < packet.fields.size(); ++i)
            if (packet.fields[i].name == QLatin1String(name))
                return int(i);
        return -1;
    };
    const int due = column("DTORIGVENPAG"), value = column("VRORIGPAG"),
              type = column("CDTPCTPAGAR");
    QList<PayableLine> lines;
    for (const data::PacketRow& row : packet.rows) {
        if (row.state == data::RowState::Deleted)
            continue;
        const auto at = [&row](int i) {
            return i >= 0 && i < row.values.size() ? row.values[i] : QVariant();
        };
        PayableLine l;
        // A missing value reads as 0, which checkInstalments then reports; a missing date is
        // invalid and is reported as not informed.
        l.due = at(due).toDateTime().date();
        const QVariant v = at(value);
        l.value = v.isValid() ? v.toDouble() : 0.0;
        l.type = at(type).toString();
        lines << l;
    }
    return lines;
}

} // namespace nfe::appserver::nf::payables
