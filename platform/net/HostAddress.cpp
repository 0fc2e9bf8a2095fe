/*
 * Resolves a host and TCP port into every socket address the system resolver gives, trying the
 * text first as a numeric literal and only then as a name. It also turns the resulting error codes
 * into text. Errors travel as one int: either getaddrinfo's own code or, when getaddrinfo reports
 * EAI_SYSTEM, the errno behind it, and addressErrorText tells the two apart by sign.
 */
#include "platform/net/HostAddress.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxPort = 65535;

int lookUp(const std::string& host, const std::string& port, int flags, std::vector<SocketAddress>& found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* list = nullptr;
    // Clearing errno first means an EAI_SYSTEM that leaves errno at 0 is reported as the
    // getaddrinfo code, not as a stale errno.
    errno = 0;
    if (const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list); status != 0)
        return status == EAI_SYSTEM && errno != 0 ? errno : status;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // An entry larger than sockaddr_storage is skipped rather than truncated. If every entry
        // is skipped, the lookup counts as EAI_NONAME.
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.bytes, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        found.push_back(address);
    }
    return found.empty() ? EAI_NONAME : 0;
}

}  // namespace

int resolveHost(const std::string& host, int port, std::vector<SocketAddress>& found)
{
    found.clear();
    // A NUL byte would silently cut the name short: such a host names nothing.
    if (host.empty() || host.find('\0') != std::string::npos)
        return EAI_NONAME;
    if (port < 0 || port > kMaxPort)
        return EAI_SERVICE;
    const std::string service = std::to_string(port);
    if (lookUp(host, service, AI_NUMERICHOST, found) == 0)
        return 0;
    return lookUp(host, service, 0, found);
}

std::string addressErrorText(int error)
{
    return error < 0 ? ::gai_strerror(error) : std::strerror(error);
}
