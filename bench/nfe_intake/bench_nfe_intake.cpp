// Taking in suppliers' NF-e files against a baseline that only parses each file (the same reader)
// and writes its rows with plain multi-row INSERTs, committed: the checks, the look-ups and the
// idempotent header insert are what the intake adds. Two figures: one 990-item document (the
// layout's maximum), and a folder of 1,000 typical documents of 1 to 8 items. Run on SQLite, and
// on PostgreSQL when NFE_TEST_PG names a server.

#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "appserver/nf_complemento/nfe_import/nfe_reader.h"
#include "bench/support/plain_insert.h"
#include "bench/support/scratch_database.h"
#include "platform/db/database.h"
#include "platform/db/dialect.h"
#include "platform/db/migrations.h"
#include "platform/db/seed.h"
#include "platform/db/statements.h"
#include "platform/fiscal/nfe_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace nfe;
using namespace nfe::appserver::nfe_import;

namespace {

using nfe::bench::plainInsert;

// A seeded database without NF-e documents, dropped afterwards.
struct Fixture : nfe::bench::ScratchDatabase {
    // Seeding uses the small options with no NF-e documents, so the tables the intake writes start
    // empty, while the suppliers and branches that document() looks up are there.
    explicit Fixture(bool postgres) : ScratchDatabase(postgres) {
        db::SeedOptions options = db::SeedOptions::small();
        options.nfeDocuments = 0;
        db::seed(connection, options);
    }
    // Returns the first column of the first row as text, or an empty QString when the query
    // returns no row.
    QString text(const QString& sql) {
        QSqlQuery q = db::runQuery(connection, sql);
        return q.next() ? q.value(0).toString() : QString();
    }
    // A document from a seeded supplier to branch 0001 with the given items.
    QByteArray document(qint64 number, int items) {
        // The three look-ups run again on every call. The issuer is always the lowest legal-entity
        // supplier tax number, so all documents from one fixture share the same issuer and
        // recipient and differ only in number and items.
        fiscal::NfeSpec s;
        s.issuerCnpj = text("SELECT MIN(NRINSJURFORN) FROM FORNECEDOR WHERE IDTPIJURFORN = 'J'");
        s.recipientTaxId = text("SELECT NRINSJURFILI FROM FILIAL WHERE CDFILIAL = '0001'");
        s.recipientIe = text("SELECT CDINSCESTA FROM FILIAL WHERE CDFILIAL = '0001'");
        s.number = number;
        s.issued = QDateTime(QDate(2026, 3, 10), QTime(9, 30));
        s.instalments = 3;
        // Items vary by index. Item 0 has quantity 1, price 3.25, IPI rate 5 and freight 1.5; item
        // 16 has quantity 17, and item 17 goes back to quantity 1. The price cycles every 50
        // items, up to 3.25 + 49 × 0.37 = 21.38, IPI is charged on every third item and freight on
        // every tenth.
        for (int i = 0; i < items; ++i) {
            fiscal::NfeItemSpec item;
            item.code = QStringLiteral("F-%1").arg(i + 1);
            item.name = QStringLiteral("Produto de exemplo %1").arg(i + 1);
            item.quantity = 1 + i % 17;
            item.unitPrice = 3.25 + (i % 50) * 0.37;
            item.ipiRate = i % 3 == 0 ? 5 : 0;
            item.freight = i % 10 == 0 ? 1.5 : 0;
            s.items.append(item);
        }
        return fiscal::writeNfeXml(s);
    }
    // Empties the six tables, NOTANFE last, so that the next iteration can take in the same access
    // keys again: the same document in the large case, and the same 1,000 numbers in the folder
    // case.
    void forget() {
        for (const char* table :
             {"IMPOSNFE", "ITEMNFE", "ENCARGONFE", "VENCNFE", "DIVERGNFE", "NOTANFE"})
            db::runQuery(connection, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
};

void parseAndInsert(QSqlDatabase& db, const QByteArray& xml) {
    // std::get throws std::bad_variant_access if readNfeXml returns its other alternative, so
    // every benchmark document must parse.
    const Document d = std::get<Document>(readNfeXml(xml));
    const QString now = QStringLiteral("0001");
    // One row of 22 values, in the order of the 22 NOTANFE columns passed below: the branch comes
    // from now, the raw XML goes into DSXMLNFE and the moment of insertion into DTHRRECEBIDO.
    QVector<QVariantList> header{{d.key,
                                  now,
                                  "01",
                                  d.recipient.stateRegistration,
                                  d.issuer.id.kind,
                                  d.issuer.id.number,
                                  d.model,
                                  d.series,
                                  d.number,
                                  d.issued,
                                  d.totals.products,
                                  d.totals.invoice,
                                  "A",
                                  d.protocol->reason,
                                  d.protocol->number,
                                  d.emissionType,
                                  d.environment,
                                  d.protocol->received,
                                  "0",
                                  xml,
                                  QDateTime::currentDateTime(),
                                  d.freightMode}};
    QVector<QVariantList> items, taxes, dues;
    for (const Item& i : d.items) {
        // Pads the item number to four digits, e.g. 7 becomes "0007" and 990 becomes "0990".
        // Together with the access key it identifies both the item row and its tax rows.
        const QString seq = QString::number(i.number).rightJustified(4, QLatin1Char('0'));
        // Sixteen values for the sixteen ITEMNFE columns. CDSITUTRIBPR takes the situation of the
        // first tax line, and QVector::value gives a default TaxLine when the item has none.
        items.append({d.key, seq, i.code, i.name, i.unit, i.quantity, i.unitPrice, i.total,
                      i.discount, i.cfop, i.taxes.value(0).situation, i.origin, i.ncm, i.freight,
                      i.insurance, i.other});
        // Tax codes count up per item from 1, giving "01", "02" and so on. Every tax row records
        // the item's total as its contribution value.
        int code = 1;
        for (const TaxLine& t : i.taxes)
            taxes.append({d.key, seq, QStringLiteral("0%1").arg(code++), i.total, t.reduction,
                          t.base, t.rate, t.value, t.situation, i.cfop, t.baseMode});
    }
    // One row per instalment, with the sequence and instalment number both set to n + 1 in two
    // digits ("01" to "03" for the fixture's three). The due date is stored at midnight, and
    // QTDIASVENPAG holds the days from the issue date to the due date.
    for (int n = 0; n < d.instalments.size(); ++n)
        dues.append({d.key, QString::number(n + 1).rightJustified(2, QLatin1Char('0')),
                     QString::number(n + 1).rightJustified(2, QLatin1Char('0')),
                     QDateTime(d.instalments[n].due, QTime(0, 0)), d.instalments[n].value,
                     double(d.issued.date().daysTo(d.instalments[n].due)),
                     d.instalments[n].number});
    // The dialect supplies the text that opens a write transaction on this database. All four
    // inserts sit inside it, so each document is committed as one unit.
    QSqlQuery(db).exec(db::SqlDialect::of(db).beginWrite());
    // Each column list must match the order of its value rows. The header goes first, then items,
    // taxes and due dates.
    plainInsert(db, "NOTANFE",
                {"NRACESSONFE",  "CDFILIRECE",      "CDEMPRESA",      "CDINSCESTA",
                 "IDTPIJURNF",   "NRINSJURNF",      "CDMODDOCFISC",   "CDSERIEENTR",
                 "NRNOTAFISC",   "DTEMISSAO",       "VRPRODUTOS",     "VRNOTAFISC",
                 "IDSTATUSNFE",  "DSOBSSTATUSNFE",  "NRPROTOCOLONFE", "IDTIPOEMISNFE",
                 "IDTPAMBNFE",   "DTHRPROTOCOLNFE", "IDSTATUSMANIF",  "DSXMLNFE",
                 "DTHRRECEBIDO", "IDMODFRETE"},
                header);
    plainInsert(db, "ITEMNFE",
                {"NRACESSONFE", "NRSEQITPROD", "CDPRODUTO", "NMPRODIMP", "SGUNIDADE", "QTITEMPROD",
                 "VRUNITITEM", "VRTOTAITEM", "VRDESCITEM", "CDFISOPEITEM", "CDSITUTRIBPR",
                 "IDORIGEMPROD", "CDNCM", "VRFRETEITEM", "VRSEGITEM", "VROUTRITEM"},
                items);
    plainInsert(db, "IMPOSNFE",
                {"NRACESSONFE", "NRSEQIMPOIT", "CDIMPOSTO", "VRCONTITIMP", "VRPERREDBCIT",
                 "VRBASECALCIT", "VRALIQITEM", "VRIMPOSTOIT", "CDSITUTRIBIT", "CDFISCOPERIT",
                 "IDMODBCITNFE"},
                taxes);
    plainInsert(db, "VENCNFE",
                {"NRACESSONFE", "NRSEQVENPAG", "NRPARCELAPAG", "DTORIGVENPAG", "VRORIGPAG",
                 "QTDIASVENPAG", "NRDUPLICATA"},
                dues);
    QSqlQuery(db).exec("COMMIT");
}

// One 990-item document, taken in again and again (its rows removed outside the timing).
void oneLargeDocument(benchmark::State& state, bool postgres, bool ours) {
    // The fixture and the XML are built before the loop, so seeding and generating the document
    // are never timed.
    Fixture f(postgres);
    const QByteArray xml = f.document(1, 990);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (ours) {
            // Any outcome other than Taken stops the run with qFatal, so a refused document is
            // never timed as an intake.
            if (takeIn(f.connection, xml).outcome != Outcome::Taken)
                qFatal("the intake refused the benchmark's document");
        } else {
            parseAndInsert(f.connection, xml);
        }
        // Only the intake or insert is timed, because the benchmarks are registered with manual
        // time. forget() runs after the time is recorded, so the deletes are not counted.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        f.forget();
    }
    // 990 items times the number of iterations. kIsRate divides this by the benchmark's time,
    // which gives items per second.
    state.counters["items/s"] =
        benchmark::Counter(990.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A folder of 1,000 typical documents (1 to 8 items), read from disk one file at a time.
void folderOfDocuments(benchmark::State& state, bool postgres, bool ours) {
    Fixture f(postgres);
    // All 1,000 files are written before the loop, numbered from 10000 up so their keys differ.
    // Each has 1 + n % 8 items, so n = 7 has 8 and n = 8 has 1 again: 125 files of each size,
    // 4,500 items in all.
    const QDir folder(f.dir.path());
    folder.mkdir("caixa");
    QStringList files;
    for (int n = 0; n < 1000; ++n) {
        const QString path = folder.filePath(QStringLiteral("caixa/%1.xml").arg(n));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(f.document(10000 + n, 1 + n % 8));
        files << path;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Both paths read each file inside the timed loop: the intake through takeInFile, and the
        // baseline by opening the file and calling readAll, so reading the disk is timed on both
        // sides.
        for (const QString& path : files) {
            if (ours) {
                if (takeInFile(f.connection, path).outcome != Outcome::Taken)
                    qFatal("the intake refused a benchmark document");
            } else {
                QFile in(path);
                in.open(QIODevice::ReadOnly);
                parseAndInsert(f.connection, in.readAll());
            }
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The deletes follow the recorded time, as in the large-document case.
        f.forget();
    }
    state.counters["files/s"] =
        benchmark::Counter(1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // SQLite variants are always registered, and PostgreSQL variants only when NFE_TEST_PG is
    // non-empty.
    const bool pg = !qEnvironmentVariableIsEmpty("NFE_TEST_PG");
    for (bool postgres : {false, true}) {
        if (postgres && !pg)
            continue;
        const std::string db = postgres ? "/postgresql" : "/sqlite";
        for (bool ours : {true, false}) {
            const std::string who = ours ? "/ours" : "/parse_plus_raw_insert";
            // Names read like "NfeIntake990Items/ours/sqlite", and the extra arguments are passed
            // on to the benchmark function. The large document runs ten iterations.
            benchmark::RegisterBenchmark(("NfeIntake990Items" + who + db).c_str(), oneLargeDocument,
                                         postgres, ours)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(10)
                ->UseManualTime();
        }
        for (bool ours : {true, false}) {
            const std::string who = ours ? "/ours" : "/parse_plus_raw_insert";
            // One iteration only, since each iteration already takes in all 1,000 files.
            benchmark::RegisterBenchmark(("NfeFolder1000Files" + who + db).c_str(),
                                         folderOfDocuments, postgres, ours)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseManualTime();
        }
    }
    // Initialize runs after registration so that command-line filters apply to the names just
    // registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
