// libFuzzer target: IMAP reply reading. The input arrives in chunks split at 0xFF bytes, as a
// server might send it: first the greeting (any complete line), then the reply to a command
// read up to its tagged line. The tag is the first byte ("a" for odd, "s" for even bytes, the
// login's and STARTTLS's tags).
#include "protocols/imap/ImapReply.h"
#include "tests/fuzz/ChunkedInput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string tag = data[0] & 1 ? "a" : "s";
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    bool greeted = false;
    feedInChunks(input, [&](const std::string& received) {
        if (!greeted) {
            greeted = imap::hasCompleteLine(received);
            return greeted;
        }
        const std::string line = imap::taggedLine(received, tag);
        if (line.empty())
            return false;
        // The tagged line is one whole line of what arrived, beginning with the tag.
        if (line.find("\r\n") != std::string::npos || received.find(line + "\r\n") == std::string::npos ||
            line.compare(0, tag.size() + 1, tag + " ") != 0)
            __builtin_trap();
        if (imap::isTaggedOk(line, tag) && line.size() < tag.size() + 3)
            __builtin_trap();
        return true;
    });
    return 0;
}
