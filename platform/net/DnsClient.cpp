/*
 * Runs one DNS query end to end. query() encodes the question with a fresh random id and an EDNS0
 * record, and exchange() sends it over UDP, and over TCP as well when the reply is truncated.
 * decodeReply() turns the reply bytes into a status and records. A FORMERR reply leads to one more
 * round without EDNS. failure() turns transport failures into DNS statuses, and statusText() gives
 * each status its English text.
 */
#include "platform/net/DnsClient.h"

#include "platform/net/DnsMessage.h"
#include "platform/net/DnsTransport.h"
#include "platform/net/Ipv4Address.h"

#include <cstring>
#include <random>

namespace dns {

namespace {

uint16_t randomId()
{
    // Each thread has its own generator, seeded once from the system's random device, so the
    // threads of a batch draw ids without sharing state.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint16_t>(std::uniform_int_distribution<unsigned>(0, 0xFFFF)(generator));
}

// The reply that an exchange which brought none stands for.
DecodedReply failure(TransportResult result)
{
    DecodedReply failed;
    switch (result) {
    case TransportResult::TimedOut: failed.status = DNS_STATUS_TIMEOUT; break;
    case TransportResult::Cancelled: failed.status = DNS_STATUS_CANCELLED; break;
    // Unreachable, and any other value, maps to an unreachable server.
    default: failed.status = DNS_STATUS_UNREACHABLE; break;
    }
    return failed;
}

// Sends `request` over UDP, and again over TCP when the reply is truncated (if TCP fails,
// the truncated reply is what we have; a stop is a stop).
DecodedReply exchange(const std::vector<uint8_t>& request, const std::string& name, uint16_t type,
                      const SocketAddress& server, const DnsQueryLimits& limits)
{
    std::vector<uint8_t> wire;
    TransportResult result = exchangeUdp(request, server, limits.timeoutMs, limits.retries, wire);
    if (result != TransportResult::Reply)
        return failure(result);
    DecodedReply reply = decodeReply(wire, name, type);
    // A malformed UDP reply is final, and so is any reply without TC; only a parsed, truncated
    // reply is asked again over TCP.
    if (reply.status == DNS_STATUS_MALFORMED_REPLY || !reply.truncated)
        return reply;
    result = exchangeTcp(request, server, limits.timeoutMs, wire);
    if (result == TransportResult::Reply)
        return decodeReply(wire, name, type);
    if (result == TransportResult::Cancelled)
        return failure(result);
    // If TCP timed out or was unreachable, the truncated UDP reply is returned with whatever
    // status and records it decoded to.
    return reply;
}

}  // namespace

const char* statusText(int status)
{
    switch (status) {
    case DNS_STATUS_SUCCESS: return "The operation completed successfully.";
    case DNS_STATUS_NAME_ERROR: return "DNS name does not exist.";
    case DNS_STATUS_NO_RECORDS: return "No records found for given DNS query.";
    case DNS_STATUS_SERVER_FAILURE: return "DNS server failure.";
    case DNS_STATUS_REFUSED: return "DNS server refused the query.";
    case DNS_STATUS_FORMAT_ERROR: return "DNS server unable to interpret format.";
    case DNS_STATUS_NOT_IMPLEMENTED: return "DNS server does not support the query.";
    case DNS_STATUS_OTHER_RCODE: return "DNS server returned an unexpected response code.";
    case DNS_STATUS_TIMEOUT: return "DNS server did not answer in time.";
    case DNS_STATUS_MALFORMED_REPLY: return "DNS server sent a malformed reply.";
    case DNS_STATUS_UNREACHABLE: return "DNS server could not be reached.";
    case DNS_STATUS_INVALID_NAME: return "The name is not a valid DNS name.";
    case DNS_STATUS_CANCELLED: return "The query was stopped.";
    default: return "";
    }
}

int query(const std::string& name, uint16_t type, const SocketAddress& server, const DnsQueryLimits& limits,
          std::vector<DnsRecord>& records)
{
    // Emptied first, so every failing return below leaves `records` empty.
    records.clear();
    std::vector<uint8_t> request;
    // Only a name that cannot be encoded fails here, and in that case no packet is sent.
    if (!encodeQuery(name, type, randomId(), true, request))
        return DNS_STATUS_INVALID_NAME;
    DecodedReply reply = exchange(request, name, type, server, limits);
    // A server that does not understand EDNS: ask once more in plain DNS.
    if (reply.status == DNS_STATUS_FORMAT_ERROR && encodeQuery(name, type, randomId(), false, request))
        reply = exchange(request, name, type, server, limits);
    // Records are handed over only on success; NO_RECORDS and error replies leave `records` empty.
    if (reply.status == DNS_STATUS_SUCCESS)
        records = std::move(reply.records);
    return reply.status;
}

int query(const std::string& name, uint16_t type, uint32_t serverAddress, const DnsQueryLimits& limits,
          std::vector<DnsRecord>& records, uint16_t port)
{
    return query(name, type, ipv4SocketAddress(serverAddress, port), limits, records);
}

// Counts what DnsTransport sends, for every thread of the process.
unsigned long queriesSent() { return requestsSent(); }

}  // namespace dns
