#pragma once

#include "platform/net/HostAddress.h"

#include <cstdint>
#include <vector>

// Carries one encoded DNS message to a resolver and brings back the reply bytes whose
// message id matches, within a deadline. Knows nothing of the message beyond its id.
namespace dns {

enum class TransportResult {
    Reply,        // `reply` holds a message with the query's id
    TimedOut,     // nothing with the query's id arrived in time
    Unreachable,  // the resolver rejected the datagram or the connection, or a socket failed
    Cancelled,    // the calling thread's cancel signal was raised
};

// UDP: sends `request` and waits `timeoutMs` for the reply; sends it again `retries`
// times when an attempt times out (a late reply to an earlier attempt still counts).
// Datagrams with another id, or too short to hold one, are ignored.
TransportResult exchangeUdp(const std::vector<uint8_t>& request, const SocketAddress& server, int timeoutMs,
                            int retries, std::vector<uint8_t>& reply);

// TCP (two-byte length prefix), one connection, everything within `timeoutMs`.
TransportResult exchangeTcp(const std::vector<uint8_t>& request, const SocketAddress& server, int timeoutMs,
                            std::vector<uint8_t>& reply);

// Number of requests handed to the network so far.
unsigned long requestsSent();

}  // namespace dns
