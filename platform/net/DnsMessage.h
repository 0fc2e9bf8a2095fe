#pragma once

#include "platform/net/DnsClient.h"

#include <cstdint>
#include <string>
#include <vector>

// The one DNS message codec (over ldns): queries out, replies in.
namespace dns {

// The query for (name, type) in class IN with recursion desired, in wire form, with an
// EDNS0 record when `edns`. False when the name cannot be encoded (empty, a NUL byte, an
// empty or over-long label, over 255 bytes).
bool encodeQuery(const std::string& name, uint16_t type, uint16_t id, bool edns, std::vector<uint8_t>& wire);

// A reply in wire form, judged against its question.
struct DecodedReply {
    // DNS_STATUS_MALFORMED_REPLY when it does not parse, is no response or repeats another
    // question; else its RCODE's status, or DNS_STATUS_NO_RECORDS when its answer section
    // holds no record of the type asked.
    int status = DNS_STATUS_MALFORMED_REPLY;
    bool truncated = false;          // TC: the whole reply needs TCP
    std::vector<DnsRecord> records;  // on success: answer, authority, additional (no EDNS)
};
DecodedReply decodeReply(const std::vector<uint8_t>& wire, const std::string& name, uint16_t type);

}  // namespace dns
