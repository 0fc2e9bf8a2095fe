#pragma once

#include "platform/net/HostAddress.h"

#include <cstdint>
#include <string>
#include <vector>

// The host's DNS client: one query of one name and type, sent to one chosen IPv4
// resolver with recursion desired and no cache, within a bounded time.
namespace dns {

// Outcome of a query. 0 is success; every failure has its own number and text.
enum DnsStatus : int {
    DNS_STATUS_SUCCESS = 0,
    DNS_STATUS_NAME_ERROR = 1,       // the name does not exist (NXDOMAIN)
    DNS_STATUS_NO_RECORDS = 2,       // the name exists but has no record of the type
    DNS_STATUS_SERVER_FAILURE = 3,   // SERVFAIL
    DNS_STATUS_REFUSED = 4,          // REFUSED
    DNS_STATUS_FORMAT_ERROR = 5,     // FORMERR: the server could not read the query
    DNS_STATUS_NOT_IMPLEMENTED = 6,  // NOTIMP
    DNS_STATUS_OTHER_RCODE = 7,      // any other response code
    DNS_STATUS_TIMEOUT = 8,          // no reply within the time allowed
    DNS_STATUS_MALFORMED_REPLY = 9,  // a reply that cannot be parsed or does not fit the query
    DNS_STATUS_UNREACHABLE = 10,     // the resolver rejected the query or the socket failed
    DNS_STATUS_INVALID_NAME = 11,    // the name cannot be encoded as a DNS name
    DNS_STATUS_CANCELLED = 12,       // the task was stopped while the query waited
};

// English text for a status; "" for a number that is no status.
const char* statusText(int status);

// One resource record of a reply. Names are in presentation form without the trailing
// dot (the root is ""); `rdata` holds the record's data fields in wire order:
//  - names as text, IPv4 addresses dotted, numbers in decimal;
//  - character strings as their raw bytes, except that NUL is written "\000";
//  - WKS data as two numbers: the protocol and the first byte of the service bit map;
//  - NBSTAT (65282) data as three numbers and the result domain;
//  - data of a type the client does not know as one field of raw bytes.
struct DnsRecord {
    std::string owner;
    uint16_t type = 0;
    std::vector<std::string> rdata;
};

// Bounds of one query: each attempt waits `timeoutMs`; `retries` further attempts follow.
struct DnsQueryLimits {
    int timeoutMs = 2000;
    int retries = 1;
};

constexpr uint16_t DNS_PORT = 53;

// Sends the query for (name, type) in class IN to `serverAddress` (IPv4, network byte
// order) and waits for its reply. On success fills `records` with the records of the
// answer, authority and additional sections in order (EDNS options excluded). A reply
// with no record of the asked type in its answer section is DNS_STATUS_NO_RECORDS.
// A truncated reply is asked again over TCP. `records` is emptied first.
int query(const std::string& name, uint16_t type, uint32_t serverAddress, const DnsQueryLimits& limits,
          std::vector<DnsRecord>& records, uint16_t port = DNS_PORT);
// The same to a resolver of any address family.
int query(const std::string& name, uint16_t type, const SocketAddress& server, const DnsQueryLimits& limits,
          std::vector<DnsRecord>& records);

// Queries sent by this process so far (datagrams and TCP requests), for measurements.
unsigned long queriesSent();

}  // namespace dns
