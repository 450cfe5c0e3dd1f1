/*
 * Builds a repeatable DataPacket of invoice-item rows for the packet benchmarks. There are thirty
 * fields of string, float, integer, boolean and date-time kinds, and the values are drawn from a
 * QRandomGenerator with a fixed seed, so the same count always gives the same packet. Strings are
 * either picked from short lists of Portuguese names with accented characters or made of random
 * digits of a fixed length, and some fields are null on part of the rows. Every twentieth row is
 * marked Modified and carries a second, freshly drawn set of values as its original.
 */
#include "bench/packet/invoice_rows.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace nfe::bench {

using namespace nfe::data;

namespace {

// The literals are UTF-8, and pick() decodes them with fromUtf8 so the accented characters
// survive.
const char* const suppliers[] = {
    "Distribuidora de Alimentos São João Ltda", "Comércio de Peças Açoriana S.A.",
    "Indústria Metalúrgica Paraná Ltda",        "Atacadão Irmãos Gonçalves ME",
    "Transportes e Logística Conceição EIRELI", "Farmácia Popular Ipê Amarelo Ltda",
};
const char* const products[] = {
    "Parafuso sextavado aço inox M8 x 40 mm",      "Óleo lubrificante sintético 5W30 1 L",
    "Arruela de pressão galvanizada ½\"",          "Café torrado e moído tradicional 500 g",
    "Papel sulfite A4 75 g/m² caixa c/ 10 resmas", "Detergente líquido neutro 500 mL",
    "Cabo flexível 2,5 mm² azul rolo 100 m",       "Açúcar cristal especial 5 kg",
};
const char* const operations[] = {"1.102", "2.102", "1.403", "1.556", "2.910"};
const char* const units[] = {"UN", "CX", "KG", "L", "M", "PC"};

// The order here must match the order of the list itemValues returns. Size is given only for
// strings and is 0 for every other kind.
QList<FieldDesc> itemFields() {
    return {
        {"CDFILIAL", FieldKind::String, 4},     {"CDFORNECED", FieldKind::String, 14},
        {"NMFORNECED", FieldKind::String, 60},  {"CDPRODUTO", FieldKind::String, 20},
        {"DSPRODUTO", FieldKind::String, 120},  {"CDFISCOPER", FieldKind::String, 5},
        {"CDSITUTRIB", FieldKind::String, 3},   {"SGUNIDADE", FieldKind::String, 6},
        {"NRNOTAFISC", FieldKind::String, 9},   {"CDSERIE", FieldKind::String, 3},
        {"NRCHAVENFE", FieldKind::String, 44},  {"DSOBSERV", FieldKind::String, 200},
        {"QTITEMPROD", FieldKind::Float, 0},    {"VRUNITARIO", FieldKind::Float, 0},
        {"VRTOTAITEM", FieldKind::Float, 0},    {"VRDESCITEM", FieldKind::Float, 0},
        {"VRBCALCICMS", FieldKind::Float, 0},   {"VRALIQICMS", FieldKind::Float, 0},
        {"VRICMS", FieldKind::Float, 0},        {"VRIPI", FieldKind::Float, 0},
        {"NRSEQITPROD", FieldKind::Integer, 0}, {"NRLANCTONF", FieldKind::Integer, 0},
        {"CDARVPROD", FieldKind::Integer, 0},   {"CDMARCA", FieldKind::Integer, 0},
        {"CDEMPRESA", FieldKind::Integer, 0},   {"IDCANCELADO", FieldKind::Boolean, 0},
        {"IDIMPORTADO", FieldKind::Boolean, 0}, {"DTENTRSAID", FieldKind::DateTime, 0},
        {"DTEMISSAO", FieldKind::DateTime, 0},  {"DTULTALTER", FieldKind::DateTime, 0},
    };
}

// bounded(N) gives an index from 0 to N - 1, so each entry of the list is equally likely.
template <typename T, std::size_t N> QString pick(QRandomGenerator& random, const T (&list)[N]) {
    return QString::fromUtf8(list[random.bounded(int(N))]);
}

// Each digit is drawn on its own. Since the result is text, leading zeros are kept and the length
// is always count.
QString digits(QRandomGenerator& random, int count) {
    QString text(count, u'0');
    for (QChar& c : text)
        c = QChar(u'0' + random.bounded(10));
    return text;
}

// Items come twenty to an invoice and share its entry and issue dates (days, at midnight); the
// last-change stamp is a moment in UTC, different on every row.
QList<QVariant> itemValues(QRandomGenerator& random, int seq) {
    // bounded(a, b) excludes b, so quantity is a whole number from 1 to 499 and price runs from
    // 1.00 to 999.99 in cents. Because invoice is seq / 20, seq 1 to 19 give invoice 0 and seq 20
    // to 39 give invoice 1.
    const double quantity = random.bounded(1, 500);
    const double price = random.bounded(100, 100'000) / 100.0;
    const double total = quantity * price;
    const int invoice = seq / 20;
    // The entry day moves forward one day per invoice and wraps after 365 days. The change stamp
    // falls on the same day number in UTC, plus a random offset of less than one day in
    // milliseconds.
    const QDateTime entry(QDate(2026, 1, 1).addDays(invoice % 365), QTime(0, 0), Qt::LocalTime);
    const QDateTime changed =
        QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)
            .addMSecs(qint64(invoice % 365) * 86'400'000 + random.bounded(86'400'000));
    // The values follow the field order. The issue date is the entry date minus invoice % 7 days,
    // so invoice 3 is issued three days before its entry. About one row in four has a discount and
    // an observation, and about one in three has a null IPI.
    return {
        QStringLiteral("0001"),
        digits(random, 14),
        pick(random, suppliers),
        digits(random, 8),
        pick(random, products),
        pick(random, operations),
        QStringLiteral("000"),
        pick(random, units),
        digits(random, 9),
        QStringLiteral("1"),
        digits(random, 44),
        random.bounded(4) == 0 ? QVariant(QStringLiteral("Mercadoria conferida no recebimento"))
                               : QVariant(),
        quantity,
        price,
        total,
        random.bounded(4) == 0 ? total * 0.05 : 0.0,
        total,
        18.0,
        total * 0.18,
        random.bounded(3) == 0 ? QVariant() : QVariant(total * 0.1),
        qint64(seq),
        qint64(random.bounded(1, 1'000'000)),
        qint64(random.bounded(1, 5000)),
        qint64(random.bounded(1, 300)),
        qint64(1),
        false,
        random.bounded(10) == 0,
        entry,
        entry.addDays(-(invoice % 7)),
        changed,
    };
}

} // namespace

DataPacket invoiceRows(int rowCount) {
    // Draws happen in row order, and a modified row's originals take draws too. A shorter packet
    // is therefore the leading part of a longer one.
    QRandomGenerator random(20261212);
    DataPacket packet;
    packet.fields = itemFields();
    packet.rows.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        // Unchanged rows keep an empty original, so the encoders write only 1 + n entries for
        // them.
        PacketRow row{RowState::Unchanged, itemValues(random, i + 1), {}};
        if (i % 20 == 19) {
            row.state = RowState::Modified;
            // The originals reuse seq, so they share the row's NRSEQITPROD, entry date and issue
            // date, but every random field and the change stamp are drawn again.
            row.original = itemValues(random, i + 1);
        }
        packet.rows.append(std::move(row));
    }
    return packet;
}

} // namespace nfe::bench
