#pragma once

#include "platform/net/HostAddress.h"

#include <netinet/in.h>

#include <cstdint>
#include <string>

// True when `text` is a dotted IPv4 address ("a.b.c.d", each part 0..255); fills `address`
// in network byte order. Such an address is used as it is: no reverse lookup is ever needed.
bool parseIpv4(const std::string& text, uint32_t& address);

// The socket address of `address` (network byte order) and `port` (host byte order).
sockaddr_in ipv4Endpoint(in_addr address, std::uint16_t port);

// The same as a socket address of any family.
SocketAddress ipv4SocketAddress(std::uint32_t address, std::uint16_t port);
