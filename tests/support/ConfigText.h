#pragma once

#include <string>

// `text` (an INI file) with the first "key = ..." line given `value`; the key is appended
// to the end when no line sets it.
inline std::string withSetting(std::string text, const std::string& key, const std::string& value)
{
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = std::min(text.find('\n', begin), text.size());
        const std::string line = text.substr(begin, end - begin);
        const size_t nameEnd = line.find_first_of(" \t=");
        if (line.compare(0, nameEnd, key) == 0 && line.find('=') != std::string::npos) {
            text.replace(begin, end - begin, key + " = " + value);
            return text;
        }
        begin = end + 1;
    }
    return text + "\n" + key + " = " + value + "\n";
}
