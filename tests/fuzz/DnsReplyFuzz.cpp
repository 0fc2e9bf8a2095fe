// libFuzzer target: the DNS reply decoder on arbitrary datagrams (judged against the
// question of the seeds, x.test MX), and the query encoder on arbitrary names.
#include "platform/net/DnsMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> wire(data, data + size);
    const dns::DecodedReply reply = dns::decodeReply(wire, "x.test", 15);
    if (reply.status != dns::DNS_STATUS_SUCCESS && !reply.records.empty())
        __builtin_trap();
    for (const dns::DnsRecord& record : reply.records) {
        if (record.owner.size() > 4 * 255)  // every byte of a name escaped at the most
            __builtin_trap();
    }
    std::vector<std::uint8_t> query;
    if (dns::encodeQuery(std::string(reinterpret_cast<const char*>(data), size), 15, 0x0101, true, query) &&
        query.size() > 512)
        __builtin_trap();
    return 0;
}
