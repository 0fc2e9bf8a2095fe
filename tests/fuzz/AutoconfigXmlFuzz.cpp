// libFuzzer target: the autoconfig file reader. Whatever the bytes, a file is either
// unusable with a reason and no server, or usable with servers whose ports are real ports.
#include "checks/dns/clientconfig/AutoconfigXml.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const AutoconfigFile file =
        readAutoconfig(std::string_view(reinterpret_cast<const char*>(data), size), "user+tag@example.test");
    if (file.error.empty() == file.servers.empty())
        __builtin_trap();
    for (const PublishedServer& server : file.servers)
        if (server.port < 1 || server.port > 65535 || server.host.empty())
            __builtin_trap();
    return 0;
}
