// The invoice's payables on the server: the split of a payable amount over a payment form, the
// check of instalments a client sends, and CriaVencimentos and GetContAF on the demo company.

#include "appserver/modules.h"
#include "appserver/nf_complemento/payables/instalments.h"
#include "appserver/nf_complemento/payables/payables.h"
#include "contract/layouts.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using appserver::nf::payables::checkInstalments;
using appserver::nf::payables::Instalment;
using appserver::nf::payables::PayableLine;
using appserver::nf::payables::PayableProblem;
using appserver::nf::payables::splitAmount;
using appserver::nf::payables::Term;

namespace {

// Every split and check counts from this day, e.g. a 30-day term falls due on 2024-07-10.
const QDate kIssued(2024, 6, 10);

// Each day gets an equal percentage share: three days give 33.33... each, and shares need not add
// up to an exact 100.
QList<Term> equalTerms(std::initializer_list<int> days) {
    QList<Term> terms;
    for (int d : days)
        terms << Term{d, 100.0 / double(days.size())};
    return terms;
}

QList<qint64> centsOf(const QList<Instalment>& split) {
    QList<qint64> out;
    for (const Instalment& i : split)
        out << i.cents;
    return out;
}

} // namespace

// Expected parts follow one pattern. Every part after the first is its share of the amount without
// the fraction of a cent, and the first takes the rest. For example, 10000 over three equal terms
// gives 3333 twice and 10000 - 6666 = 3334 first.
TEST(InstalmentSplit, SumsToTheAmountWithTheDifferenceOnTheFirst) {
    const QList<Term> twelve =
        equalTerms({30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360});
    // 10000 / 12 is 833.33, so eleven parts of 833 leave 10000 - 9163 = 837 for the first.
    QList<qint64> twelveParts(12, 833);
    twelveParts[0] = 837;
    const struct {
        const char* what;
        qint64 amount;
        QList<Term> terms;
        QList<qint64> parts;
    } cases[] = {
        {"cash term", 10000, equalTerms({0}), {10000}},
        {"two halves", 10000, equalTerms({30, 60}), {5000, 5000}},
        {"three that do not divide", 10000, equalTerms({30, 60, 90}), {3334, 3333, 3333}},
        {"three that divide", 9000, equalTerms({30, 60, 90}), {3000, 3000, 3000}},
        {"twelve", 10000, twelve, twelveParts},
        {"odd cent in two", 10001, equalTerms({28, 56}), {5001, 5000}},
        {"unequal shares", 9999, {{30, 70}, {60, 30}}, {7000, 2999}},
        {"shares that do not sum to 100", 10000, {{30, 1}, {60, 3}}, {2500, 7500}},
        {"no positive share: equal parts", 10000, {{30, 0}, {60, 0}}, {5000, 5000}},
        {"too small for every term", 2, equalTerms({30, 60, 90}), {2}},
        {"zero amount", 0, equalTerms({30}), {}},
        {"negative amount", -500, equalTerms({30}), {}},
        {"no terms", 10000, {}, {}},
    };
    // Shares 1 and 3 are weighed as 25% and 75%; all-zero shares split equally. Two cents cannot
    // cover three terms and come back as one instalment. A zero or negative amount, or no terms,
    // yields no instalment at all.
    for (const auto& c : cases) {
        const QList<Instalment> split = splitAmount(c.amount, c.terms, kIssued);
        EXPECT_EQ(centsOf(split), c.parts) << c.what;
    }
}

TEST(InstalmentSplit, DaysCountFromTheIssueDateAndNeverBeforeIt) {
    // A negative term counts as 0 days, so it falls due on the issue date itself; 45 days from
    // 2024-06-10 is 2024-07-25.
    const QList<Instalment> split = splitAmount(30000, {{-5, 1}, {0, 1}, {45, 1}}, kIssued);
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split[0].days, 0);
    EXPECT_EQ(split[0].due, kIssued);
    EXPECT_EQ(split[1].due, kIssued);
    EXPECT_EQ(split[2].days, 45);
    EXPECT_EQ(split[2].due, QDate(2024, 7, 25));
}

