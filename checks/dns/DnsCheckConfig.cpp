/*
 * Reads the "DnsCheck" section through the Config singleton on every call; nothing is cached.
 * Timeout and retries outside their ranges fall back to the defaults with a logged error rather
 * than being clamped, while entry counts are clamped to their bounds.
 */
#include "checks/dns/DnsCheckConfig.h"

#include "platform/log/Log.h"
#include "platform/util/Config.h"
#include "platform/util/StringParser.h"

#include <algorithm>

namespace dnsconfig {

const char* const SECTION = "DnsCheck";

namespace {

const char* const kDefaultPublicDns =
    "202.106.0.20;202.106.127.1;114.114.114.114;114.114.115.115;1.2.4.8;210.2.4.8;"
    "223.5.5.5;223.6.6.6;208.67.222.222;208.67.220.220;8.8.8.8;8.8.4.4";

// Accepted ranges: queryTimeout 1..30000 ms (default 2000), queryRetries 0..5 (default 1).
constexpr int kDefaultTimeoutMs = 2000;
constexpr int kMaxTimeoutMs = 30000;
constexpr int kDefaultRetries = 1;
constexpr int kMaxRetries = 5;

// The key's value when it lies in [low, high]; otherwise the default, with a log line.
int boundedInt(const std::string& key, int defaultValue, int low, int high)
{
    const int value = Config::instance()->getIntValue(SECTION, key, defaultValue);
    // For example, queryTimeout = 0 or 60000 gives 2000 and one log line, and queryRetries = 6
    // gives 1.
    if (value >= low && value <= high)
        return value;
    PG_LOG(LM_ERROR, "DnsCheckTask, [%s = %d is out of range %d..%d, using %d]", key.c_str(), value, low, high,
           defaultValue);
    return defaultValue;
}

}  // namespace

std::vector<std::string> publicResolvers()
{
    std::vector<std::string> pieces;
    StringParser::tokenize(Config::instance()->getStrValue(SECTION, "publicDns", kDefaultPublicDns), ";", pieces);
    std::vector<std::string> resolvers;
    for (const std::string& piece : pieces) {
        std::string entry = StringParser::trim(piece);
        // Pieces that are empty after trimming are dropped, so "a; ;b" gives two resolvers.
        if (!entry.empty())
            resolvers.push_back(std::move(entry));
    }
    return resolvers;
}

std::string resolvConfPath()
{
    return Config::instance()->getStrValue(SECTION, "resolvConf", "/etc/resolv.conf");
}

dns::DnsQueryLimits queryLimits()
{
    dns::DnsQueryLimits limits;
    limits.timeoutMs = boundedInt("queryTimeout", kDefaultTimeoutMs, 1, kMaxTimeoutMs);
    limits.retries = boundedInt("queryRetries", kDefaultRetries, 0, kMaxRetries);
    return limits;
}

int entryCount(const std::string& key)
{
    const int count = Config::instance()->getIntValue(SECTION, key, 0);
    // A count above 1000 gives 1000 with a log line; a negative count gives 0 without one.
    if (count > MAX_ENTRIES) {
        PG_LOG(LM_ERROR, "DnsCheckTask, [%s = %d is too large, reading the first %d entries]", key.c_str(), count,
               MAX_ENTRIES);
        return MAX_ENTRIES;
    }
    return std::max(count, 0);
}

}  // namespace dnsconfig
