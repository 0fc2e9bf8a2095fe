#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The host's own DNS resolvers: the IPv4 addresses of the "nameserver" lines of a
// resolv.conf file, in file order. An unreadable file gives an empty list.
std::vector<std::string> hostResolvers(const std::string& resolvConfPath);
