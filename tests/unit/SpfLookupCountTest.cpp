// SPF lookup counting over hand-made records: term syntax, redirect rules and the bounds
// that keep hostile records from sending unbounded queries.
#include "checks/dns/SpfLookupCount.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Records = std::map<std::string, std::vector<std::string>>;  // name -> TXT strings per record

// A DNS record of type 16 (TXT) with an empty name and one string holding the text.
dns::DnsRecord txt(const std::string& text) { return {"", 16, {text}}; }

// A lookup over `records` that counts how often each name is asked.
spf::TxtLookup lookupIn(const Records& records, std::map<std::string, int>& asked)
{
    // Both maps are captured by reference, so they must outlive every use of the lookup. out is
    // cleared on each call so that a missing name leaves no stale records; a name absent from
    // records answers NAME_ERROR.
    return [&records, &asked](const std::string& name, std::vector<dns::DnsRecord>& out) {
        ++asked[name];
        out.clear();
        const auto found = records.find(name);
        if (found == records.end())
            return static_cast<int>(dns::DNS_STATUS_NAME_ERROR);
        for (const std::string& text : found->second)
            out.push_back(txt(text));
        return static_cast<int>(dns::DNS_STATUS_SUCCESS);
    };
}

TEST(SpfRecords, OnlyVersionOneRecordsWithTheirStringsJoined)
{
    const std::vector<dns::DnsRecord> records = {
        {"", 16, {"v=spf1 ", "include:a.test", " -all"}}, txt("V=SPF1 a"), txt("v=spf1"), txt("v=spf10 a"),
        txt("google-site-verification=x"), {"", 5, {"v=spf1 cname"}}};
    // A record's strings are joined with nothing between them, and the version tag matches in any
    // case; "v=spf10" is not version one.
    EXPECT_EQ(spf::spfRecords(records), (std::vector<std::string>{"v=spf1 include:a.test -all", "V=SPF1 a", "v=spf1"}));
}

TEST(SpfLookupCount, Terms)
{
    struct Case {
        const char* what;
        std::string record;
        Records others;
        spf::Verdict::Fault fault;
        int lookups;
    };
    // Each of the seven a, mx, ptr and exists terms in the second row costs one. An include costs
    // one plus its record's terms, and a redirect counts only when no all is present. A macro
    // target is counted but not resolved. Unresolvable rows report 0 lookups. include:d.test names
    // the counted domain itself, whose record is the one passed to count, so counting repeats
    // until it reaches 11.
    const std::vector<Case> cases = {
        {"non-querying terms", "v=spf1 ip4:192.0.2.1 ip6:2001:db8::1 all -all exp=x.test", {}, spf::Verdict::NONE, 0},
        {"a, mx, ptr, exists with qualifiers, forms and case", "v=spf1 +a -MX ~ptr ?exists:x.test a:b.test mx/24 A/24",
         {}, spf::Verdict::NONE, 7},
        {"an include counts itself and its record", "v=spf1 include:i.test -all", {{"i.test", {"v=spf1 a mx"}}},
         spf::Verdict::NONE, 3},
        {"an include named twice is counted twice", "v=spf1 include:i.test include:I.TEST -all",
         {{"i.test", {"v=spf1 a mx"}}}, spf::Verdict::NONE, 6},
        {"redirect is followed without all", "v=spf1 a redirect=r.test", {{"r.test", {"v=spf1 mx"}}},
         spf::Verdict::NONE, 3},
        {"redirect is ignored beside all", "v=spf1 a redirect=r.test -all", {}, spf::Verdict::NONE, 1},
        {"a macro target counts only its term", "v=spf1 include:%{d}.spf.test exists:%{i}.x.test", {},
         spf::Verdict::NONE, 2},
        {"an include with two SPF records does not resolve", "v=spf1 include:i.test",
         {{"i.test", {"v=spf1 a", "v=spf1 mx"}}}, spf::Verdict::UNRESOLVABLE, 0},
        {"an include without SPF record does not resolve", "v=spf1 include:i.test", {{"i.test", {"hello"}}},
         spf::Verdict::UNRESOLVABLE, 0},
        {"eleven plain terms", "v=spf1 a a a a a a a a a a a", {}, spf::Verdict::TOO_MANY_LOOKUPS, 11},
        {"a self include", "v=spf1 include:d.test", {}, spf::Verdict::TOO_MANY_LOOKUPS, 11},
    };
    for (const Case& c : cases) {
        std::map<std::string, int> asked;
        spf::LookupCounter counter(lookupIn(c.others, asked));
        const spf::Verdict verdict = counter.count("d.test", c.record);
        EXPECT_EQ(verdict.fault, c.fault) << c.what;
        EXPECT_EQ(verdict.lookups, c.lookups) << c.what;
        // Every name is queried once. The second include, of I.TEST, is counted again but answered
        // without a new query; since records holds only i.test, names are matched without regard
        // to case.
        for (const auto& [name, times] : asked)
            EXPECT_EQ(times, 1) << c.what << ": " << name;
    }
}

// prefix, i, ".test" (appended: g++ 12 at -O3 misreads "text" + std::string as overlapping copies)
std::string numbered(const char* prefix, int i)
{
    // For example, numbered("v=spf1 include:n", 3) gives "v=spf1 include:n3.test".
    return std::string(prefix).append(std::to_string(i)).append(".test");
}

TEST(SpfLookupCount, HostileChainsStayBounded)
{
    // Each wN record includes nN, and each nN includes n(N+1), forming a chain 500 deep that ends
    // at the missing n500.test; deep.test enters that chain once.
    Records records;
    std::string wide = "v=spf1";
    for (int i = 0; i < 500; ++i) {
        const std::string name = numbered("w", i);
        wide += " include:" + name;
        records[name] = {numbered("v=spf1 include:n", i)};
        records[numbered("n", i)] = {numbered("v=spf1 include:n", i + 1)};
    }
    records["deep.test"] = {"v=spf1 include:n0.test"};
    // The first record is wide, with 500 includes side by side, and the second is deep. Both must
    // stop at the first lookup over the limit.
    for (const std::string& record : {wide, std::string("v=spf1 include:deep.test")}) {
        std::map<std::string, int> asked;
        spf::LookupCounter counter(lookupIn(records, asked));
        const spf::Verdict verdict = counter.count("d.test", record);
        EXPECT_EQ(verdict.fault, spf::Verdict::TOO_MANY_LOOKUPS);
        EXPECT_EQ(verdict.lookups, spf::MAX_LOOKUPS + 1);
        // The number of queries sent stays within twice the limit, however many names the records
        // offer.
        EXPECT_LE(counter.queriesSent(), 2 * spf::MAX_LOOKUPS);
    }
}

}  // namespace
