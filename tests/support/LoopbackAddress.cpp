/*
 * Derives loopback addresses for this process from its pid, handing out scripted-server hosts in
 * turn through one shared atomic counter.
 */
#include "tests/support/LoopbackAddress.h"

#include <unistd.h>

#include <atomic>

std::string processLoopbackAddress(int host)
{
    const int pid = static_cast<int>(::getpid());
    // A pid of 12345 gives 127.50.96.host: 12345 / 250 = 49 and 12345 % 250 = 95, each plus one.
    return "127." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 1) + "." +
           std::to_string(host);
}

std::string uniqueLoopbackAddress()
{
    static std::atomic<int> next{0};
    return processLoopbackAddress(100 + next++ % 100);
}

std::string uniqueLoopbackAddress(int slot)
{
    return processLoopbackAddress(200 + slot);
}
