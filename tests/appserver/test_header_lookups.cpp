// The look-ups the entry screen makes while the header is filled, on the seeded demo company:
// fiscal models per operation type, duplicate document numbers and access keys, origin invoices,
// supplier qualification and EDI suppliers, and the unique indexes behind the duplicate checks.

#include "appserver/modules.h"
#include "contract/layouts.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;

namespace {

// Every look-up below is called on this module.
const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
const QString kNumber = QStringLiteral("000012345"); // no seeded invoice carries it
const QDate kToday(2024, 6, 11);                     // the small seed's today

// A call's arguments in the signature the module declares for the method, with the given values.
QString quotedOrNull(const QString& text) {
    // Builds a SQL literal: "55" becomes '55', and empty text becomes NULL. A missing model or tax
    // identifier is therefore stored as NULL, not as ''.
    return text.isEmpty() ? QStringLiteral("NULL") : "'" + text + "'";
}

// An invalid QDate is sent as a null value, which the qualification case "no entry date" relies
// on.
Value day(const QDate& d) {
    return d.isValid() ? Value(QDateTime(d, QTime(0, 0))) : Value();
}

// The kinds of counterpart a stored invoice may have, with an operation type of each kind.
struct Kind {
    // The column that takes the counterpart's code, the IDORIGDESTNF mark and the CDTIPOOPER
    // stored for that kind.
    const char* column;
    const char* origin;
    const char* type;
};
const Kind kSupplier{"CDFORNECED", "F", "01"};
const Kind kClient{"CDCLIENTE", "C", "03"};
const Kind kBranch{"CDFILIEMIT", "L", "05"};

class HeaderLookups : public ::testing::Test {
protected:
    // The tax identifiers of supplier 000001 and client 00000001 are read once. The inserts and
    // the searches below then use them.
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
        supplierTaxId_ = text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '000001'");
        clientTaxId_ = text("SELECT NRINSJURCLIE FROM CLIENTE WHERE CDCLIENTE = '00000001'");
    }

    // Unlike other callers of nfArgs, this one sends null values as they are.
    Answer call(const QString& method, const QList<Value>& values) {
        return transport_.call(
            {kModule, method, nextRequestId(), session_.token(), fixture::nfArgs(method, values)});
    }
    // Both the Refused code and the message fragment must match; `why` labels the failure.
    void expectRefused(const Answer& a, const char* words, const char* why) {
        EXPECT_EQ(a.error, ErrorCode::Refused) << why << ": " << a.message.toStdString();
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(words)))
            << why << ": " << a.message.toStdString();
    }

    // Runs a statement on the server's database; false when the database refuses it.
    bool tryExec(const QString& sql) {
        bool ok = false;
        {
            // The connection is closed inside the block so that removeDatabase finds it unused.
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "probe");
            ok = QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase("probe");
        return ok;
    }
    QString text(const QString& sql) { return fixture::queryText(server_, sql); }

    // The issuing-branch kind has no tax identifier, so quotedOrNull stores NULL for it.
    QString taxIdOf(const Kind& kind) const {
        const QLatin1String origin(kind.origin);
        return origin == "F" ? supplierTaxId_ : origin == "C" ? clientTaxId_ : QString();
    }
    // The insert of an invoice received by the branch from a counterpart of the kind; a client or
    // supplier invoice carries the identifier of client 00000001 or supplier 000001.
    QString invoice(const QString& launch, const Kind& kind, const QString& party,
                    const QString& model, const char* status = "F",
                    const QString& branch = QStringLiteral("0001")) {
        // The first arg() fills %1–%9 and leaves %10 for the second call, which takes the model.
        // The entry date written here comes back in the second column of the duplicate look-up.
        return QStringLiteral(
                   "INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, "
                   "IDENTRSAIDOP, CDTIPOOPER, IDORIGDESTNF, IDTPIJURNF, NRINSJURNF, %1, "
                   "CDSERIEENTR, NRNOTAFISC, CDMODDOCFISC, DTEMISSAO, DTENTRSAID, VRNOTAFISC) "
                   "VALUES ('%2', '%3', '%2', '%4', 'E', '%5', '%6', 'J', %7, '%8', '1', '%9', "
                   "%10, '2024-05-30 00:00:00', '2024-06-01 00:00:00', 100)")
            .arg(QLatin1String(kind.column), branch, launch, QLatin1String(status),
                 QLatin1String(kind.type), QLatin1String(kind.origin), quotedOrNull(taxIdOf(kind)),
                 party, kNumber)
            .arg(quotedOrNull(model));
    }
    // Three invoices of branch 0001 with the same series and number, one per kind of
    // counterpart, and a cancelled copy of the supplier's.
    void storeSameNumberInvoices() {
        // All four carry kNumber in series 1 with model 55. Only the fourth is cancelled, and the
        // cases expect it never to be found.
        server_.exec(invoice("8000000001", kSupplier, "000001", "55"));
        server_.exec(invoice("8000000002", kClient, "00000001", "55"));
        server_.exec(invoice("8000000003", kBranch, "0002", "55"));
        server_.exec(invoice("8000000004", kSupplier, "000001", "55", "C"));
    }
    // Removing DEMO's OPERFILIAL row takes the branch away from the operator, which is what the
    // access refusals need.
    void leaveBranch(const QString& branch) {
        server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '" + branch +
                     "'");
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
    QString supplierTaxId_, clientTaxId_;
};

} // namespace

