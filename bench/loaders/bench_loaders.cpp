// The invoice loaders through the whole server (encode, HTTP, session, transaction, packet,
// decode), each next to its baseline measured in the same run: the raw select of the same rows
// read value by value on one database connection.
//   open an invoice: GetNFDadosGerais for an invoice of 990 items (two taxes each);
//   list: GetRomaneioNF over 100,000 invoices of one branch, into the client's cdsRomaneioNF.
// Always on SQLite; also on PostgreSQL when NFE_BENCH_PG names a server (the URL
// scripts/start-postgres prints): a fresh database is created there and dropped at the end.
// Wall time is the figure to compare; the CPU column is the whole process (client and server
// threads), so it does not count the PostgreSQL server's own work in either case.

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/modules.h"
#include "appserver/nf_complemento/loaders/nf_loaders.h"
#include "bench/support/bench_server.h"
#include "contract/layouts.h"
#include "platform/data/dataset.h"
#include "platform/db/database.h"
#include "platform/db/seed.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"
#include "platform/rpcserver/app_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace nfe;

namespace {

// One invoice of 990 items with two taxes each, and 100,000 invoices at branch 0001, copied from
// a seeded invoice. Only the number series and the zero-padded codes differ between the dialects.
QString numbers(bool postgres, int count) {
    return postgres ? QStringLiteral("generate_series(1, %1) AS g(i)").arg(count)
                    : QStringLiteral(
                          "(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE "
                          "i < %1) SELECT i FROM s) g")
                          .arg(count);
}

// The number i as text of the given width, zero-padded, after a prefix.
QString padded(bool postgres, const char* prefix, int width) {
    return postgres ? QStringLiteral("'%1' || lpad(i::text, %2, '0')")
                          .arg(QLatin1String(prefix))
                          .arg(width)
                    : QStringLiteral("printf('") + QLatin1String(prefix) + QStringLiteral("%0") +
                          QString::number(width) + QStringLiteral("d', i)");
}

QStringList bulkSql(bool postgres) {
    return {
        QStringLiteral(
            "INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, IDENTRSAIDOP, "
            "CDTIPOOPER, DTENTRSAID, DTEMISSAO, CDFORNECED, NRINSJURNF, IDTPIJURNF, IDORIGDESTNF, "
            "CDEMPRESA, CDSERIEENTR, NRNOTAFISC, VRNOTAFISC) SELECT '0001', %2, '0001', 'F', 'E', "
            "N.CDTIPOOPER, N.DTENTRSAID, N.DTEMISSAO, N.CDFORNECED, N.NRINSJURNF, N.IDTPIJURNF, "
            "N.IDORIGDESTNF, N.CDEMPRESA, N.CDSERIEENTR, %3, N.VRNOTAFISC FROM %1, (SELECT * FROM "
            "NOTAFISCAL WHERE CDFILIAL = '0001' AND IDORIGDESTNF = 'F' LIMIT 1) N")
            .arg(numbers(postgres, 100000), padded(postgres, "B", 9), padded(postgres, "B", 8)),
        QStringLiteral(
            "INSERT INTO ITEMPRODUTO (CDFILIAL, NRLANCTONF, NRSEQITPROD, CDPRODUTO, SGUNIDADE, "
            "QTITEMPROD, VRUNITITEM, VRTOTAITEM, CDFISOPEITEM) SELECT '0001', 'B000000001', %2, "
            "P.CDPRODUTO, P.SGUNIDADE, i, 2.5, i * 2.5, '1102' FROM %1, (SELECT * FROM PRODUTO "
            "ORDER "
            "BY CDNVPRODUTO DESC, CDPRODUTO LIMIT 1) P")
            .arg(numbers(postgres, 990), padded(postgres, "", 4)),
        QStringLiteral(
            "INSERT INTO ITEMPROIMPOS (CDFILIAL, NRLANCTONF, NRSEQITPROD, CDIMPOSTO, NRITPROIMPOS, "
            "CDPRODUTO, VRBASECALCIT, VRALIQITEM, VRIMPOSTOIT) SELECT I.CDFILIAL, I.NRLANCTONF, "
            "I.NRSEQITPROD, T.CDIMPOSTO, '1', I.CDPRODUTO, I.VRTOTAITEM, 10, I.VRTOTAITEM / 10 "
            "FROM "
            "ITEMPRODUTO I, (SELECT CDIMPOSTO FROM IMPOSTO ORDER BY CDIMPOSTO LIMIT 2) T WHERE "
            "I.NRLANCTONF = 'B000000001'"),
        // Fresh statistics, so both sides of each comparison get the planner's best.
        QStringLiteral("ANALYZE"),
    };
}

struct Setup : bench::BenchServer {
    data::TClientDataSet cdsRomaneioNF{QStringLiteral("cdsRomaneioNF")};