TEST(InstalmentCheck, RefusesEachFaultOnItsField) {
    // Only type 000001 counts as known; an empty type is not looked up at all.
    const auto known = [](const QString& type) { return type == u"000001"; };
    const PayableLine good{kIssued.addDays(30), 60.0, QStringLiteral("000001")};
    const PayableLine rest{kIssued, 40.0, QString()};
    // Each problem is (line index, code, field), with index -1 for the check of the whole list's
    // sum against the amount. An empty list raises no sum problem. A negative line gets both its
    // own problem and the sum problem.
    const struct {
        const char* what;
        QList<PayableLine> lines;
        double amount;
        QList<PayableProblem> problems;
    } cases[] = {
        {"sound list; due on the issue date and no type are fine", {good, rest}, 100.0, {}},
        {"no instalment at all", {}, 100.0, {}},
        {"zero value",
         {good, {kIssued, 0.0, {}}, {kIssued, 40.0, {}}},
         100.0,
         {{1, "Valor_m", "VRORIGPAG"}}},
        {"negative value and the sum off",
         {good, {kIssued, -40.0, {}}},
         100.0,
         {{1, "Valor_m", "VRORIGPAG"}, {-1, "VrVenc<>VrTotNF", "VRORIGPAG"}}},
        {"due before the issue date",
         {good, {kIssued.addDays(-1), 40.0, {}}},
         100.0,
         {{1, "DtVenc_Inv", "DTORIGVENPAG"}}},
        {"due date missing",
         {good, {QDate(), 40.0, {}}},
         100.0,
         {{1, "DtVenc_Inf", "DTORIGVENPAG"}}},
        {"unknown type of payable",
         {good, {kIssued, 40.0, QStringLiteral("999999")}},
         100.0,
         {{1, "TpCtPag_N", "CDTPCTPAGAR"}}},
        {"days that are not the due date's",
         {{kIssued.addDays(30), 60.0, {}, 29.0}, rest},
         100.0,
         {{0, "QtDias_Dif", "QTDIASVENPAG"}}},
        {"days typed with a fraction count whole, as the screen counts them",
         {{kIssued.addDays(30), 60.0, {}, 30.5}, {kIssued, 40.0, {}, 0.0}},
         100.0,
         {}},
        {"sum a cent short",
         {good, {kIssued, 39.99, {}}},
         100.0,
         {{-1, "VrVenc<>VrTotNF", "VRORIGPAG"}}},
        {"sum right to the cent though not in binary",
         {{kIssued, 0.1, {}}, {kIssued, 0.2, {}}},
         0.3,
         {}},
    };
    // The typed days are compared as whole days, so 30.5 passes for a 30-day due date while 29
    // fails. The sum is compared in cents, which lets 0.1 + 0.2 match 0.3.
    for (const auto& c : cases)
        EXPECT_EQ(checkInstalments(c.lines, c.amount, kIssued, known), c.problems) << c.what;
}

namespace {

const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");

class Payables : public ::testing::Test {
protected:
    // Every Payables test starts from this supplier and these two authorisations; cases that
    // change the supplier set both columns themselves.
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
        // Supplier 000001 pays 30/60/90; AF 1 has a 28/56 form of its own, AF 2 none.
        supplierForm("'1'", "'003'");
        // Both authorisations go to supplier 000001 under the first company; the second has a NULL
        // form, so it must fall back on the supplier's.
        for (const auto& [number, form] :
             {std::pair{"AF90000001", "'004'"}, std::pair{"AF90000002", "NULL"}})
            server_.exec(QStringLiteral(
                             "INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, DTAUTOFORN, "
                             "CDFORNECED, CDEMPRESA, CDFORMAPAGTO) SELECT '0001', '0001', '%1', "
                             "'2024-06-01 00:00:00', '000001', MIN(CDEMPRESA), %2 FROM EMPRESA")
                             .arg(QLatin1String(number), QLatin1String(form)));
    }
    // Both values are pasted into the SQL as they are, so callers pass quoted literals or NULL.
    void supplierForm(const char* type, const char* form) {
        server_.exec(QStringLiteral("UPDATE FORNECEDOR SET IDTPFORPGTFO = %1, CDFORMAPAGTO = %2 "
                                    "WHERE CDFORNECED = '000001'")
                         .arg(QLatin1String(type), QLatin1String(form)));
    }
    // fixture::nfArgs shapes the plain values into the method's declared arguments.
    Answer call(const QString& method, const QList<Value>& values) {
        return transport_.call(
            {kModule, method, nextRequestId(), session_.token(), fixture::nfArgs(method, values)});
    }
    // The arguments are kind, key, amount, issue date, a date two days later, and receiving
    // branch. Passing an empty Value as issued sends no issue date at all.
    Answer split(const QString& kind, const QString& key, double amount,
                 const QString& receiver = QStringLiteral("0001"),
                 const Value& issued = Value(QDateTime(kIssued, QTime(0, 0)))) {
        return call(
            QStringLiteral("CriaVencimentos"),
            {kind, key, amount, issued, QDateTime(kIssued.addDays(2), QTime(0, 0)), receiver});
    }
    void expectRefused(const Answer& a, const char* words) {
        EXPECT_EQ(a.error, ErrorCode::Refused) << words << ": " << a.message.toStdString();
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(words))) << a.message.toStdString();
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
};

