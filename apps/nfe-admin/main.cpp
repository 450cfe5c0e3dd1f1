// nfe-admin: database chores for an installation.
//   nfe-admin migrate --db URL
//   nfe-admin seed --db URL [--invoices N]
//   nfe-admin passwd --db URL OPERADOR      (new password read from standard input)
//   nfe-admin import-nfe --db URL ARQUIVO|PASTA...   (suppliers' NF-e XML files)

#include "appserver/demo/demo_closings.h"
#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "platform/db/database.h"
#include "platform/db/migrations.h"
#include "platform/db/password.h"
#include "platform/db/seed.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {

// Writes the message to standard error behind the program's prefix and returns 1, so each caller
// can `return fail(...)` straight out of main as the exit status.
int fail(const QString& message) {
    QTextStream(stderr) << "nfe-admin: " << message << '\n';
    return 1;
}

// Reads a single line from standard input and drops its line ending, so an empty line or end of
// input gives an empty string, which the passwd command then refuses.
QString readPassword() {
    QTextStream in(stdin);
    return in.readLine();
}

// The files named, and the XML files of the folders named, in name order.
QStringList nfeFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Anything that is not a directory is passed on as given, even a path that does not exist,
        // so such a path still gets its own result line in the import's output.
        if (!info.isDir()) {
            files << path;
            continue;
        }
        const QDir dir(path);
        // Only regular files in the folder itself are taken, sorted by name; subfolders are not
        // descended into.
        for (const QString& name : dir.entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")},
                                                 QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

// One line per file and a summary; non-zero when a file was refused or could not be stored.
int importNfe(QSqlDatabase& db, const QStringList& paths) {
    using namespace nfe::appserver::nfe_import;
    QTextStream out(stdout);
    int taken = 0, held = 0, refused = 0;
    for (const QString& file : nfeFiles(paths)) {
        // Each file is taken in on its own, so a refused file does not stop the ones after it.
        const IntakeResult r = takeInFile(db, file);
        out << file << ": " << describe(r) << '\n';
        // Flushed after every file so each result shows as soon as it is known, even while a long
        // batch is still running.
        out.flush();
        (r.outcome == Outcome::Taken         ? taken
         : r.outcome == Outcome::AlreadyHeld ? held
                                             : refused)++;
    }
    // The three counts add up to the number of files, because any outcome other than Taken or
    // AlreadyHeld was counted as refused.
    out << "NF-e: " << taken << " recebida(s), " << held << " já recebida(s), " << refused
        << " recusada(s) ou com falha.\n";
    // Files already held are not failures: running again over the same folder exits 0 as long as
    // nothing is refused.
    return refused ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Manutenção do banco de dados das notas fiscais de entrada"));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("comando"),
        QStringLiteral("migrate | seed | passwd OPERADOR | import-nfe ARQUIVO|PASTA..."));
    const QCommandLineOption dbOption(
        QStringLiteral("db"), QStringLiteral("URL do banco (sqlite:ARQUIVO ou postgresql://...)"),
        QStringLiteral("URL"));
    const QCommandLineOption invoicesOption(QStringLiteral("invoices"),
                                            QStringLiteral("Notas fiscais de demonstração"),
                                            QStringLiteral("N"), QStringLiteral("500"));
    parser.addOption(dbOption);
    parser.addOption(invoicesOption);
    // process() handles --help and option errors itself and ends the process on them.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // --db has no default here, so every command needs it; a missing command or a missing URL
    // exits 1 with the usage line.
    if (args.isEmpty() || !parser.isSet(dbOption))
        return fail(QStringLiteral(
            "uso: nfe-admin migrate|seed|passwd|import-nfe --db URL [--invoices N] [OPERADOR] "
            "[ARQUIVO|PASTA...]"));
    // Parsing the URL, opening the connection and every database step may throw; all of them land
    // in the one catch below, which prints the message and exits 1.
    try {
        const nfe::db::DatabaseUrl url = nfe::db::DatabaseUrl::parse(parser.value(dbOption));
        QSqlDatabase db = nfe::db::openConnection(url, QStringLiteral("nfe-admin"));
        const QString command = args.first();
        if (command == QLatin1String("migrate")) {
            const int applied = nfe::db::migrate(db);
            QTextStream(stdout) << "Migrações aplicadas: " << applied
                                << "; versão do esquema: " << nfe::db::schemaVersion(db) << '\n';
        } else if (command == QLatin1String("seed")) {
            bool ok = false;
            nfe::db::SeedOptions options;
            // Without --invoices the default "500" is parsed; "abc" fails toInt and "-3" fails the
            // sign check.
            options.invoices = parser.value(invoicesOption).toInt(&ok);
            if (!ok || options.invoices < 0)
                return fail(QStringLiteral("--invoices precisa de um número inteiro não negativo"));
            // Both seed and import-nfe migrate first, so they also work on an empty database
            // without a separate migrate run.
            nfe::db::migrate(db);
            nfe::db::seed(db, nfe::appserver::demo::withServerPaths(options));
            QTextStream(stdout) << "Dados de demonstração gravados (" << options.invoices
                                << " notas fiscais).\n";
        } else if (command == QLatin1String("passwd")) {
            if (args.size() != 2)
                return fail(QStringLiteral("informe o código do operador"));
            const QString password = readPassword();
            if (password.isEmpty())
                return fail(QStringLiteral("senha vazia não é aceita"));
            // The operator code is uppercased before the lookup, so "demo" and "DEMO" name the
            // same operator; the failure message shows the code as it was typed.
            if (!nfe::db::setOperatorPassword(db, args[1].toUpper(), password,
                                              nfe::db::kPasswordIterations))
                return fail(QStringLiteral("operador não cadastrado: ") + args[1]);
            QTextStream(stdout) << "Senha alterada.\n";
        } else if (command == QLatin1String("import-nfe")) {
            if (args.size() < 2)
                return fail(QStringLiteral("informe os arquivos ou pastas de NF-e"));
            nfe::db::migrate(db);
            // mid(1) drops the command word, which leaves only the files and folders.
            return importNfe(db, args.mid(1));
        } else {
            return fail(QStringLiteral("comando desconhecido: ") + command);
        }
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // Only commands that finish without an early return reach this line and exit with status 0.
    return 0;
}
