/*
 * Serves the branch's fiscal-entry parameters. A static field list describes the columns, selectOf
 * builds the SELECT from those names, and GetParamDFE runs it for one branch and returns the rows
 * as a query packet with the same layout. Because one list is both the select list and the packet
 * layout, their order always agrees.
 */
#include "platform/appserver/modules/modules.h"

#include "platform/appserver/query_packet.h"

namespace nfe::appserver {

namespace {

// cdsParamDFE: the branch's fiscal-entry parameters, in the order the entry screen defines them.
const QList<data::FieldDesc>& paramDfeFields() {
    // Built once, on the first call, and returned by reference. The third value is 0 for every
    // Float and DateTime field and positive for every String field. The order here is the packet's
    // column order, so adding or moving a field changes both the SELECT and what the screen
    // receives.
    static const QList<data::FieldDesc> fields{
        {"IDBLOQCFOPNF", data::FieldKind::String, 1},
        {"IDUTCODBARRA", data::FieldKind::String, 1},
        {"IDESTONLINE", data::FieldKind::String, 1},
        {"IDPERMESTNEG", data::FieldKind::String, 1},
        {"IDCTRLESTQ", data::FieldKind::String, 1},
        {"IDLANCDTMEN", data::FieldKind::String, 1},
        {"NRDIASENTR", data::FieldKind::Float, 0},
        {"IDLANCDTMAI", data::FieldKind::String, 1},
        {"IDTRATAVENC", data::FieldKind::String, 1},
        {"VRPETOLEENTR", data::FieldKind::Float, 0},
        {"IDBLOQFORIRR", data::FieldKind::String, 1},
        {"NRDIASENTRPD", data::FieldKind::Float, 0},
        {"CDFILIAL", data::FieldKind::String, 4},
        {"DTPROCESSA", data::FieldKind::DateTime, 0},
        {"NRDIASSAID", data::FieldKind::Float, 0},
        {"NRDIASSAIDPD", data::FieldKind::Float, 0},
        {"NRDIASAJUS", data::FieldKind::Float, 0},
        {"NRDIASAJUSPD", data::FieldKind::Float, 0},
        {"IDCONAUTIRRG", data::FieldKind::String, 1},
        {"IDBLQESTFMES", data::FieldKind::String, 1},
        {"NRDIABLOQEST", data::FieldKind::String, 2},
        {"IDBLOQPRESTO", data::FieldKind::String, 1},
        {"IDAVNFNREPEN", data::FieldKind::String, 1},
        {"IDNFOUTRASNF", data::FieldKind::String, 1},
        {"IDULTIDTVALQ", data::FieldKind::String, 1},
        {"IDIMPAVLANNF", data::FieldKind::String, 1},
        {"NRTAMNUMNFUT", data::FieldKind::Float, 0},
        {"NRTAMNUMNFUTS", data::FieldKind::Float, 0},
        {"IDUTILALLONF", data::FieldKind::String, 1},
        {"CDALMOXARIFE", data::FieldKind::String, 6},
        {"CDLOCALESTOQ", data::FieldKind::String, 6},
        {"IDTPLANCDESC", data::FieldKind::String, 1},
        {"CDFILISUP", data::FieldKind::String, 4},
        {"IDCONSFORNFJ", data::FieldKind::String, 1},
        {"IDBLPRCOMEST", data::FieldKind::String, 1},
        {"IDUTILALMOX", data::FieldKind::String, 1},
        {"IDUTILLCESTQ", data::FieldKind::String, 1},
        {"IDUTILLOTE", data::FieldKind::String, 1},
        {"IDUTCODBARFI", data::FieldKind::String, 1},
        {"DSPARFILFIS", data::FieldKind::String, 30},
        {"IDAVNFNOCORR", data::FieldKind::String, 1},
        {"IDBLOQCMPSAF", data::FieldKind::String, 1},
        {"IDGERANFDEVO", data::FieldKind::String, 1},
        {"CDGRUPOFISC", data::FieldKind::String, 3},
        {"IDPERFORNECO", data::FieldKind::String, 1},
        {"IDOCINFORNF", data::FieldKind::String, 1},
        {"IDUTILINTNFF", data::FieldKind::String, 1},
        {"IDUTILINTNFG", data::FieldKind::String, 1},
        {"IDUTRELACFORNAF", data::FieldKind::String, 1},
        {"IDBLOQCMPSAFFIL", data::FieldKind::String, 1},
        {"NRDIASBLOQDTEMI", data::FieldKind::Float, 0},
        {"NRDIASAVISDTEMI", data::FieldKind::Float, 0},
        {"IDLANCDTMENFIL", data::FieldKind::String, 1},
        {"NRDIASENTRFIL", data::FieldKind::Float, 0},
        {"NRDIASSAIDFIL", data::FieldKind::Float, 0},
        {"NRDIASAJUSFIL", data::FieldKind::Float, 0},
        {"IDLANCDTMAIFIL", data::FieldKind::String, 1},
        {"NRDIASENTRPDFIL", data::FieldKind::Float, 0},
        {"NRDIASSAIDPDFIL", data::FieldKind::Float, 0},
        {"NRDIASAJUSPDFIL", data::FieldKind::Float, 0},
        {"IDUTBLOQOPAF", data::FieldKind::String, 1},
        {"IDSUGMODNF", data::FieldKind::String, 20},
        {"IDOBRCHAVACES", data::FieldKind::String, 1},
        {"IDTPIMPNFE", data::FieldKind::String, 1},
        {"IDPERVISIMPSCRE", data::FieldKind::String, 1},
        {"IDUTILNFELANCNF", data::FieldKind::String, 1},
        {"IDBLOQALTPROXML", data::FieldKind::String, 1},
        {"IDGERNFIGUALXML", data::FieldKind::String, 1},
        {"IDPELANIMPXML", data::FieldKind::String, 1},
        {"IDETIQPRODOL", data::FieldKind::String, 1},
    };
    return fields;
}

// Example: fields A and B with rest "FROM T" give "SELECT A, B FROM T". Names go into the SQL
// unquoted, so each must be a valid column of the table named in rest.
QString selectOf(const QList<data::FieldDesc>& fields, const QString& rest) {
    QStringList names;
    for (const data::FieldDesc& f : fields)
        names << f.name;
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QLatin1Char(' ') + rest;
}

} // namespace

// Registers the module under its remote name with a single method declared Access::Read.
RdmDocFiscEntrada::RdmDocFiscEntrada() : DataModule(QStringLiteral("Dfe00000.rdmDocFiscEntrada")) {
    // One row for a branch with parameters, none for a branch without.
    add(QStringLiteral("GetParamDFE"), QStringLiteral("S& / S"), Access::Read, [](CallContext& c) {
        // Built once, on the first call, from the same field list the packet uses. The branch,
        // argument 0 in both signatures, is bound as a parameter rather than spliced into the SQL
        // text.
        static const QString sql = selectOf(paramDfeFields(), QStringLiteral("FROM PARAMDFE WHERE CDFILIAL = ?"));
        return rpc::Value(queryPacket(c.db, sql, {c.text(0)}, paramDfeFields()));
    });
}

} // namespace nfe::appserver
