/*
 * Tests raw server text against the SMTP reply format: whether a buffer ends in a complete reply,
 * where the first reply ends, whether a reply carries a code, and whether an EHLO reply lists an
 * extension. Every function reads a string_view over the caller's buffer and keeps no state.
 */
#include "protocols/smtp/SmtpReply.h"

#include "platform/util/AsciiCase.h"

#include <algorithm>

namespace smtp {

// Only the last line decides. "250-a\r\n250 b\r\n" ends with "250 b\r", whose fourth character is
// a blank, so it is complete. A last line shorter than four characters also counts as final.
bool isCompleteReply(std::string_view received)
{
    if (!received.ends_with('\n'))
        return false;
    const std::string_view withoutEnd = received.substr(0, received.size() - 1);
    const std::size_t previousEnd = withoutEnd.rfind('\n');
    const std::string_view lastLine =
        previousEnd == std::string_view::npos ? withoutEnd : withoutEnd.substr(previousEnd + 1);
    return lastLine.size() < 4 || lastLine[3] != '-';
}

bool hasCode(std::string_view reply, std::string_view code)
{
    return reply.substr(0, 3) == code;
}

// Walks line by line. With "250-a\n250 b\n354 go\n" it returns 12, the end of "250 b\n".
std::size_t firstReplyLength(std::string_view received)
{
    std::size_t begin = 0;
    while (begin < received.size()) {
        const std::size_t end = received.find('\n', begin);
        if (end == std::string_view::npos)
            return std::string_view::npos;
        const std::string_view line = received.substr(begin, end - begin);
        if (line.size() < 4 || line[3] != '-')
            return end + 1;
        begin = end + 1;
    }
    return std::string_view::npos;
}

// The search starts after the first line, which holds the greeting rather than an extension. The
// keyword is the first word after the code and its separator.
bool hasExtension(std::string_view ehloReply, std::string_view keyword)
{
    std::size_t begin = ehloReply.find('\n');
    while (begin != std::string_view::npos && begin + 1 < ehloReply.size()) {
        ++begin;
        const std::size_t end = std::min(ehloReply.find('\n', begin), ehloReply.size());
        std::string_view line = ehloReply.substr(begin, end - begin);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() > 4 && line.starts_with("250") && (line[3] == '-' || line[3] == ' ')) {
            const std::string_view words = line.substr(4);
            const std::string_view first = words.substr(0, words.find(' '));
            if (asciiEqualsIgnoringCase(first, keyword))
                return true;
        }
        begin = end < ehloReply.size() ? end : std::string_view::npos;
    }
    return false;
}

}  // namespace smtp
