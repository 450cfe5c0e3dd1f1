#pragma once

// A multi-server installation on loopback for the tools and the test that drive one from outside:
// several nfe-appserver processes over one database behind HAProxy (Debian's package, run in the
// foreground with a config made from scripts/haproxy.cfg.in, health checks on GET /health).
// A server can be killed with SIGKILL and started again on its port. Every process started here
// is killed by the kernel when the thread that started it ends, so a caller that crashes leaves
// none behind; start, kill and restart from one long-lived thread.

#include "bench/support/server_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace nfe::bench {

// HAProxy as Debian installs it (/usr/sbin is not on every user's PATH); empty when missing.
inline QString findHaproxy() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(QStringLiteral("haproxy"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

struct ClusterOptions {
    QString serverBinary;
    QString databaseUrl;
    QString haproxyTemplate; // scripts/haproxy.cfg.in
    QString folder;          // where the generated config and every log go
    int servers = 2;
    QStringList serverArgs; // added to each server's command line
};

class Cluster {
public:
    // Starts the servers and HAProxy and waits until HAProxy counts every server up. Throws
    // std::runtime_error, having stopped what it started, when something does not come up.
    explicit Cluster(ClusterOptions options) : options_(std::move(options)) {
        try {
            start();
        } catch (...) {
            stopAll();
            throw;
        }
    }
    ~Cluster() { stopAll(); }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // Where the hosts connect.
    int port() const { return port_; }
    int serverCount() const { return int(servers_.size()); }
    int serverPort(int i) const { return servers_.at(size_t(i)).port; }

    // SIGKILL, as a machine that loses power or a process the kernel kills: nothing is closed.
    void kill(int i) {
        QProcess& p = *servers_.at(size_t(i)).process;
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
    }

    // Starts server i again on its port and waits for its health answer.
    void restart(int i) {
        servers_.at(size_t(i)).process = startServer(servers_.at(size_t(i)).port);
        waitForHealth(servers_.at(size_t(i)));
    }

    // Waits until HAProxy's checks count `up` servers in service; false when the wait ran out.
    bool waitUntilUp(int up, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int count = 0;
            for (const auto& [server, status] : column(QStringLiteral("status")))
                count += server != QLatin1String("BACKEND") && status.startsWith(u"UP");
            if (count == up)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Calls HAProxy has under way on server i.
    int callsUnderWay(int i) {
        return column(QStringLiteral("scur"))[QStringLiteral("app%1").arg(i + 1)].toInt();
    }

    // Calls HAProxy sent again after a server could not be reached or died before answering.
    long retries() { return column(QStringLiteral("wretr"))[QStringLiteral("BACKEND")].toLong(); }

private:
    struct Server {
        std::unique_ptr<QProcess> process;
        int port = 0;
    };

    // The child is killed when the thread that started it ends, however that happens.
    std::unique_ptr<QProcess> launch(const QString& program, const QStringList& args,
                                     const QString& log) {
        auto p = std::make_unique<QProcess>();
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->setStandardOutputFile(log, QIODevice::Append);
        p->setStandardErrorFile(log, QIODevice::Append);
        p->start(program, args);
        if (!p->waitForStarted(10000))
            throw std::runtime_error(
                QStringLiteral("cannot start %1: %2").arg(program, p->errorString()).toStdString());
        return p;
    }

    std::unique_ptr<QProcess> startServer(int port) {
        return launch(options_.serverBinary,
                      QStringList{QStringLiteral("--listen"),
                                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--db"),
                                  options_.databaseUrl} +
                          options_.serverArgs,
                      QDir(options_.folder).filePath(QStringLiteral("appserver-%1.log").arg(port)));
    }

    void waitForHealth(const Server& s) {
        for (int i = 0; i < 300 && s.process->state() == QProcess::Running; ++i) {
            httplib::Client probe("127.0.0.1", s.port);
            if (auto res = probe.Get("/health"); res && res->status == 200)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error(QStringLiteral("the server on port %1 did not answer /health "
                                                "(see its log in %2)")
                                     .arg(s.port)
                                     .arg(options_.folder)
                                     .toStdString());
    }

    void start() {
        const QString haproxy = findHaproxy();
        if (haproxy.isEmpty())
            throw std::runtime_error("haproxy not found: scripts/install-deps installs it");
        QFile in(options_.haproxyTemplate);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("cannot read %1").arg(options_.haproxyTemplate).toStdString());
        QString config = QString::fromUtf8(in.readAll());

        QString lines;
        for (int i = 0; i < options_.servers; ++i) {
            Server s;
            s.port = freePort();
            s.process = startServer(s.port);
            lines += QStringLiteral("    server app%1 127.0.0.1:%2\n").arg(i + 1).arg(s.port);
            servers_.push_back(std::move(s));
        }
        // The first server migrates the database; the others would wait on its lock anyway.
        for (const Server& s : servers_)
            waitForHealth(s);

        port_ = freePort();
        statsPort_ = freePort();
        config.replace(QStringLiteral("@BIND@"), QStringLiteral("127.0.0.1:%1").arg(port_))
            .replace(QStringLiteral("@STATS@"), QStringLiteral("127.0.0.1:%1").arg(statsPort_))
            .replace(QStringLiteral("@SERVERS@\n"), lines);
        const QString path = QDir(options_.folder).filePath(QStringLiteral("haproxy.cfg"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(config.toUtf8()) < 0)
            throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
        out.close();
        // -db: in the foreground, no daemon and no system service.
        haproxy_ = launch(haproxy, {QStringLiteral("-db"), QStringLiteral("-f"), path},
                          QDir(options_.folder).filePath(QStringLiteral("haproxy.log")));
        if (!waitUntilUp(options_.servers))
            throw std::runtime_error(QStringLiteral("HAProxy did not put the servers in service "
                                                    "(see %1/haproxy.log)")
                                         .arg(options_.folder)
                                         .toStdString());
    }

    // One column of HAProxy's statistics for the servers' backend, by server name ("BACKEND"
    // for the totals); empty while the page does not answer.
    std::map<QString, QString> column(const QString& name) {
        std::map<QString, QString> out;
        httplib::Client stats("127.0.0.1", statsPort_);
        stats.set_url_encode(false); // ";csv" must arrive as it is
        auto res = stats.Get("/;csv");
        if (!res || res->status != 200)
            return out;
        const QStringList rows = QString::fromStdString(res->body).split(QLatin1Char('\n'));
        if (rows.isEmpty())
            return out;
        const qsizetype at =
            rows.first().mid(2).split(QLatin1Char(',')).indexOf(name); // "# pxname,svname,..."
        for (const QString& row : rows) {
            const QStringList cells = row.split(QLatin1Char(','));
            if (at >= 0 && cells.size() > at && cells[0] == QLatin1String("appservers"))
                out[cells[1]] = cells[at];
        }
        return out;
    }

    void stopAll() {
        std::vector<QProcess*> all;
        if (haproxy_)
            all.push_back(haproxy_.get());
        for (Server& s : servers_)
            if (s.process)
                all.push_back(s.process.get());
        for (QProcess* p : all)
            p->terminate();
        for (QProcess* p : all)
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    ClusterOptions options_;
    std::vector<Server> servers_;
    std::unique_ptr<QProcess> haproxy_;
    int port_ = 0, statsPort_ = 0;
};

} // namespace nfe::bench
