#include "platform/net/JobBatch.h"

#include <system_error>

JobBatch::~JobBatch() { stopAll(); }

void JobBatch::add(std::function<void()> job)
{
    std::lock_guard guard(lock_);
    try {
        threads_.emplace_back([this, job = std::move(job)] {
            {
                CancelScope scope(&stop_);
                job();
            }
            std::lock_guard ended(lock_);
            --running_;
            someEnded_.set();
        });
        ++running_;
    } catch (const std::system_error&) {
        // no thread: the job's result stays as the caller preset it
    }
}

bool JobBatch::allEnded()
{
    std::lock_guard guard(lock_);
    return running_ == 0;
}

bool JobBatch::finish(std::chrono::steady_clock::time_point deadline)
{
    bool ended = true;
    for (;;) {
        someEnded_.reset();  // before the test, so an end signalled after it is not lost
        if (allEnded())
            break;
        if (pollUntil(someEnded_.fd(), POLLIN, deadline) != 0) {
            ended = false;
            break;
        }
    }
    stopAll();
    return ended;
}

void JobBatch::stopAll()
{
    if (!allEnded())
        stop_.raise();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}
