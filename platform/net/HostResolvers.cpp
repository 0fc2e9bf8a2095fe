/*
 * Reads the "nameserver" lines of a resolv.conf file and keeps each address that parses as a
 * numeric IPv4 or IPv6 resolver address. For a given port, parseResolverAddress turns such text
 * into a socket address: dotted IPv4 through parseIpv4, anything with a colon through a
 * numeric-only getaddrinfo.
 */
#include "platform/net/HostResolvers.h"

#include "platform/net/Ipv4Address.h"

#include <netdb.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

bool parseIpv6(const std::string& text, uint16_t port, SocketAddress& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    // One socket type keeps getaddrinfo to a single entry per address, and only the first entry is
    // read.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (::getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return false;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
    if (list->ai_addrlen > sizeof address.bytes)
        return false;
    address = SocketAddress();
    std::memcpy(&address.bytes, list->ai_addr, list->ai_addrlen);
    address.length = list->ai_addrlen;
    return true;
}

}  // namespace

bool parseResolverAddress(const std::string& text, uint16_t port, SocketAddress& address)
{
    if (text.empty() || text.find('\0') != std::string::npos)
        return false;
    if (text.find(':') != std::string::npos)
        return parseIpv6(text, port, address);
    uint32_t ipv4 = 0;
    if (!parseIpv4(text, ipv4))
        return false;
    address = ipv4SocketAddress(ipv4, port);
    return true;
}

std::vector<std::string> hostResolvers(const std::string& resolvConfPath)
{
    std::vector<std::string> resolvers;
    std::ifstream file(resolvConfPath);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword, address;
        SocketAddress unused;
        // Port 53 only serves the check, and the parsed address is thrown away. The text itself is
        // kept, zone and all.
        if (words >> keyword >> address && keyword == "nameserver" && parseResolverAddress(address, 53, unused))
            resolvers.push_back(address);
    }
    return resolvers;
}
