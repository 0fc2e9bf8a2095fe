#include "protocols/smtp/SmtpReply.h"

namespace smtp {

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

}  // namespace smtp
