#pragma once

// Answers rows as a data packet with the field layout the client's dataset expects. The layout is
// declared by the method, not read from the driver: SQLite reports neither sizes nor date-time
// columns, and the client relies on each field's kind and size.

#include "platform/data/packet.h"
#include "platform/db/statements.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace nfe::appserver {

using db::runQuery;

// Runs sql with the positional binds and answers one packet row per result row, each field
// taken from the result column of the same name. Throws std::runtime_error on a failed query or
// a declared field the result lacks (a programming error).
data::DataPacket queryPacket(QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                             const QList<data::FieldDesc>& fields);

// "SELECT <one expression per field, named as the field>" for a layout: a field is taken from
// alias.FIELD unless exprs gives its expression (a joined name, a constant, a null).
QString selectOf(const QList<data::FieldDesc>& layout, const QString& alias,
                 const QHash<QString, QString>& exprs = {});

} // namespace nfe::appserver
