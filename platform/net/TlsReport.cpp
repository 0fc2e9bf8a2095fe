/*
 * Formats a time as a UTC "YYYY-MM-DD" date, or "?" when gmtime_r fails.
 */
#include "platform/net/TlsReport.h"

std::string utcDate(std::time_t time)
{
    std::tm parts{};
    if (!gmtime_r(&time, &parts))
        return "?";
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}
