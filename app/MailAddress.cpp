/*
 * Validates a typed mailbox address by byte rules and trims the blanks typed around it.
 * isValidMailAddress first refuses every forbidden separator pair, letting through only the "--"
 * of an "xn--" domain label. It then splits the address at the first "@" and the last "." and
 * checks the local part, the domain and the top level in turn. trimmedBlanks strips ASCII white
 * space and the three-byte ideographic space from both ends.
 */
#include "app/MailAddress.h"

#include <cctype>

namespace {

bool isAsciiAlnum(char c)
{
    // The cast keeps bytes above 0x7F non-negative for isalnum, and the 0x80 test keeps locale
    // letters out.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && std::isalnum(byte);
}

bool isAddressByte(char c)
{
    return isAsciiAlnum(c) || c == '-' || c == '.' || c == '_';
}

bool allAddressBytes(const std::string& text)
{
    for (char c : text)
        if (!isAddressByte(c))
            return false;
    return true;
}

// A pair found at `pos` that the address may hold: the "--" of a domain label beginning
// "xn--" (an A-label, the ASCII form of an internationalised name).
bool isALabelMark(const std::string& address, const std::string& pair, size_t pos)
{
    const auto at = address.find('@');
    // A "--" that starts before the third byte after "@" cannot belong to "xn--", so any "--" in
    // the local part is refused.
    if (pair != "--" || at == std::string::npos || pos < at + 3)
        return false;
    const size_t label = pos - 2;
    // The test ignores case: in "a@XN--p.cn" the "--" is at 4, the label starts at 2 right after
    // "@", and bytes 2 and 3 are "X" and "N".
    return (label == at + 1 || address[label - 1] == '.') && (address[label] | 0x20) == 'x' &&
           (address[label + 1] | 0x20) == 'n';
}

}  // namespace

bool isValidMailAddress(const std::string& address)
{
    if (address.size() < 2 || address.size() > 64)
        return false;
    for (const std::string pair : {"..", ".-", "._", "--", "-.", "-_", "__", "_.", "_-"})
        for (auto pos = address.find(pair); pos != std::string::npos; pos = address.find(pair, pos + 1))
            if (!isALabelMark(address, pair, pos))
                return false;
    const auto at = address.find('@');
    const auto lastDot = address.rfind('.');
    if (at == std::string::npos || at == 0 || lastDot == std::string::npos || at >= lastDot)
        return false;
    if (!allAddressBytes(address.substr(0, at)))
        return false;
    const std::string domain = address.substr(at + 1, lastDot - at - 1);
    if (domain.empty() || domain.back() == '.' || !isAsciiAlnum(domain.front()) || !allAddressBytes(domain))
        return false;
    return lastDot + 1 < address.size();  // the top level: present, not examined
}

std::string trimmedBlanks(const std::string& text)
{
    static const std::string kIdeographicSpace = "\xE3\x80\x80";
    size_t begin = 0;
    size_t end = text.size();
    const auto blankAt = [&text](size_t at, size_t limit) -> size_t {
        if (at < limit && std::isspace(static_cast<unsigned char>(text[at])) != 0)
            return 1;
        if (at + kIdeographicSpace.size() <= limit && text.compare(at, kIdeographicSpace.size(), kIdeographicSpace) == 0)
            return kIdeographicSpace.size();
        return 0;
    };
    // Each step skips 1 byte for an ASCII blank or 3 for the ideographic space, stopping at the
    // first other byte.
    for (size_t n; (n = blankAt(begin, end)) > 0;)
        begin += n;
    while (end > begin) {
        if (std::isspace(static_cast<unsigned char>(text[end - 1])) != 0)
            --end;
        else if (end - begin >= kIdeographicSpace.size() &&
                 text.compare(end - kIdeographicSpace.size(), kIdeographicSpace.size(), kIdeographicSpace) == 0)
            end -= kIdeographicSpace.size();
        else
            break;
    }
    return text.substr(begin, end - begin);
}
