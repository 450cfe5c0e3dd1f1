// nfe-cluster-host: one client host of the multi-server installation test, run as a process of
// its own like a real host.
//
//   nfe-cluster-host --address 127.0.0.1:PORT --db URL --password P --first N --closings K
//                    [--items I]
//
// Logs in through the address (HAProxy), closes K invoices numbered from N through the entry
// screen's retry frame, an operator answering "Sim" whenever the frame asks whether to reconnect,
// and ends with the connection check that proves its session is still good. A server killed
// under a closing is a failed call that the frame sends again with the same request id. Prints
// one summary line for the test:
//   closed=K retried=R asked=A abandoned=B logged-in=1

#include "platform/db/database.h"
#include "platform/host/dialogs.h"
#include "platform/rpc/net_connection.h"
#include "platform/rpc/session.h"
#include "remote/call_frame.h"
#include "tests/support/server/closing_audit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

using namespace nfe;
using namespace nfe::fixture::closing_calls;

namespace {

// The operator at this host: errors go to standard error, and every reconnect question is
// answered "Sim" after a moment's reading, up to a patience that ends in "Não".
class Operator : public host::Dialogs {
public:
    int asked = 0;

    void showError(const QString& text) override {
        std::fprintf(stderr, "erro: %s\n", qPrintable(text));
    }
    void showDetailError(const QString& text, const QString& detail) override {
        std::fprintf(stderr, "erro: %s | %s\n", qPrintable(text), qPrintable(detail));
    }
    int msgAlertEx(const QString& text, int, const QStringList&, int, int, int) override {
        std::fprintf(stderr, "pergunta: %s\n", qPrintable(text));
        QThread::msleep(500);
        return ++asked <= 20 ? 10 : 11;
    }
    int messageDlg(const QString& text, host::MsgDlgType, int) override {
        std::fprintf(stderr, "mensagem: %s\n", qPrintable(text));
        return 0;
    }
    void showProgress(QWidget*, int, const QString&) override {}
    void hideProgress() override {}
};

// Logging in is the login dialog's, outside the frame: a host that cannot reach a server at
// that moment tries again.
bool logIn(rpc::ClientSession& session, const QString& host, int port, const QString& password) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            session.login(host, port, QStringLiteral("DEMO"), password);
            return true;
        } catch (const rpc::TransportError& e) {
            std::fprintf(stderr, "login: %s\n", qPrintable(e.message()));
            QThread::msleep(250);
        }
    }
    return false;
}

// The connection check with the session the host started with: a server that lost the session
// refuses it, one that cannot be reached for a moment is tried again.
bool stillLoggedIn(host::TNetConnection& connection) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            connection.Reconnect();
            return true;
        } catch (const rpc::ServerError& e) {
            std::fprintf(stderr, "sessão: %s\n", qPrintable(e.message()));
            return false;
        } catch (const rpc::TransportError& e) {
            std::fprintf(stderr, "sessão: %s\n", qPrintable(e.message()));
            QThread::msleep(250);
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("host:porta"),
                                     QStringLiteral("a"));
    const QCommandLineOption database(QStringLiteral("db"), QStringLiteral("URL do banco"),
                                      QStringLiteral("url"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("senha"),
                                      QStringLiteral("p"));
    const QCommandLineOption first(QStringLiteral("first"), QStringLiteral("primeiro número"),
                                   QStringLiteral("n"));
    const QCommandLineOption closings(QStringLiteral("closings"), QStringLiteral("fechamentos"),
                                      QStringLiteral("k"));
    const QCommandLineOption items(QStringLiteral("items"), QStringLiteral("itens por nota"),
                                   QStringLiteral("i"), QStringLiteral("10"));
    cli.addOptions({address, database, password, first, closings, items});
    cli.process(app);
    const QStringList hostPort = cli.value(address).split(QLatin1Char(':'));
    if (hostPort.size() != 2 || !cli.isSet(database) || !cli.isSet(first) || !cli.isSet(closings))
        return 2;
    const QString host = hostPort[0];
    const int port = hostPort[1].toInt();

    // The reference lookups go straight to the database, as the screens' do.
    Draft draft;
    {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(cli.value(database)),
                                             QStringLiteral("lookups"));
        draft = closingDraft(db, cli.value(items).toInt());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lookups"));

    Operator clerk;
    host::setDialogs(&clerk);
    rpc::ClientSession session;
    if (!logIn(session, host, port, cli.value(password)))
        return 1;
    host::TNetConnection connection(QStringLiteral("netLancNFEntrada"));
    connection.ServerName = kModule;
    connection.setSession(&session);
    connection.OnBeforeConnect = [&](host::TNetConnection& c) {
        c.Host = host;
        c.Port = port;
    };
    remote::CallFrame frame;

    int closed = 0, retried = 0, abandoned = 0;
    for (int n = 0; n < cli.value(closings).toInt(); ++n) {
        Draft d = draft;
        d.number = QString::number(cli.value(first).toInt() + n);
        int attempts = 0;
        bool refused = false;
        try {
            frame.callWithRetry(connection, QStringLiteral("Fechando a nota fiscal..."), [&] {
                ++attempts;
                QList<rpc::Arg> args = closingArgs(d);
                const rpc::Value result = connection.call(QStringLiteral("FechaNotaFiscal"), args);
                // A closing the server refused comes back as its occurrence records.
                for (const data::PacketRow& row : result.toPacket().rows)
                    refused = refused || row.values.value(0).toString() == u"OCORR_ERRO";
            });
        } catch (...) {
            refused = true; // the frame gave up: the operator answered "Não"
        }
        if (refused) {
            std::fprintf(stderr, "nota %s não fechada\n", qPrintable(d.number));
            ++abandoned;
        } else {
            ++closed;
        }
        retried += attempts > 1;
    }
    const bool loggedIn = stillLoggedIn(connection);
    std::printf("closed=%d retried=%d asked=%d abandoned=%d logged-in=%d\n", closed, retried,
                clerk.asked, abandoned, loggedIn ? 1 : 0);
    return 0;
}
