#include "platform/net/HostResolvers.h"
#include "platform/net/Ipv4Address.h"

#include <fstream>
#include <sstream>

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
