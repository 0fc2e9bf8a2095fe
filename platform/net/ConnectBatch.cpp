#include "platform/net/ConnectBatch.h"

#include "platform/net/TcpProbe.h"

#include <cerrno>
#include <system_error>

ConnectBatch::ConnectBatch(const std::vector<ConnectTarget>& targets, std::chrono::milliseconds timeout)
    : progress_(targets.size())
{
    threads_.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        try {
            threads_.emplace_back(&ConnectBatch::run, this, i, targets[i], timeout);
        } catch (const std::system_error&) {
            std::lock_guard guard(lock_);
            progress_[i] = {true, true, EAGAIN, EAGAIN};  // no thread: no socket either
        }
    }
}

ConnectBatch::~ConnectBatch()
{
    closeAll();
}

void ConnectBatch::run(std::size_t index, const ConnectTarget& target, std::chrono::milliseconds timeout)
{
    CancelScope scope(&stop_);
    TcpProbe probe(target.host, target.port, timeout);
    probe.resolve();  // a name that does not resolve fails at the connect
    const bool opened = probe.open();
    {
        std::lock_guard guard(lock_);
        progress_[index].opened = true;
        progress_[index].openError = opened ? 0 : probe.error();
    }
    changed_.set();
    const bool accepted = opened && probe.connect();
    probe.close();
    std::lock_guard guard(lock_);
    progress_[index].ended = true;
    progress_[index].connectError = accepted ? 0 : probe.error();
    changed_.set();
}

void ConnectBatch::waitFor(std::size_t index, bool Progress::*step)
{
    for (;;) {
        changed_.reset();  // before the test, so a change signalled after it is not lost
        {
            std::lock_guard guard(lock_);
            if (progress_[index].*step)
                return;
        }
        // Each thread's steps are bounded (the resolver's own time-outs, the connect time-out),
        // so this wait needs no deadline of its own.
        if (pollUntil(changed_.fd(), POLLIN, std::chrono::steady_clock::time_point::max()) != 0) {
            closeAll();  // stopped: every connect ends now, and every target has ended
            return;
        }
    }
}

int ConnectBatch::openError(std::size_t index)
{
    waitFor(index, &Progress::opened);
    std::lock_guard guard(lock_);
    return progress_[index].openError;
}

int ConnectBatch::connectError(std::size_t index)
{
    waitFor(index, &Progress::ended);
    std::lock_guard guard(lock_);
    return progress_[index].connectError;
}

void ConnectBatch::closeAll()
{
    stop_.raise();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}
