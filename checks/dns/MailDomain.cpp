/*
 * Converts a typed mail domain to its ASCII DNS form with libidn2, then checks the result against
 * DNS name and label lengths.
 */
#include "checks/dns/MailDomain.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr size_t kMaxName = 253;
constexpr size_t kMaxLabel = 63;

bool labelsFit(const std::string& name)
{
    if (name.empty() || name.size() > kMaxName)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        // The last label runs to the end: for "a.bc" the second pass has start 2, no dot, and
        // length 2.
        const size_t length = (dot == std::string::npos ? name.size() : dot) - start;
        if (length == 0 || length > kMaxLabel)
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

}  // namespace

bool mailDomainForDns(const std::string& typed, std::string& ascii)
{
    // An embedded NUL would end the c_str() text early, so such text is refused first.
    if (typed.empty() || typed.find('\0') != std::string::npos)
        return false;
    char* converted = nullptr;
    if (idn2_to_ascii_8z(typed.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
        return false;
    const std::unique_ptr<char, decltype(&std::free)> owner(converted, &std::free);
    ascii = converted;
    return labelsFit(ascii);
}
