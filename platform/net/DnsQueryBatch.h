#pragma once

#include "platform/net/Cancellation.h"
#include "platform/net/DnsClient.h"
#include "platform/net/ManualResetEvent.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dns {

// What one resolver of a batch answered.
struct QueryOutcome {
    int status = DNS_STATUS_UNREACHABLE;
    std::vector<DnsRecord> records;
};

// Asks several resolvers the same question at once (one short-lived thread each, every
// query with its own retries and TCP fall-back) and hands out their outcomes in whatever
// order the caller decides in. Destroying the batch stops the queries still running.
//
//   QueryBatch batch(name, type, resolvers, limits);
//   for (size_t i = 0; i < resolvers.size(); ++i)
//       if (batch.outcome(i).status == DNS_STATUS_SUCCESS) break;   // later ones are stopped
class QueryBatch {
public:
    QueryBatch(const std::string& name, uint16_t type, const std::vector<SocketAddress>& servers,
               const DnsQueryLimits& limits);
    ~QueryBatch();
    QueryBatch(const QueryBatch&) = delete;
    QueryBatch& operator=(const QueryBatch&) = delete;

    // Waits until the query to servers[index] has ended. When the calling thread's cancel
    // signal is raised meanwhile, every query of the batch is stopped and ends as a failure.
    const QueryOutcome& outcome(size_t index);

private:
    void run(size_t index, const std::string& name, uint16_t type, const SocketAddress& server,
             const DnsQueryLimits& limits);
    bool ended(size_t index);
    void stopAll();

    CancelSignal stop_;
    PollableEvent someEnded_;
    std::mutex lock_;
    std::vector<QueryOutcome> outcomes_;
    std::vector<bool> ended_;
    std::vector<std::thread> threads_;
    std::chrono::milliseconds longestQuery_;
};

}  // namespace dns
