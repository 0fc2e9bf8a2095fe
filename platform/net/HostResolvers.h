#pragma once

#include "platform/net/HostAddress.h"

#include <cstdint>
#include <string>
#include <vector>

// The host's own DNS resolvers: the addresses of the "nameserver" lines of a resolv.conf
// file, in file order, IPv4 and IPv6 alike (a link-local IPv6 address with its zone, such
// as "fe80::1%eth0", too). An unreadable file gives an empty list.
std::vector<std::string> hostResolvers(const std::string& resolvConfPath);

// A resolver's socket address from its text: a dotted IPv4 address ("a.b.c.d", nothing
// looser) or an IPv6 address with an optional zone (an interface name or number after
// "%"). False for anything else.
bool parseResolverAddress(const std::string& text, uint16_t port, SocketAddress& address);