TEST_F(HeaderLookups, ModelsAreThoseTheOperationTypeAccepts) {
    const struct {
        const char* method;
        QList<Value> args;
        QStringList models;
        const char* why;
    } cases[] = {
        {"GetModDoc", {"", "01", "T"}, {"55", "01", "04"}, "the proposed model first"},
        {"GetModDoc", {"S", "01", ""}, {"55"}, "electronic ones only"},
        {"GetModDoc", {"S", "01", "T"}, {"55", "01", "04"}, "\"T\" takes every kind"},
        {"GetModDoc", {"S", "09", ""}, {"57"}, "the freight bill's electronic model"},
        {"GetModDoc",
         {"", "12", "T"},
         {"01", "04", "06", "08", "55", "57", "65"},
         "a type that lists none accepts every model"},
        {"GetModDoc", {"", "99", "T"}, {}, "an unknown type accepts none"},
        {"GetModDocFis", {"01", "", "T", "01"}, {"01"}, "a model by its code"},
        {"GetModDocFis", {"57", "", "T", "01"}, {}, "a model the type does not accept"},
        {"GetModDocFis", {"", "T", "T", "09"}, {"57", "08"}, "the search lists the type's models"},
        {"GetModDocFis", {"", "T", "S", "01"}, {"55"}, "the search for electronic ones"},
        {"GetModFiscEle", {"55", "", "S", "01"}, {"55"}, "an electronic model by its code"},
        {"GetModFiscEle", {"01", "", "S", "01"}, {}, "a paper model is not electronic"},
        {"GetModFiscEle", {"", "T", "T", "01"}, {"55"}, "electronic whatever the mark says"},
    };
    // The model codes are compared as an ordered list, so a case also checks the order in which
    // they are listed.
    for (const auto& c : cases)
        EXPECT_EQ(fixture::packetColumn(call(c.method, c.args), "CDMODDOCFISC"), c.models) << c.why;

    // Type 09 lists model 57, and its third column must read "S".
    const Answer one = call("GetModDoc", {"", "09", "T"});
    ASSERT_FALSE(one.failed()) << one.message.toStdString();
    const data::DataPacket p = one.result.toPacket();
    EXPECT_EQ(p.fields, contract::layouts::modDocFisc());
    EXPECT_EQ(p.rows.value(0).values.value(2).toString(), "S") << "57 is electronic";

    // Each malformed argument must be refused, with a message holding the given fragment.
    expectRefused(call("GetModDoc", {"N", "01", ""}), "não aceita \"N\"", "an unknown mark");
    expectRefused(call("GetModDocFis", {"551", "", "T", "01"}), "mais de 2 caracteres",
                  "a model code longer than the column");
    expectRefused(call("GetModFiscEle", {"55", "X", "S", "01"}), "não aceita \"X\"",
                  "an unknown all-models mark");
    expectRefused(call("GetModDoc", {"", "001", "T"}), "Tipo de operação com mais de 2",
                  "an operation type longer than the column");
}