    explicit Setup(bool postgres) : BenchServer(postgres) {
        for (const QString& sql : bulkSql(postgres))
            bench::execPrinting(db, sql);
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

bench::PerBackend<Setup> setups;

Setup& setup(bool postgres) {
    return setups(postgres);
}

// The tables whose rows make an invoice on the entry screen.
const char* const kInvoiceTables[] = {"NOTAFISCAL", "ITEMNOTAFISC", "ITEMPRODUTO", "ITEMENCARGO",
                                      "CONTAPAGAR", "DADOSADIC",    "IMPOSNFTOT",  "ITEMPROIMPOS"};

rpc::Arg s(const QString& v, bool byRef = false) {
    return {rpc::ArgKind::String, byRef, v};
}
rpc::Arg v() {
    return {rpc::ArgKind::Variant, false, rpc::Value(QStringLiteral("N"))};
}
rpc::Arg noDate() {
    return {rpc::ArgKind::DateTime, true, rpc::Value()};
}

void OpenInvoice_GetNFDadosGerais(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state) {
        const rpc::Answer a =
            b.call(QStringLiteral("GetNFDadosGerais"),
                   {s("0001"), s("B000000001"), s("J"), s(""), s(""), s("N", true), v(), v(),
                    s("F"), v(), s("BROWSE", true), s("", true)});
        const bool loaded = !a.failed() && a.result.type() == rpc::ValueType::Array &&
                            a.result.toArray().at(4).type() == rpc::ValueType::Packet &&
                            a.result.toArray().at(4).toPacket().rows.size() == 990;
        if (!loaded) {
            state.SkipWithError("the invoice did not load");
            break;
        }
    }
}

void OpenInvoice_RawSelects(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state)
        for (const char* t : kInvoiceTables)
            benchmark::DoNotOptimize(
                b.raw(QStringLiteral("SELECT * FROM %1 WHERE CDFILIAL = '0001' AND "
                                     "NRLANCTONF = 'B000000001'")
                          .arg(QLatin1String(t))));
}

// The same selects, prepared with their keys bound as the server's loaders run them.
void OpenInvoiceStep_PreparedSelects(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state)
        for (const char* t : kInvoiceTables) {
            QSqlQuery q = appserver::runQuery(
                b.db,
                QStringLiteral("SELECT * FROM %1 WHERE CDFILIAL = ? AND NRLANCTONF = ?")
                    .arg(QLatin1String(t)),
                {QStringLiteral("0001"), QStringLiteral("B000000001")});
            qint64 values = 0;
            const int columns = q.record().count();
            while (q.next())
                for (int c = 0; c < columns; ++c)
                    values += q.value(c).isValid();
            benchmark::DoNotOptimize(values);
        }
}

