// libFuzzer target: jsonQuoted on arbitrary bytes must give one valid JSON string: quoted,
// valid UTF-8, no raw control character, every backslash starting a known escape.
#include "platform/util/JsonText.h"
#include "platform/util/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string quoted = jsonQuoted(std::string(reinterpret_cast<const char*>(data), size));
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' || !textenc::isValidUtf8(quoted))
        __builtin_trap();
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        const auto c = static_cast<unsigned char>(quoted[i]);
        if (c < 0x20 || c == '"')
            __builtin_trap();
        if (c != '\\')
            continue;
        const char escaped = quoted[++i];
        if (escaped == 'u') {
            if (i + 4 >= quoted.size() - 1 ||
                quoted.substr(i + 1, 4).find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                __builtin_trap();
            i += 4;
        } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos || i + 1 >= quoted.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
