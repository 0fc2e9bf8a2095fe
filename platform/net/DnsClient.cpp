#include "platform/net/DnsClient.h"

#include "platform/net/DnsTransport.h"
#include "platform/net/Ipv4Address.h"

#include <ldns/ldns.h>

#include <cstdlib>
#include <memory>
#include <random>

namespace dns {

namespace {

// EDNS0 (RFC 6891) receive size that avoids IP fragmentation on common paths.
constexpr uint16_t kEdnsBufferSize = 1232;
constexpr uint16_t kTypeOpt = 41;
constexpr uint16_t kTypeNbstat = 65282;

struct PacketFree {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
};
using Packet = std::unique_ptr<ldns_pkt, PacketFree>;

struct RdfFree {
    void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
using Rdf = std::unique_ptr<ldns_rdf, RdfFree>;

uint16_t randomId()
{
    static thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint16_t>(std::uniform_int_distribution<unsigned>(0, 0xFFFF)(generator));
}

// The query message in wire form; false when the name cannot be encoded.
bool encodeQuery(const ldns_rdf* name, uint16_t type, uint16_t id, bool edns, std::vector<uint8_t>& wire)
{
    Packet packet(ldns_pkt_query_new(ldns_rdf_clone(name), static_cast<ldns_rr_type>(type), LDNS_RR_CLASS_IN, LDNS_RD));
    if (!packet)
        return false;
    ldns_pkt_set_id(packet.get(), id);
    if (edns)
        ldns_pkt_set_edns_udp_size(packet.get(), kEdnsBufferSize);
    uint8_t* data = nullptr;
    size_t size = 0;
    if (ldns_pkt2wire(&data, packet.get(), &size) != LDNS_STATUS_OK)
        return false;
    wire.assign(data, data + size);
    std::free(data);
    return true;
}

// A reply belongs to the query when it is a response that repeats the question; a
// server that reports an error may leave the question out.
bool answersQuestion(const ldns_pkt* reply, const ldns_rdf* name, uint16_t type)
{
    if (!ldns_pkt_qr(reply))
        return false;
    const ldns_rr_list* question = ldns_pkt_question(reply);
    const size_t count = ldns_rr_list_rr_count(question);
    if (count == 0)
        return ldns_pkt_get_rcode(reply) != LDNS_RCODE_NOERROR;
    if (count != 1)
        return false;
    const ldns_rr* asked = ldns_rr_list_rr(question, 0);
    return ldns_rr_get_type(asked) == type && ldns_rr_get_class(asked) == LDNS_RR_CLASS_IN &&
           ldns_dname_compare(ldns_rr_owner(asked), name) == 0;
}

int statusOfRcode(ldns_pkt_rcode rcode)
{
    switch (rcode) {
    case LDNS_RCODE_NOERROR: return DNS_STATUS_SUCCESS;
    case LDNS_RCODE_FORMERR: return DNS_STATUS_FORMAT_ERROR;
    case LDNS_RCODE_SERVFAIL: return DNS_STATUS_SERVER_FAILURE;
    case LDNS_RCODE_NXDOMAIN: return DNS_STATUS_NAME_ERROR;
    case LDNS_RCODE_NOTIMPL: return DNS_STATUS_NOT_IMPLEMENTED;
    case LDNS_RCODE_REFUSED: return DNS_STATUS_REFUSED;
    default: return DNS_STATUS_OTHER_RCODE;
    }
}

bool hasRecordOfType(const ldns_pkt* reply, uint16_t type)
{
    const ldns_rr_list* answer = ldns_pkt_answer(reply);
    for (size_t i = 0; i < ldns_rr_list_rr_count(answer); ++i) {
        if (ldns_rr_get_type(ldns_rr_list_rr(answer, i)) == type)
            return true;
    }
    return false;
}

std::string presentation(const ldns_rdf* rdf)
{
    char* text = ldns_rdf2str(rdf);
    if (text == nullptr)
        return std::string();
    std::string result(text);
    std::free(text);
    return result;
}

std::string nameText(const ldns_rdf* name)
{
    std::string text = presentation(name);
    if (!text.empty() && text.back() == '.')
        text.pop_back();  // the root label
    return text;
}

std::string characterString(const uint8_t* data, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            text += "\\000";
        else
            text += static_cast<char>(data[i]);
    }
    return text;
}

// NBSTAT data: flags, look-up time-out and cache time-out (32 bits each), then the
// result domain in uncompressed wire form.
void appendNbstatFields(const uint8_t* data, size_t size, std::vector<std::string>& fields)
{
    size_t offset = 0;
    for (int i = 0; i < 3; ++i, offset += 4) {
        uint32_t value = 0;
        for (size_t b = offset; b < offset + 4 && b < size; ++b)
            value = value << 8 | data[b];
        fields.push_back(std::to_string(value));
    }
    ldns_rdf* domain = nullptr;
    size_t position = offset;
    if (size > offset && ldns_wire2dname(&domain, data, size, &position) == LDNS_STATUS_OK) {
        fields.push_back(nameText(domain));
        ldns_rdf_deep_free(domain);
    } else {
        fields.emplace_back();
    }
}

void appendField(const ldns_rdf* rdf, std::vector<std::string>& fields)
{
    const uint8_t* data = ldns_rdf_data(rdf);
    const size_t size = ldns_rdf_size(rdf);
    switch (ldns_rdf_get_type(rdf)) {
    case LDNS_RDF_TYPE_DNAME:
        fields.push_back(nameText(rdf));
        break;
    case LDNS_RDF_TYPE_INT8:
        fields.push_back(std::to_string(ldns_rdf2native_int8(rdf)));
        break;
    case LDNS_RDF_TYPE_INT16:
        fields.push_back(std::to_string(ldns_rdf2native_int16(rdf)));
        break;
    case LDNS_RDF_TYPE_INT32:
    case LDNS_RDF_TYPE_PERIOD:
        fields.push_back(std::to_string(ldns_rdf2native_int32(rdf)));
        break;
    case LDNS_RDF_TYPE_A:
        fields.push_back(presentation(rdf));
        break;
    case LDNS_RDF_TYPE_STR:
        fields.push_back(size > 0 ? characterString(data + 1, size - 1) : std::string());
        break;
    case LDNS_RDF_TYPE_WKS:
        fields.push_back(std::to_string(size > 0 ? data[0] : 0));
        fields.push_back(std::to_string(size > 1 ? data[1] : 0));
        break;
    default:
        fields.emplace_back(reinterpret_cast<const char*>(data), size);
        break;
    }
}

DnsRecord toRecord(const ldns_rr* rr)
{
    DnsRecord record;
    record.owner = nameText(ldns_rr_owner(rr));
    record.type = static_cast<uint16_t>(ldns_rr_get_type(rr));
    if (record.type == kTypeNbstat) {
        std::vector<uint8_t> data;
        for (size_t i = 0; i < ldns_rr_rd_count(rr); ++i) {
            const ldns_rdf* rdf = ldns_rr_rdf(rr, i);
            data.insert(data.end(), ldns_rdf_data(rdf), ldns_rdf_data(rdf) + ldns_rdf_size(rdf));
        }
        appendNbstatFields(data.data(), data.size(), record.rdata);
        return record;
    }
    for (size_t i = 0; i < ldns_rr_rd_count(rr); ++i)
        appendField(ldns_rr_rdf(rr, i), record.rdata);
    return record;
}

void collectRecords(const ldns_pkt* reply, std::vector<DnsRecord>& records)
{
    for (const ldns_rr_list* section : {ldns_pkt_answer(reply), ldns_pkt_authority(reply), ldns_pkt_additional(reply)}) {
        for (size_t i = 0; i < ldns_rr_list_rr_count(section); ++i) {
            const ldns_rr* rr = ldns_rr_list_rr(section, i);
            if (ldns_rr_get_type(rr) != kTypeOpt)
                records.push_back(toRecord(rr));
        }
    }
}

int statusOfTransport(TransportResult result)
{
    return result == TransportResult::TimedOut ? DNS_STATUS_TIMEOUT : DNS_STATUS_UNREACHABLE;
}

Packet parseReply(const std::vector<uint8_t>& wire, const ldns_rdf* name, uint16_t type)
{
    ldns_pkt* parsed = nullptr;
    if (ldns_wire2pkt(&parsed, wire.data(), wire.size()) != LDNS_STATUS_OK)
        return Packet();
    Packet reply(parsed);
    if (!answersQuestion(reply.get(), name, type))
        return Packet();
    return reply;
}

struct Endpoint {
    const SocketAddress& address;
    DnsQueryLimits limits;
};

// Sends `request` over UDP, and again over TCP when the reply is truncated (if TCP fails,
// the truncated reply is what we have). DNS_STATUS_SUCCESS with `reply` set, or the failure.
int exchange(const std::vector<uint8_t>& request, const ldns_rdf* name, uint16_t type, const Endpoint& server,
             Packet& reply)
{
    std::vector<uint8_t> wire;
    TransportResult result =
        exchangeUdp(request, server.address, server.limits.timeoutMs, server.limits.retries, wire);
    if (result != TransportResult::Reply)
        return statusOfTransport(result);
    reply = parseReply(wire, name, type);
    if (!reply)
        return DNS_STATUS_MALFORMED_REPLY;
    if (!ldns_pkt_tc(reply.get()))
        return DNS_STATUS_SUCCESS;

    result = exchangeTcp(request, server.address, server.limits.timeoutMs, wire);
    if (result == TransportResult::Reply) {
        reply = parseReply(wire, name, type);
        if (!reply)
            return DNS_STATUS_MALFORMED_REPLY;
    }
    return DNS_STATUS_SUCCESS;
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
    default: return "";
    }
}

int query(const std::string& name, uint16_t type, uint32_t serverAddress, const DnsQueryLimits& limits,
          std::vector<DnsRecord>& records, uint16_t port)
{
    return query(name, type, ipv4SocketAddress(serverAddress, port), limits, records);
}

int query(const std::string& name, uint16_t type, const SocketAddress& serverAddress, const DnsQueryLimits& limits,
          std::vector<DnsRecord>& records)
{
    records.clear();
    if (name.empty() || name.find('\0') != std::string::npos)
        return DNS_STATUS_INVALID_NAME;
    const Rdf queryName(ldns_dname_new_frm_str(name.c_str()));
    std::vector<uint8_t> request;
    if (!queryName || !encodeQuery(queryName.get(), type, randomId(), true, request))
        return DNS_STATUS_INVALID_NAME;

    const Endpoint server{serverAddress, limits};
    Packet reply;
    int status = exchange(request, queryName.get(), type, server, reply);
    if (status == DNS_STATUS_SUCCESS && ldns_pkt_get_rcode(reply.get()) == LDNS_RCODE_FORMERR) {
        // A server that does not understand EDNS: ask once more in plain DNS.
        if (encodeQuery(queryName.get(), type, randomId(), false, request))
            status = exchange(request, queryName.get(), type, server, reply);
    }
    if (status != DNS_STATUS_SUCCESS)
        return status;

    status = statusOfRcode(ldns_pkt_get_rcode(reply.get()));
    if (status != DNS_STATUS_SUCCESS)
        return status;
    if (!hasRecordOfType(reply.get(), type))
        return DNS_STATUS_NO_RECORDS;
    collectRecords(reply.get(), records);
    return DNS_STATUS_SUCCESS;
}

unsigned long queriesSent() { return requestsSent(); }

}  // namespace dns