// The invoice's packets built in this thread by the server's loaders: their SQL and the rows.
rpc::Value invoicePackets(Setup& b) {
    namespace nf = appserver::nf;
    const QString branch = QStringLiteral("0001"), launch = QStringLiteral("B000000001");
    QList<rpc::Value> packets;
    for (auto load : {nf::loadNotaFiscal, nf::loadItemNotaFisc, nf::loadItemProduto,
                      nf::loadItemEncargo, nf::loadContaPagar, nf::loadDadosAdic,
                      nf::loadImposNFTot, nf::loadItemProImpos, nf::loadItensNFOrig})
        packets.append(load(b.db, branch, launch));
    return rpc::Value(packets);
}

void OpenInvoiceStep_Loaders(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state)
        benchmark::DoNotOptimize(invoicePackets(b).toArray().size());
}

// Encoding the answer on the server and decoding it on the client.
void OpenInvoiceStep_Codec(benchmark::State& state, bool postgres) {
    const rpc::Answer answer{{}, {}, invoicePackets(setup(postgres)), {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rpc::decodeAnswer(rpc::encodeAnswer(answer)).result.toArray().size());
}

void List_GetRomaneioNF(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state) {
        rpc::Answer a =
            b.call(QStringLiteral("GetRomaneioNF"),
                   {s("0001", true), s("T", true), s("T", true), s("", true), s("", true), noDate(),
                    noDate(), noDate(), noDate(), s("", true), s("T", true), s("", true)});
        if (a.failed() || a.result.type() != rpc::ValueType::Packet) {
            state.SkipWithError("the list did not load");
            break;
        }
        // The screen's grid reads the list from the dataset, so filling it is part of listing.
        b.cdsRomaneioNF.SetData(a.result.takePacket());
        if (b.cdsRomaneioNF.RecordCount() < 100'000)
            state.SkipWithError("the list did not load");
    }
}

void List_RawSelect(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            b.raw(QStringLiteral("SELECT * FROM NOTAFISCAL WHERE CDFILIRECE = '0001'")));
}

// The list's steps one at a time, in this thread: where the time of List_GetRomaneioNF goes.
QString listSql() {
    return appserver::selectOf(contract::layouts::romaneioNF(), QStringLiteral("N"),
                               {{"NMRAZSOCFORN", "F.NMRAZSOCFORN"},
                                {"NMTIPOOPER", "O.NMTIPOOPER"},
                                {"NMRAZSOCCLIE", "C.NMRAZSOCCLIE"},
                                {"NMFILIAL", "E.NMFILIAL"},
                                {"NMRAZSOCEMPR", "M.NMRAZSOCEMPR"}}) +
           QStringLiteral(" FROM NOTAFISCAL N LEFT JOIN FORNECEDOR F ON F.CDFORNECED = N.CDFORNECED"
                          " LEFT JOIN CLIENTE C ON C.CDCLIENTE = N.CDCLIENTE"
                          " LEFT JOIN FILIAL E ON E.CDFILIAL = N.CDFILIEMIT"
                          " LEFT JOIN EMPRESA M ON M.CDEMPRESA = N.CDEMPRESA"
                          " LEFT JOIN TIPOOPERAC O ON O.IDENTRSAIDOP = N.IDENTRSAIDOP AND "
                          "O.CDTIPOOPER = N.CDTIPOOPER"
                          " WHERE N.CDFILIRECE = ? AND N.IDENTRSAIDOP = 'E'"
                          " ORDER BY N.DTENTRSAID, N.CDFILIAL, N.NRLANCTONF");
}

data::DataPacket listPacket(Setup& b) {
    return appserver::queryPacket(b.db, listSql(), {QStringLiteral("0001")},
                                  appserver::layouts::romaneioNF());
}

void ListStep_QueryPacket(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state)
        benchmark::DoNotOptimize(listPacket(b).rows.size());
}

void ListStep_RawListSql(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    const QString sql = listSql().replace(QStringLiteral("?"), QStringLiteral("'0001'"));
    for (auto _ : state)
        benchmark::DoNotOptimize(b.raw(sql));
}

