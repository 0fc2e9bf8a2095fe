#pragma once

#include <string>
#include <string_view>

// DNS names as resolvers and receivers compare them: ASCII letters without regard to
// case, and a trailing dot (the root) naming the same name as none. Only ASCII letters
// change case; other bytes (an A-label is ASCII anyway) compare as they are.
namespace dnsname {

std::string lowerAscii(std::string_view text);
bool equalNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);

// The name without one trailing dot ("." stays as it is).
std::string_view withoutTrailingDot(std::string_view name);
// Two names that denote the same DNS name.
bool sameName(std::string_view a, std::string_view b);
// The canonical text of a name: lower case, no trailing dot.
std::string canonical(std::string_view name);

}  // namespace dnsname
