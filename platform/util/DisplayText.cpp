/*
 * Turns untrusted text into displayable text by decoding one UTF-8 sequence at a time and writing
 * '?' for each invalid byte or control character. printableText is displayName with no limit, and
 * printableLines runs printableText on each CRLF-separated piece, putting the CRLFs back.
 */
#include "platform/util/DisplayText.h"

#include "platform/util/TextEncoding.h"

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F)             // C0, DEL, C1
           || c == 0x2028 || c == 0x2029                     // line and paragraph separators
           || c == 0x061C || c == 0x200E || c == 0x200F      // bidirectional marks
           || (c >= 0x202A && c <= 0x202E)                   // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069);                  // isolates
}

}  // namespace

std::string printableText(std::string_view text)
{
    // npos can never equal the character count, so the text is never cut.
    return displayName(text, std::string_view::npos);
}

std::string printableLines(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        // Only the CRLF pair splits lines; a lone CR or LF inside a piece becomes '?'.
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            shown += printableText(text.substr(start));
            break;
        }
        shown += printableText(text.substr(start, end - start));
        shown += "\r\n";
        start = end + 2;
    }
    return shown;
}

std::string displayName(std::string_view text, std::size_t limit)
{
    std::string shown;
    shown.reserve(text.size());
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        // The test runs before each character, so text of exactly `limit` characters ends without
        // "…". With limit 2, "abc" gives "ab…" and "ab" gives "ab". Each invalid byte counts as
        // one character.
        if (characters == limit)
            return shown + "…";
        char32_t c = 0;
        const std::size_t length = textenc::decodeUtf8At(text, i, c);
        if (length == 0 || isControl(c))
            shown += '?';
        else
            shown.append(text, i, length);
        // An invalid byte advances by one, so decoding resumes at the next byte.
        i += length == 0 ? 1 : length;
    }
    return shown;
}
