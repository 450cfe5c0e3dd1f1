#pragma once

// Inserts many rows with multi-row VALUES statements. QPSQL makes one round trip per executed
// statement even when a prepared query is reused, so a statement carries hundreds of rows.
// Values are always bound, never spliced into the text.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace nfe::db {

class BulkInsert {
public:
    BulkInsert(QSqlDatabase& db, const QString& table, const QStringList& columns,
               int rowsPerStatement = 500);
    ~BulkInsert() noexcept(false);
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // One row, its values in the order of the columns. Throws DbError when a statement fails.
    void add(const QVariantList& row);
    void flush();
    // Rows of this table refer to rows of `parent`: the parent's pending rows are written first.
    void after(BulkInsert& parent) { parent_ = &parent; }
    // Appended to every statement ("ON CONFLICT (...) DO UPDATE SET ..."), before the first row:
    // a multi-row upsert. One statement may not name the same key twice.
    void setConflictClause(const QString& clause) { conflict_ = clause; }
    qint64 rowCount() const { return total_; }

private:
    QString statementFor(int rows) const;
    void execute(QSqlQuery& q, int rows);

    QSqlDatabase& db_;
    QString table_;
    QStringList columns_;
    int rowsPerStatement_;
    QVector<QVariant> pending_;
    std::optional<QSqlQuery> full_; // prepared once for full batches
    qint64 total_ = 0;
    BulkInsert* parent_ = nullptr;
    QString conflict_;
};

} // namespace nfe::db
