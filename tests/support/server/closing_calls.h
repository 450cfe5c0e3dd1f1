#pragma once

// A clerk's desk that closes an invoice (closing_args.h) on a test server, and a seeded server to
// close it on: shared by the tests that need closed invoices to work on.

#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/closing_args.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <QDate>
#include <QMap>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace nfe::fixture::closing_calls {

using namespace nfe::rpc;

struct Result {
    Answer answer;
    QStringList codes;
    QString launch, stockLaunch;
    bool failed() const { return codes.contains("OCORR_ERRO"); }
    QString objectOf(const QString& code) const {
        for (const data::PacketRow& r : answer.result.toPacket().rows)
            if (r.values[0].toString() == code)
                return r.values[1].toString();
        return {};
    }
};

inline Result resultOf(const Answer& a) {
    Result r{a, {}, {}, {}};
    EXPECT_FALSE(a.failed()) << a.message.toStdString();
    if (a.failed() || a.result.type() != ValueType::Packet)
        return r;
    for (const data::PacketRow& row : a.result.toPacket().rows)
        r.codes << row.values[0].toString();
    r.launch = r.objectOf("NRLANCTONF");
    r.stockLaunch = r.objectOf("NRLANCESTQ");
    return r;
}

// One clerk's desk: a session and a connection of its own, so that desks can call at once.
struct Desk {
    explicit Desk(int port) : transport("127.0.0.1", port) {
        session.login("127.0.0.1", port, QStringLiteral("DEMO"), fixture::kPassword);
    }
    Answer call(const QString& method, QList<Arg> args, const QString& id = nextRequestId()) {
        return transport.call({kModule, method, id, session.token(), std::move(args)});
    }
    Result close(const Draft& d, const QString& id = nextRequestId()) {
        return resultOf(call("FechaNotaFiscal", closingArgs(d), id));
    }
    ClientSession session;
    HttpTransport transport;
};

// A seeded server with a clerk at branch 0001, a supplier of its state and four products of the
// test's own (T003 moves the stock of T004), and readers of what the database holds.
class ClosingServer : public ::testing::Test {
public:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        desk_ = std::make_unique<Desk>(server_.port());
        const QString state = text("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
        supplier_ = text("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = '" + state +
                         "' AND IDSITUCADA = 'A'");
        taxId_ = text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" + supplier_ + "'");
        // A supplier that highlights ICMS, as the drafts' hand-laid taxes say.
        server_.exec("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'N' WHERE CDFORNECED = '" +
                     supplier_ + "'");
        // Products of their own, without stock or cost, so every figure below is the test's.
        for (const char* p : {"T001", "T002", "T003", "T004"})
            server_.exec(QStringLiteral("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDNVPRODUTO, "
                                        "NMPRODUTO, IDPRODATIVPR) VALUES ('%1', '99%1', 3, "
                                        "'Produto %1', 'S')")
                             .arg(p));
        server_.exec("UPDATE PRODUTO SET CDPRODESTO = 'T004' WHERE CDPRODUTO = 'T003'");
        // The drafts are entered today: today is the branches' processing day, as a clerk's
        // entry date is (a later one is refused where no flag allows it).
        bound("UPDATE DATAPROCFILI SET DTPROCESSA = ?", {QDateTime(fixture::today(), QTime(0, 0))});
        lastLaunch_ = text("SELECT MAX(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND "
                           "LENGTH(NRLANCTONF) = 10")
                          .toLongLong();
    }

    // A server failure's cause is in the log, not in the clerk's message.
    void TearDown() override {
        if (HasFailure())
            for (const QString& line : server_.log())
                if (line.contains("["))
                    std::cerr << line.toStdString() << "\n";
    }

    Draft draft() const {
        Draft d;
        d.supplier = supplier_;
        d.taxId = taxId_;
        d.freight = 10;
        d.items = {{"T001", 10, 5.0}, {"T002", 20, 2.5}};
        return d;
    }

    QString text(const QString& sql) {
        QString out;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "read");
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            if (q.next())
                out = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase("read");
        return out;
    }
    // A statement with bound values: dates stored as the server stores them.
    void bound(const QString& sql, const QVariantList& binds) {
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "bound");
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : binds)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase("bound");
    }
    double number(const QString& sql) { return text(sql).toDouble(); }
    qint64 count(const QString& table, const QString& where = "1 = 1") {
        return server_.exec("SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }
    double balance(const QString& product) {
        return number("SELECT COALESCE(SUM(QTSALDO), 0) FROM SALDOESTOQUE WHERE CDFILIAL = '0001' "
                      "AND CDPRODUTO = '" +
                      product + "'");
    }
    double averageCost(const QString& product) {
        return number("SELECT VRCUSTOMEDIO FROM CUSTOMEDIO WHERE CDFILIAL = '0001' AND "
                      "CDPRODUTO = '" +
                      product + "'");
    }
    // The invoice closed from `was` as the screen sends it altered to `now`.
    Draft altered(Draft now, const Draft& was, const QString& launch) {
        now.launch = launch;
        now.headerState = data::RowState::Modified;
        now.original = loadedHeader(was, launch);
        return now;
    }
    // The 17 arguments of the delete command for a stored invoice of the branch.
    QList<Arg> deletionArgs(const QString& launch, const QString& release = "0",
                            const QString& branch = kBranch) {
        const QDateTime today(fixture::today(), QTime(0, 0));
        const QString where = "CDFILIAL = '" + branch + "' AND NRLANCTONF = '" + launch + "'";
        // The screen's stock date: the entry date, or the processing day when that is earlier.
        const QDate entry = QDate::fromString(
            text("SELECT DTENTRSAID FROM NOTAFISCAL WHERE " + where).left(10), Qt::ISODate);
        const QDateTime stock =
            entry.isValid() && entry < today.date() ? QDateTime(entry, QTime(0, 0)) : today;
        return fixture::nfArgs("DeletaNotaFiscal",
                               {branch, launch,
                                text("SELECT NRLANCESTQ FROM NOTAFISCAL WHERE " + where), branch,
                                entry.isValid() ? QDateTime(entry, QTime(0, 0)) : today, stock,
                                today, "S", release, "000001", "01", false, "", "",
                                "Nota fiscal " + launch + " excluída.", Value("N"), "DEMO"});
    }
    QString nth(qint64 n) const { return QString::number(lastLaunch_ + n).rightJustified(10, '0'); }
    // The header as the screen loaded it after a closing: the original values of an alteration.
    data::DataPacket loadedHeader(const Draft& d, const QString& launch) {
        Draft loaded = d;
        loaded.launch = launch;
        return closingArgs(loaded)[0].value.toPacket();
    }

    fixture::TestServer server_;
    std::unique_ptr<Desk> desk_;
    QString supplier_, taxId_;
    qint64 lastLaunch_ = 0;
};

} // namespace nfe::fixture::closing_calls
