// nfe-appserver: serves the invoice entry's data modules over HTTP until SIGTERM or SIGINT.
//   nfe-appserver --listen 127.0.0.1:8211 --db postgresql://nfe@db.example:5432/nfe
//                 [--nfe-inbox /srv/nfe/entrada]   (suppliers' NF-e XML files dropped there)

#include "appserver/modules.h"
#include "appserver/nf_complemento/nfe_import/nfe_inbox.h"
#include "platform/rpcserver/app_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>

namespace {

// Returns 2, the exit status used for every rejected option and for a failed start.
int fail(const QString& message) {
    std::fprintf(stderr, "nfe-appserver: %s\n", qUtf8Printable(message));
    return 2;
}

// Every connection is a file descriptor: the usual soft limit of 1024 would cap the server far
// below the connections it is asked to hold.
void raiseOpenFileLimit(unsigned connections) {
    rlimit limit{};
    // If the limits cannot be read, the server goes on with whatever limit the process already
    // has.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Asks for the connection cap plus 256 spare descriptors, clipped to the hard limit: e.g. 4000
    // connections wants 4256, or 4096 if 4096 is the hard limit.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, rlim_t(connections) + 256);
    // A soft limit that is already high enough is never lowered.
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        // A refused raise only warns; the server still starts under the lower limit.
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            std::fprintf(stderr,
                         "nfe-appserver: não foi possível elevar o limite de arquivos abertos\n");
    }
}
} // namespace

