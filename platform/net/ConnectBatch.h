#pragma once

#include "platform/net/Cancellation.h"
#include "platform/net/ManualResetEvent.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One host:port of a ConnectBatch.
struct ConnectTarget {
    std::string host;
    int port = 0;
};

// Connects to several targets at once and hands out each one's outcome in whatever order the
// caller decides in. Each target is one TcpProbe on a short-lived thread of its own (its name
// resolved there, its addresses in turn under its own time-out), with the probe's error values;
// an accepted connection is closed at once, nothing is sent. A wait that sees the calling
// thread's cancel signal raised ends every connect of the batch; so does closeAll() and the
// destructor: no connect outlives the batch.
//
//   ConnectBatch batch({{"a.example", 80}, {"b.example", 80}}, 10s);   // every connect starts
//   for (size_t i = 0; i < 2; ++i) {
//       if (batch.openError(i) != 0) continue;    // no socket could be made
//       if (batch.connectError(i) == 0) break;    // waits for target i only; later ones run on
//   }
class ConnectBatch {
public:
    ConnectBatch(const std::vector<ConnectTarget>& targets, std::chrono::milliseconds timeout);
    ~ConnectBatch();
    ConnectBatch(const ConnectBatch&) = delete;
    ConnectBatch& operator=(const ConnectBatch&) = delete;

    // Waits until target `index` has its socket (after resolving its name): the errno value
    // when none could be made (its connect never begins; EAGAIN when no thread could be
    // started for it), else 0.
    int openError(std::size_t index);
    // Waits until the connect to target `index` has ended: 0 when it was accepted, else as
    // TcpProbe::error() (ETIMEDOUT, ECANCELED once the batch is stopped, a negative
    // getaddrinfo code for a name that does not resolve, ...).
    int connectError(std::size_t index);
    // Ends every connect still running (ECANCELED) and waits for their threads.
    void closeAll();

private:
    struct Progress {
        bool opened = false;  // the open step is over (successful or not)
        bool ended = false;
        int openError = 0;
        int connectError = 0;
    };

    void run(std::size_t index, const ConnectTarget& target, std::chrono::milliseconds timeout);
    // Waits until `step` of target `index` is true; a stop of the calling thread stops the batch.
    void waitFor(std::size_t index, bool Progress::*step);

    CancelSignal stop_;
    PollableEvent changed_;
    std::mutex lock_;
    std::vector<Progress> progress_;
    std::vector<std::thread> threads_;
};
