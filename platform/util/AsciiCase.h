#pragma once

#include <string>
#include <string_view>

// Case changes of the ASCII letters only: protocol keywords, configuration names and
// skin names are ASCII, and other bytes (UTF-8 or GBK text) must stay as they are.
// Character classes of ASCII alone, whatever the locale (unlike <cctype>).
inline bool asciiIsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool asciiIsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool asciiIsAlnum(char c) { return asciiIsAlpha(c) || asciiIsDigit(c); }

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

inline bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

inline bool asciiStartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && asciiEqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}
