#include "platform/rpc/call_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <exception>

namespace nfe::rpc {

namespace {

// Below this a frozen window goes unnoticed; above it the window must repaint.
constexpr auto kQuietWait = std::chrono::milliseconds(15);

} // namespace

CallWorker::~CallWorker() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CallWorker::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || (job_ && !done_); });
        if (stopping_)
            return;
        const std::function<void()>* job = job_;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*job)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        done_ = true;
        if (waiting_) {
            QEventLoop* loop = waiting_;
            QMetaObject::invokeMethod(
                loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
        }
        wake_.notify_all();
    }
}

void CallWorker::run(const std::function<void()>& job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        job();
        return;
    }
    std::unique_lock lock(mutex_);
    if (job_) {
        // A call started from the event loop of a call still waiting on this worker: run it here;
        // it queues on the transport behind the outer one.
        lock.unlock();
        job();
        return;
    }
    if (!thread_.joinable())
        thread_ = std::thread([this] { loop(); });
    job_ = &job;
    done_ = false;
    error_ = nullptr;
    wake_.notify_all();
    if (!wake_.wait_for(lock, kQuietWait, [this] { return done_; })) {
        QEventLoop events;
        waiting_ = &events;
        lock.unlock();
        events.exec(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        // The loop may have been ended by someone else (the application quitting): never leave
        // while the job still runs on this frame's variables.
        wake_.wait(lock, [this] { return done_; });
        waiting_ = nullptr;
    }
    job_ = nullptr;
    if (std::exception_ptr error = std::exchange(error_, nullptr))
        std::rethrow_exception(error);
}

} // namespace nfe::rpc
