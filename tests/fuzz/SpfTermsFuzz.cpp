// libFuzzer target: the SPF term reader as the lookup count uses it. The input's pieces
// (split at 0xFF bytes) are the record checked, then the TXT strings every include or
// redirect target answers with, in turn; a piece beginning with 0xFE answers with a failure.
#include "checks/dns/SpfLookupCount.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> pieces(std::string_view input)
{
    std::vector<std::string> found;
    size_t start = 0;
    while (start <= input.size()) {
        const size_t end = std::min(input.find('\xff', start), input.size());
        found.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = pieces(std::string_view(reinterpret_cast<const char*>(data), size));
    size_t next = 1;
    spf::LookupCounter counter([&](const std::string&, std::vector<dns::DnsRecord>& records) {
        records.clear();
        const std::string answer = next < parts.size() ? parts[next++] : std::string();
        if (!answer.empty() && answer[0] == '\xfe')
            return static_cast<int>(dns::DNS_STATUS_SERVER_FAILURE);
        records.push_back({"target.test", 16, {answer}});
        return static_cast<int>(dns::DNS_STATUS_SUCCESS);
    });
    const spf::Verdict verdict = counter.count("x.test", parts[0]);
    if (verdict.lookups < 0 || counter.queriesSent() > 2 * spf::MAX_LOOKUPS + 1)
        __builtin_trap();
    if (verdict.fault == spf::Verdict::TOO_MANY_LOOKUPS && verdict.lookups <= spf::MAX_LOOKUPS)
        __builtin_trap();
    [[maybe_unused]] const auto records = spf::spfRecords({{"x.test", 16, parts}});
    return 0;
}