// The answer's three arrays, each element as text: days, due dates (ISO) and values.
QStringList rowsOf(const Value& answer) {
    // Anything but three arrays becomes a single marker line, so the comparison fails with a
    // readable diff.
    if (answer.type() != ValueType::Array || answer.toArray().size() != 3)
        return {QStringLiteral("<not three arrays>")};
    const auto& a = answer.toArray();
    QStringList rows;
    // One text line per instalment: days, ISO due date, and value to two decimals, e.g. "30
    // 2024-07-10 33.34".
    for (qsizetype i = 0; i < a[0].toArray().size(); ++i)
        rows << QStringLiteral("%1 %2 %3")
                    .arg(a[0].toArray()[i].toDouble())
                    .arg(a[1].toArray()[i].toDateTime().date().toString(Qt::ISODate))
                    .arg(a[2].toArray()[i].toDouble(), 0, 'f', 2);
    return rows;
}

} // namespace

TEST_F(Payables, SplitsOverTheAfsOrTheSuppliersPaymentForm) {
    const QStringList thirty60_90{"30 2024-07-10 33.34", "60 2024-08-09 33.33",
                                  "90 2024-09-08 33.33"};
    // An A key joins CDFILDEST, CDFILLANC and NRAUTOFORN with "||", as the SetUp inserts them.
    const struct {
        const char* what;
        const char* type;
        const char* form;
        QString kind, key;
        QStringList rows;
    } cases[] = {
        {"supplier's 30/60/90", "'1'", "'003'", "E", "000001", thirty60_90},
        {"supplier's cash term", "'1'", "'001'", "E", "000001", {"0 2024-06-10 100.00"}},
        {"AF's own 28/56",
         "'1'",
         "'003'",
         "A",
         "0001||0001||AF90000001",
         {"28 2024-07-08 50.00", "56 2024-08-05 50.00"}},
        {"AF without form: its supplier's", "'1'", "'003'", "A", "0001||0001||AF90000002",
         thirty60_90},
        {"AF without form, supplier without type",
         "NULL",
         "'003'",
         "A",
         "0001||0001||AF90000002",
         {"ERROR_FPAFND"}},
        {"supplier without type of form", "NULL", "'003'", "E", "000001", {"ERROR_FPAFND"}},
        {"supplier typed without form", "'1'", "NULL", "E", "000001", {"ERROR_FPAFND"}},
    };
    // Cases share one server, so each one writes the supplier's type and form before splitting.
    for (const auto& c : cases) {
        supplierForm(c.type, c.form);
        const Answer a = split(c.kind, c.key, 100.0);
        ASSERT_FALSE(a.failed()) << c.what << ": " << a.message.toStdString();
        // A text answer is a refusal code such as ERROR_FPAFND rather than a split.
        const QStringList rows = a.result.type() == ValueType::String
                                     ? QStringList{a.result.toString()}
                                     : rowsOf(a.result);
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST_F(Payables, AnswersTheAmountItSplitRoundedToTheCent) {
    // 200.004 becomes 20000 cents; 20000 / 3 is 6666.67, so the later parts get 6666 and the first
    // 6668.
    const Answer a = split("E", "000001", 200.004);
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    EXPECT_EQ(rowsOf(a.result),
              (QStringList{"30 2024-07-10 66.68", "60 2024-08-09 66.66", "90 2024-09-08 66.66"}));
    // The amount argument (index 2, after kind and key) is sent back by reference as the rounded
    // 200.0.
    ASSERT_EQ(a.refs.size(), 2);
    EXPECT_EQ(a.refs[1].index, 2);
    EXPECT_DOUBLE_EQ(a.refs[1].value.toDouble(), 200.0);
}

TEST_F(Payables, RefusesWhatNoSplitCanBeMadeOf) {
    expectRefused(split("E", "000001", 0.0), "Valor deve ser maior que zero");
    expectRefused(split("E", "000001", -10.0), "Valor deve ser maior que zero");
    expectRefused(split("E", "000001", 10.0, "0001", Value()), "Data emissão deve ser informada");
    expectRefused(split("X", "000001", 10.0), "inválido");
    expectRefused(split("E", "999999", 10.0), "Fornecedor não cadastrado");
    // A key of kind A without the "||" parts is refused as malformed, before any lookup.
    expectRefused(split("A", "AF90000001", 10.0), "inválida");
    expectRefused(split("A", "0001||0001||AF00000000", 10.0), "não encontrada");
    // Moving AF 2 to branch 0002 and dropping DEMO's link there makes its key fail on access
    // rather than on existence.
    server_.exec("UPDATE AUTOFORNE SET CDFILDEST = '0002' WHERE NRAUTOFORN = 'AF90000002'");
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    expectRefused(split("A", "0002||0001||AF90000002", 10.0), "não tem acesso à filial 0002");
    // For kind E the receiving branch is checked too, and the refusal names it.
    expectRefused(split("E", "000001", 10.0, "0002"), "0002");
}

TEST_F(Payables, ContAFListsEachAuthorisationOfTheInvoiceOnce) {
    const QString launch =
        QString::number(server_.exec("SELECT MIN(CAST(NRLANCTONF AS INTEGER)) FROM "
                                     "NOTAFISCAL WHERE CDFILIAL = '0001'"))
            .rightJustified(10, QLatin1Char('0'));
    // Clears the launch's seeded relations so that only the three rows below exist.
    server_.exec("DELETE FROM NFRELACAF WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch + "'");
    // AF 2 is related twice and inserted first, yet the answer lists each AF once, ordered by
    // number.
    for (const char* af : {"AF90000002", "AF90000001", "AF90000002"})
        server_.exec(QStringLiteral("INSERT INTO NFRELACAF (CDFILIAL, CDFILLANC, NRLANCTONF, "
                                    "CDFILDEST, NRAUTOFORN, CDPRODUTO) VALUES ('0001', '0001', "
                                    "'%1', '0001', '%2', 'P1')")
                         .arg(launch, QLatin1String(af)));
    const Answer a = call(QStringLiteral("GetContAF"), {QStringLiteral("0001"), launch});
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const data::DataPacket p = a.result.toPacket();
    EXPECT_EQ(p.fields, contract::layouts::contAF());
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0].values[1].toString(), "AF90000001");
    EXPECT_EQ(p.rows[1].values[1].toString(), "AF90000002");

    // A launch that is not stored yet gets an empty packet instead of a refusal.
    const Answer fresh =
        call(QStringLiteral("GetContAF"), {QStringLiteral("0001"), QStringLiteral("NOVOCODIGO")});
    ASSERT_FALSE(fresh.failed()) << fresh.message.toStdString();
    EXPECT_TRUE(fresh.result.toPacket().rows.isEmpty());
}

// docs/payables.md shows the split on worked examples; they must stay what the code does.
TEST(PayablesDocument, ExamplesHold) {
    // NFE_SOURCE_DIR is a compile-time path prefix, so the test reads the document from the source
    // tree.
    QFile doc(QStringLiteral(NFE_SOURCE_DIR "/docs/payables.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(doc.readAll());
    const qsizetype begin = text.indexOf(QStringLiteral("<!-- split examples: begin -->"));
    const qsizetype end = text.indexOf(QStringLiteral("<!-- split examples: end -->"));
    // Both markers must exist and in order; otherwise the section is missing and nothing would be
    // checked.
    ASSERT_TRUE(begin >= 0 && end > begin);
    int examples = 0;
    for (const QString& line : text.mid(begin, end - begin).split(QLatin1Char('\n'))) {
        // A table row "| amount | days | shares | parts |" splits into six cells, with empty ones
        // at both ends. Header and separator rows fail the digit check and are skipped.
        const QStringList cells = line.split(QLatin1Char('|'));
        const QString amount = cells.value(1).trimmed();
        if (cells.size() != 6 || amount.isEmpty() || !amount[0].isDigit())
            continue;
        const QStringList days = cells[2].trimmed().split(QLatin1Char('/'));
        const QStringList shares = cells[3].trimmed().split(QLatin1Char('/'));
        QList<Term> terms;
        for (qsizetype i = 0; i < days.size(); ++i)
            terms << Term{days[i].toInt(),
                          shares.size() == days.size() ? shares[i].toDouble() : 1.0};
        QStringList parts;
        // The amount goes through the same cent conversion the server uses before splitting.
        for (const Instalment& i :
             splitAmount(*appserver::nf::payables::toCents(amount.toDouble()), terms, kIssued))
            parts << QString::number(double(i.cents) / 100.0, 'f', 2);
        EXPECT_EQ(parts.join(QStringLiteral(", ")), cells[4].trimmed()) << line.toStdString();
        ++examples;
    }
    // At least five examples must have been read, so a table moved out of the markers cannot pass
    // with nothing checked.
    EXPECT_GE(examples, 5);
}