void ListStep_Encode(benchmark::State& state, bool postgres) {
    const rpc::Answer answer{{}, {}, rpc::Value(listPacket(setup(postgres))), {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(rpc::encodeAnswer(answer).size());
}

void ListStep_Decode(benchmark::State& state, bool postgres) {
    const QByteArray bytes =
        rpc::encodeAnswer({{}, {}, rpc::Value(listPacket(setup(postgres))), {}});
    for (auto _ : state)
        benchmark::DoNotOptimize(rpc::decodeAnswer(bytes).result.toPacket().rows.size());
}

void ListStep_SetData(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    const data::DataPacket packet = listPacket(b);
    for (auto _ : state)
        b.cdsRomaneioNF.SetData(packet);
}

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS").
qint64 statusBytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key)) + 1)
                       .trimmed()
                       .split(' ')
                       .at(0)
                       .toLongLong() *
                   1024;
    return -1;
}

// The bytes the rows themselves hold: UTF-16 text, 8 bytes a number or date, nothing for a null.
qint64 rowsOwnSize(const data::DataPacket& packet) {
    qint64 bytes = 0;
    for (const data::PacketRow& row : packet.rows)
        for (const QVariant& v : row.values)
            if (v.isValid())
                bytes += v.typeId() == QMetaType::QString ? 2 * v.toString().size() : 8;
    return bytes;
}

// The client's peak memory while the list's answer becomes cdsRomaneioNF: the answer's bytes as
// they arrive, then decoding and SetData, measured as the process's peak resident size above
// what it held before (freed memory is handed back to the system first, so it is not reused
// unseen). Not a timing: the counters are the figures.
void ListMemory_ClientPeak(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    const data::DataPacket list = listPacket(b);
    const qint64 rowsBytes = rowsOwnSize(list);
    QByteArray answer = rpc::encodeAnswer({{}, {}, rpc::Value(list), {}});
    const qint64 answerBytes = answer.size();
    qint64 peak = 0, held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.cdsRomaneioNF.Close();
        b.cdsRomaneioNF.SetData(data::DataPacket{});
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // restarts the peak (VmHWM) from the current size
        clear.close();
        const qint64 before = statusBytes("VmRSS:");
        state.ResumeTiming();
        rpc::Answer a = rpc::decodeAnswer(answer);
        b.cdsRomaneioNF.SetData(a.result.takePacket());
        state.PauseTiming();
        peak = statusBytes("VmHWM:") - before + answerBytes;
        held = statusBytes("VmRSS:") - before;
        state.ResumeTiming();
    }
    state.counters["rows_MB"] = double(rowsBytes) / 1e6;
    state.counters["answer_MB"] = double(answerBytes) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["dataset_MB"] = double(held) / 1e6;
    state.counters["peak_per_rows"] = double(peak) / double(rowsBytes);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runOnBackends(
        argc, argv,
        {
            {"OpenInvoice_GetNFDadosGerais", OpenInvoice_GetNFDadosGerais},
            {"OpenInvoice_RawSelects", OpenInvoice_RawSelects},
            {"OpenInvoiceStep_PreparedSelects", OpenInvoiceStep_PreparedSelects},
            {"OpenInvoiceStep_Loaders", OpenInvoiceStep_Loaders},
            {"OpenInvoiceStep_Codec", OpenInvoiceStep_Codec},
            {"List_GetRomaneioNF", List_GetRomaneioNF},
            {"List_RawSelect", List_RawSelect},
            {"ListStep_QueryPacket", ListStep_QueryPacket},
            {"ListStep_RawListSql", ListStep_RawListSql},
            {"ListStep_Encode", ListStep_Encode},
            {"ListStep_Decode", ListStep_Decode},
            {"ListStep_SetData", ListStep_SetData},
            {"ListMemory_ClientPeak", ListMemory_ClientPeak},
        },
        [] { setups.reset(); });
}
