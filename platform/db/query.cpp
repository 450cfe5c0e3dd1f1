/*
 * Runs named-parameter SQL through Qt and keeps the rows in memory. toPositional turns :NAME
 * placeholders into ? and records their order, and each SetSQL registers the names it finds. Open
 * takes the text for the connection's dialect, binds every occurrence by position, copies all rows
 * and resets the cursor. FieldByName reads from the current row. Packet and DataSet turn the same
 * rows into a typed dataset, rebuilt at most once after each Open.
 */
#include "platform/db/query.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nfe::db {

// quote holds the open quote character; inside a literal every character is copied until the same
// character closes it. Example: "A = :p_x AND B = ':y' AND C::int" becomes "A = ? AND B = ':y' AND
// C::int" with names ["P_X"].
PositionalSql toPositional(const QString& sql) {
    PositionalSql out;
    out.sql.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out.sql += c;
            // A doubled quote ('it''s') closes and at once reopens the literal, so the text after
            // it stays quoted.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out.sql += c;
            continue;
        }
        if (c == u':' && i + 1 < sql.size() && sql[i + 1] == u':') { // a cast, not a parameter
            out.sql += QStringLiteral("::");
            ++i;
            continue;
        }
        // A colon followed by a digit, a space or the end of the text is copied as it is.
        if (c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype end = i + 1;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
                ++end;
            out.names << sql.mid(i + 1, end - i - 1).toUpper();
            out.sql += u'?';
            // end - 1 because the loop's ++i moves to the first character after the name.
            i = end - 1;
            continue;
        }
        out.sql += c;
    }
    return out;
}

QString TField::AsString() const {
    return value_.isNull() ? QString() : value_.toString();
}
double TField::AsFloat() const {
    return value_.toDouble();
}
int TField::AsInteger() const {
    return value_.toInt();
}

QDateTime TField::AsDateTime() const {
    if (value_.isNull())
        return {};
    // PostgreSQL gives QDateTime and a date column gives QDate at the start of its day; otherwise
    // the value is parsed as ISO text, as SQLite stores it. Unparsable text yields an invalid
    // QDateTime.
    if (value_.metaType().id() == QMetaType::QDateTime)
        return value_.toDateTime();
    if (value_.metaType().id() == QMetaType::QDate)
        return value_.toDate().startOfDay();
    return QDateTime::fromString(value_.toString(), Qt::ISODateWithMs);
}

TADOIBQuery::TADOIBQuery(const QSqlDatabase& db) : db_(db) {}

// Only names that are new are added, so existing parameters keep their values across SetSQL, and
// no name is ever removed.
void TADOIBQuery::collectParams(const QString& sql) {
    for (const QString& name : toPositional(sql).names)
        if (!params_.count(name))
            params_.emplace(name, std::make_unique<TParam>(name));
}

void TADOIBQuery::SetSQL(const QString& portable) {
    Close();
    portable_ = portable;
    collectParams(portable);
}

void TADOIBQuery::SetSQL(Dialect dialect, const QString& sql) {
    Close();
    byDialect_[dialect] = sql;
    collectParams(sql);
}

QString TADOIBQuery::SQL(Dialect dialect) const {
    const auto it = byDialect_.find(dialect);
    // A dialect with no text of its own runs the portable text.
    return it != byDialect_.end() ? it->second : portable_;
}

TParam& TADOIBQuery::ParamByName(const QString& name) {
    const auto it = params_.find(name.toUpper());
    if (it == params_.end())
        throw DbError(("Parâmetro não encontrado: " + name).toStdString());
    return *it->second;
}

bool TADOIBQuery::HasParam(const QString& name) const {
    return params_.count(name.toUpper()) > 0;
}

QStringList TADOIBQuery::ParamNames() const {
    QStringList names;
    for (const auto& [name, param] : params_)
        names << name;
    return names;
}

