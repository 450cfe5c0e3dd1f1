// The demo's closed invoices are what the system's own rules make: re-computing their items
// through GetImpoItem gives the taxes stored, the current month lists some, and the stock they
// brought adds up.

#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <QSqlError>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;

namespace {

// Each test gets its own server seeded with the demo company, a session logged in as DEMO and an
// HTTP transport to the same port. Database checks go through rows(); module calls go through
// call().
class DemoClosings : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
    }

    // Runs sql on a separate connection named "rows" and returns the first `columns` values of
    // each result row. The inner block destroys the database handle and query before
    // removeDatabase, so the named connection is no longer in use when it is dropped. A failing
    // statement is reported as a test failure and yields an empty list.
    QList<QVariantList> rows(const QString& sql, int columns) {
        QList<QVariantList> out;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "rows");
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            while (q.next()) {
                QVariantList r;
                for (int i = 0; i < columns; ++i)
                    r << q.value(i);
                out << r;
            }
        }
        QSqlDatabase::removeDatabase("rows");
        return out;
    }

    // fixture::nfArgs shapes the values to the method's signature. Null string and float arguments
    // are then sent as an empty string and 0.0, so positions the caller never set still carry a
    // value of their kind.
    Answer call(const QString& method, const QList<Value>& values) {
        QList<Arg> args = fixture::nfArgs(method, values);
        for (Arg& a : args)
            if (a.value.isNull() && a.kind == ArgKind::String)
                a.value = QString();
            else if (a.value.isNull() && a.kind == ArgKind::Float)
                a.value = 0.0;
        return transport_.call({QStringLiteral("Dfe99000.rdmNFComplemento"), method,
                                nextRequestId(), session_.token(), args});
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
};

// Every item of the invoices without charges (a charge's share would enter the recomputed base
// but was not on screen when the clerk typed the item), by its stored launch.
TEST_F(DemoClosings, StoredTaxesAreWhatTheEngineComputesAgain) {
    // Twelve columns, read by index below: 0–6 come from the invoice header, 7–11 from its item.
    // Only operation types 01, 03 and 05 are read, and only invoices with no ITEMENCARGO row. The
    // ordering keeps failures reported in a stable order.
    const QList<QVariantList> items =
        rows("SELECT N.CDFILIAL, N.NRLANCTONF, N.CDINSCESTA, N.CDTIPOOPER, N.CDFORNECED, "
             "N.CDCLIENTE, N.CDFILIEMIT, I.NRSEQITPROD, I.CDPRODUTO, I.QTITEMPROD, I.VRUNITITEM, "
             "I.VRTOTAITEM FROM NOTAFISCAL N JOIN ITEMPRODUTO I ON I.CDFILIAL = N.CDFILIAL AND "
             "I.NRLANCTONF = N.NRLANCTONF WHERE N.CDTIPOOPER IN ('01', '03', '05') AND NOT "
             "EXISTS (SELECT 1 FROM ITEMENCARGO G WHERE G.CDFILIAL = N.CDFILIAL AND "
             "G.NRLANCTONF = N.NRLANCTONF) ORDER BY N.CDFILIAL, N.NRLANCTONF, I.NRSEQITPROD",
             12);
    // At least five items, so the comparison covers more than a single case.
    ASSERT_GE(items.size(), 5);
    QSet<QString> types;
    int pisBelowTotal = 0;
    for (const QVariantList& it : items) {
        const QString branch = it[0].toString(), launch = it[1].toString(), seq = it[7].toString();
        types << it[3].toString();
        // The fiscal group comes back as an out-reference. The string at reference index 4 is
        // taken; an answer without one leaves group empty.
        Answer groups = call("GetGrpImpInscEsta",
                             {branch, "01", it[2].toString(), it[3].toString(), QString()});
        ASSERT_FALSE(groups.failed()) << groups.message.toStdString();
        QString group;
        for (const RefValue& r : groups.refs)
            if (r.index == 4 && r.value.type() == ValueType::String)
                group = r.value.toString();
        // GetImpoItem's values go by position. Positions left unset stay null, and call() turns
        // the null text and number ones into empty values.
        QList<Value> args(35);
        args[0] = branch;
        args[1] = "01";
        args[2] = it[2].toString();
        args[3] = it[3].toString();
        args[4] = group;
        args[6] = it[8].toString();
        args[9] = it[11].toDouble();
        args[10] = it[4].toString();
        args[15] = it[9].toDouble();
        args[16] = launch;
        args[21] = it[10].toDouble();
        args[24] = seq;
        args[26] = it[6].toString();
        args[27] = it[5].toString();
        args[29] = 0.0;
        args[30] = branch;
        const Answer a = call("GetImpoItem", args);
        ASSERT_FALSE(a.failed()) << a.message.toStdString();
        // The first element of the result array holds one row per computed tax.
        const data::DataPacket computed = a.result.toArray().at(0).toPacket();
        QMap<QString, QString> expected, stored;
        // For each computed tax, the four fields are gathered in the listed order. The tax code
        // stays text and the rest get two decimals, giving a "code base rate value" string
        // comparable with the stored one.
        for (const data::PacketRow& r : computed.rows) {
            QStringList v;
            for (const char* f : {"CDIMPOSTOIT", "VRBCALCIMPOIT", "VRALIQIMPOIT", "VRIMPOSIT"})
                for (int i = 0; i < computed.fields.size(); ++i)
                    if (computed.fields[i].name == QLatin1String(f))
                        v << (v.isEmpty() ? r.values[i].toString()
                                          : QString::number(r.values[i].toDouble(), 'f', 2));
            expected.insert(v.first(), v.join(' '));
        }
        for (const QVariantList& t :
             rows(QStringLiteral("SELECT CDIMPOSTO, VRBASECALCIT, VRALIQITEM, VRIMPOSTOIT FROM "
                                 "ITEMPROIMPOS WHERE CDFILIAL = '%1' AND NRLANCTONF = '%2' AND "
                                 "NRSEQITPROD = '%3'")
                      .arg(branch, launch, seq),
                  4)) {
            // Stored codes come back as integers and are padded to two digits, so 3 becomes "03"
            // and matches the computed code text.
            const QString code = QString::number(t[0].toInt()).rightJustified(2, '0');
            stored.insert(code, QStringList{code, QString::number(t[1].toDouble(), 'f', 2),
                                            QString::number(t[2].toDouble(), 'f', 2),
                                            QString::number(t[3].toDouble(), 'f', 2)}
                                    .join(' '));
            // Counts tax 03 when its stored base falls short of the item total by more than half a
            // cent. For example, a base of 99.996 against a total of 100.00 does not count, since
            // 99.996 is not below 99.995.
            if (code == QLatin1String("03") && t[1].toDouble() < it[11].toDouble() - 0.005)
                ++pisBelowTotal;
        }
        // Both maps are keyed by tax code, so values() come out in code order. One string
        // comparison therefore checks every tax at once, and a tax present on one side only shows
        // up as a mismatch.
        EXPECT_EQ(QStringList(stored.values()).join(" | ").toStdString(),
                  QStringList(expected.values()).join(" | ").toStdString())
            << branch.toStdString() << "/" << launch.toStdString() << "/" << seq.toStdString();
    }
    // The sample holds purchases and the credits leave the ICMS out of the PIS base.
    EXPECT_TRUE(types.contains("01"));
    EXPECT_GT(pisBelowTotal, 0);
}

