/*
 * Reads [COMMON] connectTimeout on every call and keeps it within 1 to kMaxConnectTimeoutSeconds.
 * For example, 0 or -5 gives 10 seconds and 900 gives 600, and each of these corrections is
 * logged.
 */
#include "checks/common/ConnectTimeout.h"

#include "platform/log/Log.h"
#include "platform/util/Config.h"

std::chrono::milliseconds configuredConnectTimeout()
{
    int seconds =
        Config::instance()->getIntValue("COMMON", "connectTimeout", kDefaultConnectTimeoutSeconds);
    if (seconds < 1) {
        PG_LOG(LM_ERROR, "ConnectTimeout, [connectTimeout = %d is below 1, using %d]", seconds,
               kDefaultConnectTimeoutSeconds);
        seconds = kDefaultConnectTimeoutSeconds;
    } else if (seconds > kMaxConnectTimeoutSeconds) {
        PG_LOG(LM_ERROR, "ConnectTimeout, [connectTimeout = %d is above %d, using %d]", seconds,
               kMaxConnectTimeoutSeconds, kMaxConnectTimeoutSeconds);
        seconds = kMaxConnectTimeoutSeconds;
    }
    // The seconds convert without loss to the milliseconds return type, so 600 becomes 600000 ms.
    return std::chrono::seconds(seconds);
}
