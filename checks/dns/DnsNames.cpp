/*
 * Strips at most one trailing dot, then compares or lowers names by ASCII letters only.
 */
#include "checks/dns/DnsNames.h"

#include "platform/util/AsciiCase.h"

namespace dnsname {

std::string_view withoutTrailingDot(std::string_view name)
{
    // A lone "." is the root and stays as it is.
    if (name.size() > 1 && name.back() == '.')
        name.remove_suffix(1);
    return name;
}

bool sameName(std::string_view a, std::string_view b)
{
    return asciiEqualsIgnoringCase(withoutTrailingDot(a), withoutTrailingDot(b));
}

std::string canonical(std::string_view name) { return asciiLower(std::string(withoutTrailingDot(name))); }

}  // namespace dnsname
