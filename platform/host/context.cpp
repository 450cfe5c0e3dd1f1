/*
 * Holds the session context, the free accessors that read it, and the key-press hook. context()
 * returns the installed HostContext or a static default. Each accessor reads through context(), so
 * setContext takes effect at once. SetMsgEventForm stores one handler and, on first use, installs
 * a single event filter on the application. That filter passes each key press, once, to the stored
 * handler.
 */
#include "platform/host/context.h"

#include "platform/host/dialogs.h"
#include "platform/host/guard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace host {

namespace {

HostContext* installed = nullptr;
MessageHandler messageHandler;

// A key press the focus widget ignores travels up to its parents; the hook sees it only once.
bool firstReceiver(QObject* target) {
    QWidget* focus = QApplication::focusWidget();
    // With a focus widget, only deliveries to that widget count; the repeat deliveries to its
    // parents are skipped.
    return focus ? target == focus : target->isWidgetType();
}

// One filter on the application object hands key presses to whichever screen holds the hook.
class MessageForwarder : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !messageHandler || !firstReceiver(target))
            return false;
        bool eaten = false;
        // Calling a copy keeps the callable alive if the handler sets an empty hook while it runs.
        const MessageHandler handler = messageHandler; // the handler may clear the hook
        guard([&] { eaten = handler(target, event); });
        return eaten;
    }
};

void ensureForwarder() {
    static QObject* forwarder = nullptr;
    // Without an application object nothing is installed and the static stays null, so a later
    // SetMsgEventForm tries again.
    if (forwarder || !QCoreApplication::instance())
        return;
    forwarder = new MessageForwarder;
    // Parenting the filter to the application deletes it along with the application.
    forwarder->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(forwarder);
}

} // namespace

QDate HostContext::dataProc(const QString& branch) const {
    // Keys are trimmed on both set and read, so "01 " and "01" name the same branch.
    return branchDates_.value(branch.trimmed(), sessionDate_);
}

void HostContext::setDataProc(const QString& branch, const QDate& date) {
    branchDates_.insert(branch.trimmed(), date);
}

void HostContext::registerModule(const QString& code, ModuleOpener opener) {
    modules_.insert(code.trimmed(), std::move(opener));
}

bool HostContext::loadModule(const QString& code, QVariantList& params) const {
    const auto found = modules_.constFind(code.trimmed());
    if (found == modules_.cend()) {
        // Passing false shows the error without stopping the caller, which receives false instead.
        MensErro(QStringLiteral("Módulo %1 não está disponível neste sistema.").arg(code.trimmed()),
                 false);
        return false;
    }
    (*found)(params);
    return true;
}

HostContext& context() {
    static HostContext fallback;
    return installed ? *installed : fallback;
}

void setContext(HostContext* c) {
    installed = c;
}

QString Operador() {
    return context().operador;
}
QString NomeOperador() {
    return context().nomeOperador;
}
QString FiliProc() {
    return context().filiProc;
}
QString NomeFiliProc() {
    return context().nomeFiliProc;
}
QDate DataProc(const QString& branch) {
    return context().dataProc(branch);
}
bool ModuFili() {
    return context().moduFili;
}
QString WebURL() {
    return context().webURL;
}
int WebPort() {
    return context().webPort;
}
bool KeepConnected() {
    return context().keepConnected;
}

QString DatabaseUrl() {
    return context().databaseUrl;
}

bool LoadBPL(const QString& moduleCode, QVariantList& params) {
    return context().loadModule(moduleCode, params);
}

bool LoadBPL(const QString& moduleCode, const QVariantList& params) {
    // The opener may write into params. The copy takes those writes, so a const caller sees none
    // of them.
    QVariantList copy = params;
    return context().loadModule(moduleCode, copy);
}

void SetMsgEventForm(MessageHandler handler) {
    messageHandler = std::move(handler);
    if (messageHandler)
        ensureForwarder();
}

const MessageHandler& MsgEventForm() {
    return messageHandler;
}

} // namespace host
