#pragma once

#include "platform/net/Cancellation.h"
#include "platform/net/ManualResetEvent.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Jobs run side by side, one short-lived thread each, with the batch's cancel signal as
// their threads' signal (so every wait of platform/net in a job ends when the batch stops).
// Each job writes only its own result; the caller reads them after finish().
//
//   JobBatch batch;
//   batch.add([&] { a = lookUp("a"); });
//   batch.add([&] { b = lookUp("b"); });
//   batch.finish(deadline);   // both ended, or stopped at the deadline or on a cancel
class JobBatch {
public:
    JobBatch() = default;
    ~JobBatch();
    JobBatch(const JobBatch&) = delete;
    JobBatch& operator=(const JobBatch&) = delete;

    // Starts `job` at once. A job whose thread cannot be made does not run.
    void add(std::function<void()> job);
    // Waits until every job has ended, `deadline` passes or the calling thread's cancel
    // signal is raised, then stops the jobs still running and joins them. True when every
    // job ended by itself.
    bool finish(std::chrono::steady_clock::time_point deadline);

private:
    bool allEnded();
    void stopAll();

    CancelSignal stop_;
    PollableEvent someEnded_;
    std::mutex lock_;
    size_t running_ = 0;
    std::vector<std::thread> threads_;
};
