#pragma once

// The benchmarks' baseline writer: hand-written multi-row INSERTs as wide as the dialect takes
// (at most 500 rows), values bound positionally, each statement prepared afresh.

#include "platform/db/dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <algorithm>

namespace nfe::bench {

inline void plainInsert(QSqlDatabase& db, const QString& table, const QStringList& cols,
                        const QVector<QVariantList>& rows) {
    const QString one = "(" + QStringList(cols.size(), "?").join(',') + ")";
    const int width = std::max<int>(
        1, std::min<int>(500, db::SqlDialect::of(db).preferredBoundValues() / int(cols.size())));
    for (int start = 0; start < rows.size(); start += width) {
        const int n = std::min<int>(width, int(rows.size()) - start);
        QSqlQuery q(db);
        q.prepare("INSERT INTO " + table + " (" + cols.join(',') + ") VALUES " +
                  QStringList(n, one).join(','));
        int p = 0;
        for (int r = start; r < start + n; ++r)
            for (const QVariant& v : rows[r])
                q.bindValue(p++, v);
        if (!q.exec())
            qFatal("baseline insert failed");
    }
}

} // namespace nfe::bench
