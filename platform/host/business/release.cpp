/*
 * Runs the supervisor-release flow. askRelease shows the credentials dialog and hands the typed
 * pair to a confirm callback. That callback asks the authorisation module either to record a grant
 * for one invoice (grantFor) or only to confirm the release. A refusal arrives in one of two ways:
 * as a ServerError of kind Refused, or as a zero grant with a reason. Both end as
 * Outcome::Refused. Confirma_Liberacao first asks the stock module whether the date needs a
 * release at all; CriaConf_Senha always asks.
 */
#include "platform/host/business/release.h"

#include "platform/host/business/host_link.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"

namespace host {

namespace {

const QString kAutoriza = QStringLiteral("Est.rdmAutoriza");
const QString kTitle = QStringLiteral("Liberação do Supervisor");

enum class Outcome { Granted, Cancelled, Refused };

// Defaults to Cancelled, so the empty return from askRelease means the dialog was dismissed.
struct Release {
    Outcome outcome = Outcome::Cancelled;
    QString reason;
    qint64 grant = 0;
};

// What the server answers for the typed supervisor: the grant's id (0 when the release leaves
// no grant), or the reason it refused him.
struct ServerAnswer {
    qint64 grant = 0;
    std::optional<QString> refusal;
};

// Asks for operator and password and has the server check and record them.
Release askRelease(const QString& prompt,
                   const std::function<ServerAnswer(const Credentials&)>& confirm) {
    const std::optional<Credentials> typed = dialogs().askCredentials(kTitle, prompt);
    if (!typed)
        return {};
    ServerAnswer answer;
    // A Refused server error thrown by confirm lands here as text; any other error leaves
    // askRelease.
    if (const auto refused = business::refusalOf([&] { answer = confirm(*typed); }))
        answer.refusal = refused;
    if (answer.refusal)
        return {Outcome::Refused, *answer.refusal, 0};
    return {Outcome::Granted, {}, answer.grant};
}

// Records the supervisor's confirmation as a grant for one invoice, which the server accepts
// once, from this operator, in the closing or deletion of that invoice.
ServerAnswer grantFor(TNetConnection& netAutoriza, const QString& branch, const QString& launch,
                      const Credentials& c, const QDateTime& when, const QString& motive) {
    QString refusal;
    const nfe::rpc::Value id =
        netAutoriza.AppServer(QStringLiteral("ConcedeLiberacao"),
                              {branch, launch, c.operador, c.senha, when, motive, Ref(refusal)});
    // A non-integer or non-positive id counts as a refusal. The reason is the server's text when
    // it filled the out-parameter, else a generic message.
    const qint64 grant = id.type() == nfe::rpc::ValueType::Integer ? id.toInteger() : 0;
    if (grant <= 0)
        return {0, refusal.isEmpty() ? QStringLiteral("Liberação recusada.") : refusal};
    return {grant, std::nullopt};
}

QString day(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

void Confirma_Liberacao(TNetConnection& netEstoque, TNetConnection& netAutoriza,
                        const QString& branch, bool& boAltLiberacao, const QDate& date,
                        const QString& nrLanctoNF, qint64* grant) {
    if (boAltLiberacao)
        return;
    const QDateTime when(date, QTime(0, 0));
    {
        business::OpenForCall open(netEstoque);
        // A false answer means the date lies within the branch's period and needs no release.
        if (!netEstoque.AppServer(QStringLiteral("VerificaLiberacao"), {branch, when}).toBool())
            return;
    }
    business::OpenForCall open(netAutoriza);
    const QString prompt =
        QStringLiteral("A data %1 está fora do período de movimentação da filial %2.\n"
                       "Informe operador e senha do supervisor para liberar a operação.")
            .arg(day(date), branch);
    const QString motive = QStringLiteral("Data %1").arg(day(date));
    const Release r = askRelease(prompt, [&](const Credentials& c) -> ServerAnswer {
        if (!nrLanctoNF.isEmpty())
            return grantFor(netAutoriza, branch, nrLanctoNF, c, when, motive);
        netAutoriza.AppServer(QStringLiteral("ConfirmaLiberacao"),
                              {branch, c.operador, c.senha, when, motive});
        return {};
    });
    // Cancelling aborts silently. A refusal goes through MensErro, which with its default argument
    // stops the action, so only a grant reaches the flag below.
    if (r.outcome == Outcome::Cancelled)
        throw EAbort();
    if (r.outcome == Outcome::Refused)
        MensErro(r.reason);
    boAltLiberacao = true;
    if (grant)
        *grant = r.grant;
}

bool CriaConf_Senha(const QString& branch, const QString& nrLanctoNF, qint64* grant) {
    const QString prompt = QStringLiteral("Liberação do lançamento %1 da filial %2.\n"
                                          "Informe operador e senha do supervisor.")
                               .arg(nrLanctoNF, branch);
    const QString motive = QStringLiteral("Lançamento %1").arg(nrLanctoNF);
    TNetConnection netAutoriza;
    netAutoriza.ServerName = kAutoriza;
    netAutoriza.Host = WebURL();
    netAutoriza.Port = WebPort();
    const Release r = askRelease(prompt, [&](const Credentials& c) {
        // The invoice grant carries a null QDateTime here, whereas Confirma_Liberacao passes the
        // checked day.
        return grantFor(netAutoriza, branch, nrLanctoNF, c, QDateTime(), motive);
    });
    // Passing false shows the reason and returns, so the function can answer false to its caller.
    if (r.outcome == Outcome::Refused)
        MensErro(r.reason, false);
    if (grant)
        *grant = r.grant;
    return r.outcome == Outcome::Granted;
}

} // namespace host
