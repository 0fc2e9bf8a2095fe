#pragma once

#include "platform/net/HostAddress.h"
#include "platform/net/TlsReport.h"

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class TlsSession;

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

// A connected TCP socket with an optional TLS session: the one byte stream under every
// dialogue (the line channel, the POP3 client, DNS over TCP). Every wait has a deadline and
// ends at once when the thread's cancel signal is raised. One thread may read while another
// writes (the POP3 receive thread); the TLS session serialises them.
//
//   ByteStream stream;
//   stream.connect(addresses, deadline);
//   stream.startTlsAfterGoAhead(options, deadline, false);   // after "220 go ahead"
//   stream.writeAll("EHLO host\r\n", deadline);
class ByteStream {
public:
    using Clock = std::chrono::steady_clock;
    enum class Read {
        Data,        // `got` bytes
        WouldBlock,  // nothing there yet (readSome only)
        Closed,      // the peer closed the stream
        Failed,      // `error` holds why (ETIMEDOUT, ECANCELED, EPROTO, ...)
    };

    ByteStream();
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Makes a socket of `family` ahead of connect(), so that a local failure shows apart from
    // a failed connect. 0 or an errno value.
    int open(int family);
    // Connects to the first of `addresses` that accepts, each in turn, all before `deadline`
    // (see connectInTurn). 0 or an errno value; a failure leaves the stream closed.
    int connect(const std::vector<SocketAddress>& addresses, Clock::time_point deadline);
    // The socket, for a reader that waits on it beside other events.
    int fd() const { return fd_; }

    // Sends every byte, through TLS once it is up. 0 or an errno value (ETIMEDOUT, ECANCELED,
    // EPIPE, EPROTO: also every write after the server asked to renegotiate).
    int writeAll(std::string_view bytes, Clock::time_point deadline);
    // One read that does not wait.
    Read readSome(char* buffer, std::size_t size, std::size_t& got, int& error);
    // Waits for at least one byte, the end of the stream, the deadline or a stop.
    Read readWithin(char* buffer, std::size_t size, std::size_t& got, Clock::time_point deadline, int& error);
    // Waits, without a deadline, until the stream has something for readSome (bytes, its end
    // or an error) or `wake` (a descriptor such as an event's) is readable; `wake` first when
    // both are. Failed, with `error`, when the wait itself fails. For a reading thread that
    // another thread ends.
    enum class Wake { Readable, Woken, Failed };
    Wake waitReadableOr(int wake, int& error);

    // TLS from the first byte: the handshake at once. 0, or an errno value (ETIMEDOUT,
    // ECANCELED, EPROTO); tlsReport() tells how it went.
    int startTls(const TlsClientOptions& options, Clock::time_point deadline);
    // TLS after a protocol's go-ahead (STARTTLS, STLS). Bytes after the go-ahead, ones the
    // protocol has already read (`readPastGoAhead`) or ones still waiting in the socket, would
    // pass for replies of the encrypted session: then no handshake byte is sent and the
    // report says PlainTextAfterGoAhead (EPROTO).
    int startTlsAfterGoAhead(const TlsClientOptions& options, Clock::time_point deadline, bool readPastGoAhead);
    bool encrypted() const { return tls_ != nullptr; }
    // How the last handshake went; once encrypted, also how the session ended when a read or
    // write failed (a renegotiation request).
    TlsReport tlsReport() const;

    // Ends the TLS session (close_notify) and closes the socket.
    void close();

private:
    int fd_ = -1;
    std::unique_ptr<TlsSession> tls_;
    TlsReport report_;
};
