/*
 * Wraps a TCP socket in the non-blocking calls and bounded waits that every dialogue uses. The
 * free functions make and connect sockets: connectInTurn opens one socket per address family and
 * hands each attempt to connectBefore, which leaves the connected socket non-blocking. ByteStream
 * keeps that socket in fd_ and, once startTls or startTlsAfterGoAhead succeeds, a TlsSession in
 * tls_; writeAll and the reads go through tls_ whenever it is set, else straight to the socket.
 * Every wait goes through pollUntil, so a deadline or the thread's cancel signal ends it, except
 * waitReadableOr, which watches only the socket and the wake descriptor.
 */
#include "platform/net/ByteStream.h"

#include "platform/net/Cancellation.h"
#include "platform/net/TlsSession.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

// True when `fd` holds bytes not read yet.
bool hasUnreadBytes(int fd)
{
    char byte = 0;
    // MSG_PEEK leaves the byte in the socket for the TLS layer or the next read, and MSG_DONTWAIT
    // makes an empty socket return at once; a closed peer (0) or EAGAIN both count as nothing
    // unread.
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Sends every byte of `bytes` on non-blocking `fd` before `deadline`; 0 or an errno value.
int sendAllBefore(int fd, std::string_view bytes, Clock::time_point deadline)
{
    // Checked before the first send so that nothing at all goes out once a stop is raised; later
    // stops are seen by pollUntil.
    if (cancelRaised())
        return ECANCELED;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would
        // end the process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // Reached on EAGAIN or a send of 0 bytes: wait until the socket takes more, so a full send
        // buffer costs a poll rather than a spin, and ETIMEDOUT or ECANCELED from the wait ends
        // the send.
        if (const int waited = pollUntil(fd, POLLOUT, deadline); waited != 0)
            return waited;
    }
    return 0;
}

ByteStream::Read fromTls(TlsSession::ReadStatus status)
{
    switch (status) {
    case TlsSession::ReadStatus::Data: return ByteStream::Read::Data;
    case TlsSession::ReadStatus::WouldBlock: return ByteStream::Read::WouldBlock;
    case TlsSession::ReadStatus::Closed: return ByteStream::Read::Closed;
    // Error leaves the switch, so it and any value not listed both map to Failed.
    case TlsSession::ReadStatus::Error: break;
    }
    return ByteStream::Read::Failed;
}

}  // namespace

