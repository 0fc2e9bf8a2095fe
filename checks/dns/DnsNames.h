#pragma once

#include <string>
#include <string_view>

// DNS names as resolvers and receivers compare them: ASCII letters without regard to
// case, and a trailing dot (the root) naming the same name as none.
namespace dnsname {

// The name without one trailing dot ("." stays as it is).
std::string_view withoutTrailingDot(std::string_view name);
// Two names that denote the same DNS name.
bool sameName(std::string_view a, std::string_view b);
// The canonical text of a name: lower case, no trailing dot.
std::string canonical(std::string_view name);

}  // namespace dnsname