TEST_F(HeaderLookups, SameNumberFromTheSameCounterpartIsReportedOnInsertAndOnEdit) {
    storeSameNumberInvoices();
    // A finalised invoice of branch 0001 stored before the test's own, used as an edit that must
    // still see 8000000001.
    const QString other = text("SELECT MIN(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0001' "
                               "AND IDSTATUS = 'F' AND NRLANCTONF < '8000000000'");
    // An insert sends an empty fifth value and true; an edit sends "0001" and false. The mark
    // argument is passed apart, so a case can make it contradict the flag.
    const auto forn = [&](const QString& number, const QString& series, const char* mark,
                          const QString& launch, bool inserting, const QString& branch) {
        return call("GetNrForn", {"000001", series, number, mark, inserting ? "" : "0001", launch,
                                  inserting, "01", branch});
    };
    const struct {
        Answer answer;
        QStringList launches;
        const char* why;
    } cases[] = {
        {forn(kNumber, "1", "T", "", true, "0001"), {"8000000001"}, "insert finds the stored one"},
        {forn("12345", "1", "T", "", true, "0001"), {"8000000001"}, "leading zeros do not count"},
        {forn(kNumber, "2", "T", "", true, "0001"), {}, "another series is another document"},
        {forn(kNumber, "1", "T", "", true, "0002"), {}, "another receiving branch"},
        {forn(kNumber, "1", "N", "8000000001", false, "0001"), {}, "an edit does not find itself"},
        {forn(kNumber, "1", "N", other, false, "0001"), {"8000000001"}, "nor hides the others"},
        {call("GetNrClie", {"00000001", "1", kNumber, "T", "", "", true, "0001"}),
         {"8000000002"},
         "the client's number, without the operation type"},
        {call("GetNrClie", {"00000002", "1", kNumber, "T", "", "", true, "0001"}),
         {},
         "another client's"},
        {call("GetNrFilial", {"0002", "1", kNumber, "T", "", "", true, "0001"}),
         {"8000000003"},
         "the issuing branch's number"},
        {call("GetNrFilial", {"0002", "1", kNumber, "N", "0001", "8000000003", false, "0001"}),
         {},
         "the issuing branch's invoice being edited"},
    };
    // The supplier's cancelled 8000000004 is expected in no list.
    for (const auto& c : cases)
        EXPECT_EQ(fixture::packetColumn(c.answer, "NRLANCTONF"), c.launches) << c.why;
    // The found row is in the confNum layout and carries the receiving branch and the entry date
    // the insert wrote.
    const Answer found = forn(kNumber, "1", "T", "", true, "0001");
    EXPECT_EQ(found.result.toPacket().fields, contract::layouts::confNum());
    EXPECT_EQ(fixture::packetColumn(found, "CDFILIRECE"), QStringList{"0001"});
    EXPECT_EQ(found.result.toPacket().rows.value(0).values.value(1).toDateTime(),
              QDateTime(QDate(2024, 6, 1), QTime(0, 0)));

    expectRefused(forn(kNumber, "1", "X", "", true, "0001"), "não aceita \"X\"", "unknown mark");
    // Mark "T" together with an edit is refused as a contradiction.
    expectRefused(forn(kNumber, "1", "T", "", false, "0001"), "contradiz",
                  "an insert mark on an edit");
    expectRefused(forn(kNumber, "1", "N", "", false, "0001"), "Lançamento não informado",
                  "an edit without the invoice");
    expectRefused(forn(kNumber, "1", "N", "9999999999", false, "0001"), "não encontrado",
                  "an edit of an invoice the branch lacks");
    // Twenty-one characters, one more than the column holds.
    expectRefused(forn(QString(21, '1'), "1", "T", "", true, "0001"), "mais de 20 caracteres",
                  "a number longer than the column");
    // Once branch 0002 is taken away, both a branch argument of 0002 and an edited invoice stored
    // at 0002 are refused.
    leaveBranch("0002");
    expectRefused(forn(kNumber, "1", "T", "", true, "0002"), "não tem acesso à filial 0002",
                  "the branch argument of another branch");
    expectRefused(call("GetNrClie", {"00000001", "1", kNumber, "N", "0002",
                                     text("SELECT MIN(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL "
                                          "= '0002'"),
                                     false, "0001"}),
                  "não tem acesso à filial 0002", "the edited invoice of another branch");
}

