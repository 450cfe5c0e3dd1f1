#pragma once

// The server's inbox folder: suppliers' XML files dropped there (by a mail rule, a download of the
// tax authority's distribution service, a person) are taken in, then moved to lidos/, or to
// recusados/ with NAME.motivo.txt beside them. A file is read only once its writer is done with
// it: a name beginning with "." or ending in ".tmp" or ".part" is never read (the writer renames
// it into place), and any other file must keep its size and modification time from one look to
// the next. A database failure leaves the file where it is, to be tried again.

#include "platform/db/database.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace nfe::appserver::nfe_import {

class NfeInbox {
public:
    NfeInbox(QString folder, db::DatabaseUrl database,
             std::chrono::milliseconds period = std::chrono::seconds(2));
    ~NfeInbox();
    NfeInbox(const NfeInbox&) = delete;
    NfeInbox& operator=(const NfeInbox&) = delete;

    // Looks at the folder on a thread of its own, with a connection of its own, until stop().
    void start();
    void stop();

    // One look: takes in the files that stood still since the previous look; answers how many
    // were taken in or refused.
    int look(QSqlDatabase& db);

private:
    struct Seen {
        qint64 size = -1;
        qint64 modified = 0;
    };
    void settle(const QString& name, const QString& folder, const QString& reason);

    QString folder_;
    db::DatabaseUrl database_;
    std::chrono::milliseconds period_;
    QHash<QString, Seen> seen_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace nfe::appserver::nfe_import
