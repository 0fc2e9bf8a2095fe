#pragma once

#include "platform/net/DnsClient.h"

#include <string>
#include <vector>

// Reads of the configuration section "DnsCheck" that need more than a plain default.
namespace dnsconfig {

extern const char* const SECTION;

// The public resolvers: "publicDns" split at ";" (blanks around entries trimmed); the
// built-in twelve when the key is absent, none when it is present but empty.
std::vector<std::string> publicResolvers();

// The file whose nameserver lines are the host's resolvers ("resolvConf").
std::string resolvConfPath();

// Per-query bounds: "queryTimeout" (milliseconds per attempt) and "queryRetries".
dns::DnsQueryLimits queryLimits();

// A count key ("mxcount", "cnamecount"), kept within 0..MAX_ENTRIES.
int entryCount(const std::string& key);
constexpr int MAX_ENTRIES = 1000;

}  // namespace dnsconfig
