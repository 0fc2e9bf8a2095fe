/*
 * Splits text at a delimiter string while dropping empty pieces, and trims blanks from both ends
 * of a string.
 */
#include "StringParser.h"

#include <algorithm>

void StringParser::tokenize(const std::string& text, const std::string& delimiter,
                            std::vector<std::string>& pieces)
{
    if (delimiter.empty()) {
        if (!text.empty())
            pieces.push_back(text);
        return;
    }
    std::string::size_type begin = 0;
    // `<=` lets the last piece be taken. After a trailing delimiter, begin moves past the end:
    // "a;" gives just "a".
    while (begin <= text.size()) {
        std::string::size_type end = text.find(delimiter, begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            pieces.push_back(text.substr(begin, end - begin));
        begin = end + delimiter.size();
    }
}

std::string StringParser::trim(const std::string& text)
{
    const auto begin = std::find_if_not(text.begin(), text.end(), isBlank);
    // The reverse search stops at `begin`, so an all-blank text gives an empty range rather than a
    // crossed one.
    const auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isBlank).base();
    return std::string(begin, end);
}
