#include "platform/net/DnsQueryBatch.h"

#include <cerrno>
#include <system_error>

namespace dns {

QueryBatch::QueryBatch(const std::string& name, uint16_t type, const std::vector<SocketAddress>& servers,
                       const DnsQueryLimits& limits)
    : outcomes_(servers.size()),
      ended_(servers.size(), false),
      // EDNS and plain attempts, each with its retries and a TCP fall-back, and a margin.
      longestQuery_(2 * static_cast<long>(limits.timeoutMs) * (limits.retries + 2) + 1000)
{
    threads_.reserve(servers.size());
    for (size_t i = 0; i < servers.size(); ++i) {
        try {
            threads_.emplace_back(&QueryBatch::run, this, i, name, type, servers[i], limits);
        } catch (const std::system_error&) {
            std::lock_guard guard(lock_);
            ended_[i] = true;  // no thread: the resolver counts as unreachable
        }
    }
}

QueryBatch::~QueryBatch() { stopAll(); }

void QueryBatch::run(size_t index, const std::string& name, uint16_t type, const SocketAddress& server,
                     const DnsQueryLimits& limits)
{
    CancelScope scope(&stop_);
    QueryOutcome result;
    result.status = query(name, type, server, limits, result.records);
    std::lock_guard guard(lock_);
    outcomes_[index] = std::move(result);
    ended_[index] = true;
    someEnded_.set();
}

bool QueryBatch::ended(size_t index)
{
    std::lock_guard guard(lock_);
    return ended_[index];
}

void QueryBatch::stopAll()
{
    stop_.raise();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

const QueryOutcome& QueryBatch::outcome(size_t index)
{
    const auto deadline = std::chrono::steady_clock::now() + longestQuery_;
    for (;;) {
        someEnded_.reset();  // before the test, so an end signalled after it is not lost
        if (ended(index))
            break;
        if (pollUntil(someEnded_.fd(), POLLIN, deadline) != 0) {
            stopAll();  // cancelled (or, against all bounds, too late): every query ends now
            break;
        }
    }
    std::lock_guard guard(lock_);
    return outcomes_[index];
}

}  // namespace dns
