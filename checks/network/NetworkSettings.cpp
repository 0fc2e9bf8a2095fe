/*
 * Reads the network stage's server list from [NETWORKCHECK]: serverCount numbered slots, capped at
 * kMaxServerSlots, each read as server<n>.
 */
#include "checks/network/NetworkSettings.h"

#include "checks/common/ConnectTimeout.h"
#include "platform/log/Log.h"
#include "platform/util/Config.h"

namespace {

constexpr int kDefaultServerCount = 3;

}  // namespace

NetworkSettings readNetworkSettings()
{
    NetworkSettings settings{{}, configuredConnectTimeout()};
    const Config* config = Config::instance();
    int count = config->getIntValue("NETWORKCHECK", "serverCount", kDefaultServerCount);
    // A serverCount of 250 is logged and cut to 100, so server101 and above are never read; a zero
    // or negative count reads none.
    if (count > NetworkSettings::kMaxServerSlots) {
        PG_LOG(LM_ERROR, "NetworkCheckTask, [serverCount = %d, reading the first %d slots only]", count,
               NetworkSettings::kMaxServerSlots);
        count = NetworkSettings::kMaxServerSlots;
    }
    for (int slot = 1; slot <= count; ++slot) {
        std::string host = config->getStrValue("NETWORKCHECK", "server" + std::to_string(slot), "");
        // Blank slots are skipped, and later servers keep their relative order.
        if (host.empty())
            continue;
        PG_LOG(LM_INFO, "NetworkCheckTask, Found config http server:%s", host.c_str());
        settings.servers.push_back(std::move(host));
    }
    return settings;
}
