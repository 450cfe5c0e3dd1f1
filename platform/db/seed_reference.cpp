/*
 * Seeds the demo's reference data (country, states and cities, the company and its three branches,
 * payment terms, suppliers, clients, carriers, units, brands, the product tree and the operators),
 * and provides the zero-padding helper the other seeding files use for codes. Each function writes
 * its rows through BulkInsert writers and also fills the context's lists (branches, suppliers,
 * clients, carriers, brands, products), which later seeding reads by position. Party and branch
 * addresses name country 1058 and states and cities from the same tables seedPlaces writes.
 * seedOperators links operators only to branches already in c.branches, so seedCompanyAndBranches
 * must run before it. Random names, digits and prices come from the context's generator, so adding
 * or reordering a draw changes every value drawn after it.
 */
#include "platform/db/password.h"
#include "platform/db/seed_context.h"
#include "platform/fiscal/brazil_ids.h"

#include <cmath>

namespace nfe::db::seeding {

// Left-pads the decimal form of n with zeros up to width characters, e.g. pad(7, 6) gives
// "000007"; a number already wider than width is kept whole, not cut.
QString pad(qint64 n, int width) {
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

namespace {

struct Uf {
    const char* sigla;
    const char* nome;
    const char* ibge;
};
// One row per federative unit: abbreviation, name and two-digit IBGE code, which
// seedCompanyAndBranches copies into Branch::ibgeUf.
const Uf kStates[] = {
    {"AC", "Acre", "12"},
    {"AL", "Alagoas", "27"},
    {"AP", "Amapá", "16"},
    {"AM", "Amazonas", "13"},
    {"BA", "Bahia", "29"},
    {"CE", "Ceará", "23"},
    {"DF", "Distrito Federal", "53"},
    {"ES", "Espírito Santo", "32"},
    {"GO", "Goiás", "52"},
    {"MA", "Maranhão", "21"},
    {"MT", "Mato Grosso", "51"},
    {"MS", "Mato Grosso do Sul", "50"},
    {"MG", "Minas Gerais", "31"},
    {"PA", "Pará", "15"},
    {"PB", "Paraíba", "25"},
    {"PR", "Paraná", "41"},
    {"PE", "Pernambuco", "26"},
    {"PI", "Piauí", "22"},
    {"RJ", "Rio de Janeiro", "33"},
    {"RN", "Rio Grande do Norte", "24"},
    {"RS", "Rio Grande do Sul", "43"},
    {"RO", "Rondônia", "11"},
    {"RR", "Roraima", "14"},
    {"SC", "Santa Catarina", "42"},
    {"SP", "São Paulo", "35"},
    {"SE", "Sergipe", "28"},
    {"TO", "Tocantins", "17"},
};

struct City {
    const char* uf;
    const char* ibge;
    const char* nome;
};
// Every state in kStates has at least one city here, and the first city listed for a state is the
// one cityOf returns for it.
const City kCities[] = {
    {"AC", "1200401", "Rio Branco"},     {"AL", "2704302", "Maceió"},
    {"AP", "1600303", "Macapá"},         {"AM", "1302603", "Manaus"},
    {"BA", "2927408", "Salvador"},       {"BA", "2910800", "Feira de Santana"},
    {"CE", "2304400", "Fortaleza"},      {"DF", "5300108", "Brasília"},
    {"ES", "3205309", "Vitória"},        {"GO", "5208707", "Goiânia"},
    {"GO", "5201108", "Anápolis"},       {"MA", "2111300", "São Luís"},
    {"MT", "5103403", "Cuiabá"},         {"MS", "5002704", "Campo Grande"},
    {"MG", "3106200", "Belo Horizonte"}, {"MG", "3170206", "Uberlândia"},
    {"MG", "3118601", "Contagem"},       {"PA", "1501402", "Belém"},
    {"PB", "2507507", "João Pessoa"},    {"PR", "4106902", "Curitiba"},
    {"PR", "4113700", "Londrina"},       {"PR", "4115200", "Maringá"},
    {"PE", "2611606", "Recife"},         {"PI", "2211001", "Teresina"},
    {"RJ", "3304557", "Rio de Janeiro"}, {"RJ", "3303302", "Niterói"},
    {"RN", "2408102", "Natal"},          {"RS", "4314902", "Porto Alegre"},
    {"RS", "4305108", "Caxias do Sul"},  {"RS", "4314407", "Pelotas"},
    {"RO", "1100205", "Porto Velho"},    {"RR", "1400100", "Boa Vista"},
    {"SC", "4205407", "Florianópolis"},  {"SC", "4209102", "Joinville"},
    {"SC", "4202404", "Blumenau"},       {"SP", "3550308", "São Paulo"},
    {"SP", "3509502", "Campinas"},       {"SP", "3548500", "Santos"},
    {"SP", "3543402", "Ribeirão Preto"}, {"SE", "2800308", "Aracaju"},
    {"TO", "1721000", "Palmas"},
};

// Linear scan that returns the IBGE code of the first listed city of the state, e.g. "PR" gives
// Curitiba's "4106902"; an unknown abbreviation gives an empty string.
QString cityOf(const QString& uf) {
    for (const City& c : kCities)
        if (uf == QLatin1String(c.uf))
            return QString::fromLatin1(c.ibge);
    return {};
}

const char* kCompanyWords[] = {
    "Alfa",         "Horizonte", "Serra Azul", "Vale Verde",  "Atlântico", "Pioneira",
    "Bandeirantes", "Cruzeiro",  "Planalto",   "Litoral",     "Guarani",   "Ipê",
    "Araucária",    "Jacarandá", "Tropical",   "Continental", "Paulista",  "Sulina"};
const char* kCompanyKinds[] = {"Distribuidora", "Indústria",  "Comércio",  "Atacadista",
                               "Laticínios",    "Embalagens", "Alimentos", "Agropecuária",
                               "Transportes",   "Química"};
// "Ltda" is listed twice, so it takes two of the five slots any can draw.
const char* kSuffixes[] = {"Ltda", "S.A.", "Eireli", "ME", "Ltda"};
const char* kFirstNames[] = {"Ana",      "Bruno",  "Carla",   "Diego", "Eduarda", "Felipe",
                             "Gabriela", "Heitor", "Isabela", "João",  "Larissa", "Marcos",
                             "Natália",  "Otávio", "Paula",   "Rafael"};
const char* kLastNames[] = {"Silva", "Souza",    "Oliveira", "Santos",    "Pereira",
                            "Lima",  "Carvalho", "Ferreira", "Rodrigues", "Almeida",
                            "Costa", "Gomes",    "Ribeiro",  "Martins"};

// Picks one word by an index from 0 to N-1 drawn through c.between; the array's size is taken from
// its type, so adding a word needs no other change.
template <size_t N> QString any(SeedContext& c, const char* const (&words)[N]) {
    return QString::fromUtf8(words[c.between(0, int(N) - 1)]);
}

// Kind, word and suffix, e.g. "Distribuidora Serra Azul Ltda", cut to 40 characters.
QString companyName(SeedContext& c) {
    return (any(c, kCompanyKinds) + ' ' + any(c, kCompanyWords) + ' ' + any(c, kSuffixes)).left(40);
}

// Both surnames are drawn separately from the same list, so they may repeat.
QString personName(SeedContext& c) {
    return any(c, kFirstNames) + ' ' + any(c, kLastNames) + ' ' + any(c, kLastNames);
}

// Draws until it finds an id not yet in used and records it there; the one set is shared by
// suppliers, clients and carriers within seedParties, so no two of them get the same tax id.
QString uniqueCnpj(SeedContext& c, QSet<QString>& used) {
    for (;;) {
        // Eight random root digits plus branch order 0001, then completed by fiscal::completeCnpj.
        const QString id = fiscal::completeCnpj(c.digits(8) + QStringLiteral("0001"));
        if (!used.contains(id)) {
            used.insert(id);
            return id;
        }
    }
}

QString uniqueCpf(SeedContext& c, QSet<QString>& used) {
    for (;;) {
        const QString id = fiscal::completeCpf(c.digits(9));
        // Besides duplicates, rejects an id whose eleven characters all equal its first, such as a
        // run of one repeated digit.
        if (!used.contains(id) && id.count(id[0]) != 11) {
            used.insert(id);
            return id;
        }
    }
}

} // namespace

void seedPlaces(SeedContext& c) {
    // A temporary writer that lives only to the end of this statement, used for the single country
    // row.
    BulkInsert(c.db, "PAIS", {"CDPAIS", "NMPAIS"}).add({"1058", "Brasil"});
    {
        // The block ends the states writer before the cities writer is built; each city row names
        // a state by SGESTADO.
        BulkInsert states(c.db, "ESTADO", {"CDPAIS", "SGESTADO", "NMESTADO", "CDIBGEUF"});
        for (const Uf& uf : kStates)
            states.add({"1058", uf.sigla, QString::fromUtf8(uf.nome), uf.ibge});
    }
    BulkInsert cities(c.db, "MUNICIPIO", {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "NMMUNICIPIO"});
    for (const City& city : kCities)
        cities.add({"1058", city.uf, city.ibge, QString::fromUtf8(city.nome)});
}

void seedCompanyAndBranches(SeedContext& c) {
    // The company's eight-digit CNPJ root; each branch's CNPJ is this root with its own four-digit
    // order.
    const QString root = QStringLiteral("61238570");
    BulkInsert(c.db, "EMPRESA", {"CDEMPRESA", "NMRAZSOCEMPR", "NMFANTEMPR", "NRINSJUREMPR"})
        .add({c.companyCode, "Comercial Horizonte Alimentos S.A.", "Horizonte", root});
    struct Def {
        const char* code;
        const char* name;
        const char* uf;
        const char* function;
        const char* ie;
    };
    // Branch order matters: c.branches receives them as 0001, 0002, 0003, and later seeding picks
    // branches by index. Function "O" marks Curitiba as the weighing branch.
    const Def defs[] = {
        {"0001", "Matriz São Paulo", "SP", "C", "110042490114"},
        {"0002", "Centro Distribuição Curitiba", "PR", "O", "9016453230"},
        {"0003", "Filial Porto Alegre", "RS", "C", "0960018765"},
    };
    BulkInsert branches(c.db, "FILIAL",
                        {"CDFILIAL", "NMFILIAL", "CDEMPRESA", "CDINSCESTA", "CDINSCMUNI",
                         "IDTPIJURFILI", "NRINSJURFILI", "CDFILCENTCMP", "IDFUNCAOFILI",
                         "IDCNTRRESC", "IDUTILOFFLINE", "CDSERIE", "DSENDEFILI", "NMBAIRFILI",
                         "NRCEPFILI", "CDPAIS", "SGESTADO", "CDMUNICIPIO"});
    int n = 1;
    for (const Def& d : defs) {
        Branch b;
        b.code = d.code;
        // n is read before it is incremented, so the branches get orders 0001, 0002 and 0003;
        // after this line n is one past the branch's position.
        b.cnpj = fiscal::completeCnpj(root + pad(n++, 4));
        b.state = d.uf;
        b.stateRegistration = d.ie;
        // Finds the two-digit IBGE code for the branch's state, e.g. "SP" gives "35".
        for (const Uf& uf : kStates)
            if (b.state == QLatin1String(uf.sigla))
                b.ibgeUf = uf.ibge;
        // Because n was already incremented, the first branch gets municipal registration
        // pad(2007, 8) = "00002007" and street number 200, the second "00003007" and 300, the
        // third "00004007" and 400. The city is the state's first listed one.
        branches.add({b.code, QString::fromUtf8(d.name), c.companyCode, b.stateRegistration,
                      pad(n * 1000 + 7, 8), "J", b.cnpj, "0001", d.function, "N", "N", "1",
                      "Av. das Indústrias, " + QString::number(n * 100), "Distrito Industrial",
                      c.digits(8), "1058", b.state, cityOf(b.state)});
        c.branches.push_back(b);
    }
    // Branches are written out before the rows below that name branch 0003 and every branch code.
    branches.flush();
    // The branch in Porto Alegre may also receive for the company's second registration.
    BulkInsert(c.db, "EMPRCNTRFIL", {"CDFILIAL", "CDEMPRESA", "CDINSCESTA", "CDINSCMUNI"})
        .add({"0003", c.companyCode, "0960023456", "00012345"});
    BulkInsert dates(c.db, "DATAPROCFILI", {"CDFILIAL", "DTPROCESSA"});
    BulkInsert stores(c.db, "ALMOXARIFADO", {"CDFILIAL", "CDALMOXARIFE", "DSALMOXARIFE"});
    BulkInsert places(c.db, "LOCALESTOQUE",
                      {"CDFILIAL", "CDALMOXARIFE", "CDLOCALESTOQ", "DSLOCALESTOQ"});
    // Ties the shelf writer to the store writer; each shelf row names a store of its branch by
    // CDALMOXARIFE.
    places.after(stores);
    // Per branch: today's processing date, stores 000001 (central) and 000002 (pilot), three
    // aisles in the central store and a receiving dock in the pilot one.
    for (const Branch& b : c.branches) {
        dates.add({b.code, c.at(c.opts.today)});
        stores.add({b.code, "000001", "Almoxarifado Central"});
        stores.add({b.code, "000002", "Almoxarifado Piloto"});
        for (int shelf = 1; shelf <= 3; ++shelf)
            places.add({b.code, "000001", pad(shelf, 6), "Corredor " + QString::number(shelf)});
        places.add({b.code, "000002", "000001", "Doca de recebimento"});
    }
}

void seedParties(SeedContext& c) {
    {
        BulkInsert forms(c.db, "FORMAPAGTO", {"CDFORMAPAGTO", "DSFORMAPAGTO"});
        BulkInsert parts(c.db, "PARCFORMAPAGTO",
                         {"CDFORMAPAGTO", "NRPARCELA", "QTDIASPARC", "VRPERCPARC"});
        parts.after(forms);
        // Each term's instalments share the total equally: "30/60/90 dias" writes three
        // instalments of 100.0 / 3 = 33.33...% each, and "À vista" one of 100% due in 0 days.
        const QVector<QPair<QString, QVector<int>>> terms = {{"À vista", {0}},
                                                             {"30 dias", {30}},
                                                             {"30/60/90 dias", {30, 60, 90}},
                                                             {"28/56 dias", {28, 56}}};
        for (int i = 0; i < terms.size(); ++i) {
            // Form codes run 001 to 004 in this list's order, the range suppliers draw
            // CDFORMAPAGTO from.
            forms.add({pad(i + 1, 3), terms[i].first});
            const auto& days = terms[i].second;
            for (int p = 0; p < days.size(); ++p)
                parts.add({pad(i + 1, 3), pad(p + 1, 2), days[p], 100.0 / days.size()});
        }
    }
    QSet<QString> used;
    BulkInsert sup(c.db, "FORNECEDOR",
                   {"CDFORNECED", "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN",
                    "NRINSESTFORN", "IDSITUCADA", "IDTPFORPGTFO", "CDFORMAPAGTO", "IDBLOQCMPSAFFOR",
                    "CDFORNERELAC", "DSENDEFORN", "NMBAIRFORN", "NRCEPFORN", "CDPAIS", "SGESTADO",
                    "CDMUNICIPIO"});
    BulkInsert params(c.db, "PARAMFORNE",
                      {"CDFORNECED", "IDFORNEHOMO", "IDBLQNFRELAFOAF", "IDOBRIMPXMLNF",
                       "IDOBRCHAVACESFO", "IDVERINSFORCHNFE", "IMPVENCXML", "IDSIMPLESNACIONAL"});
    params.after(sup);
    for (int i = 0; i < c.opts.suppliers; ++i) {
        Party p;
        p.code = pad(i + 1, 6);
        // Every tenth supplier (i = 9, 19, ...) is a person with a CPF; the rest are companies
        // with a CNPJ.
        p.kind = i % 10 == 9 ? "F" : "J";
        p.taxId = p.kind == "J" ? uniqueCnpj(c, used) : uniqueCpf(c, used);
        p.name = p.kind == "J" ? companyName(c) : personName(c).left(40);
        // The state comes from a random city, so a state listed with more cities is drawn more
        // often.
        p.state = QString::fromLatin1(kCities[c.between(0, int(std::size(kCities)) - 1)].uf);
        // Every fifth supplier belongs to the relation group of the one five places before it.
        const QVariant group = (i % 5 == 4 && i >= 5) ? QVariant(pad(i - 4, 6))
                                                      : QVariant(QMetaType(QMetaType::QString));
        // One of the four payment forms written above.
        const QString form = pad(c.between(1, 4), 3);
        // The trade name is the legal name's second word, e.g. "Alfa" from "Distribuidora Alfa
        // Ltda", or the first surname of a person. Every 23rd supplier (i % 23 == 22) is inactive
        // and every seventh from i = 0 is blocked, and for i = 9 the relation group is "000005",
        // the code of index 4.
        sup.add({p.code, p.kind, p.taxId, p.name, p.name.section(' ', 1, 1), c.digits(10),
                 i % 23 == 22 ? "I" : "A", "1", form, i % 7 == 0 ? "S" : "N", group,
                 "Rua " + any(c, kLastNames) + ", " + QString::number(c.between(1, 2000)), "Centro",
                 c.digits(8), "1058", p.state, cityOf(p.state)});
        // Per-supplier NF-e parameters: the access-key flag is "S" for every third supplier from i
        // = 0, the Simples Nacional flag for every fourth.
        params.add(
            {p.code, "S", "N", "N", i % 3 == 0 ? "S" : "N", "N", "N", i % 4 == 0 ? "S" : "N"});
        c.suppliers.push_back(p);
    }
    // Suppliers are written out before the client writers start.
    sup.flush();
    BulkInsert cli(
        c.db, "CLIENTE",
        {"CDCLIENTE", "IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE", "NMFANTCLIE", "IDCLIEATIV"});
    BulkInsert addr(c.db, "ENDECLIENTE",
                    {"CDCLIENTE", "NRSEQENDE", "IDTPENDECLIE", "DSENDECLIE", "NMBAIRCLIE",
                     "NRCEPCLIE", "CDPAIS", "SGESTADO", "CDMUNICIPIO"});
    addr.after(cli);
    for (int i = 0; i < c.opts.clients; ++i) {
        Party p;
        p.code = pad(i + 1, 8);
        // Every third client from i = 0 is a company, the others persons; every 17th (i % 17 ==
        // 16) is inactive, and the trade name is the name's first word.
        p.kind = i % 3 == 0 ? "J" : "F";
        p.taxId = p.kind == "J" ? uniqueCnpj(c, used) : uniqueCpf(c, used);
        p.name = (p.kind == "J" ? companyName(c) : personName(c)).left(50);
        p.state = QString::fromLatin1(kCities[c.between(0, int(std::size(kCities)) - 1)].uf);
        cli.add(
            {p.code, p.kind, p.taxId, p.name, p.name.section(' ', 0, 0), i % 17 == 16 ? "N" : "S"});
        addr.add({p.code, "001", "P",
                  "Av. " + any(c, kLastNames) + ", " + QString::number(c.between(1, 999)), "Centro",
                  c.digits(8), "1058", p.state, cityOf(p.state)});
        c.clients.push_back(p);
    }
    cli.flush();
    BulkInsert car(c.db, "TRANSPORT",
                   {"NRINSJURTRAN", "IDTPIJURTRAN", "NMRAZSOCTRAN", "DSENDETRAN", "NRINSESTTRAN",
                    "CDPAIS", "SGESTADO", "CDMUNICIPIO"});
    // Ten carriers, with CNPJs from the same used set, so none repeats a supplier's or client's
    // id; their ids are appended to c.carriers, which the freight seeding needs at least three of.
    for (int i = 0; i < 10; ++i) {
        const QString id = uniqueCnpj(c, used);
        const City& city = kCities[c.between(0, int(std::size(kCities)) - 1)];
        car.add({id, "J",
                 ("Transportes " + any(c, kCompanyWords) + ' ' + any(c, kSuffixes)).left(40),
                 "Rodovia BR-" + QString::number(c.between(101, 499)) + ", km " +
                     QString::number(c.between(1, 900)),
                 c.digits(10), "1058", city.uf, city.ibge});
        c.carriers << id;
    }
}

void seedProducts(SeedContext& c) {
    {
        BulkInsert units(c.db, "UNIDADE", {"SGUNIDADE", "DSUNIDADE"});
        for (auto [sg, ds] : {std::pair{"UN", "Unidade"},
                              {"KG", "Quilograma"},
                              {"CX", "Caixa"},
                              {"LT", "Litro"},
                              {"PC", "Peça"},
                              {"FD", "Fardo"},
                              {"SC", "Saco"},
                              {"MT", "Metro"}})
            units.add({sg, QString::fromUtf8(ds)});
        BulkInsert brands(c.db, "MARCA", {"CDMARCA", "NMMARCA"});
        int i = 0;
        for (const char* name :
             {"Genérica", "Serrana", "Bom Gosto", "Campo Belo", "Nativa", "Premium"}) {
            // Brand codes 00001 to 00006 in this order; later seeding picks MIN(CDMARCA), which is
            // "00001".
            c.brands << pad(++i, 5);
            brands.add({c.brands.last(), QString::fromUtf8(name)});
        }
    }
    static const char* groups[] = {
        "Mercearia",  "Bebidas", "Laticínios", "Limpeza",    "Higiene",
        "Hortifruti", "Carnes",  "Padaria",    "Embalagens", "Material de escritório"};
    static const char* nouns[] = {"Arroz",        "Feijão",   "Açúcar", "Café",   "Óleo",
                                  "Farinha",      "Macarrão", "Leite",  "Queijo", "Iogurte",
                                  "Detergente",   "Sabão",    "Papel",  "Suco",   "Refrigerante",
                                  "Água mineral", "Biscoito", "Molho",  "Sal",    "Vinagre"};
    static const char* qualifiers[] = {"tipo 1", "integral", "refinado",  "extra",    "tradicional",
                                       "light",  "premium",  "econômico", "orgânico", "especial"};
    static const char* units[] = {"UN", "KG", "CX", "LT", "PC", "FD", "SC"};
    BulkInsert prod(c.db, "PRODUTO",
                    {"CDPRODUTO", "CDARVPROD", "CDNVPRODUTO", "NMPRODUTO", "SGUNIDADE",
                     "CDPRODESTO", "VRFATOCONV", "IDPRODATIVPR", "CDPRODEAN", "CDPRODPAI"});
    const QVariant none(QMetaType(QMetaType::QString));
    // Integer division truncates: 500 products give 10 leaves per subgroup and 500 leaves, but 120
    // give 2 per subgroup and only 100 leaves; below 100 each subgroup gets one leaf until the
    // count is reached, leaving the last subgroups empty.
    const int perLeafGroup = std::max(1, c.opts.products / 50); // 10 groups x 5 subgroups
    int next = 1;
    for (int g = 0; g < 10; ++g) {
        // Codes are numbered in one sequence over groups, subgroups and leaves, so group 01 is
        // "000001" and its first subgroup "000002", which the AF parameters at the end rely on.
        // Tree codes nest: group "01", subgroup "0101", leaf "0101001".
        const QString gCode = pad(next++, 6), gTree = pad(g + 1, 2);
        prod.add({gCode, gTree, 1, QString::fromUtf8(groups[g]), none, none, 1.0, "S", none, none});
        for (int s = 0; s < 5; ++s) {
            const QString sCode = pad(next++, 6), sTree = gTree + pad(s + 1, 2);
            prod.add({sCode, sTree, 2,
                      QString::fromUtf8(groups[g]) + " - linha " + QString::number(s + 1), none,
                      none, 1.0, "S", none, gCode});
            for (int p = 0; p < perLeafGroup && int(c.products.size()) < c.opts.products; ++p) {
                Product leaf;
                leaf.code = pad(next++, 6);
                leaf.unit = units[c.between(0, int(std::size(units)) - 1)];
                leaf.price = c.money(1.5, 250.0);
                const QString name = QString::fromUtf8(nouns[c.between(0, 19)]) + ' ' +
                                     QString::fromUtf8(qualifiers[c.between(0, 9)]) + ' ' +
                                     QString::number(p + 1);
                // One product in ten moves the stock of another: a pack counted in its units.
                // Counted over the whole register, so that a small one has packs too.
                const bool pack = c.products.size() % 10 == 9;
                // A pack is the 10th, 20th... product and points its stock at the product added
                // just before it, with a factor of 12; size is at least 9 then, so last() has a
                // product.
                leaf.factor = pack ? 12.0 : 1.0;
                // Level 3 is a leaf; a product that is no pack keeps its own stock. The EAN is
                // "789" plus ten random digits, 13 in all.
                prod.add({leaf.code, sTree + pad(p + 1, 3), 3, name.left(50), leaf.unit,
                          pack ? c.products.last().code : leaf.code, leaf.factor,
                          p % 50 == 49 ? "N" : "S", "789" + c.digits(10), sCode});
                // Only the 50th, 100th... leaf of a subgroup is inactive, which needs 2500 or more
                // products.
                leaf.active = p % 50 != 49;
                c.products.push_back(leaf);
            }
        }
    }
    prod.flush();
    BulkInsert inactive(c.db, "PRODFILI", {"CDFILIAL", "CDPRODUTO", "IDPRODATIV"});
    // Every 37th product from index 0 (0, 37, 74...) is inactive at branch 0003 and marked so in
    // the context; products are flushed first because these rows name them.
    for (int i = 0; i < c.products.size(); i += 37) {
        inactive.add({"0003", c.products[i].code, "I"});
        c.products[i].inactiveAt = QStringLiteral("0003");
    }
    // Purchases of group 01 (Mercearia) need an AF at the head office; line 0101 is released.
    BulkInsert cmp(c.db, "PARAMCMPPROD", {"CDFILIAL", "CDPRODUTO", "IDBLOQNFSAF"});
    cmp.add({"0001", pad(1, 6), "S"});
    cmp.add({"0001", pad(2, 6), "N"});
}

void seedOperators(SeedContext& c) {
    BulkInsert ops(c.db, "OPERADOR",
                   {"CDOPERADOR", "NMOPERADOR", "DSSENHAHASH", "DSSENHASAL", "NRITERSENHA",
                    "IDSUPERVISOR", "IDATIVO"});
    // Each password is hashed with the iteration count from the options; the hash, salt and count
    // are stored together so the same count can be used to check it.
    const PasswordHash demo = makePasswordHash("demo", c.opts.passwordIterations);
    const PasswordHash super = makePasswordHash("super", c.opts.passwordIterations);
    ops.add({"DEMO", "Operador de Demonstração", demo.hashHex, demo.saltHex, demo.iterations, "N",
             "S"});
    ops.add({"SUPERVISOR", "Supervisor Fiscal", super.hashHex, super.saltHex, super.iterations, "S",
             "S"});
    ops.flush();
    BulkInsert branches(c.db, "OPERFILIAL", {"CDOPERADOR", "CDFILIAL"});
    // Both operators may work at every branch already in c.branches.
    for (const Branch& b : c.branches) {
        branches.add({"DEMO", b.code});
        branches.add({"SUPERVISOR", b.code});
    }
}

} // namespace nfe::db::seeding
