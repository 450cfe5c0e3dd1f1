#include "platform/db/seed_context.h"
#include "platform/db/statements.h"

namespace nfe::db::seeding {
namespace {

// The fiscal classification and IPI rate of each product group, by the group's tree prefix.
struct GroupClass {
    const char* tree;
    const char* ncm;
    double ipi;
};
const GroupClass kClasses[] = {
    {"01", "19059090", 0.0},  // mercearia
    {"02", "22021000", 2.6},  // bebidas: waters and soft drinks
    {"03", "04063000", 0.0},  // laticinios
    {"04", "34022000", 5.0},  // limpeza
    {"05", "33051000", 7.0},  // higiene
    {"06", "07099990", 0.0},  // hortifruti
    {"07", "02013000", 0.0},  // carnes
    {"08", "19052010", 0.0},  // padaria
    {"09", "48191000", 9.75}, // embalagens
    {"10", "48201000", 9.75}, // material de escritorio
};

// Internal ICMS rate of each branch's state.
double internalRate(const QString& state) {
    if (state == QLatin1String("PR"))
        return 19.5;
    if (state == QLatin1String("RS"))
        return 17.0;
    return 18.0;
}

} // namespace

// What the tax engine needs on top of the base registry: how each tax is computed, the CFOP and
// IPI situation of the incidences, the products' classification and origin, rates by
// classification and by state, and ICMS ST on the soft drinks bought for resale.
void seedTaxes(SeedContext& c) {
    for (auto [code, mark] :
         {std::pair{"01", "I"}, {"02", "P"}, {"03", "C"}, {"04", "C"}, {"05", "S"}, {"06", "V"}})
        runQuery(c.db, QStringLiteral("UPDATE IMPOSTO SET IDCALCIMPO = ? WHERE CDIMPOSTO = ?"),
                 {mark, code});
    // IPI on an entry with credit is situation 00; the ICMS incidences take the type's CFOP.
    runQuery(c.db,
             QStringLiteral("UPDATE INCIDENCIA SET CDSITUTRIB = '00' WHERE CDIMPOSTO = '02'"));
    runQuery(c.db,
             QStringLiteral("UPDATE INCIDENCIA SET CDFISCOPER = (SELECT MIN(T.CDFISCOPER) FROM "
                            "TPOPERCFOP T WHERE T.IDENTRSAIDOP = INCIDENCIA.IDENTRSAIDIN AND "
                            "T.CDTIPOOPER = INCIDENCIA.CDTIPOOPER) WHERE CDIMPOSTO = '01'"));

    BulkInsert byNcm(c.db, "ALIQIMPNCM",
                     {"CDIMPOSTO", "CDNCM", "VRALIQUOTA", "VRMVA", "DSALIQNCM"});
    const QVariant none{QMetaType(QMetaType::Double)};
    for (const GroupClass& g : kClasses) {
        runQuery(c.db,
                 QStringLiteral("UPDATE PRODUTO SET CDNCM = ? WHERE CDNVPRODUTO = 3 AND "
                                "CDARVPROD LIKE ?"),
                 {QString::fromLatin1(g.ncm), QString::fromLatin1(g.tree) + QLatin1Char('%')});
        byNcm.add({"02", g.ncm, g.ipi, none, QStringLiteral("IPI conforme a TIPI")});
    }
    byNcm.add({"05", "2202", none, 70.0, QStringLiteral("MVA de águas e refrigerantes")});
    byNcm.flush();
    // Shampoos and soaps come from abroad: imported goods travel between states at 4%.
    runQuery(c.db, QStringLiteral("UPDATE PRODUTO SET IDORIGMERC = '1' WHERE CDNVPRODUTO = 3 AND "
                                  "CDARVPROD LIKE '05%'"));

    BulkInsert byStates(c.db, "ALIQIMPUF",
                        {"CDIMPOSTO", "SGESTADOORIG", "SGESTADODEST", "VRALIQUOTA"});
    QSet<QString> states;
    for (const Branch& b : c.branches)
        if (!states.contains(b.state)) {
            states.insert(b.state);
            byStates.add({"01", b.state, b.state, internalRate(b.state)});
        }
    byStates.flush();

    // The soft drinks bought for resale carry ICMS withheld by substitution: their ICMS
    // situation is 10 and the ST is taxed at the branch state's internal rate.
    QStringList drinks;
    QSqlQuery q = runQuery(c.db, QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = "
                                                "3 AND CDARVPROD LIKE '02%' ORDER BY CDPRODUTO"));
    while (q.next() && drinks.size() < 6)
        drinks << q.value(0).toString();
    BulkInsert incid(c.db, "INCIDENCIA",
                     {"IDENTRSAIDIN", "CDEMPRESA", "CDINSCESTA", "CDTIPOOPER", "CDGRUPOFISC",
                      "CDIMPOSTO", "CDPRODUTO", "VRALIQUOTA", "VRPERREDBC", "CDSITUTRIB",
                      "CDFISCOPER"});
    for (const Branch& b : c.branches)
        for (const QString& product : drinks)
            for (const char* group : {"001", "002"}) {
                incid.add({"E", c.companyCode, b.stateRegistration, "01", group, "01", product,
                           18.0, 0.0, "010", "1403"});
                incid.add({"E", c.companyCode, b.stateRegistration, "01", group, "05", product,
                           internalRate(b.state), 0.0, "010", "1403"});
            }
    incid.flush();
    runQuery(c.db, QStringLiteral("INSERT INTO CFOP (CDFISCOPER, DSCDFISOPE) VALUES ('1403', ?)"),
             {QStringLiteral("Compra para comercialização em operação com ST")});
}

} // namespace nfe::db::seeding
