// libFuzzer target: answers of every record type, decoded by the DNS client and shown by the
// DNS stage. The first byte chooses the type asked for x.test; the rest is the reply.
#include "checks/dns/DnsRecordText.h"
#include "platform/net/DnsMessage.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The types the stage formats (and 99, one it does not).
const std::uint16_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 28, 33, 65282, 99};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint16_t type = kTypes[data[0] % std::size(kTypes)];
    const dns::DecodedReply reply = dns::decodeReply(std::vector<std::uint8_t>(data + 1, data + size), "x.test", type);
    for (const dns::DnsRecord& record : reply.records) {
        std::vector<std::string> lines;
        appendRecordText(record, lines);
        // One line per record, one per string of a TXT record, none for an IPv6 address.
        const std::size_t expected = record.type == 28 ? 0 : record.type == 16 ? record.rdata.size() : 1;
        if (lines.size() != expected)
            __builtin_trap();
    }
    return 0;
}
