#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

// A dotted IPv4 address ("a.b.c.d", each part 0..255) in network byte order; nullopt for
// anything else. Such an address is used as it is: no reverse lookup is ever needed.
std::optional<in_addr> parseDottedIpv4(const std::string& text);

// The first IPv4 address of a host: a dotted address directly, a name through the system's
// resolver (IPv4 only, without AI_ADDRCONFIG so loopback-only namespaces work).
// nullopt when the name does not resolve or holds a NUL byte.
std::optional<in_addr> resolveIpv4(const std::string& host);
