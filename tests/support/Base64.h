#pragma once

#include <string>
#include <string_view>

// The bytes of base64 `text`; decoding stops at the first '=' and skips characters outside
// the alphabet (line breaks, blanks).
inline std::string decodeBase64(std::string_view text)
{
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const std::size_t index = kAlphabet.find(c);
        if (index == std::string_view::npos)
            continue;
        value = value << 6 | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded.push_back(static_cast<char>(value >> bits & 0xFF));
        }
    }
    return decoded;
}
