/*
 * Builds a JSON string literal byte by byte, escaping quotes, backslashes and control bytes. Valid
 * multi-byte UTF-8 is copied whole, and each byte that does not start a valid sequence becomes
 * U+FFFD.
 */
#include "platform/util/JsonText.h"

#include "platform/util/TextEncoding.h"

#include <cstdio>

std::string jsonQuoted(const std::string& text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (char32_t ignored = 0; const std::size_t length = textenc::decodeUtf8At(text, i, ignored)) {
            out.append(text, i, length);
            i += length - 1;
        } else {
            // Each bad byte gets its own U+FFFD, and the next byte is tried as a new start.
            out += "\xEF\xBF\xBD";
        }
    }
    out += '"';
    return out;
}
