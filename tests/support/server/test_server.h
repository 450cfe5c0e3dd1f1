#pragma once

// An application server on a loopback port over a fresh SQLite file, with one operator and a
// test module whose methods count writes, fail on purpose and echo references. Shared by the
// server tests and the client frame tests.

#include "appserver/modules.h"
#include "platform/db/database.h"
#include "platform/db/password.h"
#include "platform/db/statements.h"
#include "platform/rpcserver/app_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace nfe::fixture {

inline const QString kTestModule = QStringLiteral("Teste.rdmContador");
inline const QString kOperator = QStringLiteral("ANA");
inline const QString kPassword = QStringLiteral("s3nh@-forte");

// Methods: Conta(S) writes one row and answers the row count; ContaEFalha(S) writes a row, then
// refuses; ContaRef(S&) writes a row and upper-cases its argument in place; GravaLendo() is
// declared read but tries to write; Maiusculas(S&) upper-cases its argument in place; Espera(I)
// takes that many milliseconds; Linhas(I) answers a packet of that many rows after failing while
// failuresLeft is above zero; AguardaSinal() waits until the test calls signal() (or half a minute
// went by, so a test that never signals fails instead of hanging) and answers whether it came.
class CounterModule : public rpcserver::DataModule {
public:
    std::atomic<int> failuresLeft{0};
    std::atomic<int> calls{0};

    void signal() {
        {
            std::lock_guard lock(signalMutex_);
            signalled_ = true;
        }
        signalWake_.notify_all();
    }

    CounterModule() : DataModule(kTestModule) {
        using rpcserver::Access;
        using rpcserver::CallContext;
        add("Conta", "S", Access::Write,
            [](CallContext& c) { return rpc::Value(insertAndCount(c)); });
        add("ContaEFalha", "S", Access::Write, [](CallContext& c) -> rpc::Value {
            insertAndCount(c);
            throw rpc::ServerError(rpc::ErrorCode::Refused,
                                   QStringLiteral("recusado de propósito"));
        });
        add("ContaRef", "S&", Access::Write, [](CallContext& c) {
            c.setRef(0, c.text(0).toUpper());
            return rpc::Value(insertAndCount(c));
        });
        add("GravaLendo", "", Access::Read,
            [](CallContext& c) { return rpc::Value(insertAndCount(c)); });
        add("Maiusculas", "S&", Access::Read, [](CallContext& c) {
            c.setRef(0, c.text(0).toUpper());
            return rpc::Value(true);
        });
        // Declared without a handler: the frame refuses them as not built yet.
        add("Planejado", "S& S S S", Access::Read);
        add("PlanejadoRef", "S& S& S&", Access::Read);
        add("Espera", "I", Access::Read, [](CallContext& c) {
            QThread::msleep(unsigned(c.arg(0).toInteger()));
            return rpc::Value(true);
        });
        add("AguardaSinal", "", Access::Read, [this](CallContext&) {
            std::unique_lock lock(signalMutex_);
            const bool came =
                signalWake_.wait_for(lock, std::chrono::seconds(30), [this] { return signalled_; });
            signalled_ = false;
            return rpc::Value(came);
        });
        add("Linhas", "I", Access::Read, [this](CallContext& c) -> rpc::Value {
            ++calls;
            if (failuresLeft.fetch_sub(1) > 0)
                throw rpc::ServerError(rpc::ErrorCode::ServerFailure,
                                       QStringLiteral("falha simulada"));
            return rpc::Value(rows(int(c.arg(0).toInteger())));
        });
    }

    static data::DataPacket rows(int n) {
        data::DataPacket p;
        p.fields = {{"CDFILIAL", data::FieldKind::String, 4},
                    {"NRLANCTONF", data::FieldKind::String, 10},
                    {"VRNOTAFISC", data::FieldKind::Float, 0},
                    {"DTENTRSAID", data::FieldKind::DateTime, 0}};
        const QDateTime day(QDate(2026, 3, 1), QTime(0, 0));
        for (int i = 0; i < n; ++i)
            p.rows.append({data::RowState::Unchanged,
                           {QStringLiteral("0001"),
                            QString::number(i + 1).rightJustified(10, QLatin1Char('0')),
                            1000.0 + i * 0.25, day.addDays(i % 28)},
                           {}});
        return p;
    }

private:
    std::mutex signalMutex_;
    std::condition_variable signalWake_;
    bool signalled_ = false;

    static qint64 insertAndCount(rpcserver::CallContext& c) {
        QSqlQuery q(c.db);
        db::execOrThrow(q, QStringLiteral("INSERT INTO TESTE_CONTA (DSVALOR) VALUES ('%1')")
                               .arg(c.args().isEmpty() ? QStringLiteral("-") : c.text(0).left(10)));
        q.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA"));
        q.next();
        return q.value(0).toLongLong();
    }
};

class TestServer {
public:
    // standardModules false: the test adds its own stand-ins under the data modules' names.
    explicit TestServer(rpc::WireLimits limits = {}, bool standardModules = true,
                        std::vector<std::unique_ptr<rpcserver::DataModule>> extra = {}) {
        launch(freshDatabase(), limits, standardModules, std::move(extra));
        exec(QStringLiteral("CREATE TABLE TESTE_CONTA (DSVALOR VARCHAR(10))"));
        const db::PasswordHash h = db::makePasswordHash(kPassword, 1000);
        exec(QStringLiteral(
                 "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH, DSSENHASAL, "
                 "NRITERSENHA, "
                 "IDSUPERVISOR, IDATIVO) VALUES ('%1', 'Ana Souza', '%2', '%3', %4, 'N', 'S')")
                 .arg(kOperator, h.hashHex, h.saltHex)
                 .arg(h.iterations));
    }

