#pragma once

#include <string>

// Case changes of the ASCII letters only: protocol keywords, configuration names and
// skin names are ASCII, and other bytes (UTF-8 or GBK text) must stay as they are.
inline std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline std::string asciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}
