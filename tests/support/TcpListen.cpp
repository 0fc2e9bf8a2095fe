/*
 * Opens listening TCP sockets on numeric IPv4 or IPv6 addresses. getaddrinfo, limited to numeric
 * host and port, turns the literal into a socket address. A socket is then created, given
 * SO_REUSEADDR, bound and put into listening, and getsockname reads its bound address back.
 * Reading it back means a requested port 0 reports the port the kernel chose.
 */
#include "tests/support/TcpListen.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The socket address of an IPv4 or IPv6 literal; false for anything else.
bool literalAddress(const std::string& address, int port, sockaddr_storage& local, socklen_t& length)
{
    if (address.empty())
        return false;  // not a literal (getaddrinfo would give a default address)
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The numeric-only flags keep getaddrinfo from any name lookup, so a host name fails instead
    // of resolving.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    // Only the first result is used, and it is copied out only when it fits the caller's storage.
    const bool fits = found->ai_addrlen <= sizeof local;
    if (fits) {
        std::memcpy(&local, found->ai_addr, found->ai_addrlen);
        length = found->ai_addrlen;
    }
    ::freeaddrinfo(found);
    return fits;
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
        // errno is saved before close, which may overwrite it, so the caller sees the error of the
        // call that failed.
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
