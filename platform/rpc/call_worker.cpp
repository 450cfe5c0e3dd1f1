#include "platform/rpc/call_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <exception>

namespace nfe::rpc {

CallWorker::CallWorker() = default;

CallWorker::~CallWorker() {
    if (thread_) {
        thread_->quit();
        thread_->wait();
        delete context_;
    }
}

void CallWorker::run(const std::function<void()>& job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        job();
        return;
    }
    if (!thread_) {
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("nfe-rpc-call"));
        context_ = new QObject;
        context_->moveToThread(thread_.get());
        thread_->start();
    }
    std::exception_ptr error;
    QEventLoop loop;
    QSemaphore finished;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            finished.release();
        },
        Qt::QueuedConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop may have been ended by someone else (an application quitting): never leave while
    // the job still uses this frame's variables.
    finished.acquire();
    if (error)
        std::rethrow_exception(error);
}

} // namespace nfe::rpc
