#include "platform/net/LineChannel.h"

#include "platform/net/Cancellation.h"
#include "platform/util/Secret.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int connectBefore(int fd, const sockaddr* peer, socklen_t length, Clock::time_point deadline)
{
    if (cancelRaised())
        return ECANCELED;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        return errno;
    if (::connect(fd, peer, length) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    if (const int waited = pollUntil(fd, POLLOUT, deadline); waited != 0)
        return waited;
    int status = 0;
    socklen_t statusLength = sizeof status;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &statusLength) == -1)
        return errno;
    return status;
}

int openStreamSocket(int family)
{
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

int connectInTurn(int& fd, const std::vector<SocketAddress>& addresses, Clock::time_point deadline)
{
    int error = addresses.empty() ? EDESTADDRREQ : 0;
    for (const SocketAddress& address : addresses) {
        int domain = -1;
        socklen_t domainLength = sizeof domain;
        if (fd >= 0 && (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) == -1 ||
                        domain != address.family())) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0 && (fd = openStreamSocket(address.family())) < 0) {
            error = errno;
            continue;
        }
        error = connectBefore(fd, address.get(), address.length, deadline);
        if (error == 0)
            return 0;
        ::close(fd);
        fd = -1;
        if (error == ETIMEDOUT || error == ECANCELED)
            break;  // the deadline covers the whole host; a stop ends every attempt
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

int sendAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds timeout)
{
    if (cancelRaised())
        return ECANCELED;
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        if (const int waited = pollUntil(fd, POLLOUT, deadline); waited != 0)
            return waited;
    }
    return 0;
}

LineChannel::~LineChannel()
{
    close();
}

LineChannel::Status LineChannel::fail(int error)
{
    error_ = error;
    switch (error) {
    case ETIMEDOUT:
        return Status::Timeout;
    case ECANCELED:
        return Status::Cancelled;
    default:
        return Status::Error;
    }
}

LineChannel::Status LineChannel::failEncrypted(int error)
{
    tlsReport_ = tls_->report();
    return fail(error);
}

LineChannel::Status LineChannel::open()
{
    close();
    fd_ = openStreamSocket(AF_INET);
    return fd_ < 0 ? fail(errno) : Status::Ok;
}

LineChannel::Status LineChannel::connect(const std::string& host, std::uint16_t port,
                                         std::chrono::milliseconds timeout)
{
    std::vector<SocketAddress> addresses;
    if (const int error = resolveHost(host, port, addresses); error != 0) {
        close();
        return fail(error);
    }
    return connect(addresses, timeout);
}

LineChannel::Status LineChannel::connect(const std::vector<SocketAddress>& addresses,
                                         std::chrono::milliseconds timeout)
{
    if (const int error = connectInTurn(fd_, addresses, Clock::now() + timeout); error != 0)
        return fail(error);
    error_ = 0;
    return Status::Ok;
}

LineChannel::Status LineChannel::send(std::string_view bytes, std::chrono::milliseconds timeout)
{
    if (fd_ < 0)
        return fail(EBADF);
    const int error = tls_ ? tls_->writeAll(bytes, Clock::now() + timeout) : sendAllWithin(fd_, bytes, timeout);
    if (error != 0)
        return tls_ ? failEncrypted(error) : fail(error);
    return Status::Ok;
}

LineChannel::Status LineChannel::sendLine(std::string_view line, std::chrono::milliseconds timeout)
{
    std::string withEnd;
    withEnd.reserve(line.size() + 2);
    withEnd.append(line).append("\r\n");
    const SecretWipe wipe(withEnd);  // the line may carry a credential
    return send(withEnd, timeout);
}

LineChannel::Status LineChannel::readReply(std::string& reply, const ReplyComplete& complete,
                                           std::chrono::milliseconds timeout, std::size_t limit)
{
    reply.clear();
    if (fd_ < 0)
        return fail(EBADF);
    const auto deadline = Clock::now() + timeout;
    char chunk[4096];
    for (;;) {
        if (tls_) {
            std::size_t got = 0;
            int error = 0;
            switch (tls_->readWithin(chunk, sizeof chunk, got, deadline, error)) {
            case TlsSession::ReadStatus::Data:
                reply.append(chunk, got);
                if (complete(reply))
                    return Status::Ok;
                if (reply.size() > limit)
                    return Status::TooLarge;
                continue;
            case TlsSession::ReadStatus::Closed:
                return Status::Closed;
            default:
                return failEncrypted(error != 0 ? error : EPROTO);
            }
        }
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got > 0) {
            reply.append(chunk, static_cast<std::size_t>(got));
            if (complete(reply))
                return Status::Ok;
            if (reply.size() > limit)
                return Status::TooLarge;
            continue;
        }
        if (got == 0)
            return Status::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(errno);
        if (const int waited = pollUntil(fd_, POLLIN, deadline); waited != 0)
            return fail(waited);
    }
}

LineChannel::Status LineChannel::startTls(const TlsClientOptions& options, std::chrono::milliseconds timeout)
{
    tlsReport_ = TlsReport();
    if (fd_ < 0)
        return fail(EBADF);
    if (hasUnreadBytes(fd_)) {
        tlsReport_.attempted = true;
        tlsReport_.failure = TlsReport::Failure::Handshake;
        tlsReport_.reason = "plain text after the STARTTLS reply";
        return fail(EPROTO);
    }
    auto session = std::make_unique<TlsSession>();
    const bool secured = session->handshake(fd_, options, Clock::now() + timeout);
    tlsReport_ = session->report();
    if (!secured)
        return fail(tlsReport_.waitError != 0 ? tlsReport_.waitError : EPROTO);
    tls_ = std::move(session);
    return Status::Ok;
}

void LineChannel::close()
{
    if (tls_) {
        tls_->shutdown();
        tls_.reset();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
