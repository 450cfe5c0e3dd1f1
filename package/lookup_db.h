#pragma once

// The connection the screens' reference lookups (TADOIBQuery) read: the database the host names
// (host::DatabaseUrl), opened once per thread and reopened when the host points elsewhere.

#include <QSqlDatabase>

namespace nfe::package {

// Throws nfe::db::DbError when the host names no database or it cannot be opened.
QSqlDatabase lookupDb();

} // namespace nfe::package
