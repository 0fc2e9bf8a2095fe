#pragma once

#include "platform/net/HostAddress.h"

#include <ace/SOCK_Stream.h>

#include <chrono>
#include <string>
#include <vector>

// One bounded TCP connection attempt to host:port. The steps are separate so that callers
// can report between them:
//
//   TcpProbe probe(host, port, timeout);
//   probe.resolve();        // false: the name does not resolve; connect() will fail with it
//   if (!probe.open()) ...  // a stream socket of the first address's family
//   if (!probe.connect()) ...
//   probe.stream().send_n(...);  // a dialogue, if any, on the blocking connected stream
//   probe.close();               // or let the destructor close it
//
// Names resolve to every address family (no AI_ADDRCONFIG, so loopback-only hosts work).
// connect() tries the resolved addresses in order until one accepts; all of them share
// the one time-out. error() is an errno value, ETIMEDOUT for the time-out, ECANCELED when
// the thread's cancel signal was raised, or a negative getaddrinfo code (EAI_NONAME, ...)
// when the name did not resolve.
class TcpProbe {
public:
    TcpProbe(std::string host, int port, std::chrono::milliseconds timeout);
    ~TcpProbe();
    TcpProbe(const TcpProbe&) = delete;
    TcpProbe& operator=(const TcpProbe&) = delete;

    bool resolve();
    // With nothing resolved there is nothing to open: true, and connect() reports the
    // resolution error.
    bool open();
    // true: connected, the stream is open and blocking. false: the socket is closed.
    bool connect();
    ACE_SOCK_Stream& stream() { return stream_; }
    void close();

    int error() const { return error_; }
    // A readable text for error().
    std::string errorText() const;

private:
    std::string host_;
    int port_;
    std::chrono::milliseconds timeout_;
    std::vector<SocketAddress> addresses_;
    ACE_SOCK_Stream stream_;
    int error_ = 0;
};
