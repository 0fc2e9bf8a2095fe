#include "platform/net/HostResolvers.h"

#include <arpa/inet.h>

#include <fstream>
#include <sstream>

bool parseIpv4(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    if (text.find('\0') != std::string::npos || ::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = parsed.s_addr;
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
        uint32_t unused = 0;
        if (words >> keyword >> address && keyword == "nameserver" && parseIpv4(address, unused))
            resolvers.push_back(address);
    }
    return resolvers;
}
