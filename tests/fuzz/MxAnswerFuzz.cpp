// libFuzzer target: the MX answer parser on arbitrary datagrams, and the query builder on
// arbitrary names.
#include "protocols/smtp/MxQuery.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto names = mx::parseAnswer(data, size)) {
        for (const std::string& name : *names) {
            if (name.empty() || name.size() > 255)
                __builtin_trap();
        }
    }
    const auto query = mx::buildQuery(std::string_view(reinterpret_cast<const char*>(data), size));
    if (query && query->size() > mx::kMaxMessage)
        __builtin_trap();
    return 0;
}
