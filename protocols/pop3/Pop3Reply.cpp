/*
 * Pure string helpers behind the POP3 client's replies: deciding when received bytes form a whole
 * reply, classifying it, splitting LIST output, and building the APOP login digest from the
 * greeting.
 */
#include "protocols/pop3/Pop3Reply.h"

#include "platform/util/AsciiCase.h"
#include "platform/util/Digest.h"
#include "platform/util/Secret.h"

namespace pop3 {

bool isReplyComplete(std::string_view received, std::string_view terminator)
{
    if (terminator == kLineEnd)
        return received.find(kLineEnd) != std::string_view::npos;
    if (!terminator.empty() && received.size() >= terminator.size() &&
        asciiEqualsIgnoringCase(received.substr(received.size() - terminator.size()), terminator))
        return true;
    // Lets a multi-line command end on its error line: with terminator ".\r\n", "-ERR no such
    // message\r\n" is complete though it has no dot line; the status test ignores case.
    return received.size() >= 4 && asciiEqualsIgnoringCase(received.substr(0, 4), "-ERR") &&
           received.ends_with(kLineEnd);
}

bool isNegative(std::string_view reply)
{
    return !reply.empty() && reply.front() == '-';
}

std::vector<std::string> listingLines(std::string_view reply)
{
    std::vector<std::string> lines;
    std::size_t start = reply.find(kLineEnd);
    // Without any CR LF there is no status line to skip; start stays 0, the loop then finds no
    // line end and the result is empty.
    start = start == std::string_view::npos ? 0 : start + kLineEnd.size();
    for (;;) {
        const std::size_t end = reply.find(kLineEnd, start);
        if (end == std::string_view::npos)
            break;
        const std::string_view line = reply.substr(start, end - start);
        if (line != ".")
            lines.emplace_back(line);
        start = end + kLineEnd.size();
    }
    return lines;
}

std::string apopTimestamp(std::string_view greeting)
{
    const std::size_t open = greeting.find('<');
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = greeting.find('>', open);
    if (close == std::string_view::npos)
        return {};
    return std::string(greeting.substr(open, close - open + 1));
}

std::string apopDigest(std::string_view timestamp, std::string_view password)
{
    std::string input;
    input.reserve(timestamp.size() + password.size());
    input.append(timestamp).append(password);
    // The concatenation holds the password in clear, so it is kept under a SecretWipe while it is
    // hashed.
    const SecretWipe wipe(input);
    return md5Hex(input);
}

}  // namespace pop3
