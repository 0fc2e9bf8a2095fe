/*
 * Examines buffered IMAP reply text without touching a socket: whether a full line is present,
 * which CRLF-ended line carries a given tag, and whether that line's status word is OK.
 */
#include "protocols/imap/ImapReply.h"

#include "platform/util/AsciiCase.h"

namespace imap {

bool hasCompleteLine(std::string_view received)
{
    return received.find("\r\n") != std::string_view::npos;
}

std::string taggedLine(std::string_view received, std::string_view tag)
{
    size_t begin = 0;
    while (begin < received.size()) {
        const size_t end = received.find("\r\n", begin);
        if (end == std::string_view::npos)
            return std::string();  // the line is not complete yet
        const std::string_view line = received.substr(begin, end - begin);
        // The tag must be followed by a space, so tag "a" does not match "ab OK".
        if (line.size() > tag.size() && line.starts_with(tag) && line[tag.size()] == ' ')
            return std::string(line);
        begin = end + 2;
    }
    return std::string();
}

bool isTaggedOk(std::string_view line, std::string_view tag)
{
    if (line.size() <= tag.size() || !line.starts_with(tag) || line[tag.size()] != ' ')
        return false;
    const std::string_view rest = line.substr(tag.size() + 1);
    // Only the first word counts: "a ok [x]" is OK.
    return asciiUpper(std::string(rest.substr(0, rest.find(' ')))) == "OK";
}

}  // namespace imap