TEST_F(HeaderLookups, AccessKeyIsTakenByAnyOtherStoredInvoice) {
    const QString launch = text("SELECT MIN(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0001' "
                                "AND IDSTATUS = 'F' AND NRACESSONFE IS NOT NULL");
    const QString key = text("SELECT NRACESSONFE FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND "
                             "NRLANCTONF = '" +
                             launch + "'");
    const QString cancelledKey = QStringLiteral("35240506117473000150550010000463201612756527");
    // Branch 0002's first invoice is given the fixed key and marked cancelled, so the key is
    // stored yet must not be reported.
    server_.exec("UPDATE NOTAFISCAL SET NRACESSONFE = '" + cancelledKey +
                 "', IDSTATUS = 'C' WHERE CDFILIAL = '0002' AND NRLANCTONF = (SELECT "
                 "MIN(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0002')");
    const struct {
        QString key, invoice;
        QStringList launches;
        const char* why;
    } cases[] = {
        {key, "0001", {launch}, "a new invoice of the same branch"},
        {key, "0001NOVOCODIGO", {launch}, "the screen's new list row"},
        {key, "0002", {launch}, "a new invoice of another branch"},
        {key, "0001" + launch, {}, "the invoice that carries it"},
        {cancelledKey, "0001", {}, "a cancelled invoice holds no key"},
        {"43180906929383000163550010000000261000010301", "0001", {}, "a key nobody carries"},
        // CNPJ 12ABC34501DE35 of July 2026: a key with letters is looked for like any other.
        {"35260712ABC34501DE35550010000001231123456787", "0001", {}, "an alphanumeric issuer"},
    };
    // The invoice argument is a branch alone or a branch followed by a launch. "0001" plus the
    // carrier's own launch excludes that carrier, so nothing is found.
    for (const auto& c : cases)
        EXPECT_EQ(fixture::packetColumn(call("getVdCAcesso", {c.key, c.invoice}), "NRLANCTONF"),
                  c.launches)
            << c.why;
    // The answer is in the vdCAcesso layout and names the carrier's supplier.
    const Answer found = call("getVdCAcesso", {key, "0001"});
    EXPECT_EQ(found.result.toPacket().fields, contract::layouts::vdCAcesso());
    EXPECT_FALSE(fixture::packetColumn(found, "NMRAZSOCFORN").value(0).isEmpty())
        << "the supplier's name";

    // The catalogue's texts; letters stand only in the issuer's CNPJ, and in upper case.
    for (const QString& bad : {key.left(43), key + "1"})
        expectRefused(call("getVdCAcesso", {bad, "0001"}), "deve possuir 44 caracteres",
                      "a key of another length");
    // The bad keys are one with a space in place of its 21st character, one ending in X, one with
    // a letter at its third character, and one with lower-case letters where upper case is
    // accepted.
    for (const QString& bad :
         {key.left(20) + " " + key.mid(21), key.left(43) + "X", key.left(2) + "A" + key.mid(3),
          QStringLiteral("35260712abc34501DE35550010000001231123456787")})
        expectRefused(call("getVdCAcesso", {bad, "0001"}), "Chave de acesso NF-e inválida",
                      "a key of characters no key has");
    // "01" is shorter than a branch code, so no branch can be read ahead of a launch.
    expectRefused(call("getVdCAcesso", {key, "01"}), "Filial da nota fiscal não informada",
                  "no branch before the launch");
    // Branch 0001 followed by a launch that branch does not have.
    expectRefused(call("getVdCAcesso", {key, "00019999999999"}), "não encontrado",
                  "a launch the branch lacks");
    // Branch 0003 is taken from the operator just before the call.
    leaveBranch("0003");
    expectRefused(call("getVdCAcesso", {key, "0003"}), "não tem acesso à filial 0003",
                  "a branch the operator does not work at");
}

