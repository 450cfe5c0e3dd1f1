/*
 * A background thread polls one folder on a fixed period and hands each file to takeInFile only
 * once its size and modification time match what the previous look recorded. After intake, settle
 * moves the file into a subfolder. The seen_ map is rebuilt on every look. A file absent from a
 * pass therefore loses its history, and a file whose intake failed keeps its entry, so it is
 * retried. start() creates the folder and the thread. stop(), also run by the destructor, sets the
 * flag under the mutex and wakes the wait, so the thread ends without sitting out the rest of the
 * period.
 */
#include "appserver/nf_complemento/nfe_import/nfe_inbox.h"

#include "appserver/nf_complemento/nfe_import/nfe_intake.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace nfe::appserver::nfe_import {

namespace {

// Subfolder names under the inbox folder; settle compares its folder argument with kRefused to
// decide whether a reason file is written.
const QString kTaken = QStringLiteral("lidos");
const QString kRefused = QStringLiteral("recusados");

// A name the writer is still working under.
bool unfinished(const QString& name) {
    return name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".tmp")) ||
           name.endsWith(QLatin1String(".part"));
}

// A free name in the folder: the file's own, or with "-2", "-3"... before its suffix.
QString freeName(const QDir& dir, const QString& name) {
    const QFileInfo info(name);
    QString candidate = name;
    // Tries the name as given, then "-2", "-3" and so on until the name is free; completeBaseName
    // keeps every suffix but the last, so a taken "nota.v1.xml" becomes "nota.v1-2.xml".
    for (int n = 2; dir.exists(candidate); ++n)
        candidate = info.completeBaseName() + QStringLiteral("-%1").arg(n) +
                    (info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix());
    return candidate;
}

void log(const QString& line) {
    std::fprintf(stderr, "nfe-appserver: caixa de NF-e: %s\n", qUtf8Printable(line));
}

} // namespace

NfeInbox::NfeInbox(QString folder, db::DatabaseUrl database, std::chrono::milliseconds period)
    : folder_(std::move(folder)), database_(std::move(database)), period_(period) {}

NfeInbox::~NfeInbox() {
    stop();
}

void NfeInbox::start() {
    QDir().mkpath(folder_);
    thread_ = std::thread([this] {
        const QString name = QStringLiteral("nfe-inbox");
        {
            // The handle lives in the inner block so it is destroyed before removeDatabase drops
            // the named connection.
            QSqlDatabase db;
            std::unique_lock lock(mutex_);
            while (!stopping_) {
                // The lock is released during the look, so stop() can set the flag while a scan
                // runs.
                lock.unlock();
                try {
                    if (!db.isOpen())
                        db = db::openConnection(database_, name);
                    look(db);
                } catch (const std::exception& e) {
                    log(QString::fromUtf8(e.what()));
                }
                lock.lock();
                // The predicate makes the wait return as soon as stop() sets stopping_ and
                // notifies, and ignores spurious wakeups.
                wake_.wait_for(lock, period_, [this] { return stopping_; });
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
}

void NfeInbox::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

int NfeInbox::look(QSqlDatabase& db) {
    const QDir dir(folder_);
    QHash<QString, Seen> now;
    int settled = 0;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
        const QString name = f.fileName();
        if (unfinished(name))
            continue;
        const Seen current{f.size(), f.lastModified().toMSecsSinceEpoch()};
        const auto before = seen_.constFind(name);
        if (before == seen_.constEnd() || before->size != current.size ||
            before->modified != current.modified) {
            now.insert(name, current); // still being written, or new: look again next time
            continue;
        }
        const IntakeResult r = takeInFile(db, f.filePath());
        log(name + QStringLiteral(": ") + describe(r));
        // A failed intake keeps the entry with its current size and time, so an unchanged file is
        // tried again on the next look.
        if (r.outcome == Outcome::Failed) {
            now.insert(name, current);
            continue;
        }
        settle(name, r.outcome == Outcome::Refused ? kRefused : kTaken, r.detail);
        ++settled;
    }
    // Replacing the map drops names no longer in the folder and names just settled.
    seen_ = now;
    return settled;
}

void NfeInbox::settle(const QString& name, const QString& folder, const QString& reason) {
    QDir dir(folder_);
    dir.mkpath(folder);
    QDir target(dir.filePath(folder));
    const QString moved = freeName(target, name);
    if (!QFile::rename(dir.filePath(name), target.filePath(moved))) {
        log(QStringLiteral("não foi possível mover %1 para %2").arg(name, folder));
        return;
    }
    if (folder == kRefused) {
        QFile why(target.filePath(moved + QStringLiteral(".motivo.txt")));
        if (why.open(QIODevice::WriteOnly | QIODevice::Truncate))
            why.write((reason + QLatin1Char('\n')).toUtf8());
    }
}

} // namespace nfe::appserver::nfe_import
