#include "tests/support/TcpListen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// The socket address of an IPv4 or IPv6 literal; false for anything else.
bool literalAddress(const std::string& address, int port, sockaddr_storage& local, socklen_t& length)
{
    local = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
    if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

}  // namespace

int listenTcp(const std::string& address, int port, int backlog, int flags, int& boundPort)
{
    sockaddr_storage local{};
    socklen_t length = 0;
    if (!literalAddress(address, port, local, length)) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    const int on = 1;
    socklen_t boundLength = sizeof local;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &boundLength) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        errno = error;
        return -1;
    }
    // The port field sits at the same place in both families.
    boundPort = ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    return fd;
}
