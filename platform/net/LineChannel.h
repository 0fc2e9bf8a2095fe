#pragma once

#include "platform/net/HostAddress.h"

#include <sys/socket.h>

#include "platform/net/TlsSession.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// True when `text` holds no CR, LF or NUL: it can go into one command line (or header
// line) of a line-based protocol without ending it early or injecting another command.
inline bool fitsOnOneLine(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Connects TCP socket `fd` (made non-blocking here) to `peer` of any family, waiting until
// `deadline`. 0 on success, else an errno value (ETIMEDOUT when the time ran out, ECANCELED
// when the thread's cancel signal was raised before or during the wait).
int connectBefore(int fd, const sockaddr* peer, socklen_t length, std::chrono::steady_clock::time_point deadline);

// A close-on-exec TCP socket of `family`; -1 (errno set) when none can be had.
int openStreamSocket(int family);

// Connects to the first of `addresses` that accepts, trying them in turn; one `deadline`
// covers them all. `fd` may hold a socket made for the first address (one of another family
// is replaced); the others are made here. On success `fd` is the connected non-blocking
// socket and 0 is returned; otherwise `fd` is closed (-1) and the errno value of the last
// attempt returned. ETIMEDOUT and ECANCELED end the attempts at once.
int connectInTurn(int& fd, const std::vector<SocketAddress>& addresses,
                  std::chrono::steady_clock::time_point deadline);

// Sends every byte of `bytes` on non-blocking `fd` (partial sends are continued) within
// `timeout`. 0 on success, else an errno value (ETIMEDOUT, EPIPE, ECANCELED: nothing more is
// sent once the thread's cancel signal is raised).
int sendAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds timeout);

// One blocking command/reply connection with a deadline on every step, shared by the
// line-based protocol dialogues. The protocol supplies only its "is this reply complete?"
// test.
//
//   LineChannel channel;
//   if (channel.connect("mail.example.test", 25, 10s) != LineChannel::Status::Ok) ...
//   channel.sendLine("EHLO host");
//   std::string reply;
//   channel.readReply(reply, isCompleteSmtpReply, 30s);
class LineChannel {
public:
    enum class Status {
        Ok,
        Timeout,   // the deadline passed
        Closed,    // the peer closed the connection (a reply may hold what arrived before)
        TooLarge,  // the reply grew past the limit without completing
        Cancelled, // the thread's cancel signal was raised (ECANCELED)
        Error,     // a socket error or a host that does not resolve; error() holds the code
    };
    // Tested on everything received so far for the reply being read.
    using ReplyComplete = std::function<bool(std::string_view received)>;

    static constexpr std::size_t kDefaultReplyLimit = 64 * 1024;

    LineChannel() = default;
    ~LineChannel();
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;

    // Creates an IPv4 socket, so that a caller can tell a local failure from a failed
    // connect; connect() replaces it when the peer is of another family.
    Status open();
    // Connects to a host name or an address literal of any family: each address in turn,
    // all within `timeout`. A name that does not resolve is Error with the resolver's
    // code (negative, see resolveHost) in error().
    Status connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    Status connect(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds timeout);
    // Sends the bytes exactly as given.
    Status send(std::string_view bytes, std::chrono::milliseconds timeout);
    // Sends `line` followed by CR LF.
    Status sendLine(std::string_view line, std::chrono::milliseconds timeout);
    // Reads until `complete` holds for the bytes received, the peer closes, the limit is
    // passed or the deadline strikes. `reply` holds every byte received in all cases.
    Status readReply(std::string& reply, const ReplyComplete& complete,
                     std::chrono::milliseconds timeout,
                     std::size_t limit = kDefaultReplyLimit);
    // From here on every byte goes through TLS (right after connect, or after the
    // protocol's STARTTLS reply). Error with EPROTO, before any handshake byte is sent, when
    // plain bytes are still waiting: they came after the reply and must not pass for replies
    // of the encrypted session. tlsReport() tells how it went, and later how the session
    // ended when a read or send failed (a renegotiation request).
    Status startTls(const TlsClientOptions& options, std::chrono::milliseconds timeout);
    const TlsReport& tlsReport() const { return tlsReport_; }

    void close();

    int error() const { return error_; }

private:
    Status fail(int error);
    // A failed read or send of the encrypted session: the report takes up how it ended.
    Status failEncrypted(int error);

    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<TlsSession> tls_;
    TlsReport tlsReport_;
};