int connectBefore(int fd, const sockaddr* peer, socklen_t length, Clock::time_point deadline)
{
    if (cancelRaised())
        return ECANCELED;
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking so connect returns EINPROGRESS and the wait can be bounded by the deadline; the
    // socket stays non-blocking afterwards, which sendAllBefore relies on.
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        return errno;
    if (::connect(fd, peer, length) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    if (const int waited = pollUntil(fd, POLLOUT, deadline); waited != 0)
        return waited;
    // Once writable, SO_ERROR holds the connect's outcome: 0 when connected, else its errno value
    // such as ECONNREFUSED.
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
    // With no addresses the loop is skipped, EDESTADDRREQ is returned and a socket passed in is
    // closed below.
    int error = addresses.empty() ? EDESTADDRREQ : 0;
    for (const SocketAddress& address : addresses) {
        int domain = -1;
        socklen_t domainLength = sizeof domain;
        // A passed-in socket is reused only when its family matches; an AF_INET6 socket met with
        // an AF_INET address is closed and a new one made.
        if (fd >= 0 && (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) == -1 ||
                        domain != address.family())) {
            ::close(fd);
            fd = -1;
        }
        // A socket that cannot be made counts as this address's failure; the next address is still
        // tried.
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
    // Only the empty-address case gets here with a socket open, since every failed attempt above
    // already closed its own.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

int sendAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds timeout)
{
    // The relative timeout becomes one absolute deadline, so every partial send and wait shares
    // the same limit.
    return sendAllBefore(fd, bytes, Clock::now() + timeout);
}

ByteStream::ByteStream() = default;

ByteStream::~ByteStream()
{
    close();
}

int ByteStream::open(int family)
{
    // Any earlier socket and TLS session are ended first, so open() can be called on a used
    // stream.
    close();
    fd_ = openStreamSocket(family);
    return fd_ < 0 ? errno : 0;
}

int ByteStream::connect(const std::vector<SocketAddress>& addresses, Clock::time_point deadline)
{
    return connectInTurn(fd_, addresses, deadline);
}

int ByteStream::writeAll(std::string_view bytes, Clock::time_point deadline)
{
    if (fd_ < 0)
        return EBADF;
    return tls_ ? tls_->writeAll(bytes, deadline) : sendAllBefore(fd_, bytes, deadline);
}

ByteStream::Read ByteStream::readSome(char* buffer, std::size_t size, std::size_t& got, int& error)
{
    got = 0;
    error = 0;
    if (fd_ < 0) {
        error = EBADF;
        return Read::Failed;
    }
    if (tls_) {
        // The TLS layer gives no errno value, so a failure there is reported as EPROTO.
        const Read read = fromTls(tls_->readSome(buffer, size, got));
        if (read == Read::Failed)
            error = EPROTO;
        return read;
    }
    for (;;) {
        // MSG_DONTWAIT keeps this read from blocking even on a socket left blocking by open().
        const ssize_t received = ::recv(fd_, buffer, size, MSG_DONTWAIT);
        if (received > 0) {
            got = static_cast<std::size_t>(received);
            return Read::Data;
        }
        if (received == 0)
            return Read::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Read::WouldBlock;
        error = errno;
        return Read::Failed;
    }
}

ByteStream::Read ByteStream::readWithin(char* buffer, std::size_t size, std::size_t& got, Clock::time_point deadline,
                                        int& error)
{
    error = 0;
    if (tls_ && fd_ >= 0) {
        // The TLS session does its own waiting and may fill `error`; EPROTO is used only when it
        // left it 0.
        const Read read = fromTls(tls_->readWithin(buffer, size, got, deadline, error));
        if (read == Read::Failed && error == 0)
            error = EPROTO;
        return read;
    }
    for (;;) {
        // Without TLS, or with no socket (readSome then fails with EBADF), this loop reads, and on
        // WouldBlock waits for input before reading again.
        const Read read = readSome(buffer, size, got, error);
        if (read != Read::WouldBlock)
            return read;
        // A timeout or stop during the wait becomes Failed with ETIMEDOUT or ECANCELED in `error`.
        if (const int waited = pollUntil(fd_, POLLIN, deadline); waited != 0) {
            error = waited;
            return Read::Failed;
        }
    }
}

ByteStream::Wake ByteStream::waitReadableOr(int wake, int& error)
{
    for (;;) {
        // Rebuilt on each pass because poll fills in revents; with fd_ at -1 poll ignores that
        // entry and only `wake` can end the wait.
        pollfd handles[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(handles, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return Wake::Failed;
        }
        // `wake` is tested first so a stop request wins even when data is also waiting.
        if (handles[1].revents & POLLIN)
            return Wake::Woken;
        // Any revents, POLLHUP or POLLERR included, counts as readable because readSome then
        // reports the end or the error.
        if (handles[0].revents != 0)
            return Wake::Readable;
    }
}

int ByteStream::startTls(const TlsClientOptions& options, Clock::time_point deadline)
{
    // Cleared first so a stream without a socket reports no earlier handshake.
    report_ = TlsReport();
    if (fd_ < 0)
        return EBADF;
    auto session = std::make_unique<TlsSession>();
    const bool secured = session->handshake(fd_, options, deadline);
    // The report is taken whether or not the handshake succeeded; on failure the session is
    // dropped and the stream stays plain.
    report_ = session->report();
    if (!secured)
        return report_.waitError != 0 ? report_.waitError : EPROTO;
    tls_ = std::move(session);
    return 0;
}

int ByteStream::startTlsAfterGoAhead(const TlsClientOptions& options, Clock::time_point deadline,
                                     bool readPastGoAhead)
{
    // Without a socket this falls through to startTls, which returns EBADF.
    if (fd_ >= 0 && (readPastGoAhead || hasUnreadBytes(fd_))) {
        report_ = TlsReport();
        report_.attempted = true;
        report_.failure = TlsReport::Failure::PlainTextAfterGoAhead;
        return EPROTO;
    }
    return startTls(options, deadline);
}

TlsReport ByteStream::tlsReport() const
{
    // A live session's report also covers a session that ended later; otherwise the last
    // handshake's report.
    return tls_ ? tls_->report() : report_;
}

void ByteStream::close()
{
    if (tls_) {
        // The TLS session is ended before the socket closes, since its close_notify is written on
        // that socket.
        tls_->shutdown();
        tls_.reset();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