TEST_F(HeaderLookups, OriginInvoicesAreTheCounterpartsAtTheBranch) {
    storeSameNumberInvoices();
    // GetNFOrigem's eight values in the order the cases below fill them.
    const auto origins = [&](const QString& number, const char* allNumbers, const QString& series,
                             const char* allSeries, const QString& branch, const QString& type,
                             const QString& taxId, const QString& issuer) {
        return call("GetNFOrigem",
                    {number, allNumbers, series, allSeries, branch, type, taxId, issuer});
    };
    // Masks the identifier as two, three and three characters, then four and the rest: 14
    // characters give "XX.XXX.XXX/XXXX-XX".
    const QString masked = supplierTaxId_.left(2) + "." + supplierTaxId_.mid(2, 3) + "." +
                           supplierTaxId_.mid(5, 3) + "/" + supplierTaxId_.mid(8, 4) + "-" +
                           supplierTaxId_.mid(12);
    const struct {
        Answer answer;
        QStringList launches;
        const char* why;
    } cases[] = {
        {origins("12345", "", "1", "", "0001", "J", masked, ""),
         {"8000000001"},
         "one number of one series, from a masked identifier, cancelled ones aside"},
        {origins(kNumber, "", "", "T", "0001", "J", clientTaxId_, ""),
         {"8000000002"},
         "a client's"},
        {origins(kNumber, "", "2", "", "0001", "J", supplierTaxId_, ""), {}, "another series"},
        {origins(kNumber, "", "", "T", "0001", "F", supplierTaxId_, ""), {}, "another person type"},
        {origins(kNumber, "", "1", "", "0001", "", "", "0002"), {"8000000003"}, "a branch's"},
        {origins("", "T", "", "T", "0001", "", "", ""), {}, "no counterpart named"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixture::packetColumn(c.answer, "NRLANCTONF"), c.launches) << c.why;
    // The header's search lists every number and series of the supplier.
    const Answer all = origins("", "T", "", "T", "0001", "J", supplierTaxId_, "");
    EXPECT_EQ(all.result.toPacket().fields, contract::layouts::nfOrigem());
    EXPECT_TRUE(fixture::packetColumn(all, "NRLANCTONF").contains("8000000001"));
    EXPECT_FALSE(fixture::packetColumn(all, "NRLANCTONF").contains("8000000004")) << "cancelled";
    // Every origin the supplier's search lists carries the supplier's own identifier.
    const QStringList ids = fixture::packetColumn(all, "NRINSJURNF");
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()), QSet<QString>{supplierTaxId_});

    // The same search at a branch the operator has lost is refused.
    leaveBranch("0002");
    expectRefused(origins("", "T", "", "T", "0002", "J", supplierTaxId_, ""),
                  "não tem acesso à filial 0002", "a branch the operator does not work at");
    expectRefused(origins("", "L", "", "T", "0001", "J", supplierTaxId_, ""), "não aceita \"L\"",
                  "a mark this look-up does not know");
}

// The seed qualifies supplier 000001 from a year ago, open-ended; 000006's qualification is
// suspended, 000007's ran from two years ago to a month ago, and 000008 has none.
TEST_F(HeaderLookups, QualificationsInForceOnTheEntryDate) {
    // The last day 000007 is qualified.
    const QDate expired = kToday.addMonths(-1);
    const struct {
        QString supplier;
        QDate date;
        int rows;
        const char* why;
    } cases[] = {
        {"000001", kToday, 1, "qualified"},
        {"000001", kToday.addYears(-1), 1, "on its first day"},
        {"000001", kToday.addYears(-1).addDays(-1), 0, "the day before"},
        {"000001", QDate(), 1, "no entry date: today"},
        {"000007", expired, 1, "on its last day"},
        {"000007", expired.addDays(1), 0, "expired"},
        {"000006", kToday, 0, "suspended"},
        {"000008", kToday, 0, "never qualified"},
    };
    for (const auto& c : cases) {
        // Only the number of rows is checked, not their contents.
        const QStringList rows = fixture::packetColumn(
            call("GetQualifForn", {"0001", c.supplier, day(c.date)}), "CDFORNECED");
        EXPECT_EQ(rows.size(), c.rows) << c.why;
    }
    // Each bad branch or supplier argument is refused with its own message fragment.
    expectRefused(call("GetQualifForn", {"0002", "000001", day(kToday)}), "central de compras 0002",
                  "a branch that buys for no branch of the operator");
    expectRefused(call("GetQualifForn", {"", "000001", day(kToday)}),
                  "Central de compras não informada", "no central branch");
    expectRefused(call("GetQualifForn", {"0001", QString(22, '1'), day(kToday)}),
                  "mais de 21 caracteres", "a supplier code longer than the column");
}

