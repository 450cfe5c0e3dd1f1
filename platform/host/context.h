#pragma once

// What the host knows about the session: who is logged in, at which branch and date, where the
// application server is, the screens of other host modules, and the window-message hook of the
// active screen. The host fills one HostContext at login; the module reads it through the free
// functions below, and a test installs its own.

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>

class QEvent;
class QObject;

namespace host {

// Opens a screen of another host module; it may write results back into params (a cancel flag).
using ModuleOpener = std::function<void(QVariantList& params)>;
// Sees the key presses of the application before their target does; true eats the event.
using MessageHandler = std::function<bool(QObject* target, QEvent* event)>;

class HostContext {
public:
    QString operador;
    QString nomeOperador;
    QString filiProc;
    QString nomeFiliProc;
    bool moduFili = false;
    QString webURL = QStringLiteral("127.0.0.1");
    int webPort = 0;
    bool keepConnected = false;
    // The database the screens' reference lookups read (the application server's own database,
    // reached directly and read-only); empty when this host has none.
    QString databaseUrl;
    // The pictures of the kinds of code the host configures (DBPict), by kind.
    // Turns a bar code read at the counter into the product tree code; unset, the bar code is
    // taken as the code itself. An empty answer means no product has that bar code.
    std::function<QString(const QString& barCode)> barCodeLookup;
    // Product codes have the demo tree's three levels: group, line, product.
    QHash<QString, QString> pictures{{QStringLiteral("PRODUTO"), QStringLiteral("99.99.999")}};

    // The processing date of a branch; branches without their own date use the session's.
    QDate dataProc(const QString& branch) const;
    void setDataProc(const QDate& date) { sessionDate_ = date; }
    void setDataProc(const QString& branch, const QDate& date);

    void registerModule(const QString& code, ModuleOpener opener);
    bool hasModule(const QString& code) const { return modules_.contains(code.trimmed()); }
    // Runs the module's opener; false (after an error dialog) when no module has that code.
    bool loadModule(const QString& code, QVariantList& params) const;

private:
    QDate sessionDate_ = QDate::currentDate();
    QHash<QString, QDate> branchDates_;
    QHash<QString, ModuleOpener> modules_;
};

// The context in force: the one installed, else a default one (today, nobody logged in).
HostContext& context();
// Installs c (not owned); nullptr restores the default.
void setContext(HostContext* c);

// The host's globals, as the screens call them.
QString Operador();
QString NomeOperador();
QString FiliProc();
QString NomeFiliProc();
QDate DataProc(const QString& branch);
bool ModuFili();
QString WebURL();
int WebPort();
bool KeepConnected();
QString DatabaseUrl();
// Opens a screen of another host module by its code; params may come back changed.
bool LoadBPL(const QString& moduleCode, QVariantList& params);
bool LoadBPL(const QString& moduleCode, const QVariantList& params = {});

// The hook through which the host forwards key presses to the active screen: a screen sets it when
// activated and clears it (an empty handler) when deactivated or closed.
void SetMsgEventForm(MessageHandler handler);
const MessageHandler& MsgEventForm();

} // namespace host
