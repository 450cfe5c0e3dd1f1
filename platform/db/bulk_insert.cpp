#include "platform/db/bulk_insert.h"

#include "platform/db/database.h"
#include "platform/db/dialect.h"

#include <QScopeGuard>
#include <QSqlError>
#include <algorithm>
#include <exception>

namespace nfe::db {

BulkInsert::BulkInsert(QSqlDatabase& db, const QString& table, const QStringList& columns,
                       int rowsPerStatement)
    : db_(db), table_(table), columns_(columns) {
    const int byLimit = SqlDialect::of(db).preferredBoundValues() / int(columns.size());
    rowsPerStatement_ = std::max(1, std::min(rowsPerStatement, byLimit));
    pending_.reserve(rowsPerStatement_ * columns.size());
}

BulkInsert::~BulkInsert() noexcept(false) {
    // Rows still pending are written unless the object dies while another error unwinds.
    if (std::uncaught_exceptions() == 0)
        flush();
}

QString BulkInsert::statementFor(int rows) const {
    QString one =
        QStringLiteral("(") + QStringList(columns_.size(), QStringLiteral("?")).join(',') + ')';
    QStringList all(rows, one);
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table_, columns_.join(',')) +
                  all.join(',');
    if (!conflict_.isEmpty())
        sql += QLatin1Char(' ') + conflict_;
    return sql;
}

void BulkInsert::execute(QSqlQuery& q, int rows) {
    if (parent_)
        parent_->flush();
    const int n = rows * int(columns_.size());
    for (int i = 0; i < n; ++i)
        q.bindValue(i, pending_[i]);
    if (!q.exec())
        throw DbError(("Falha ao gravar em " + table_ + ": " + q.lastError().text()).toStdString());
    total_ += rows;
}

void BulkInsert::add(const QVariantList& row) {
    Q_ASSERT(row.size() == columns_.size());
    pending_ += QVector<QVariant>(row.begin(), row.end());
    if (pending_.size() < rowsPerStatement_ * columns_.size())
        return;
    if (!full_) {
        full_.emplace(db_);
        if (!full_->prepare(statementFor(rowsPerStatement_)))
            throw DbError(
                ("Falha ao preparar gravação em " + table_ + ": " + full_->lastError().text())
                    .toStdString());
    }
    // A failed batch is dropped, not retried by a later flush: the caller rolls back.
    const auto dropPending = qScopeGuard([this] { pending_.clear(); });
    execute(*full_, rowsPerStatement_);
}

void BulkInsert::flush() {
    if (pending_.isEmpty())
        return;
    const int rows = int(pending_.size() / columns_.size());
    const auto dropPending = qScopeGuard([this] { pending_.clear(); });
    QSqlQuery q(db_);
    if (!q.prepare(statementFor(rows)))
        throw DbError(("Falha ao preparar gravação em " + table_ + ": " + q.lastError().text())
                          .toStdString());
    execute(q, rows);
}

} // namespace nfe::db
