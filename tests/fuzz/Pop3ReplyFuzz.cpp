// libFuzzer target: POP3 reply handling. The first byte chooses the awaited terminator;
// the rest arrives in chunks split at 0xFF bytes, as a server might send it. Each chunk is
// appended and the completion test run; a complete reply is judged, listed and its time
// stamp digested.
#include "protocols/pop3/Pop3Reply.h"
#include "tests/fuzz/ChunkedInput.h"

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
    feedInChunks(input, [terminator](const std::string& received) {
        if (!pop3::isReplyComplete(received, terminator))
            return false;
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
        return true;
    });
    return 0;
}
