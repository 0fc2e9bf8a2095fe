#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// An event that stays signalled from set() until reset(); every waiter wakes.
class ManualResetEvent {
public:
    void set();
    void reset();
    // True when the event is (or becomes) signalled within `timeout`.
    bool wait(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool signalled_ = false;
};

// A manual-reset event that poll() can wait on together with sockets (an eventfd).
class PollableEvent {
public:
    PollableEvent();
    ~PollableEvent();
    PollableEvent(const PollableEvent&) = delete;
    PollableEvent& operator=(const PollableEvent&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void set();
    void reset();

private:
    int fd_;
};
