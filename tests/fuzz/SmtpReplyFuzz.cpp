// libFuzzer target: SMTP reply handling. The input arrives in chunks split at 0xFF bytes, as
// a server might send it; each chunk is appended and the completion test run. A complete
// reply is measured (its first reply must end inside it) and searched for extensions.
#include "platform/util/AsciiCase.h"
#include "protocols/smtp/SmtpReply.h"
#include "tests/fuzz/ChunkedInput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    feedInChunks(input, [](const std::string& received) {
        if (!smtp::isCompleteReply(received))
            return false;
        const std::size_t first = smtp::firstReplyLength(received);
        if (first == std::string_view::npos || first > received.size() || received[first - 1] != '\n')
            __builtin_trap();
        for (const std::string_view keyword : {"STARTTLS", "AUTH", "8BITMIME"}) {
            if (smtp::hasExtension(received, keyword) && asciiUpper(received).find(keyword) == std::string::npos)
                __builtin_trap();
        }
        [[maybe_unused]] const bool ready = smtp::isReady(received);
        return true;
    });
    return 0;
}
