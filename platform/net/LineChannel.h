#pragma once

#include "platform/net/ByteStream.h"
#include "platform/net/HostAddress.h"
#include "platform/net/TlsReport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// True when `text` holds no CR, LF or NUL: it can go into one command line (or header
// line) of a line-based protocol without ending it early or injecting another command.
inline bool fitsOnOneLine(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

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
    // From here on every byte goes through TLS: right after connect, or after the protocol's
    // STARTTLS go-ahead, when bytes past it (`readPastGoAhead`: ones the protocol already
    // read) must not pass for replies of the encrypted session (see ByteStream). tlsReport()
    // tells how it went, and later how the session ended when a read or send failed (a
    // renegotiation request).
    Status startTls(const TlsClientOptions& options, std::chrono::milliseconds timeout);
    Status startTlsAfterGoAhead(const TlsClientOptions& options, std::chrono::milliseconds timeout,
                                bool readPastGoAhead);
    const TlsReport& tlsReport() const { return tlsReport_; }

    void close();

    int error() const { return error_; }

private:
    Status fail(int error);
    // A failed read or send: an encrypted session's report takes up how it ended.
    Status failTransfer(int error);
    // The outcome of a handshake (0 or an errno value).
    Status secured(int error);

    ByteStream stream_;
    int error_ = 0;
    TlsReport tlsReport_;
};
