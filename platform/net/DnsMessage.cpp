/*
 * Translates between DNS questions and reply bytes using ldns. encodeQuery() builds a
 * recursion-desired class IN query, optionally with an EDNS0 receive size, in wire form.
 * decodeReply() parses the header and each section record by record and checks that the reply
 * answers the question asked. It maps the RCODE to a DnsStatus and, on success, turns every record
 * except OPT and TSIG into a DnsRecord with text fields.
 */
#include "platform/net/DnsMessage.h"

// Before ldns, which would otherwise define bool, true and false as macros.
#include <stdbool.h>

#include <ldns/ldns.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace dns {

namespace {

// EDNS0 (RFC 6891) receive size that avoids IP fragmentation on common paths.
constexpr uint16_t kEdnsBufferSize = 1232;
constexpr uint16_t kTypeOpt = 41;
constexpr uint16_t kTypeTsig = 250;
constexpr uint16_t kTypeNbstat = 65282;

// These deleters let each early return below free the ldns objects it holds.
struct PacketFree {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
};
using Packet = std::unique_ptr<ldns_pkt, PacketFree>;

struct RdfFree {
    void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
using Rdf = std::unique_ptr<ldns_rdf, RdfFree>;

bool encodeQueryFor(const ldns_rdf* name, uint16_t type, uint16_t id, bool edns, std::vector<uint8_t>& wire)
{
    // The packet gets its own clone of the name, so freeing the packet leaves the caller's Rdf
    // intact.
    Packet packet(ldns_pkt_query_new(ldns_rdf_clone(name), static_cast<ldns_rr_type>(type), LDNS_RR_CLASS_IN, LDNS_RD));
    if (!packet)
        return false;
    ldns_pkt_set_id(packet.get(), id);
    if (edns)
        ldns_pkt_set_edns_udp_size(packet.get(), kEdnsBufferSize);
    uint8_t* data = nullptr;
    size_t size = 0;
    // ldns hands over a heap buffer, which is copied and then freed with std::free; on failure
    // `wire` is left untouched.
    if (ldns_pkt2wire(&data, packet.get(), &size) != LDNS_STATUS_OK)
        return false;
    wire.assign(data, data + size);
    std::free(data);
    return true;
}

struct ListFree {
    void operator()(ldns_rr_list* list) const { ldns_rr_list_deep_free(list); }
};
using RecordList = std::unique_ptr<ldns_rr_list, ListFree>;

// A reply's header fields and its sections, each record decoded by ldns. (ldns_wire2pkt is
// not used: it loses every TSIG record but the last of a reply without freeing it.)
struct Reply {
    bool response = false;  // QR
    bool truncated = false;  // TC
    ldns_pkt_rcode rcode = LDNS_RCODE_NOERROR;
    RecordList question, answer, authority, additional;
};

// Decodes `count` records of `section` from `pos` on; false at the first that does not decode.
bool readSection(const std::vector<uint8_t>& wire, size_t& pos, uint16_t count, ldns_pkt_section section,
                 RecordList& list)
{
    // Each call makes a new list, replacing any earlier one; a count of 0 ends as an empty list,
    // not a null one.
    list.reset(ldns_rr_list_new());
    if (!list)
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        ldns_rr* rr = nullptr;
        // `pos` advances past each record, so the next record and the next section start where
        // this one ended.
        if (ldns_wire2rr(&rr, wire.data(), wire.size(), &pos, section) != LDNS_STATUS_OK)
            return false;
        if (!ldns_rr_list_push_rr(list.get(), rr)) {
            // The list did not take rr when the push failed, so it is freed here.
            ldns_rr_free(rr);
            return false;
        }
    }
    return true;
}

std::optional<Reply> readReply(const std::vector<uint8_t>& wire)
{
    // Fewer than 12 bytes cannot hold the header flags and counts read below.
    if (wire.size() < LDNS_HEADER_SIZE)
        return std::nullopt;
    const uint8_t* header = wire.data();
    Reply reply;
    reply.response = LDNS_QR_WIRE(header) != 0;
    reply.truncated = LDNS_TC_WIRE(header) != 0;
    // Only the four RCODE bits of the header are read; extended RCODE bits carried in an OPT
    // record are not merged in.
    reply.rcode = static_cast<ldns_pkt_rcode>(LDNS_RCODE_WIRE(header));
    size_t pos = LDNS_HEADER_SIZE;
    // The header's counts decide how many records each section holds; bytes after the last record
    // are not looked at.
    if (!readSection(wire, pos, LDNS_QDCOUNT(header), LDNS_SECTION_QUESTION, reply.question) ||
        !readSection(wire, pos, LDNS_ANCOUNT(header), LDNS_SECTION_ANSWER, reply.answer) ||
        !readSection(wire, pos, LDNS_NSCOUNT(header), LDNS_SECTION_AUTHORITY, reply.authority) ||
        !readSection(wire, pos, LDNS_ARCOUNT(header), LDNS_SECTION_ADDITIONAL, reply.additional))
        return std::nullopt;
    return reply;
}

// A reply belongs to the query when it is a response that repeats the question; a
// server that reports an error may leave the question out.
bool answersQuestion(const Reply& reply, const ldns_rdf* name, uint16_t type)
{
    if (!reply.response)
        return false;
    const size_t count = ldns_rr_list_rr_count(reply.question.get());
    // With no question, only an error RCODE is accepted: an NXDOMAIN reply with QDCOUNT 0 becomes
    // NAME_ERROR, while a NOERROR one is malformed.
    if (count == 0)
        return reply.rcode != LDNS_RCODE_NOERROR;
    if (count != 1)
        return false;
    const ldns_rr* asked = ldns_rr_list_rr(reply.question.get(), 0);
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

bool hasRecordOfType(const Reply& reply, uint16_t type)
{
    // Only the answer section counts, so an A query whose answer holds just a CNAME yields
    // DNS_STATUS_NO_RECORDS.
    for (size_t i = 0; i < ldns_rr_list_rr_count(reply.answer.get()); ++i) {
        if (ldns_rr_get_type(ldns_rr_list_rr(reply.answer.get(), i)) == type)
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
    // For example, "example.com." becomes "example.com", and the root "." becomes "".
    if (!text.empty() && text.back() == '.')
        text.pop_back();  // the root label
    return text;
}

std::string characterString(const uint8_t* data, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // Each NUL byte becomes the four characters \000; every other byte, printable or not, is
        // kept as is.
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
        // Values are read big-endian and stop at the end of the data: with 6 bytes the first value
        // is whole, the second comes from bytes 4 and 5 alone, and the third is 0.
        for (size_t b = offset; b < offset + 4 && b < size; ++b)
            value = value << 8 | data[b];
        fields.push_back(std::to_string(value));
    }
    ldns_rdf* domain = nullptr;
    size_t position = offset;
    // The domain starts at byte 12. With 12 bytes or fewer, or a name that does not decode, the
    // fourth field is empty, so there are always four fields.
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
        // The first byte of a character-string rdf is its length, so it is skipped.
        fields.push_back(size > 0 ? characterString(data + 1, size - 1) : std::string());
        break;
    case LDNS_RDF_TYPE_WKS:
        fields.push_back(std::to_string(size > 0 ? data[0] : 0));
        fields.push_back(std::to_string(size > 1 ? data[1] : 0));
        break;
    default:
        // Any other field type, AAAA addresses included, is kept as its raw wire bytes.
        fields.emplace_back(reinterpret_cast<const char*>(data), size);
        break;
    }
}

DnsRecord toRecord(const ldns_rr* rr)
{
    DnsRecord record;
    record.owner = nameText(ldns_rr_owner(rr));
    record.type = static_cast<uint16_t>(ldns_rr_get_type(rr));
    // NBSTAT's rdfs are joined back into one byte run, so appendNbstatFields reads the wire layout
    // however ldns split the data.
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

void collectRecords(const Reply& reply, std::vector<DnsRecord>& records)
{
    for (const RecordList* section : {&reply.answer, &reply.authority, &reply.additional}) {
        for (size_t i = 0; i < ldns_rr_list_rr_count(section->get()); ++i) {
            const ldns_rr* rr = ldns_rr_list_rr(section->get(), i);
            const uint16_t type = static_cast<uint16_t>(ldns_rr_get_type(rr));
            // OPT and TSIG are message-level records rather than data, so they are dropped.
            if (type != kTypeOpt && type != kTypeTsig)
                records.push_back(toRecord(rr));
        }
    }
}

Rdf nameOf(const std::string& name)
{
    // An empty name is refused, and so is one with a NUL byte, which c_str() would cut short; ldns
    // returns null for other names it cannot parse.
    if (name.empty() || name.find('\0') != std::string::npos)
        return Rdf();
    return Rdf(ldns_dname_new_frm_str(name.c_str()));
}

}  // namespace

bool encodeQuery(const std::string& name, uint16_t type, uint16_t id, bool edns, std::vector<uint8_t>& wire)
{
    const Rdf queryName = nameOf(name);
    return queryName && encodeQueryFor(queryName.get(), type, id, edns, wire);
}

DecodedReply decodeReply(const std::vector<uint8_t>& wire, const std::string& name, uint16_t type)
{
    DecodedReply decoded;
    // The name is parsed again to compare against the question; if it does not parse, the reply
    // counts as malformed.
    const Rdf queryName = nameOf(name);
    const std::optional<Reply> reply = queryName ? readReply(wire) : std::nullopt;
    if (!reply || !answersQuestion(*reply, queryName.get(), type))
        return decoded;  // malformed
    // TC is set once the question matches, even with an error RCODE, so such a reply is still
    // asked again over TCP.
    decoded.truncated = reply->truncated;
    decoded.status = statusOfRcode(reply->rcode);
    if (decoded.status != DNS_STATUS_SUCCESS)
        return decoded;
    if (!hasRecordOfType(*reply, type)) {
        decoded.status = DNS_STATUS_NO_RECORDS;
        return decoded;
    }
    collectRecords(*reply, decoded.records);
    return decoded;
}

}  // namespace dns
