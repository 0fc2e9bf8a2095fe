/*
 * Parses dotted IPv4 text with inet_pton and builds IPv4 socket addresses from a network-order
 * address and a host-order port, also wrapped as a SocketAddress.
 */
#include "platform/net/Ipv4Address.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

bool parseIpv4(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    // A NUL byte would cut c_str() short and let a longer string pass as its prefix.
    if (text.find('\0') != std::string::npos || ::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = parsed.s_addr;
    return true;
}

sockaddr_in ipv4Endpoint(in_addr address, std::uint16_t port)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr = address;
    endpoint.sin_port = htons(port);
    return endpoint;
}

SocketAddress ipv4SocketAddress(std::uint32_t address, std::uint16_t port)
{
    SocketAddress result;
    const sockaddr_in endpoint = ipv4Endpoint(in_addr{address}, port);
    std::memcpy(&result.bytes, &endpoint, sizeof endpoint);
    // The length is that of sockaddr_in, not of the whole storage, which is the length a connect
    // of this family takes.
    result.length = sizeof endpoint;
    return result;
}
