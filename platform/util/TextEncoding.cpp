/*
 * Validates UTF-8 with decodeUtf8At, which checks one sequence, and isValidUtf8, which walks the
 * text by that sequence's length. GBK conversions run through iconv in convert, which grows its
 * output buffer until the whole input is converted or rejected.
 */
#include "TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace textenc {
namespace {

std::optional<std::string> convert(const char* to, const char* from, const std::string& text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;

    std::string out;
    // The first guess at the output size; E2BIG doubles it, and iconv resumes where it stopped
    // because `in` and `inLeft` have advanced.
    out.resize(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t outUsed = 0;
    bool ok = true;
    while (inLeft > 0) {
        // Taken again on each pass, since a resize may move the buffer.
        char* outPtr = out.data() + outUsed;
        size_t outLeft = out.size() - outUsed;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Progress is kept as an offset, so it survives the resize.
        outUsed = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ or EINVAL: not representable or truncated input
        break;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(outUsed);
    return out;
}

}  // namespace

std::size_t decodeUtf8At(std::string_view text, std::size_t i, char32_t& codePoint)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = byte(0);
    std::size_t length;
    char32_t value;
    // ASCII is always one byte.
    if (c < 0x80) { codePoint = c; return 1; }
    if ((c & 0xE0) == 0xC0) { length = 2; value = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { length = 3; value = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { length = 4; value = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is rejected.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the two-byte minimum 0x80, so it is rejected as overlong. ED A0 80
    // decodes to 0xD800, a surrogate, and is rejected too.
    if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

bool isValidUtf8(const std::string& text)
{
    char32_t ignored = 0;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length)
        if ((length = decodeUtf8At(text, i, ignored)) == 0)
            return false;
    return true;
}

std::optional<std::string> gbkToUtf8(const std::string& text)
{
    // GB18030 is the source encoding, so any GBK text converts as well.
    return convert("UTF-8", "GB18030", text);
}

std::optional<std::string> utf8ToGbk(const std::string& text)
{
    return convert("GBK", "UTF-8", text);
}

}  // namespace textenc
