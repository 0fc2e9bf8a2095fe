#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

// One resolved socket address of any family.
struct SocketAddress {
    sockaddr_storage bytes{};
    socklen_t length = 0;

    int family() const { return bytes.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&bytes); }
};

// Every TCP address of host:port, in the resolver's order. A dotted IPv4 or a bracket-free
// IPv6 literal is taken as it is; a name goes through getaddrinfo for any family, without
// AI_ADDRCONFIG so that loopback-only hosts work. 0 on success, else a negative getaddrinfo
// code (EAI_NONAME for an empty name or one with a NUL byte, EAI_SERVICE for a port outside
// 0..65535) or an errno value.
int resolveHost(const std::string& host, int port, std::vector<SocketAddress>& found);

// A text for an error of resolveHost or of a connect (errno values).
std::string addressErrorText(int error);
