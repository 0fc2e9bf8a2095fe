#include "platform/net/Ipv4Address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

bool parseIpv4(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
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

std::optional<in_addr> resolveIpv4(const std::string& host)
{
    if (host.empty() || host.find('\0') != std::string::npos)
        return std::nullopt;
    if (uint32_t dotted = 0; parseIpv4(host, dotted))
        return in_addr{dotted};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    std::optional<in_addr> result;
    if (found->ai_family == AF_INET && found->ai_addrlen >= sizeof(sockaddr_in))
        result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return result;
}