TEST_F(HeaderLookups, EdiSuppliersAreKnownByTheirTaxIdentifier) {
    const QString edi = text("SELECT F.NRINSJURFORN FROM FORNECEDOR F JOIN FORNECEDI E ON "
                             "E.CDFORNECED = F.CDFORNECED");
    // The identifier must be 14 characters for the mask slices to fit.
    ASSERT_EQ(edi.size(), 14) << "the seed's EDI supplier";
    const QString masked = edi.left(2) + "." + edi.mid(2, 3) + "." + edi.mid(5, 3) + "/" +
                           edi.mid(8, 4) + "-" + edi.mid(12);
    const struct {
        QString taxId, answer;
        const char* why;
    } cases[] = {
        {edi, "S", "an EDI supplier"},
        {masked, "S", "typed with its mask"},
        {supplierTaxId_, "N", "a supplier that sends paper"},
        {"", "N", "no identifier"},
    };
    for (const auto& c : cases) {
        const Answer a = call("VerifFornEDI", {c.taxId});
        ASSERT_FALSE(a.failed()) << c.why << ": " << a.message.toStdString();
        EXPECT_EQ(a.result.toString(), c.answer) << c.why;
    }
    // Switching IDATIVOEDI off on every FORNECEDI row makes even the EDI supplier answer "N".
    server_.exec("UPDATE FORNECEDI SET IDATIVOEDI = 'N'");
    EXPECT_EQ(call("VerifFornEDI", {edi}).result.toString(), "N") << "integration switched off";
    expectRefused(call("VerifFornEDI", {QString(21, '1')}), "mais de 20 caracteres",
                  "an identifier longer than the column");
}

// Each kind of counterpart has its own unique index, and a missing model no longer lets a
// second copy through.
TEST_F(HeaderLookups, TheDatabaseRefusesASecondInvoiceWithTheSameNumber) {
    const struct {
        Kind kind;
        QString party, model;
        const char* why;
    } cases[] = {
        {kSupplier, "000001", "55", "a supplier's number"},
        {kSupplier, "000001", "", "a supplier's number without model"},
        {kClient, "00000001", "55", "a client's number"},
        {kClient, "00000001", "", "a client's number without model"},
        {kBranch, "0002", "55", "an issuing branch's number"},
        {kBranch, "0002", "", "an issuing branch's number without model"},
    };
    // Each case uses four launches counting up from here, so the first case uses 8000000100 to
    // 8000000103.
    qint64 launch = 8000000100;
    for (const auto& c : cases) {
        // A first copy is stored, an identical second one is refused, and a cancelled copy or one
        // at another receiving branch is accepted.
        EXPECT_TRUE(tryExec(invoice(QString::number(launch++), c.kind, c.party, c.model))) << c.why;
        EXPECT_FALSE(tryExec(invoice(QString::number(launch++), c.kind, c.party, c.model)))
            << c.why << ", entered twice";
        EXPECT_TRUE(tryExec(invoice(QString::number(launch++), c.kind, c.party, c.model, "C")))
            << c.why << ", a cancelled copy";
        EXPECT_TRUE(tryExec(invoice(QString::number(launch++), c.kind, c.party, c.model, "F",
                                    QStringLiteral("0003"))))
            << c.why << ", at another receiving branch";
        // The DELETE compares launches as text, which removes every launch of this test and none
        // of the seed's lower ones before the next case.
        server_.exec("DELETE FROM NOTAFISCAL WHERE NRLANCTONF >= '8000000100'");
    }
}
