#pragma once

// What the replication decides of its lines without the database: which line is at fault and
// why, in the order the screen checks a line before posting it. The screen is not trusted to
// have checked: every line is judged again before any mirror is written.

#include "appserver/nf_complemento/closing/closing_row.h"

#include <QList>
#include <QString>

namespace nfe::appserver::nf::replication {

// One replication line: where and as what the invoice is mirrored.
struct Line {
    QString origin, destination, direction, type, series, description, model, warehouse, location;
    // The branch whose document the line makes: the destination receives an entry ("E"), the
    // origin issues an exit ("S").
    QString mirrorBranch() const;
    // The other branch, the mirror's counterpart.
    QString counterpart() const;
    bool isEntry() const { return direction == QLatin1String("E"); }
};

Line lineOf(const closing::Row& row);

// What the database says of a line's codes, at the line's branches.
struct LineFacts {
    bool originKnown = true, destinationKnown = true, typeKnown = true, seriesKnown = true;
    bool usesWarehouse = false, usesLocation = false;
    bool warehouseKnown = true, locationKnown = true;
};

// The catalogue key (TfrmReplicDoc) of the line's first fault, empty when none: origin and
// destination ("..._Inf", "..._Cad"), direction ("E/S_Inf"), destination equal to origin
// ("Filial_Inv"), series (required on exit lines), operation type, warehouse and location
// (required where the line's branch uses them).
QString lineProblem(const Line& line, const LineFacts& facts);

// A warehouse or location as stored: a branch that does not use them keeps a single space.
QString placeValue(const QString& code, bool used);

} // namespace nfe::appserver::nf::replication
