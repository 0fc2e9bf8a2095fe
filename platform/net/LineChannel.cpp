/*
 * Wraps a ByteStream as a line-oriented request and reply channel in which each call takes its own
 * timeout and turns it into a deadline for the stream. Every failure goes through fail, which
 * keeps the code in error_ and maps ETIMEDOUT and ECANCELED to their own status. Failed sends and
 * reads on an encrypted stream, and every TLS start, also copy the stream's TLS report so that a
 * refusal can be explained. sendLine adds the CRLF, and readReply gathers chunks until the
 * caller's completeness test accepts the reply.
 */
#include "platform/net/LineChannel.h"

#include "platform/util/Secret.h"

#include <sys/socket.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

LineChannel::~LineChannel()
{
    close();
}

// error_ can hold a resolveHost code as well as an errno, since connecting by name passes the
// resolver's result here.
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

LineChannel::Status LineChannel::failTransfer(int error)
{
    if (stream_.encrypted())
        tlsReport_ = stream_.tlsReport();
    return fail(error);
}

LineChannel::Status LineChannel::open()
{
    const int error = stream_.open(AF_INET);
    return error != 0 ? fail(error) : Status::Ok;
}

LineChannel::Status LineChannel::connect(const std::string& host, std::uint16_t port,
                                         std::chrono::milliseconds timeout)
{
    std::vector<SocketAddress> addresses;
    if (const int error = resolveHost(host, port, addresses); error != 0) {
        // A failed resolution also closes the stream, so no half-prepared socket stays open.
        close();
        return fail(error);
    }
    return connect(addresses, timeout);
}

LineChannel::Status LineChannel::connect(const std::vector<SocketAddress>& addresses,
                                         std::chrono::milliseconds timeout)
{
    if (const int error = stream_.connect(addresses, Clock::now() + timeout); error != 0)
        return fail(error);
    // error_ is cleared only by a successful connect, and keeps the last failure otherwise.
    error_ = 0;
    return Status::Ok;
}

LineChannel::Status LineChannel::send(std::string_view bytes, std::chrono::milliseconds timeout)
{
    if (const int error = stream_.writeAll(bytes, Clock::now() + timeout); error != 0)
        return failTransfer(error);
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
    const auto deadline = Clock::now() + timeout;
    char chunk[4096];
    for (;;) {
        std::size_t got = 0;
        int error = 0;
        switch (stream_.readWithin(chunk, sizeof chunk, got, deadline, error)) {
        case ByteStream::Read::Data:
            reply.append(chunk, got);
            // The whole reply is tested after each chunk, and the limit is checked only when the
            // reply is still incomplete. With limit 1000, a reply completed by one 4096-byte chunk
            // is Ok, while an incomplete 1500-byte reply is TooLarge.
            if (complete(reply))
                return Status::Ok;
            if (reply.size() > limit)
                return Status::TooLarge;
            continue;
        case ByteStream::Read::Closed:
            // An orderly close ends the read even with part of a reply gathered, and that part
            // stays in `reply`.
            return Status::Closed;
        default:
            return failTransfer(error);
        }
    }
}

LineChannel::Status LineChannel::secured(int error)
{
    // The report is copied whether the handshake succeeded or not, so a refused certificate keeps
    // its verdict.
    tlsReport_ = stream_.tlsReport();
    return error != 0 ? fail(error) : Status::Ok;
}

LineChannel::Status LineChannel::startTls(const TlsClientOptions& options, std::chrono::milliseconds timeout)
{
    return secured(stream_.startTls(options, Clock::now() + timeout));
}

LineChannel::Status LineChannel::startTlsAfterGoAhead(const TlsClientOptions& options,
                                                      std::chrono::milliseconds timeout, bool readPastGoAhead)
{
    return secured(stream_.startTlsAfterGoAhead(options, Clock::now() + timeout, readPastGoAhead));
}

void LineChannel::close()
{
    stream_.close();
}
