#pragma once

// Real nfe-appserver processes on loopback for the tools that drive them from outside (the load
// and crash tests): a free port, a database migrated and seeded when it has no operator yet, a
// server started and waited for, and a login.

#include "appserver/demo/demo_closings.h"
#include "platform/db/database.h"
#include "platform/db/migrations.h"
#include "platform/db/password.h"
#include "platform/db/seed.h"
#include "platform/db/statements.h"
#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"

#include <QProcess>
#include <QSqlQuery>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace nfe::bench {

inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Migrates the database, seeds it when it has no operator yet and sets the demo operator's
// password.
inline void prepareDatabase(const QString& url, const QString& password) {
    {
        QSqlDatabase db =
            db::openConnection(db::DatabaseUrl::parse(url), QStringLiteral("prepare"));
        db::migrate(db);
        QSqlQuery q = db::runQuery(db, QStringLiteral("SELECT COUNT(*) FROM OPERADOR"));
        if (q.next() && q.value(0).toInt() == 0) {
            db::SeedOptions options;
            options.passwordIterations = 1000;
            options.closeInvoices = appserver::demo::closeDemoInvoices;
            db::seed(db, options);
        }
        db::setOperatorPassword(db, QStringLiteral("DEMO"), password, 1000);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
}

struct ServerProcess {
    std::unique_ptr<QProcess> process;
    int port = 0;
};

// Starts the server on a free port with its standard error appended to logPattern ("%1": the
// port), and waits for its health answer; exits the tool when it never comes.
inline ServerProcess startServer(const QString& binary, const QString& url,
                                 const QStringList& extraArgs, const QString& logPattern) {
    ServerProcess s;
    s.port = freePort();
    s.process = std::make_unique<QProcess>();
    s.process->setStandardOutputFile(QProcess::nullDevice());
    s.process->setStandardErrorFile(logPattern.arg(s.port), QIODevice::Append);
    s.process->start(binary, QStringList{QStringLiteral("--listen"),
                                         QStringLiteral("127.0.0.1:%1").arg(s.port),
                                         QStringLiteral("--db"), url} +
                                 extraArgs);
    for (int i = 0; i < 300; ++i) {
        httplib::Client probe("127.0.0.1", s.port);
        if (auto res = probe.Get("/health"); res && res->status == 200)
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "o servidor na porta %d não respondeu\n", s.port);
    std::exit(2);
}

inline QString login(const QString& host, int port, const QString& password) {
    httplib::Client c(host.toStdString(), port);
    const QByteArray body =
        rpc::encodeRequest({rpc::kSessionModule,
                            QStringLiteral("Login"),
                            rpc::nextRequestId(),
                            QString(),
                            {{rpc::ArgKind::String, false, QStringLiteral("DEMO")},
                             {rpc::ArgKind::String, false, password}}});
    auto res = c.Post("/rpc", body.toStdString(), "application/cbor");
    if (!res || res->status != 200)
        return {};
    return rpc::decodeAnswer(QByteArray::fromStdString(res->body)).result.toString();
}

inline QString login(int port, const QString& password) {
    return login(QStringLiteral("127.0.0.1"), port, password);
}

} // namespace nfe::bench
