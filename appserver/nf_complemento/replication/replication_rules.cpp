/*
 * Holds the pure rules of a replication line: which branch its mirror belongs to, how a
 * TRABREPLICDOC row becomes a Line, the first problem found in a line given its looked-up facts,
 * and the value an unused place is stored with.
 */
#include "appserver/nf_complemento/replication/replication_rules.h"

namespace nfe::appserver::nf::replication {

// An entry mirrors at the destination and an exit at the origin; counterpart is always the other
// branch of the pair.
QString Line::mirrorBranch() const {
    return isEntry() ? destination : origin;
}

QString Line::counterpart() const {
    return isEntry() ? origin : destination;
}

// The braces follow Line's member order: origin, destination, direction, type, series,
// description, model, warehouse, location.
Line lineOf(const closing::Row& r) {
    const auto t = [&](const char* f) { return r.text(QLatin1String(f)); };
    return {t("CDFILIORIGTRD"), t("CDFILIDESTTRD"), t("IDENTRSAIDTRD"),
            t("CDTIPOOPERTRD"), t("CDSERIETRD"),    t("DSITREPLDOC"),
            t("NRREPLICDOC"),   t("CDALMOXARTRD"),  t("CDLOCESTQTRD")};
}

// Checks run in a fixed order and the first failure's message key is returned, so a line missing
// both origin and destination reports only CDFILIORIGTRD_Inf. An empty answer means the line
// passes.
QString lineProblem(const Line& l, const LineFacts& f) {
    if (l.origin.isEmpty())
        return QStringLiteral("CDFILIORIGTRD_Inf");
    if (!f.originKnown)
        return QStringLiteral("CDFILIORIGTRD_Cad");
    if (l.destination.isEmpty())
        return QStringLiteral("CDFILIDESTTRD_Inf");
    if (!f.destinationKnown)
        return QStringLiteral("CDFILIDESTTRD_Cad");
    if (l.direction != QLatin1String("E") && l.direction != QLatin1String("S"))
        return QStringLiteral("E/S_Inf");
    if (l.destination == l.origin)
        return QStringLiteral("Filial_Inv");
    // An entry may leave its series blank because mirrorOf falls back to the origin's entry
    // series.
    if (l.series.isEmpty() && !l.isEntry())
        return QStringLiteral("Serie_Inf");
    if (!l.series.isEmpty() && !f.seriesKnown)
        return QStringLiteral("Serie_Cad");
    if (l.type.isEmpty())
        return QStringLiteral("TipoOper_Inf");
    if (!f.typeKnown)
        return QStringLiteral("TipoOper_Cad");
    if (f.usesWarehouse && l.warehouse.isEmpty())
        return QStringLiteral("Almox_Inf");
    if (!l.warehouse.isEmpty() && !f.warehouseKnown)
        return QStringLiteral("Almox_NCad");
    if (f.usesLocation && l.location.isEmpty())
        return QStringLiteral("Local_Inf");
    if (!l.location.isEmpty() && !f.locationKnown)
        return QStringLiteral("Local_NCad");
    return {};
}

// A blank code of an unused place becomes " ", e.g. ("", false) gives " " while ("", true) stays
// "".
QString placeValue(const QString& code, bool used) {
    return !used && code.isEmpty() ? QStringLiteral(" ") : code;
}

} // namespace nfe::appserver::nf::replication
