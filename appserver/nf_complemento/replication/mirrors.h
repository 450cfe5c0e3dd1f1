#pragma once

// The mirror documents a replication writes: one invoice per line at the line's branch, a copy of
// the origin's items, taxes, charges and notes under the branch's own launch number, naming its
// origin in IDDOCREPLIC (origin branch + launch). Payables, AF relations and related documents
// stay with the origin, which is the one paid. Where the line's operation type moves stock, an
// entry line brings the goods into the destination and an exit line takes them out of the origin,
// each valued at the origin's inventory cost.

#include "appserver/nf_complemento/closing/closing_input.h"
#include "appserver/nf_complemento/closing/closing_stock.h"
#include "appserver/nf_complemento/replication/replication_rules.h"

#include <QSqlDatabase>

namespace nfe::appserver::nf::replication {

// What a mirror needs besides the origin and its line.
struct MirrorSetup {
    QString exitSeries;   // the series of an exit line that names none (the chosen branch's)
    QString operatorCode; // who replicated
};

// The mirror of the origin for a line, under the given launch and stock launch.
closing::Invoice mirrorOf(QSqlDatabase& db, const closing::Invoice& origin, const Line& line,
                          const MirrorSetup& setup, const QString& launch,
                          const QString& stockLaunch);

// Whether the line's operation type moves stock.
bool movesStock(QSqlDatabase& db, const Line& line);

// The stock lines of a mirror at its branch; an exit's quantities and costs are negative.
QList<closing::StockLine> mirrorStock(QSqlDatabase& db, const closing::Invoice& mirror,
                                      const Line& line);

// Writes the mirror of a line and posts its stock; answers its launch.
QString writeMirror(QSqlDatabase& db, const closing::Invoice& origin, const Line& line,
                    const MirrorSetup& setup);

// Stores the replication lines of the origin with the launches they generated.
void storeLines(QSqlDatabase& db, const QString& branch, const QString& launch,
                const QList<Line>& lines, const QStringList& generated);

// The origin's stored lines, in their order, and the launch each generated.
QList<std::pair<Line, QString>> storedLines(QSqlDatabase& db, const QString& branch,
                                            const QString& launch);

} // namespace nfe::appserver::nf::replication