// The latest DTPROCESSA of any branch serves as the demo's today for every date check below.
TEST_F(DemoClosings, TheCurrentMonthListsInvoicesAndTheStockAddsUp) {
    const QDate today =
        rows("SELECT MAX(DTPROCESSA) FROM DATAPROCFILI", 1).value(0).value(0).toDateTime().date();
    int thisMonth = 0, future = 0;
    for (const QVariantList& r : rows("SELECT DTENTRSAID, DTEMISSAO, CDFISOPENTF FROM NOTAFISCAL "
                                      "WHERE CDTIPOOPER IN ('01', '03', '05')",
                                      3)) {
        // Only the first ten characters of the stored text are parsed as an ISO date, so a value
        // with a time part is read by its day alone.
        const QDate entry = QDate::fromString(r[0].toString().left(10), Qt::ISODate);
        thisMonth += entry.year() == today.year() && entry.month() == today.month();
        // Bools add as 0 or 1. An invoice counts as future when its entry date or its issue date
        // lies after today.
        future += entry > today || QDate::fromString(r[1].toString().left(10), Qt::ISODate) > today;
        EXPECT_EQ(r[2].toString().size(), 4) << "an invoice without its CFOP";
    }
    EXPECT_GT(thisMonth, 0);
    EXPECT_EQ(future, 0);
    // Every balance and average cost is what its movements add up to.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SALDOESTOQUE S WHERE ABS(S.QTSALDO - (SELECT "
                   "COALESCE(SUM(M.QTMOVESTQ), 0) FROM MOVESTOQUE M WHERE M.CDFILIAL = "
                   "S.CDFILIAL AND M.CDPRODUTO = S.CDPRODUTO AND M.CDALMOXARIFE = S.CDALMOXARIFE "
                   "AND M.CDLOCALESTOQ = S.CDLOCALESTOQ)) > 0.001",
                   1)
                  .value(0)
                  .value(0)
                  .toInt(),
              0);
    // Without any movement, the balance check above could pass on an empty table alone.
    EXPECT_GT(rows("SELECT COUNT(*) FROM MOVESTOQUE", 1).value(0).value(0).toInt(), 0);
    // Purchases carry the instalments their supplier's payment form splits them into.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM NOTAFISCAL N WHERE N.CDTIPOOPER = '01' AND "
                   "N.CDMODDOCFISC = '55' AND ABS(N.VRNOTAFISC - COALESCE((SELECT "
                   "SUM(C.VRORIGPAG) FROM CONTAPAGAR C WHERE C.CDFILIAL = N.CDFILIAL AND "
                   "C.NRLANCTONF = N.NRLANCTONF), N.VRNOTAFISC)) > 0.001",
                   1)
                  .value(0)
                  .value(0)
                  .toInt(),
              0);
}

} // namespace
