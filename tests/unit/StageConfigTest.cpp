/*
 * Checks how the network server list and the connect timeout are read from configuration text.
 * Each case loads its own text into the shared Config instance and then calls the reader, so the
 * result depends only on that text. Both tables cover defaults, bounds and malformed values.
 */
#include "checks/common/ConnectTimeout.h"
#include "checks/network/NetworkSettings.h"
#include "platform/util/Config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Slots 1..101 all set: which ones a run reads shows how far serverCount reaches.
std::string allSlots(const std::string& countLine)
{
    // The count line goes right after the section header, so an empty countLine leaves serverCount
    // unset and the default count applies.
    std::string config = "[NETWORKCHECK]\n" + countLine;
    for (int slot = 1; slot <= 101; ++slot)
        config += "server" + std::to_string(slot) + "=host" + std::to_string(slot) + "\n";
    return config;
}

// Builds the expected names host<first> to host<last>, both ends included.
std::vector<std::string> hosts(int first, int last)
{
    std::vector<std::string> names;
    for (int slot = first; slot <= last; ++slot)
        names.push_back("host" + std::to_string(slot));
    return names;
}

TEST(NetworkServerList, SlotsReadPerServerCount)
{
    struct Case {
        std::string config;
        std::vector<std::string> servers;
    };
    // With no count or a non-numeric count, three slots are read. Zero or a negative count reads
    // none, and a huge count is capped at kMaxServerSlots. Empty or blank values are skipped
    // rather than ending the list, so server1..4 yields b and d. Keys after another section header
    // are ignored.
    const Case cases[] = {
        {allSlots(""), hosts(1, 3)},
        {allSlots("serverCount=5\n"), hosts(1, 5)},
        {allSlots("serverCount=0\n"), {}},
        {allSlots("serverCount=-1\n"), {}},
        {allSlots("serverCount=abc\n"), hosts(1, 3)},
        {allSlots("serverCount=2147483647\n"), hosts(1, NetworkSettings::kMaxServerSlots)},
        {"[NETWORKCHECK]\nserver1=\nserver2=b\nserver3=  \nserver4=d\nserverCount=4\n", {"b", "d"}},
        {"[NETWORKCHECK]\nserver1=a\n[OTHER]\nserver2=b\n", {"a"}},
    };
    for (const Case& c : cases) {
        // The header takes 15 characters, so 40 characters of trace are enough to show which count
        // line failed.
        SCOPED_TRACE(c.config.substr(0, 40));
        Config::instance()->load(c.config);
        EXPECT_EQ(readNetworkSettings().servers, c.servers);
    }
}

TEST(ConnectTimeout, ConfiguredSecondsWithinBounds)
{
    struct Case {
        const char* config;
        std::chrono::milliseconds timeout;
    };
    // Values up to 600 are used as seconds, and 601 is clamped to 600. Zero, negative and
    // fractional values fall back to the 10 second default, as does an empty config.
    const Case cases[] = {
        {"", 10s},
        {"[COMMON]\nconnectTimeout=3\n", 3s},
        {"[COMMON]\nconnectTimeout=600\n", 600s},
        {"[COMMON]\nconnectTimeout=601\n", 600s},
        {"[COMMON]\nconnectTimeout=0\n", 10s},
        {"[COMMON]\nconnectTimeout=-4\n", 10s},
        {"[COMMON]\nconnectTimeout=2.5\n", 10s},
    };
    for (const Case& c : cases) {
        Config::instance()->load(c.config);
        EXPECT_EQ(configuredConnectTimeout(), c.timeout) << c.config;
    }
}

}  // namespace
