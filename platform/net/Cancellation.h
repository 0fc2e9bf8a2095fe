#pragma once

#include "platform/net/ManualResetEvent.h"

#include <poll.h>

#include <atomic>
#include <chrono>

// A one-way "stop now" signal that poll() can wait on beside sockets. Raised from any
// thread; once raised it stays raised.
class CancelSignal {
public:
    void raise();
    bool raised() const { return raised_.load(); }
    // Readable once raised.
    int fd() const { return event_.fd(); }

private:
    PollableEvent event_;
    std::atomic<bool> raised_{false};
};

// True when the calling thread's signal has been raised: a step about to send or connect
// stops before it begins.
bool cancelRaised();

// Makes `signal` the calling thread's signal for the scope's life.
//
//   CancelScope scope(&task->cancelSignal());
//   task->execute();   // every wait of platform/net ends with ECANCELED once raised
class CancelScope {
public:
    explicit CancelScope(CancelSignal* signal);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    CancelSignal* previous_;
};

// The one bounded wait of platform/net: polls `fds` (their revents are filled in) and the
// calling thread's cancel signal until `deadline`. 0 when at least one entry of `fds` is
// ready, ETIMEDOUT when the deadline passed, ECANCELED when the signal was raised (checked
// first), else the errno value of poll().
int pollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline);

// The same for one descriptor.
int pollUntil(int fd, short events, std::chrono::steady_clock::time_point deadline);
