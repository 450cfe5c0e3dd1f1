#include "platform/host/business/release.h"

#include "platform/host/business/host_link.h"
#include "platform/host/dialogs.h"

namespace host {

namespace {

const QString kAutoriza = QStringLiteral("Est.rdmAutoriza");
const QString kTitle = QStringLiteral("Liberação do Supervisor");

enum class Outcome { Granted, Cancelled, Refused };

struct Release {
    Outcome outcome = Outcome::Cancelled;
    QString reason;
};

// Asks for operator and password and has the server check and record them.
Release askRelease(const QString& prompt, const std::function<void(const Credentials&)>& confirm) {
    const std::optional<Credentials> typed = dialogs().askCredentials(kTitle, prompt);
    if (!typed)
        return {};
    if (const auto refused = business::refusalOf([&] { confirm(*typed); }))
        return {Outcome::Refused, *refused};
    return {Outcome::Granted, {}};
}

QString day(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

void Confirma_Liberacao(TNetConnection& netEstoque, TNetConnection& netAutoriza,
                        const QString& branch, bool& boAltLiberacao, const QDate& date) {
    if (boAltLiberacao)
        return;
    const QDateTime when(date, QTime(0, 0));
    {
        business::OpenForCall open(netEstoque);
        if (!netEstoque.AppServer(QStringLiteral("VerificaLiberacao"), {branch, when}).toBool())
            return;
    }
    business::OpenForCall open(netAutoriza);
    const QString prompt =
        QStringLiteral("A data %1 está fora do período de movimentação da filial %2.\n"
                       "Informe operador e senha do supervisor para liberar a operação.")
            .arg(day(date), branch);
    const QString motive = QStringLiteral("Data %1").arg(day(date));
    const Release r = askRelease(prompt, [&](const Credentials& c) {
        netAutoriza.AppServer(QStringLiteral("ConfirmaLiberacao"),
                              {branch, c.operador, c.senha, when, motive});
    });
    if (r.outcome == Outcome::Cancelled)
        throw EAbort();
    if (r.outcome == Outcome::Refused)
        MensErro(r.reason);
    boAltLiberacao = true;
}

bool CriaConf_Senha(const QString& branch, const QString& nrLanctoNF) {
    const QString prompt = QStringLiteral("Liberação do lançamento %1 da filial %2.\n"
                                          "Informe operador e senha do supervisor.")
                               .arg(nrLanctoNF, branch);
    const QString motive = QStringLiteral("Lançamento %1").arg(nrLanctoNF);
    const Release r = askRelease(prompt, [&](const Credentials& c) {
        business::callHost(kAutoriza, QStringLiteral("ConfirmaLiberacao"),
                           {branch, c.operador, c.senha, QDateTime(), motive});
    });
    if (r.outcome == Outcome::Refused)
        MensErro(r.reason, false);
    return r.outcome == Outcome::Granted;
}

} // namespace host