    // A server over a copy of the template's database as it is now (rows, operators, passwords)
    // and sharing nothing with it afterwards. The template stops serving: its file must be whole
    // and PostgreSQL copies only a database nobody is connected to.
    struct CopyOf {
        TestServer& templateServer;
    };
    explicit TestServer(CopyOf copy) {
        copy.templateServer.server().stop();
        launch(copyDatabase(copy.templateServer.url()), {}, true, {});
    }

    // A PostgreSQL database goes with its test: a full run makes a thousand of them, and leaving
    // them behind filled the disk of a CI machine.
    ~TestServer() {
        server_.reset();
        const db::DatabaseUrl url = db::DatabaseUrl::parse(url_);
        if (url.dialect == db::Dialect::SQLite)
            return;
        try {
            QSqlDatabase admin =
                db::openConnection(db::DatabaseUrl::parse(qEnvironmentVariable("NFE_TEST_PG")),
                                   QStringLiteral("test-admin"));
            QSqlQuery drop(admin);
            if (!drop.exec(
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(url.database)))
                ADD_FAILURE() << drop.lastError().text().toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot drop " << url.database.toStdString() << ": " << e.what();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test-admin"));
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return server_->port(); }
    const QString& url() const { return url_; }
    rpcserver::AppServer& server() { return *server_; }
    QStringList log() const {
        QMutexLocker lock(&mutex_);
        return log_;
    }

    // Runs a statement on the server's database from the test's side.
    qint64 exec(const QString& sql) {
        const QString name = QStringLiteral("test-side");
        qint64 first = 0;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(url_), name);
            QSqlQuery q(db);
            if (!q.exec(sql))
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            if (q.next())
                first = q.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(name);
        return first;
    }

    CounterModule* counter = nullptr;

private:
    void launch(const QString& url, rpc::WireLimits limits, bool standardModules,
                std::vector<std::unique_ptr<rpcserver::DataModule>> extra) {
        url_ = url;
        rpcserver::ServerOptions options;
        options.databaseUrl = url_;
        options.threads = 4;
        options.limits = limits;
        options.log = [this](const QString& line) {
            QMutexLocker lock(&mutex_);
            log_.append(line);
        };
        server_ = std::make_unique<rpcserver::AppServer>(options);
        if (standardModules)
            appserver::serveStandardModules(server_->dispatcher());
        auto module = std::make_unique<CounterModule>();
        counter = module.get();
        server_->dispatcher().addModule(std::move(module));
        for (auto& m : extra)
            server_->dispatcher().addModule(std::move(m));
        server_->start();
    }

    // A SQLite file of its own; or, when NFE_TEST_PG names a PostgreSQL server, a database of its
    // own created there (dropped when the test server goes).
    QString freshDatabase() {
        if (qEnvironmentVariableIsEmpty("NFE_TEST_PG"))
            return QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("nfe.db"));
        return createPgDatabase(QString());
    }

    // The source database's copy: its file (with the log SQLite may not have folded in yet), or
    // a PostgreSQL database made from it as a template.
    QString copyDatabase(const QString& source) {
        const db::DatabaseUrl from = db::DatabaseUrl::parse(source);
        if (from.dialect != db::Dialect::SQLite)
            return createPgDatabase(from.database);
        const QString to = dir_.filePath(QStringLiteral("nfe.db"));
        for (const QString& suffix : {QString(), QStringLiteral("-wal")})
            if (QFile::exists(from.path + suffix) && !QFile::copy(from.path + suffix, to + suffix))
                ADD_FAILURE() << "cannot copy " << from.path.toStdString() << suffix.toStdString();
        return QStringLiteral("sqlite:") + to;
    }

    QString createPgDatabase(const QString& templateName) {
        const QString pg = qEnvironmentVariable("NFE_TEST_PG");
        static std::atomic<int> sequence{0};
        // The process id alone repeats across a long test run.
        const QString name =
            QStringLiteral("nfe_rpc_%1_%2_%3")
                .arg(QCoreApplication::applicationPid())
                .arg(sequence++)
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        {
            QSqlDatabase admin =
                db::openConnection(db::DatabaseUrl::parse(pg), QStringLiteral("test-admin"));
            QSqlQuery create(admin);
            const QString from =
                templateName.isEmpty() ? QString() : QStringLiteral(" TEMPLATE ") + templateName;
            if (!create.exec(QStringLiteral("CREATE DATABASE %1%2").arg(name, from)))
                ADD_FAILURE() << create.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test-admin"));
        db::DatabaseUrl url = db::DatabaseUrl::parse(pg);
        return QStringLiteral("postgresql://%1@%2:%3/%4")
            .arg(url.user, url.host)
            .arg(url.port)
            .arg(name);
    }

    QString url_;
    QTemporaryDir dir_;
    mutable QMutex mutex_;
    QStringList log_;
    std::unique_ptr<rpcserver::AppServer> server_;
};

} // namespace nfe::fixture
