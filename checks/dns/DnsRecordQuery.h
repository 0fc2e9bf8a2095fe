#pragma once

#include "platform/net/DnsClient.h"
#include "platform/net/DnsQueryBatch.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t DNS_TYPE_A = 1;
constexpr uint16_t DNS_TYPE_CNAME = 5;
constexpr uint16_t DNS_TYPE_SOA = 6;
constexpr uint16_t DNS_TYPE_MX = 15;
constexpr uint16_t DNS_TYPE_TXT = 16;
constexpr uint16_t DNS_TYPE_AAAA = 28;
constexpr uint16_t DNS_TYPE_SRV = 33;

// Query option: bypass the resolver cache (the client keeps none, so every answer
// comes from the resolver asked).
constexpr uint32_t DNS_QUERY_BYPASS_CACHE = 8;

// One query as a record check asks it.
struct DnsQueryParam {
    std::string queryName;
    uint16_t queryType = 0;
    uint32_t queryOptions = DNS_QUERY_BYPASS_CACHE;
    std::vector<SocketAddress> dnsServers;  // the checks give exactly one
    dns::DnsQueryLimits limits;
};

// Sends one query to the first of its resolvers (a failure outcome when it names none).
dns::QueryOutcome sendQuery(const DnsQueryParam& query);

// Sends one query and turns every record of the reply into text lines. False when the
// query failed; `message` then holds the reason. `resolver` names the resolver in the log.
bool getDnsInfo(std::string& message, const DnsQueryParam& query, const std::string& resolver,
                std::vector<std::string>& answers);
// The same for a query already answered.
bool answerLines(std::string& message, const std::string& queryName, const dns::QueryOutcome& outcome,
                 const std::string& resolver, std::vector<std::string>& answers);
