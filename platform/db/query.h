#pragma once

// TADOIBQuery: the host's SQL lookup component. It holds one SQL text per dialect (or one
// portable text), named parameters (:P_CDFILIAL) that are always bound, never spliced, and the
// rows of the last Open, read by field name:
//
//   TADOIBQuery q(db);
//   q.SetSQL("SELECT CDSERIEENTR, DSSERIEENTR FROM SERIEENTR "
//            "WHERE (:P_CDSERIE = '' OR CDSERIEENTR = :P_CDSERIE) ORDER BY CDSERIEENTR");
//   q.ParamByName("P_CDSERIE").AsString = "";   // an empty optional parameter matches every row
//   q.Open();
//   for (q.First(); !q.Eof(); q.Next()) use(q.FieldByName("DSSERIEENTR").AsString());
//
// A parameter may appear any number of times in the text; every occurrence gets the value.
// A parameter never given a value (or cleared) binds SQL NULL; AsString = "" binds ''.

#include "platform/data/dataset.h"
#include "platform/data/packet.h"
#include "platform/db/database.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <map>
#include <memory>

namespace nfe::db {

class TParam {
public:
    explicit TParam(QString name)
        : AsString(this), AsFloat(this), AsInteger(this), AsDateTime(this), name_(std::move(name)) {
    }
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    // Delphi-style properties: q.ParamByName("X").AsString = "0001"; QString s =
    // q.ParamByName("X").AsString;
    template <class T> class Property {
    public:
        explicit Property(TParam* owner) : owner_(owner) {}
        Property& operator=(const T& v) {
            owner_->value_ = QVariant::fromValue(v);
            return *this;
        }
        operator T() const { return owner_->value_.template value<T>(); }

    private:
        TParam* owner_;
    };
    Property<QString> AsString;
    Property<double> AsFloat;
    Property<int> AsInteger;
    Property<QDateTime> AsDateTime;

    void SetValue(const QVariant& v) { value_ = v; }
    const QVariant& Value() const { return value_; }
    void Clear() { value_ = QVariant(); }
    bool IsNull() const { return value_.isNull(); }
    const QString& Name() const { return name_; }

private:
    QVariant value_;
    QString name_;
};

// One column of the current row.
class TField {
public:
    TField(QString name, QVariant value) : name_(std::move(name)), value_(std::move(value)) {}
    const QString& FieldName() const { return name_; }
    const QVariant& Value() const { return value_; }
    bool IsNull() const { return value_.isNull(); }
    QString AsString() const;
    double AsFloat() const;
    int AsInteger() const;
    QDateTime AsDateTime() const; // also reads SQLite's ISO text

private:
    QString name_;
    QVariant value_;
};

class TADOIBQuery {
public:
    explicit TADOIBQuery(const QSqlDatabase& db = QSqlDatabase());
    void SetDatabase(const QSqlDatabase& db) { db_ = db; }

    // One text for every dialect, or a text for one dialect that overrides the portable one.
    void SetSQL(const QString& portable);
    void SetSQL(Dialect dialect, const QString& sql);
    QString SQL(Dialect dialect) const;

    // Parameters named in any of the texts; ParamByName throws DbError for an unknown name.
    TParam& ParamByName(const QString& name);
    bool HasParam(const QString& name) const; // "when the query has that parameter"
    QStringList ParamNames() const;

    // Runs the text of the connection's dialect. Throws DbError with the database's message.
    void Open();
    void Close();
    bool Active() const { return active_; }

    bool Eof() const { return !active_ || row_ >= rows_.size(); }
    bool IsEmpty() const { return rows_.isEmpty(); }
    int RecordCount() const { return int(rows_.size()); }
    int RecNo() const { return row_ + 1; }
    void First() { row_ = 0; }
    void Next() {
        if (row_ < rows_.size())
            ++row_;
    }
    void Last() { row_ = rows_.isEmpty() ? 0 : int(rows_.size()) - 1; }

    // Fields of the current row; FieldByName throws DbError for an unknown field or no row.
    TField FieldByName(const QString& name) const;
    bool FindField(const QString& name) const { return fieldIndex(name) >= 0; }
    const QStringList& FieldNames() const { return fields_; }
    const QVector<QVector<QVariant>>& Rows() const { return rows_; }

    // The rows of the last Open as a dataset, for grids and searches (built on first use after
    // each Open). Field kinds follow the names' prefixes (DT date-time; VR, QT, PC, AL values;
    // NR/CD/ID and the rest text) unless SetFieldKinds declared them; texts have no size limit.
    nfe::data::TClientDataSet& DataSet();
    void SetFieldKinds(const QList<nfe::data::FieldDesc>& fields) { declared_ = fields; }
    nfe::data::DataPacket Packet() const;

private:
    int fieldIndex(const QString& name) const;
    void collectParams(const QString& sql);

    QSqlDatabase db_;
    QString portable_;
    std::map<Dialect, QString> byDialect_;
    std::map<QString, std::unique_ptr<TParam>> params_; // key upper-cased
    QStringList fields_;
    QVector<QVector<QVariant>> rows_;
    int row_ = 0;
    bool active_ = false;
    QList<nfe::data::FieldDesc> declared_;
    std::unique_ptr<nfe::data::TClientDataSet> dataSet_;
    bool dataSetFresh_ = false;
};

// A value read from the database as the kind a dataset field holds (SQLite hands date-times back
// as ISO text, PostgreSQL as QDateTime); null stays null.
QVariant valueAsKind(QVariant value, nfe::data::FieldKind kind);

// The SQL with every :NAME placeholder (outside quotes and PostgreSQL's :: casts) replaced by
// a positional ?, and the names in order of appearance.
struct PositionalSql {
    QString sql;
    QStringList names; // upper-cased
};
PositionalSql toPositional(const QString& sql);

} // namespace nfe::db
