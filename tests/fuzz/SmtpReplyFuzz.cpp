// libFuzzer target: SMTP reply handling. The input arrives in chunks split at 0xFF bytes, as
// a server might send it; each chunk is appended and the completion test run. A complete
// reply is measured (its first reply must end inside it) and searched for extensions.
#include "platform/util/AsciiCase.h"
#include "protocols/smtp/SmtpReply.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string received;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\xff', start);
        if (end == std::string_view::npos)
            end = input.size();
        received.append(input.substr(start, end - start));
        if (smtp::isCompleteReply(received)) {
            const std::size_t first = smtp::firstReplyLength(received);
            if (first == std::string_view::npos || first > received.size() || received[first - 1] != '\n')
                __builtin_trap();
            for (const std::string_view keyword : {"STARTTLS", "AUTH", "8BITMIME"}) {
                if (smtp::hasExtension(received, keyword) &&
                    asciiUpper(received).find(keyword) == std::string::npos)
                    __builtin_trap();
            }
            [[maybe_unused]] const bool ready = smtp::isReady(received);
            received.clear();
        }
        start = end + 1;
    }
    return 0;
}
