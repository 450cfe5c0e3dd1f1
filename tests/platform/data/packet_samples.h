#pragma once

// Packets shared by the codec tests: the stored fixtures in tests/fixtures/packets/ hold exactly
// these, encoded when the layout was fixed.

#include "platform/data/packet.h"

#include <QDateTime>
#include <limits>

namespace nfe::data::samples {

inline QVariant text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline QVariant integer(qint64 value) {
    return QVariant::fromValue(value);
}
inline QVariant local(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}
inline QVariant utc(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Invoice items with every field kind, every row state, nulls, Unicode and the extremes.
inline DataPacket invoiceItems() {
    DataPacket p;
    p.fields = {
        {"CDPRODUTO", FieldKind::String, 20},   {"DSPRODUTO", FieldKind::String, 60},
        {"QTITEMPROD", FieldKind::Float, 0},    {"NRSEQITPROD", FieldKind::Integer, 0},
        {"IDCANCELADO", FieldKind::Boolean, 0}, {"DTENTRSAID", FieldKind::DateTime, 0},
        {"DTULTALTER", FieldKind::DateTime, 0},
    };
    const QVariant null;
    p.rows = {
        {RowState::Unchanged,
         {text("000123"), text("Parafuso sextavado aço inox ½\""), 12.5, integer(1), false,
          local(2026, 3, 14, 9, 26, 53, 589), utc(2026, 3, 14, 12, 26, 53, 589)},
         {}},
        {RowState::Inserted,
         {text("😀ÇÃ"), text(""), -0.0, integer(std::numeric_limits<qint64>::min()), true,
          local(1, 1, 1, 0, 0, 0, 0), utc(9999, 12, 31, 23, 59, 59, 999)},
         {}},
        {RowState::Modified,
         {text("000777"), null, 1e300, integer(std::numeric_limits<qint64>::max()), null,
          local(1969, 12, 31, 23, 59, 59, 999), null},
         {text("000776"), text("Arruela de pressão"), 0.1, integer(-24), true, null,
          utc(1970, 1, 1, 0, 0, 0, 1)}},
        {RowState::Deleted,
         {null, text("Óleo lubrificante 1 L — caixa c/ 12"),
          std::numeric_limits<double>::denorm_min(), integer(24), null, null, null},
         {}},
    };
    return p;
}

// A dataset's layout with no rows, as an empty query answers.
inline DataPacket emptyResult() {
    DataPacket p;
    p.fields = {{"CDFORNECED", FieldKind::String, 14}, {"VRTOTALNF", FieldKind::Float, 0}};
    return p;
}

// The example in docs/protocol.md, byte for byte.
inline DataPacket protocolExample() {
    DataPacket p;
    p.fields = {{"CDPRODUTO", FieldKind::String, 6},
                {"QTITEM", FieldKind::Float, 0},
                {"DTENTRADA", FieldKind::DateTime, 0}};
    p.rows = {{RowState::Modified,
               {text("000123"), 2.5, local(2026, 3, 14, 9, 26, 53, 589)},
               {text("000123"), QVariant(), QVariant()}}};
    return p;
}

} // namespace nfe::data::samples
