/*
 * Moves encoded DNS messages to a resolver and back. exchangeUdp() sends over a connected
 * non-blocking datagram socket and waits for each attempt in awaitDatagram(). exchangeTcp()
 * connects a ByteStream, writes the length-prefixed message and reads framed replies with
 * readExactly(). Waits end as a TransportResult through failureOf(), and both paths skip replies
 * whose id does not match the query's. sentCount, shared by every thread, counts each request
 * handed to the network.
 */
#include "platform/net/DnsTransport.h"

#include "platform/net/ByteStream.h"
#include "platform/net/Cancellation.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

namespace dns {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<unsigned long> sentCount{0};

constexpr size_t kMaxMessage = 65535;

class Socket {
public:
    // The socket is non-blocking so every wait goes through poll with a deadline; fd_ is -1 when
    // socket() fails, which callers check.
    Socket(int family, int type) : fd_(::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The id is the message's first two bytes, big-endian; callers make sure there are at least two.
uint16_t messageId(const uint8_t* data) { return static_cast<uint16_t>(data[0] << 8 | data[1]); }

int remainingMs(Clock::time_point deadline)
{
    // Rounded up, so 0.3 ms left gives 1, not 0; a deadline that has passed gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// What a failed wait or connect (an errno value) means for the exchange.
TransportResult failureOf(int error)
{
    switch (error) {
    case ETIMEDOUT: return TransportResult::TimedOut;
    case ECANCELED: return TransportResult::Cancelled;
    default: return TransportResult::Unreachable;
    }
}

// Waits for `events` on fd until the deadline: Reply when ready (readable, writable or in
// error: the next call tells which), else why not.
TransportResult waitFor(int fd, short events, Clock::time_point deadline)
{
    const int waited = pollUntil(fd, events, deadline);
    return waited == 0 ? TransportResult::Reply : failureOf(waited);
}

bool sendDatagram(int fd, const std::vector<uint8_t>& request)
{
    // Counted before sending, so a failed send is counted too; a partial send counts as failure.
    ++sentCount;
    return ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
}

// Reads datagrams until one carries `id` or the deadline passes.
TransportResult awaitDatagram(int fd, uint16_t id, Clock::time_point deadline, std::vector<uint8_t>& reply)
{
    // 65535 bytes holds the largest possible DNS message, so no datagram is cut short.
    std::vector<uint8_t> buffer(kMaxMessage);
    for (;;) {
        if (const TransportResult ready = waitFor(fd, POLLIN, deadline); ready != TransportResult::Reply)
            return ready;
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                // Readiness was signalled with nothing to read: wait again unless the deadline has
                // passed.
                if (remainingMs(deadline) == 0)
                    return TransportResult::TimedOut;
                continue;
            }
            return TransportResult::Unreachable;  // ECONNREFUSED: nothing listens there
        }
        // The wait goes on under the same deadline, so stray datagrams cannot extend the attempt.
        if (got >= 2 && messageId(buffer.data()) == id) {
            reply.assign(buffer.begin(), buffer.begin() + got);
            return TransportResult::Reply;
        }
    }
}

// Reads exactly `size` bytes from the stream; Unreachable when it ends before.
TransportResult readExactly(ByteStream& stream, uint8_t* data, size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        size_t got = 0;
        int error = 0;
        switch (stream.readWithin(reinterpret_cast<char*>(data), size, got, deadline, error)) {
        case ByteStream::Read::Data:
            data += got;
            size -= got;
            continue;
        case ByteStream::Read::Failed:
            return failureOf(error);
        default:
            return TransportResult::Unreachable;  // closed before the message was whole
        }
    }
    return TransportResult::Reply;
}

}  // namespace

TransportResult exchangeUdp(const std::vector<uint8_t>& request, const SocketAddress& server, int timeoutMs,
                            int retries, std::vector<uint8_t>& reply)
{
    Socket socket(server.family(), SOCK_DGRAM);
    // A connected socket only accepts datagrams from the resolver and reports its refusals.
    if (request.size() < 2 || socket.fd() < 0 || ::connect(socket.fd(), server.get(), server.length) != 0)
        return TransportResult::Unreachable;

    const uint16_t id = messageId(request.data());
    // Each attempt has its own deadline on the same socket, so timeoutMs 2000 with retries 1 sends
    // at most twice and waits about 4 s. A negative retries sends nothing and returns TimedOut.
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (!sendDatagram(socket.fd(), request))
            return TransportResult::Unreachable;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const TransportResult result = awaitDatagram(socket.fd(), id, deadline, reply);
        // Reply, Unreachable and Cancelled end the exchange at once; only a time-out leads to
        // another send.
        if (result != TransportResult::TimedOut)
            return result;
    }
    return TransportResult::TimedOut;
}

TransportResult exchangeTcp(const std::vector<uint8_t>& request, const SocketAddress& server, int timeoutMs,
                            std::vector<uint8_t>& reply)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Larger requests cannot be framed in two length bytes.
    if (request.size() < 2 || request.size() > kMaxMessage)
        return TransportResult::Unreachable;
    ByteStream stream;
    if (stream.open(server.family()) != 0)
        return TransportResult::Unreachable;
    if (const int error = stream.connect({server}, deadline); error != 0)
        return failureOf(error);

    // Over TCP each message is preceded by its length in two bytes (RFC 1035 4.2.2).
    std::string framed{static_cast<char>(request.size() >> 8), static_cast<char>(request.size())};
    framed.append(request.begin(), request.end());
    ++sentCount;
    if (const int error = stream.writeAll(framed, deadline); error != 0)
        return failureOf(error);

    const uint16_t id = messageId(request.data());
    for (;;) {
        uint8_t prefix[2];
        if (const TransportResult read = readExactly(stream, prefix, sizeof prefix, deadline);
            read != TransportResult::Reply)
            return read;
        // The buffer is sized to the big-endian prefix before the body is read into it; for
        // example, 0x01 0x2C gives 300 bytes. A zero length reads nothing and is then skipped by
        // the id check.
        reply.assign(static_cast<size_t>(prefix[0] << 8 | prefix[1]), 0);
        if (const TransportResult read = readExactly(stream, reply.data(), reply.size(), deadline);
            read != TransportResult::Reply)
            return read;
        // A message with another id is skipped, and the next one is read from the same stream
        // under the same deadline.
        if (reply.size() >= 2 && messageId(reply.data()) == id)
            return TransportResult::Reply;
    }
}

unsigned long requestsSent() { return sentCount.load(); }

}  // namespace dns
