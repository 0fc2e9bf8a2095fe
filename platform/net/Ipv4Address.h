#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

// True when `text` is a dotted IPv4 address ("a.b.c.d", each part 0..255); fills `address`
// in network byte order. Such an address is used as it is: no reverse lookup is ever needed.
bool parseIpv4(const std::string& text, uint32_t& address);

// The socket address of `address` (network byte order) and `port` (host byte order).
sockaddr_in ipv4Endpoint(in_addr address, std::uint16_t port);

// The first IPv4 address of a host: a dotted address directly, a name through the system's
// resolver (IPv4 only, without AI_ADDRCONFIG so loopback-only namespaces work).
// nullopt when the name does not resolve or holds a NUL byte.
std::optional<in_addr> resolveIpv4(const std::string& host);
