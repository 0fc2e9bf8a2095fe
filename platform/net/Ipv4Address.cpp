#include "platform/net/Ipv4Address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

std::optional<in_addr> parseDottedIpv4(const std::string& text)
{
    in_addr address{};
    if (text.find('\0') != std::string::npos || ::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

std::optional<in_addr> resolveIpv4(const std::string& host)
{
    if (host.empty() || host.find('\0') != std::string::npos)
        return std::nullopt;
    if (auto dotted = parseDottedIpv4(host))
        return dotted;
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
