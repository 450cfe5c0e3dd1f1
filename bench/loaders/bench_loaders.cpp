// The invoice loaders through the whole server (encode, HTTP, session, transaction, packet,
// decode), each next to its baseline measured in the same run: the raw select of the same rows
// read value by value on one database connection.
//   open an invoice: GetNFDadosGerais for an invoice of 990 items (two taxes each);
//   list: GetRomaneioNF over 100,000 invoices of one branch.

#include "platform/appserver/app_server.h"
#include "platform/db/database.h"
#include "platform/db/seed.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace nfe;

namespace {

constexpr const char* kPassword = "bench";
const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");

// SQLite: a demo company plus one invoice of 990 items and 100,000 invoices at branch 0001.
const char* const kBulk[] = {
    "INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, IDENTRSAIDOP, CDTIPOOPER, DTENTRSAID, "
    "DTEMISSAO, CDFORNECED, NRINSJURNF, IDTPIJURNF, IDORIGDESTNF, CDEMPRESA, CDSERIEENTR, NRNOTAFISC, VRNOTAFISC) "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
    "SELECT '0001', printf('B%09d', i), '0001', 'F', 'E', N.CDTIPOOPER, N.DTENTRSAID, N.DTEMISSAO, N.CDFORNECED, "
    "N.NRINSJURNF, N.IDTPIJURNF, N.IDORIGDESTNF, N.CDEMPRESA, N.CDSERIEENTR, printf('B%08d', i), N.VRNOTAFISC "
    "FROM n, (SELECT * FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND IDORIGDESTNF = 'F' LIMIT 1) N",
    "INSERT INTO ITEMPRODUTO (CDFILIAL, NRLANCTONF, NRSEQITPROD, CDPRODUTO, SGUNIDADE, QTITEMPROD, VRUNITITEM, "
    "VRTOTAITEM, CDFISOPEITEM) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 990) "
    "SELECT '0001', 'B000000001', printf('%04d', i), P.CDPRODUTO, P.SGUNIDADE, i, 2.5, i * 2.5, '1102' "
    "FROM n, (SELECT * FROM PRODUTO ORDER BY CDNVPRODUTO DESC, CDPRODUTO LIMIT 1) P",
    "INSERT INTO ITEMPROIMPOS (CDFILIAL, NRLANCTONF, NRSEQITPROD, CDIMPOSTO, NRITPROIMPOS, CDPRODUTO, VRBASECALCIT, "
    "VRALIQITEM, VRIMPOSTOIT) SELECT I.CDFILIAL, I.NRLANCTONF, I.NRSEQITPROD, T.CDIMPOSTO, '1', I.CDPRODUTO, "
    "I.VRTOTAITEM, 10, I.VRTOTAITEM / 10 FROM ITEMPRODUTO I, (SELECT CDIMPOSTO FROM IMPOSTO ORDER BY CDIMPOSTO "
    "LIMIT 2) T WHERE I.NRLANCTONF = 'B000000001'",
};

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<appserver::AppServer> server;
    rpc::ClientSession session;
    std::unique_ptr<rpc::HttpTransport> transport;
    QSqlDatabase db;

    Setup() {
        const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.db"));
        appserver::ServerOptions options;
        options.databaseUrl = url;
        options.threads = 2;
        options.log = [](const QString&) {};
        server = std::make_unique<appserver::AppServer>(options);
        server->start();
        db = db::openConnection(db::DatabaseUrl::parse(url), QStringLiteral("bench"));
        db::SeedOptions seed = db::SeedOptions::small();
        db::seed(db, seed);
        db::setOperatorPassword(db, QStringLiteral("DEMO"), kPassword, 1000);
        QSqlQuery q(db);
        for (const char* sql : kBulk)
            if (!q.exec(QString::fromLatin1(sql)))
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        session.login(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("DEMO"), kPassword);
        transport = std::make_unique<rpc::HttpTransport>(QStringLiteral("127.0.0.1"), server->port());
    }

    rpc::Answer call(const QString& method, QList<rpc::Arg> args) {
        return transport->call({kModule, method, rpc::nextRequestId(), session.token(), std::move(args)});
    }

    // Reads every value of every row, as a packet build would.
    qint64 raw(const QString& sql) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(sql);
        qint64 values = 0;
        const int columns = q.record().count();
        while (q.next())
            for (int c = 0; c < columns; ++c)
                values += q.value(c).isValid();
        return values;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

rpc::Arg s(const QString& v, bool byRef = false) { return {rpc::ArgKind::String, byRef, v}; }
rpc::Arg v() { return {rpc::ArgKind::Variant, false, rpc::Value(QStringLiteral("N"))}; }
rpc::Arg noDate() { return {rpc::ArgKind::DateTime, true, rpc::Value()}; }

void OpenInvoice_GetNFDadosGerais(benchmark::State& state) {
    Setup& b = setup();
    for (auto _ : state) {
        const rpc::Answer a = b.call(QStringLiteral("GetNFDadosGerais"),
                                     {s("0001"), s("B000000001"), s("J"), s(""), s(""), s("N", true), v(), v(),
                                      s("F"), v(), s("BROWSE", true), s("", true)});
        if (a.failed() || a.result.toArray().at(4).toPacket().rows.size() != 990)
            state.SkipWithError("the invoice did not load");
    }
}

void OpenInvoice_RawSelects(benchmark::State& state) {
    Setup& b = setup();
    const char* tables[] = {"NOTAFISCAL", "ITEMNOTAFISC", "ITEMPRODUTO", "ITEMENCARGO", "CONTAPAGAR",
                            "DADOSADIC",  "IMPOSNFTOT",   "ITEMPROIMPOS"};
    for (auto _ : state)
        for (const char* t : tables)
            benchmark::DoNotOptimize(b.raw(QStringLiteral("SELECT * FROM %1 WHERE CDFILIAL = '0001' AND "
                                                          "NRLANCTONF = 'B000000001'")
                                               .arg(QLatin1String(t))));
}

void List_GetRomaneioNF(benchmark::State& state) {
    Setup& b = setup();
    for (auto _ : state) {
        const rpc::Answer a = b.call(QStringLiteral("GetRomaneioNF"),
                                     {s("0001", true), s("T", true), s("T", true), s("", true), s("", true),
                                      noDate(), noDate(), noDate(), noDate(), s("", true), s("T", true),
                                      s("", true)});
        if (a.failed() || a.result.toPacket().rows.size() < 100'000)
            state.SkipWithError("the list did not load");
    }
}

void List_RawSelect(benchmark::State& state) {
    Setup& b = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.raw(QStringLiteral("SELECT * FROM NOTAFISCAL WHERE CDFILIRECE = '0001'")));
}

} // namespace

BENCHMARK(OpenInvoice_GetNFDadosGerais)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenInvoice_RawSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(List_GetRomaneioNF)->Unit(benchmark::kMillisecond);
BENCHMARK(List_RawSelect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    setup().server->stop();
    return 0;
}
