/*
 * Implements rows that share one name index per packet. RowFields maps names to positions, and Row
 * keeps values and originals by position, with fields set outside the packet in a separate hash.
 * rowsOf builds all rows of a packet over one RowFields. FieldReader and RowRenamer cache
 * positions against the RowFields pointer they saw last and recompute only when a row of another
 * layout arrives.
 */
#include "appserver/nf_complemento/closing/closing_row.h"

namespace nfe::appserver::nf::closing {

RowFields::RowFields(QStringList names) : names_(std::move(names)) {
    index_.reserve(names_.size());
    // A name the packet repeats reads as its last column, as when each value was set by name.
    for (qsizetype i = 0; i < names_.size(); ++i)
        index_.insert(names_[i], i);
}

Row::Row(data::RowState state, RowFieldsPtr fields, QList<QVariant> values,
         QList<QVariant> original)
    : state(state), fields_(std::move(fields)), values_(std::move(values)),
      original_(std::move(original)) {}

bool Row::has(const QString& field) const {
    // A field counts as present when the packet values hold it or when it was set afterwards.
    return at(field) >= 0 || extra_.contains(field);
}

QVariant Row::value(const QString& field) const {
    const qsizetype i = at(field);
    // A packet value takes precedence over an extra field of the same name.
    return i >= 0 ? values_[i] : extra_.value(field);
}

// A field the packet lacks goes into extra_, so value reads back whatever set wrote.
void Row::set(const QString& field, const QVariant& v) {
    if (const qsizetype i = at(field); i >= 0)
        values_[i] = v;
    else
        extra_.insert(field, v);
}

QVariant Row::originalValue(const QString& field) const {
    // original_ is empty unless the row came modified, so every other row yields a null QVariant.
    const qsizetype i = fields_ ? fields_->indexOf(field) : -1;
    return i >= 0 && i < original_.size() ? original_[i] : QVariant();
}

Row Row::asStored() const {
    // The copy keeps its field names, values and extra fields.
    Row out = *this;
    out.state = data::RowState::Unchanged;
    out.original_.clear();
    return out;
}

Rows rowsOf(const data::DataPacket& packet) {
    QStringList names; // normalised once per packet, not once per value
    names.reserve(packet.fields.size());
    for (const data::FieldDesc& f : packet.fields)
        names << f.name.trimmed().toUpper();
    const auto fields = std::make_shared<const RowFields>(names);
    Rows rows;
    rows.reserve(packet.rows.size());
    // The values are shared with the packet, not copied.
    for (const data::PacketRow& r : packet.rows)
        rows.append(Row(r.state, fields, r.values, r.original));
    return rows;
}

QVariant FieldReader::value(const Row& row, qsizetype i) {
    // Positions are recomputed on first use or when the row's RowFields pointer differs from the
    // last one; all rows of one packet share that pointer.
    if (row.fields_ != seen_ || positions_.isEmpty()) {
        seen_ = row.fields_;
        positions_.clear();
        for (const QString& name : names_)
            positions_ << (seen_ ? seen_->indexOf(name) : -1);
    }
    // A name outside the row's packet values falls back to the row's extra fields.
    if (const qsizetype at = positions_[i]; at >= 0 && at < row.values_.size())
        return row.values_[at];
    return row.extra_.value(names_[i]);
}

Row RowRenamer::operator()(const Row& from) {
    // The target layout is rebuilt per source layout: mapped source fields first, in source order,
    // then added names not already produced.
    if (!target_ || from.fields_ != seen_) {
        seen_ = from.fields_;
        QStringList targets;
        sources_.clear();
        if (seen_)
            for (qsizetype i = 0; i < seen_->names().size(); ++i)
                if (const auto dst = map_.constFind(seen_->names()[i]); dst != map_.cend()) {
                    targets << *dst;
                    sources_ << i;
                }
        for (const QString& name : added_)
            if (!targets.contains(name)) {
                targets << name;
                sources_ << -1;
            }
        target_ = std::make_shared<const RowFields>(targets);
    }
    QList<QVariant> values;
    values.reserve(sources_.size());
    for (const qsizetype i : sources_)
        values << (i >= 0 && i < from.values_.size() ? from.values_[i] : QVariant());
    Row out(from.state, target_, std::move(values));
    // Fields set on the row itself; fields the source lacks stay absent.
    for (auto it = from.extra_.cbegin(); it != from.extra_.cend(); ++it)
        if (const auto dst = map_.constFind(it.key()); dst != map_.cend())
            out.set(*dst, it.value());
    return out;
}

} // namespace nfe::appserver::nf::closing
