#include "StringParser.h"

void StringParser::tokenize(const std::string& text, const std::string& delimiter,
                            std::vector<std::string>& pieces)
{
    if (delimiter.empty()) {
        if (!text.empty())
            pieces.push_back(text);
        return;
    }
    std::string::size_type begin = 0;
    while (begin <= text.size()) {
        std::string::size_type end = text.find(delimiter, begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            pieces.push_back(text.substr(begin, end - begin));
        begin = end + delimiter.size();
    }
}