int main(int argc, char** argv) {
    // Block the stop signals before any thread starts, so every thread inherits the mask and the
    // main thread alone receives them in sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv); // the SQL drivers are plugins and need it
    // The application name decides AppDataLocation below, so the default SQLite file lands in this
    // name's per-user data folder; nfe-host sets the same name.
    QCoreApplication::setApplicationName(QStringLiteral("nfe"));

    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Servidor de aplicação da entrada de notas fiscais"));
    cli.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Endereço e porta (padrão 127.0.0.1:8211)."),
                                    QStringLiteral("host:porta"), QStringLiteral("127.0.0.1:8211"));
    // The default URL points at nfe.db in that writable data folder.
    const QString defaultDb =
        QStringLiteral("sqlite:") +
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("nfe.db");
    const QCommandLineOption database(QStringLiteral("db"),
                                      QStringLiteral("URL do banco (padrão %1).").arg(defaultDb),
                                      QStringLiteral("url"), defaultDb);
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Threads de atendimento (padrão 16)."),
                                     QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption idle(
        QStringLiteral("session-idle-minutes"),
        QStringLiteral("Minutos sem uso até a sessão expirar (padrão 480)."), QStringLiteral("min"),
        QStringLiteral("480"));
    const QCommandLineOption connections(
        QStringLiteral("max-connections"),
        QStringLiteral("Conexões abertas ao mesmo tempo, de todos os endereços (padrão 4000)."),
        QStringLiteral("n"), QStringLiteral("4000"));
    const QCommandLineOption perAddress(
        QStringLiteral("max-connections-per-address"),
        QStringLiteral("Conexões abertas ao mesmo tempo por endereço de cliente (padrão 1000)."),
        QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption idleSeconds(
        QStringLiteral("idle-seconds"),
        QStringLiteral("Segundos sem tráfego até fechar uma conexão, entre requisições ou no meio "
                       "de uma (padrão 15)."),
        QStringLiteral("s"), QStringLiteral("15"));
    const QCommandLineOption requestSeconds(
        QStringLiteral("request-seconds"),
        QStringLiteral("Segundos para uma requisição chegar inteira, contados da abertura da "
                       "conexão ou da resposta anterior (padrão 30)."),
        QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption inbox(
        QStringLiteral("nfe-inbox"),
        QStringLiteral("Pasta de entrada de XML de NF-e: cada arquivo é recebido e movido para "
                       "lidos/ ou recusados/ (com o motivo)."),
        QStringLiteral("pasta"));
    cli.addOptions({listen, database, threads, idle, connections, perAddress, idleSeconds,
                    requestSeconds, inbox});
    cli.process(app);

    nfe::rpcserver::ServerOptions options;
    const QString address = cli.value(listen);
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool ok = colon > 0;
    options.host = address.left(colon);
    // The port is parsed only when the colon check passed; otherwise it is 0, which the range
    // check rejects as well.
    options.port = ok ? address.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || options.port <= 0 || options.port > 65535)
        return fail(QStringLiteral("--listen espera host:porta, recebeu \"%1\"").arg(address));
    options.threads = cli.value(threads).toInt(&ok);
    // Fewer than 2 worker threads are refused.
    if (!ok || options.threads < 2)
        return fail(QStringLiteral("--threads espera um número a partir de 2"));
    const int minutes = cli.value(idle).toInt(&ok);
    if (!ok || minutes < 1)
        return fail(QStringLiteral("--session-idle-minutes espera um número positivo"));
    options.sessionIdle = std::chrono::minutes(minutes);
    // The lambda shares ok with the checks above and writes into out even when the value is
    // rejected; toUInt fails on "-5", and 0 is refused explicitly.
    const auto positive = [&](const QCommandLineOption& option, unsigned& out) {
        out = cli.value(option).toUInt(&ok);
        return ok && out > 0;
    };
    unsigned seconds = 0, requestLimit = 0;
    // The checks stop at the first bad value, and one message covers all four options.
    if (!positive(connections, options.maxConnections) ||
        !positive(perAddress, options.maxConnectionsPerAddress) ||
        !positive(idleSeconds, seconds) || !positive(requestSeconds, requestLimit))
        return fail(QStringLiteral("--max-connections, --max-connections-per-address, "
                                   "--idle-seconds e --request-seconds esperam números positivos"));
    options.idleTimeout = std::chrono::seconds(seconds);
    options.requestTimeout = std::chrono::seconds(requestLimit);
    // The descriptor limit is raised before the server opens any socket.
    raiseOpenFileLimit(options.maxConnections);
    options.databaseUrl = cli.value(database);
    // For a sqlite: URL the file's folder is created first; mid(7) strips the seven characters of
    // "sqlite:".
    if (options.databaseUrl.startsWith(QLatin1String("sqlite:")))
        QDir().mkpath(QFileInfo(options.databaseUrl.mid(7)).absolutePath());

    nfe::rpcserver::AppServer server(options);
    // Modules go onto the dispatcher before start, so the very first request already finds them.
    nfe::appserver::serveStandardModules(server.dispatcher());
    try {
        // A failed start exits with status 2 and the exception's message.
        server.start();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // Logs server.port(), the port actually bound, rather than the requested one.
    std::fprintf(stderr, "nfe-appserver: escutando em %s:%d\n", qUtf8Printable(options.host),
                 server.port());
    // The inbox is optional, is created only once the server is listening, and parses its own copy
    // of the database URL.
    std::unique_ptr<nfe::appserver::nfe_import::NfeInbox> nfeInbox;
    if (cli.isSet(inbox)) {
        nfeInbox = std::make_unique<nfe::appserver::nfe_import::NfeInbox>(
            cli.value(inbox), nfe::db::DatabaseUrl::parse(options.databaseUrl));
        nfeInbox->start();
        std::fprintf(stderr, "nfe-appserver: caixa de NF-e em %s\n",
                     qUtf8Printable(cli.value(inbox)));
    }

    int signal = 0;
    // The main thread waits here; because the stop signals are blocked in every thread, they stay
    // pending until sigwait takes them instead of ending the process.
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "nfe-appserver: sinal %d recebido, encerrando\n", signal);
    // Shutdown stops the inbox first and the server after it.
    if (nfeInbox)
        nfeInbox->stop();
    server.stop();
    return 0;
}
