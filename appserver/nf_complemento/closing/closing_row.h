#pragma once

// One row of a packet as the closing reads it: its values in the packet's field order, beside
// the field names all rows of that packet share. A 990-item invoice arrives as some six thousand
// rows, so a row is one list of values, not a table of names of its own.

#include "platform/data/packet.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace nfe::appserver::nf::closing {

// The upper-case field names of a packet's rows and where each sits in a row.
class RowFields {
public:
    explicit RowFields(QStringList names);
    const QStringList& names() const { return names_; }
    qsizetype indexOf(const QString& name) const { return index_.value(name, -1); }

private:
    QStringList names_;
    QHash<QString, qsizetype> index_;
};
using RowFieldsPtr = std::shared_ptr<const RowFields>;

class Row {
public:
    Row() = default;
    Row(data::RowState state, RowFieldsPtr fields, QList<QVariant> values,
        QList<QVariant> original = {});

    data::RowState state = data::RowState::Unchanged;

    bool has(const QString& field) const;
    QVariant value(const QString& field) const;
    QString text(const QString& field) const { return value(field).toString().trimmed(); }
    double number(const QString& field) const { return value(field).toDouble(); }
    void set(const QString& field, const QVariant& v);

    // A Modified row's values before the change; empty for other rows.
    bool hasOriginal() const { return !original_.isEmpty(); }
    QVariant originalValue(const QString& field) const;
    // The same values as an Unchanged row without its original values.
    Row asStored() const;

    // Every field the row carries, packet fields first, as f(name, value).
    template <typename F> void forEach(F&& f) const {
        if (fields_)
            for (qsizetype i = 0; i < fields_->names().size() && i < values_.size(); ++i)
                f(fields_->names()[i], values_[i]);
        for (auto it = extra_.cbegin(); it != extra_.cend(); ++it)
            f(it.key(), it.value());
    }
    // The original values, as forEach; nothing when the row has none.
    template <typename F> void forEachOriginal(F&& f) const {
        if (fields_)
            for (qsizetype i = 0; i < fields_->names().size() && i < original_.size(); ++i)
                f(fields_->names()[i], original_[i]);
    }

private:
    friend class FieldReader;
    friend class RowRenamer;

    // Where the field sits among the row's values; -1 when the row's packet values lack it.
    qsizetype at(const QString& field) const {
        const qsizetype i = fields_ ? fields_->indexOf(field) : -1;
        return i < values_.size() ? i : -1;
    }

    RowFieldsPtr fields_;
    QList<QVariant> values_;
    QList<QVariant> original_;
    QHash<QString, QVariant> extra_; // fields set that the packet did not carry
};
using Rows = QList<Row>;

Rows rowsOf(const data::DataPacket& packet);

// Reads the same named fields from many rows: rows sharing their packet's field names pay for
// the name lookups once, not once per row and field.
class FieldReader {
public:
    explicit FieldReader(QStringList names) : names_(std::move(names)) {}
    const QStringList& names() const { return names_; }
    // The value of names()[i] in the row.
    QVariant value(const Row& row, qsizetype i);

private:
    QStringList names_;
    RowFieldsPtr seen_;
    QList<qsizetype> positions_;
};

// Builds rows of the target names out of rows of other names, one packet's layout at a time.
// Source name -> target name; no two sources share a target. The added names are fields every
// built row carries (null until set), so that setting them later costs no table of its own.
class RowRenamer {
public:
    explicit RowRenamer(const QHash<QString, QString>& map, QStringList added = {})
        : map_(map), added_(std::move(added)) {}
    Row operator()(const Row& from);

private:
    const QHash<QString, QString>& map_;
    QStringList added_;
    RowFieldsPtr seen_;
    RowFieldsPtr target_;
    QList<qsizetype> sources_; // target i comes from source sources_[i]
};

} // namespace nfe::appserver::nf::closing
