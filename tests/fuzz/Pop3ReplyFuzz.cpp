// libFuzzer target: POP3 reply handling. The first byte chooses the awaited terminator;
// the rest arrives in chunks split at 0xFF bytes, as a server might send it. Each chunk is
// appended and the completion test run; a complete reply is judged, listed and its time
// stamp digested.
#include "protocols/pop3/Pop3Reply.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view terminator = data[0] & 1 ? pop3::kMultiLineEnd : pop3::kLineEnd;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string received;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\xff', start);
        if (end == std::string_view::npos)
            end = input.size();
        received.append(input.substr(start, end - start));
        if (pop3::isReplyComplete(received, terminator)) {
            [[maybe_unused]] const bool negative = pop3::isNegative(received);
            for (const std::string& line : pop3::listingLines(received)) {
                if (line.find("\r\n") != std::string::npos || line == ".")
                    __builtin_trap();
            }
            const std::string stamp = pop3::apopTimestamp(received);
            if (!stamp.empty() && (stamp.front() != '<' || stamp.back() != '>'))
                __builtin_trap();
            if (pop3::apopDigest(stamp, received).size() != 32)
                __builtin_trap();
            received.clear();
        }
        start = end + 1;
    }
    return 0;
}