void TADOIBQuery::Open() {
    Close();
    // The text is parsed on every Open; a name used twice appears twice in names and is bound at
    // both positions.
    const PositionalSql prepared = toPositional(SQL(dialectOf(db_)));
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(prepared.sql))
        throw DbError(
            ("Consulta inválida: " + q.lastError().text() + "\n" + prepared.sql).toStdString());
    for (int i = 0; i < prepared.names.size(); ++i) {
        // at() finds every name, because each text passed to SetSQL had its names registered.
        const QVariant& v = params_.at(prepared.names[i])->Value();
        // A null without a type makes QPSQL guess; an untyped null is sent as a null text.
        q.bindValue(i, v.isValid() ? v : QVariant(QMetaType(QMetaType::QString)));
    }
    if (!q.exec())
        throw DbError(("Falha na consulta: " + q.lastError().text()).toStdString());
    const QSqlRecord record = q.record();
    for (int c = 0; c < record.count(); ++c)
        fields_ << record.fieldName(c).toUpper();
    while (q.next()) {
        QVector<QVariant> row(record.count());
        for (int c = 0; c < record.count(); ++c)
            row[c] = q.value(c);
        rows_.push_back(std::move(row));
    }
    active_ = true;
    row_ = 0;
    // Marks the dataset stale so that DataSet refills it from the new rows.
    dataSetFresh_ = false;
}

void TADOIBQuery::Close() {
    dataSetFresh_ = false;
    if (dataSet_)
        dataSet_->Close();
    fields_.clear();
    rows_.clear();
    row_ = 0;
    active_ = false;
}

int TADOIBQuery::fieldIndex(const QString& name) const {
    return int(fields_.indexOf(name.toUpper()));
}

TField TADOIBQuery::FieldByName(const QString& name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(("Campo não encontrado: " + name).toStdString());
    // Past the last row a known field yields a null value; before Open no field is known, so that
    // case throws above.
    if (Eof())
        return TField(fields_[index], QVariant());
    return TField(fields_[index], rows_[row_][index]);
}

} // namespace nfe::db

namespace nfe::db {

namespace {

using nfe::data::FieldKind;

// The prefix gives the kind: "DTENTRADA" is DateTime, "VRTOTALAF" Float, "CDFILIAL" String.
FieldKind kindByName(const QString& name) {
    static const char* const valuePrefixes[] = {"VR", "QT", "PC", "AL"};
    if (name.startsWith(QLatin1String("DT")))
        return FieldKind::DateTime;
    for (const char* prefix : valuePrefixes)
        if (name.startsWith(QLatin1String(prefix)))
            return FieldKind::Float;
    return FieldKind::String;
}

} // namespace

// Boolean is always converted; DateTime reuses TField::AsDateTime, and text that does not parse
// becomes null, not an invalid date.
QVariant valueAsKind(QVariant v, FieldKind kind) {
    if (v.isNull())
        return {};
    // A value the driver already gives as the kind's type is handed on, not converted: a list
    // of many rows would pay for each conversion once per cell.
    switch (kind) {
    case FieldKind::String:
        if (v.typeId() == QMetaType::QString)
            return v;
        return v.toString();
    case FieldKind::Float:
        if (v.typeId() == QMetaType::Double)
            return v;
        return v.toDouble();
    case FieldKind::Integer:
        if (v.typeId() == QMetaType::LongLong)
            return v;
        return v.toLongLong();
    case FieldKind::Boolean:
        return v.toBool();
    case FieldKind::DateTime: {
        const QDateTime dt = TField(QString(), std::move(v)).AsDateTime();
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    return {};
}

nfe::data::DataPacket TADOIBQuery::Packet() const {
    nfe::data::DataPacket packet;
    for (const QString& name : fields_) {
        // A declared kind and size override the inferred kind, with names matched
        // case-insensitively; the loop does not stop, so the last matching declaration wins.
        nfe::data::FieldDesc field{name, kindByName(name), 0};
        for (const nfe::data::FieldDesc& d : declared_)
            if (d.name.compare(name, Qt::CaseInsensitive) == 0)
                field = {name, d.kind, d.size};
        packet.fields.append(field);
    }
    packet.rows.reserve(rows_.size());
    for (const QVector<QVariant>& row : rows_) {
        nfe::data::PacketRow out;
        out.values.reserve(row.size());
        // Columns line up with packet.fields because both come from the same record's field count.
        for (qsizetype c = 0; c < row.size(); ++c)
            out.values.append(valueAsKind(row[c], packet.fields[c].kind));
        packet.rows.append(std::move(out));
    }
    return packet;
}

nfe::data::TClientDataSet& TADOIBQuery::DataSet() {
    if (!dataSet_)
        dataSet_ = std::make_unique<nfe::data::TClientDataSet>();
    // While no query is open, the dataset is handed back as Close left it.
    if (!dataSetFresh_ && active_) {
        // The same dataset object is refilled, so a grid bound to it stays bound.
        dataSet_->SetData(Packet());
        dataSetFresh_ = true;
    }
    return *dataSet_;
}

} // namespace nfe::db
