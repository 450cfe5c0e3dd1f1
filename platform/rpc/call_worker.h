#pragma once

// Runs a blocking exchange on a thread of its own while the calling thread waits. On the GUI
// thread a call that is not over within a few milliseconds is waited for in a local event loop
// that ignores user input, so windows (the progress window above all) keep repainting while the
// server works; a quick call costs no trip through the event loop. Elsewhere the job simply runs
// in place.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;

namespace nfe::rpc {

class CallWorker {
public:
    CallWorker() = default;
    ~CallWorker();
    CallWorker(const CallWorker&) = delete;
    CallWorker& operator=(const CallWorker&) = delete;

    // Runs job and rethrows whatever it threw.
    void run(const std::function<void()>& job);

private:
    void loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* job_ = nullptr;
    std::exception_ptr error_;
    bool done_ = false;
    bool stopping_ = false;
    QEventLoop* waiting_ = nullptr; // the caller's event loop, once it entered one
};

} // namespace nfe::rpc
