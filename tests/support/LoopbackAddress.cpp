#include "tests/support/LoopbackAddress.h"

#include <unistd.h>

std::string processLoopbackAddress(int host)
{
    const int pid = static_cast<int>(::getpid());
    return "127." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 1) + "." +
           std::to_string(host);
}
