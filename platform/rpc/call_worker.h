#pragma once

// Runs a blocking exchange on a thread of its own while the calling thread waits. On the GUI
// thread the wait is a local event loop that ignores user input, so windows (the progress window
// above all) keep repainting while the server works; elsewhere the job simply runs in place.

#include <functional>
#include <memory>

class QThread;
class QObject;

namespace nfe::rpc {

class CallWorker {
public:
    CallWorker();
    ~CallWorker();
    CallWorker(const CallWorker&) = delete;
    CallWorker& operator=(const CallWorker&) = delete;

    // Runs job and rethrows whatever it threw.
    void run(const std::function<void()>& job);

private:
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives in thread_
};

} // namespace nfe::rpc
