#pragma once

#include <chrono>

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

// An event that stays signalled from set() until reset(); every waiter wakes. A wait also
// ends when the waiting thread's cancel signal is raised.
class ManualResetEvent {
public:
    bool valid() const { return event_.valid(); }
    void set() { event_.set(); }
    void reset() { event_.reset(); }
    // 0 when the event is (or becomes) signalled within `timeout`, ETIMEDOUT when it is not,
    // ECANCELED when the calling thread's cancel signal was raised first.
    int wait(std::chrono::milliseconds timeout) const;

private:
    PollableEvent event_;
};
