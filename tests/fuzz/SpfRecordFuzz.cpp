// libFuzzer target: SPF records read and walked. The input's lines are SPF record bodies:
// the first is the domain's record, and every TXT query for any name gets one of the lines
// (chosen by the name), so includes and redirects nest, loop and fan out; address and MX
// queries answer or find nothing by the name. Checks that the walk stays within its query
// bound and that a record without fault keeps the limits.
#include "checks/dns/spf/SpfRecord.h"
#include "checks/dns/spf/SpfWalk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        lines.push_back("v=spf1 " + std::string(input.substr(start, end - start)));
        start = end + 1;
    }

    const spf::Record record = spf::parseRecord(lines.front());
    if (record.valid() != record.badTerm.empty())
        __builtin_trap();
    for (const spf::Term& term : record.terms)
        if (term.text.empty())
            __builtin_trap();

    spf::Walk walk([&lines](const std::string& name, std::uint16_t type, std::vector<dns::DnsRecord>& records) {
        const std::size_t pick = std::hash<std::string>{}(name);
        if (type == 16) {
            records.push_back({name, 16, {lines[pick % lines.size()]}});
            return static_cast<int>(dns::DNS_STATUS_SUCCESS);
        }
        if (pick % 3 == 0)
            return static_cast<int>(dns::DNS_STATUS_NAME_ERROR);
        for (std::size_t i = 0; i < pick % 13; ++i)
            records.push_back({name, type, {"10", "mx.test"}});
        return static_cast<int>(records.empty() ? dns::DNS_STATUS_NO_RECORDS : dns::DNS_STATUS_SUCCESS);
    });
    const spf::Verdict verdict = walk.walk("d.test", lines.front());
    if (walk.queriesSent() > 4 * spf::MAX_LOOKUPS)
        __builtin_trap();
    if (verdict.fault == spf::Verdict::NONE &&
        (verdict.lookups > spf::MAX_LOOKUPS || verdict.voidLookups > spf::MAX_VOID_LOOKUPS))
        __builtin_trap();
    [[maybe_unused]] const bool reached = walk.reaches(lines.back(), "d.test");
    return 0;
}
