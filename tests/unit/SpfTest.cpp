// SPF records read and evaluated as RFC 7208 says, over a small in-memory DNS: the cases
// follow the RFC's sections; every case whose RFC result is permerror or temperror gets
// that verdict, every other case passes. Then the lookup counting, what a walk reaches,
// and the bounds that keep hostile records from sending unbounded queries.
#include "checks/dns/spf/SpfRecord.h"
#include "checks/dns/spf/SpfWalk.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// DNS record type numbers for A, MX, TXT and AAAA.
constexpr uint16_t A = 1, MX = 15, TXT = 16, AAAA = 28;

// Names and types with their answers; anything else does not exist (NXDOMAIN).
class MemoryDns {
public:
    // Each string becomes its own one-string TXT record, so passing two strings makes two records.
    // Returns *this so calls can chain.
    MemoryDns& txt(const std::string& name, std::vector<std::string> records)
    {
        for (std::string& text : records)
            answer(name, TXT).records.push_back({name, TXT, {std::move(text)}});
        return *this;
    }
    MemoryDns& address(const std::string& name, uint16_t type = A)
    {
        answer(name, type).records.push_back({name, type, {type == A ? "192.0.2.1" : "2001:db8::1"}});
        return *this;
    }
    MemoryDns& mx(const std::string& name, int count)
    {
        for (int i = 0; i < count; ++i)
            answer(name, MX).records.push_back({name, MX, {std::to_string(i), "mx" + std::to_string(i) + ".test"}});
        return *this;
    }
    // The name exists, but its answer to `type` is `status`.
    MemoryDns& fails(const std::string& name, uint16_t type, int status)
    {
        // Creating the answer also makes the name exist, so other types of that name answer
        // NO_RECORDS instead of NAME_ERROR.
        answer(name, type).status = status;
        return *this;
    }

    spf::Lookup lookup()
    {
        // The lambda keeps this, so the MemoryDns must outlive the Walk and must not be moved.
        return [this](const std::string& name, uint16_t type, std::vector<dns::DnsRecord>& records) {
            // Every question is counted, whatever its answer, for the once-only checks.
            ++asked[{name, type}];
            records.clear();
            const auto found = answers_.find({name, type});
            if (found != answers_.end()) {
                records = found->second.records;
                // A listed name and type returns its records with its status; an entry made by
                // fails() has that status and no records.
                return found->second.status;
            }
            const bool nameExists = std::any_of(answers_.begin(), answers_.end(),
                                                [&name](const auto& entry) { return entry.first.first == name; });
            // An unlisted type of a known name answers NO_RECORDS, and an unknown name answers
            // NAME_ERROR; in the cases below, both count as void lookups.
            return static_cast<int>(nameExists ? dns::DNS_STATUS_NO_RECORDS : dns::DNS_STATUS_NAME_ERROR);
        };
    }

    // How often each name and type was asked; tests read it after a walk.
    std::map<std::pair<std::string, uint16_t>, int> asked;

private:
    struct Answer {
        int status = dns::DNS_STATUS_SUCCESS;
        std::vector<dns::DnsRecord> records;
    };
    // operator[] creates an empty answer with status success on first use.
    Answer& answer(const std::string& name, uint16_t type) { return answers_[{name, type}]; }
    std::map<std::pair<std::string, uint16_t>, Answer> answers_;
};

// The names the cases use: d.test (the domain), hosts with addresses and mail exchangers.
MemoryDns zone()
{
    MemoryDns dns;
    // d.test has an address and two mail exchangers, so a bare a or mx resolves. foo.test is
    // entered in both cases because the map keys are case-sensitive.
    dns.address("d.test").mx("d.test", 2).address("foo.test").address("FOO.TEST").mx("foo.test", 1);
    // ok.test holds one valid record, for use as an include or redirect target.
    dns.txt("ok.test", {"v=spf1 ip4:192.0.2.0/24 -all"});
    return dns;
}

using Fault = spf::Verdict::Fault;
constexpr Fault NONE = spf::Verdict::NONE;
constexpr Fault SYNTAX = spf::Verdict::SYNTAX;
constexpr Fault UNRESOLVABLE = spf::Verdict::UNRESOLVABLE;
constexpr Fault TEMPORARY = spf::Verdict::TEMPORARY;
constexpr Fault LOOKUPS = spf::Verdict::TOO_MANY_LOOKUPS;
constexpr Fault VOIDS = spf::Verdict::TOO_MANY_VOID_LOOKUPS;
constexpr Fault MX_NAMES = spf::Verdict::TOO_MANY_MX_NAMES;
constexpr Fault PERMISSIVE = spf::Verdict::PERMISSIVE_ALL;

bool isPermanentError(Fault fault)
{
    // The faults that stand for the RFC's permerror. TEMPORARY is its temperror, while NONE and
    // PERMISSIVE both belong to valid records.
    return fault == SYNTAX || fault == UNRESOLVABLE || fault == LOOKUPS || fault == VOIDS || fault == MX_NAMES;
}

TEST(SpfRecords, OnlyVersionOneRecordsWithTheirStringsJoined)
{
    const std::vector<dns::DnsRecord> records = {
        {"", TXT, {"v=spf1 ", "include:a.test", " -all"}}, {"", TXT, {"V=SPF1 a"}}, {"", TXT, {"v=spf1"}},
        {"", TXT, {"v=spf10 a"}}, {"", TXT, {"v=spf1\ta"}}, {"", TXT, {"google-site-verification=x"}},
        {"", 5, {"v=spf1 cname"}}};
    // As in the counter's check, but a tab after v=spf1 is also refused: only a blank or the end
    // of the text may follow the version.
    EXPECT_EQ(spf::spfRecords(records), (std::vector<std::string>{"v=spf1 include:a.test -all", "V=SPF1 a", "v=spf1"}));
}

// RFC 7208, section by section. `rfc` is the result the RFC gives a sender that no
// mechanism matches; `fault` our verdict.
TEST(SpfRfc7208, CasesFromTheSections)
{
    // rfc is the outcome class the RFC gives and fault the exact verdict; the loop checks that the
    // two agree.
    enum Rfc { VALID, PERMERROR, TEMPERROR };
    struct Case {
        const char* section;
        std::string record;
        Rfc rfc;
        Fault fault;
        // Extra zone entries a case needs; left null when zone() is enough.
        std::function<void(MemoryDns&)> records = nullptr;
    };
    // mail.test holds only TXT, so its A, MX and exists queries return NO_RECORDS and make three
    // void lookups. six.test holds only AAAA, which is enough for its a: term not to be void.
    // "a:foo" fails because it lacks a top label, and a trailing "%{d}" is exempt from that rule.
    // An included +all stays NONE, while a redirect to +all gives PERMISSIVE.
    const std::vector<Case> cases = {
        // 4.5, 4.6.1: the record and its terms
        {"4.6.1 a minimal record", "v=spf1", VALID, NONE},
        {"4.6.1 blanks between and after terms", "v=spf1   a   -all  ", VALID, NONE},
        {"4.6.1 names are case-insensitive", "v=spf1 A:Foo.Test MX IP4:192.0.2.1 -ALL", VALID, NONE},
        {"4.6.1 an unknown mechanism", "v=spf1 ipv4:192.0.2.7 -all", PERMERROR, SYNTAX},
        {"4.6.1 a word that is no term", "v=spf1 foo -all", PERMERROR, SYNTAX},
        {"4.6.1 a tab is no separator", "v=spf1 a\t-all", PERMERROR, SYNTAX},
        {"4.6.1 a qualifier on a modifier", "v=spf1 -exp=x.test -all", PERMERROR, SYNTAX},
        {"4.6.1 a modifier name begins with a letter", "v=spf1 9x=y -all", PERMERROR, SYNTAX},
        {"4.6.1 a byte outside ASCII", "v=spf1 a:b\xC3\xA4r.test -all", PERMERROR, SYNTAX},
        {"4.6.1 an error after all still counts", "v=spf1 -all ipv4:192.0.2.7", PERMERROR, SYNTAX},
        {"4.6.2 mechanisms after all are never evaluated", "v=spf1 ~all include:nowhere.test", VALID, NONE},
        // 4.6.4: limits
        {"4.6.4 ten DNS-querying terms", "v=spf1 a a a a a mx mx mx ptr exists:foo.test -all", VALID, NONE},
        {"4.6.4 eleven DNS-querying terms", "v=spf1 a a a a a mx mx mx ptr ptr exists:foo.test -all", PERMERROR,
         LOOKUPS},
        {"4.6.4 ip4, ip6, all and exp do not count",
         "v=spf1 a a a a a a a a a a ip4:192.0.2.1 ip6:2001:db8::1 exp=x.test -all", VALID, NONE},
        {"4.6.4 two void lookups", "v=spf1 a:gone1.test mx:gone2.test -all", VALID, NONE},
        {"4.6.4 three void lookups", "v=spf1 a:gone1.test mx:gone2.test exists:gone3.test -all", PERMERROR, VOIDS},
        {"4.6.4 a name with records but none of the type is void", "v=spf1 a:mail.test mx:mail.test exists:mail.test -all",
         PERMERROR, VOIDS, [](MemoryDns& dns) { dns.txt("mail.test", {"hello"}); }},
        {"4.6.4 an address of either family is enough", "v=spf1 a:six.test a:gone1.test a:gone2.test -all", VALID, NONE,
         [](MemoryDns& dns) { dns.address("six.test", AAAA); }},
        {"4.6.4 an mx with ten names", "v=spf1 mx:ten.test -all", VALID, NONE, [](MemoryDns& dns) { dns.mx("ten.test", 10); }},
        {"4.6.4 an mx with eleven names", "v=spf1 mx:eleven.test -all", PERMERROR, MX_NAMES,
         [](MemoryDns& dns) { dns.mx("eleven.test", 11); }},
        // 4.8: domain argument
        {"4.8 a domain argument ends in a top label", "v=spf1 a:foo -all", PERMERROR, SYNTAX},
        {"4.8 a top label is not all digits", "v=spf1 a:foo.123 -all", PERMERROR, SYNTAX},
        {"4.8 a top label may hold inner hyphens", "v=spf1 a:foo.x-1 -all", VALID, NONE,
         [](MemoryDns& dns) { dns.address("foo.x-1"); }},
        {"4.8 nor end in a hyphen", "v=spf1 a:foo.bar- -all", PERMERROR, SYNTAX},
        {"4.8 a trailing dot", "v=spf1 a:foo.test. -all", VALID, NONE},
        {"4.8 or one that ends in a macro", "v=spf1 a:%{d} -all", VALID, NONE},
        // 5.1 all
        {"5.1 all takes no argument", "v=spf1 all:foo.test", PERMERROR, SYNTAX},
        {"5.1 nor a prefix length", "v=spf1 -all/24", PERMERROR, SYNTAX},
        {"5.1 +all lets any host send", "v=spf1 +all", VALID, PERMISSIVE},
        {"5.1 so does all without a qualifier", "v=spf1 a all", VALID, PERMISSIVE},
        {"5.1 and ?all", "v=spf1 ?all", VALID, PERMISSIVE},
        {"5.1 ~all does not", "v=spf1 a ~all", VALID, NONE},
        // 5.2 include
        {"5.2 an include of a valid record", "v=spf1 include:ok.test -all", VALID, NONE},
        {"5.2 an include needs a domain", "v=spf1 include -all", PERMERROR, SYNTAX},
        {"5.2 ... not an empty one", "v=spf1 include: -all", PERMERROR, SYNTAX},
        {"5.2 a blank after the colon", "v=spf1 include: ok.test -all", PERMERROR, SYNTAX},
        {"5.2 a target that does not exist", "v=spf1 include:nowhere.test -all", PERMERROR, UNRESOLVABLE},
        {"5.2 a target without SPF record", "v=spf1 include:plain.test -all", PERMERROR, UNRESOLVABLE,
         [](MemoryDns& dns) { dns.txt("plain.test", {"hello"}); }},
        {"5.2 a target with two SPF records", "v=spf1 include:two.test -all", PERMERROR, UNRESOLVABLE,
         [](MemoryDns& dns) { dns.txt("two.test", {"v=spf1 -all", "v=spf1 a -all"}); }},
        {"5.2 a target whose query gets SERVFAIL", "v=spf1 include:sf.test -all", TEMPERROR, TEMPORARY,
         [](MemoryDns& dns) { dns.fails("sf.test", TXT, dns::DNS_STATUS_SERVER_FAILURE); }},
        {"5.2 a target whose query times out", "v=spf1 include:slow.test -all", TEMPERROR, TEMPORARY,
         [](MemoryDns& dns) { dns.fails("slow.test", TXT, dns::DNS_STATUS_TIMEOUT); }},
        {"5.2 a target with a syntax error", "v=spf1 include:bad.test -all", PERMERROR, SYNTAX,
         [](MemoryDns& dns) { dns.txt("bad.test", {"v=spf1 ip4:192.0.2.300 -all"}); }},
        {"5.2 an included +all is the target's business", "v=spf1 include:open.test -all", VALID, NONE,
         [](MemoryDns& dns) { dns.txt("open.test", {"v=spf1 +all"}); }},
        {"5.2 an include that includes itself", "v=spf1 include:d.test -all", PERMERROR, LOOKUPS},
        {"5.2 a temporary error below an include", "v=spf1 include:deep.test -all", TEMPERROR, TEMPORARY,
         [](MemoryDns& dns) {
             // deep.test's own record asks for sf.test's address, and that query fails, so the
             // temporary error rises through the include to the top verdict.
             dns.txt("deep.test", {"v=spf1 a:sf.test -all"});
             dns.fails("sf.test", A, dns::DNS_STATUS_SERVER_FAILURE);
         }},
        // 5.3 a, 5.4 mx, 5.5 ptr
        {"5.3 prefix lengths of both families", "v=spf1 a/24//64 a:foo.test/0 a//0 -all", VALID, NONE},
        {"5.3 an IPv4 prefix over 32", "v=spf1 a/33 -all", PERMERROR, SYNTAX},
        {"5.3 an IPv6 prefix over 128", "v=spf1 a:foo.test//129 -all", PERMERROR, SYNTAX},
        {"5.3 a prefix with a leading zero", "v=spf1 a/024 -all", PERMERROR, SYNTAX},
        {"5.3 a prefix in the wrong order", "v=spf1 a//64/24 -all", PERMERROR, SYNTAX},
        {"5.3 an address query that fails", "v=spf1 a:sf.test -all", TEMPERROR, TEMPORARY,
         [](MemoryDns& dns) { dns.fails("sf.test", A, dns::DNS_STATUS_SERVER_FAILURE); }},
        {"5.4 mx with prefix lengths", "v=spf1 mx/24//64 -all", VALID, NONE},
        {"5.4 an MX query that is refused", "v=spf1 mx:ref.test -all", TEMPERROR, TEMPORARY,
         [](MemoryDns& dns) { dns.fails("ref.test", MX, dns::DNS_STATUS_REFUSED); }},
        {"5.5 ptr with and without a domain", "v=spf1 ptr ptr:foo.test -all", VALID, NONE},
        {"5.5 ptr takes no prefix length", "v=spf1 ptr/24 -all", PERMERROR, SYNTAX},
        // 5.6 ip4, ip6
        {"5.6 networks of both families", "v=spf1 ip4:192.0.2.0/24 ip4:0.0.0.0/0 ip6:2001:db8::/32 ip6:::ffff:192.0.2.1 -all",
         VALID, NONE},
        {"5.6 an IPv4 prefix over 32", "v=spf1 ip4:192.0.2.7/33 -all", PERMERROR, SYNTAX},
        {"5.6 a number with a leading zero", "v=spf1 ip4:192.0.2.07 -all", PERMERROR, SYNTAX},
        {"5.6 three numbers", "v=spf1 ip4:192.0.2 -all", PERMERROR, SYNTAX},
        {"5.6 a number over 255", "v=spf1 ip4:192.0.2.256 -all", PERMERROR, SYNTAX},
        {"5.6 no network", "v=spf1 ip4 -all", PERMERROR, SYNTAX},
        {"5.6 an IPv6 prefix over 128", "v=spf1 ip6:2001:db8::/129 -all", PERMERROR, SYNTAX},
        {"5.6 no IPv6 address", "v=spf1 ip6:2001:db8::g -all", PERMERROR, SYNTAX},
        {"5.6 ip6 with an IPv4 address", "v=spf1 ip6:192.0.2.1 -all", PERMERROR, SYNTAX},
        // 5.7 exists
        {"5.7 exists with a macro is not asked", "v=spf1 exists:%{ir}.bl.test -all", VALID, NONE},
        {"5.7 exists needs a domain", "v=spf1 exists -all", PERMERROR, SYNTAX},
        {"5.7 exists takes no prefix length", "v=spf1 exists:foo.test/24 -all", PERMERROR, SYNTAX},
        // 6 modifiers
        {"6 unknown modifiers are ignored, however often", "v=spf1 foo=bar foo=%{d} x-y.z_=1 -all", VALID, NONE},
        {"6 an unknown modifier's value is a macro-string", "v=spf1 foo=%{z} -all", PERMERROR, SYNTAX},
        {"6 two redirects", "v=spf1 redirect=ok.test redirect=ok.test", PERMERROR, SYNTAX},
        {"6 two exp", "v=spf1 exp=x.test exp=y.test -all", PERMERROR, SYNTAX},
        {"6 an empty redirect", "v=spf1 redirect=", PERMERROR, SYNTAX},
        {"6.1 a redirect is followed without all", "v=spf1 a redirect=ok.test", VALID, NONE},
        {"6.1 a redirect target without record", "v=spf1 redirect=nowhere.test", PERMERROR, UNRESOLVABLE},
        {"6.1 a redirect beside all is ignored", "v=spf1 redirect=nowhere.test -all", VALID, NONE},
        {"6.1 a redirect to +all lets any host send", "v=spf1 redirect=open.test", VALID, PERMISSIVE,
         [](MemoryDns& dns) { dns.txt("open.test", {"v=spf1 +all"}); }},
        // 7 macros
        {"7.1 macros in domain arguments", "v=spf1 exists:%{i}.%{l1r-}.%{D2}._spf.%{d} a:%%.%_.%-.foo.test -all", VALID, NONE},
        {"7.1 transformers and every delimiter", "v=spf1 exists:%{ir.-+,/_=}.foo.test -all", VALID, NONE},
        {"7.1 an unknown macro letter", "v=spf1 exists:%{x}.foo.test -all", PERMERROR, SYNTAX},
        {"7.1 an unterminated macro", "v=spf1 exists:%{d.foo.test -all", PERMERROR, SYNTAX},
        {"7.1 a percent sign without a macro", "v=spf1 a:50%.foo.test -all", PERMERROR, SYNTAX},
        {"7.1 a delimiter before the transformer", "v=spf1 exists:%{d.2}.foo.test -all", PERMERROR, SYNTAX},
        {"7.2 c, r and t belong to explanation text", "v=spf1 exists:%{c}.foo.test -all", PERMERROR, SYNTAX},
        {"7.2 ... also in exp's own domain argument", "v=spf1 exp=%{t}.foo.test -all", PERMERROR, SYNTAX},
        {"7.3 a zero transformer", "v=spf1 exists:%{d0}.foo.test -all", PERMERROR, SYNTAX},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh zone, so entries one case adds never reach the next.
        MemoryDns dns = zone();
        if (c.records)
            c.records(dns);
        spf::Walk walk(dns.lookup());
        // Every walk starts at d.test with the case's record as its text, not a record fetched
        // from the zone.
        const spf::Verdict verdict = walk.walk("d.test", c.record);
        EXPECT_EQ(verdict.fault, c.fault) << c.section << ": " << c.record;
        // The exact fault is checked above; this also checks that it falls in the class the RFC
        // gives, so a row whose two columns disagree fails.
        switch (c.rfc) {
        // PERMISSIVE counts as valid: the record parses and evaluates, but it lets any host send.
        case VALID: EXPECT_TRUE(verdict.fault == NONE || verdict.fault == PERMISSIVE) << c.section; break;
        case PERMERROR: EXPECT_TRUE(isPermanentError(verdict.fault)) << c.section; break;
        case TEMPERROR: EXPECT_EQ(verdict.fault, TEMPORARY) << c.section; break;
        }
    }
}

TEST(SpfWalk, WhatAVerdictNames)
{
    MemoryDns dns = zone();
    // Two redirects make bad.test fail on syntax; the verdict names bad.test and the second
    // redirect, not the domain that included it.
    dns.txt("bad.test", {"v=spf1 include:ok.test redirect=a.test redirect=b.test"});
    dns.fails("sf.test", TXT, dns::DNS_STATUS_SERVER_FAILURE);
    // many.test has 12 mail exchangers, more than the ten the RFC table allows.
    dns.mx("many.test", 12);
    struct Case {
        std::string record;
        Fault fault;
        std::string domain, term, target;
        int lookups, voids, mxNames;
    };
    // In these rows, domain is set only for a syntax fault, term holds the failing or permissive
    // term as written (qualifier included), and target holds the name whose query failed. Syntax
    // faults report zero counts, and only the first bad term is named, though "a:b" is also
    // invalid. All four void terms are counted. The bare a costs one lookup before many.test's 12
    // names.
    const std::vector<Case> cases = {
        {"v=spf1 include:bad.test -all", SYNTAX, "bad.test", "redirect=b.test", "", 0, 0, 0},
        {"v=spf1 ip4:192.0.2.7/33 a:b -all", SYNTAX, "d.test", "ip4:192.0.2.7/33", "", 0, 0, 0},
        {"v=spf1 a include:sf.test -all", TEMPORARY, "", "", "sf.test", 0, 0, 0},
        {"v=spf1 a:g1.test a:g2.test mx:g3.test mx:g4.test -all", VOIDS, "", "", "", 4, 4, 0},
        {"v=spf1 a -mx:many.test -all", MX_NAMES, "", "-mx:many.test", "", 2, 0, 12},
        {"v=spf1 mx ?all", PERMISSIVE, "", "?all", "", 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The rows share dns; no row adds entries to it.
        spf::Walk walk(dns.lookup());
        const spf::Verdict verdict = walk.walk("d.test", c.record);
        EXPECT_EQ(verdict.fault, c.fault) << c.record;
        EXPECT_EQ(verdict.domain, c.domain) << c.record;
        EXPECT_EQ(verdict.term, c.term) << c.record;
        EXPECT_EQ(verdict.target, c.target) << c.record;
        EXPECT_EQ(verdict.lookups, c.lookups) << c.record;
        EXPECT_EQ(verdict.voidLookups, c.voids) << c.record;
        EXPECT_EQ(verdict.mxNames, c.mxNames) << c.record;
    }
}

TEST(SpfWalk, LookupCounting)
{
    struct Case {
        const char* what;
        std::string record;
        std::map<std::string, std::vector<std::string>> others;
        Fault fault;
        int lookups;
    };
    // The counter's table, run on Walk. Targets such as foo.test exist in the zone, so no term
    // here is void. Ten a terms before -all count ten lookups, and the a after -all is not
    // evaluated.
    const std::vector<Case> cases = {
        {"non-querying terms", "v=spf1 ip4:192.0.2.1 ip6:2001:db8::1 -all exp=x.test", {}, NONE, 0},
        {"a, mx, ptr, exists with qualifiers, forms and case", "v=spf1 +a -MX ~ptr ?exists:foo.test a:foo.test mx/24 A/24 -all",
         {}, NONE, 7},
        {"an include counts itself and its record", "v=spf1 include:i.test -all", {{"i.test", {"v=spf1 a:foo.test mx:foo.test"}}},
         NONE, 3},
        {"an include named twice is counted twice", "v=spf1 include:i.test include:I.TEST -all",
         {{"i.test", {"v=spf1 a:foo.test mx:foo.test"}}}, NONE, 6},
        {"redirect is followed without all", "v=spf1 a redirect=r.test", {{"r.test", {"v=spf1 mx:foo.test -all"}}}, NONE, 3},
        {"redirect is ignored beside all", "v=spf1 a redirect=r.test -all", {}, NONE, 1},
        {"a macro target counts only its term", "v=spf1 include:%{d}.spf.test exists:%{i}.x.test -all", {}, NONE, 2},
        {"terms after all are never evaluated", "v=spf1 a a a a a a a a a a -all a", {}, NONE, 10},
        {"eleven plain terms", "v=spf1 a a a a a a a a a a a -all", {}, LOOKUPS, 11},
        {"a self include", "v=spf1 include:d.test -all", {}, LOOKUPS, 11},
    };
    for (const Case& c : cases) {
        MemoryDns dns = zone();
        for (const auto& [name, records] : c.others)
            dns.txt(name, records);
        spf::Walk walk(dns.lookup());
        const spf::Verdict verdict = walk.walk("d.test", c.record);
        EXPECT_EQ(verdict.fault, c.fault) << c.what;
        EXPECT_EQ(verdict.lookups, c.lookups) << c.what;
        // Every question is sent once, so ten bare a terms ask for d.test's address once yet count
        // ten lookups.
        for (const auto& [question, times] : dns.asked)
            EXPECT_EQ(times, 1) << c.what << ": " << question.first << " " << question.second;
    }
}

// What the provider expects of a domain's record: every host term reached, directly or
// through includes and redirect.
TEST(SpfWalk, ReachedTerms)
{
    // reaches takes an SPF-style list of host terms and answers whether the walk reached each of
    // them. The cases show that an include matches through a redirect or a nested include,
    // regardless of case or a trailing dot.
    MemoryDns dns = zone();
    dns.txt("_spf.d.test", {"v=spf1 include:spf.provider.test ip4:198.51.100.0/24 -all"});
    dns.txt("spf.provider.test", {"v=spf1 ip4:192.0.2.0/24 ip6:2001:db8::/32 a -all"});
    // Gives spf.provider.test an address for its own bare a term.
    dns.address("spf.provider.test");
    struct Case {
        std::string record;
        std::string expected;
        bool reached;
    };
    const std::vector<Case> cases = {
        {"v=spf1 include:spf.provider.test -all", "v=spf1 include:spf.provider.test", true},
        {"v=spf1 include:other.test include:spf.provider.test ~all", "v=spf1 include:SPF.Provider.Test.", true},
        {"v=spf1 include:_spf.d.test -all", "v=spf1 include:spf.provider.test ip4:198.51.100.7", true},
        {"v=spf1 redirect=spf.provider.test", "v=spf1 include:spf.provider.test", true},
        {"v=spf1 include:spf.provider.test -all", "v=spf1 ip4:192.0.2.128/25 ip6:2001:db8:1::/48", true},
        {"v=spf1 include:spf.provider.test -all", "v=spf1 ip4:192.0.0.0/16", false},
        {"v=spf1 include:spf.provider.test -all", "v=spf1 a:spf.provider.test", true},
        {"v=spf1 include:spf.provider.test -all", "v=spf1 a", false},  // a bare "a" is the domain's own
        {"v=spf1 a mx -all", "v=spf1 a mx:D.TEST", true},
        {"v=spf1 -all include:spf.provider.test", "v=spf1 include:spf.provider.test", false},
        {"v=spf1 include:spf.other.test -all", "v=spf1 include:spf.provider.test", false},
        {"v=spf1 include:spf.provider.test -all", "v=spf1 -all", true},
    };
    for (const Case& c : cases) {
        spf::Walk walk(dns.lookup());
        // The verdict is ignored: reaches reads what this walk recorded, so it must come after
        // walk. "d.test" is the domain that a bare term in the expected list refers to.
        walk.walk("d.test", c.record);
        EXPECT_EQ(walk.reaches(c.expected, "d.test"), c.reached) << c.record << " / " << c.expected;
    }
}

// prefix, i, ".test" (appended: g++ 12 at -O3 misreads "text" + std::string as overlapping copies)
std::string numbered(const char* prefix, int i)
{
    // For example, numbered("n", 7) gives "n7.test".
    return std::string(prefix).append(std::to_string(i)).append(".test");
}

TEST(SpfWalk, HostileChainsStayBounded)
{
    MemoryDns dns = zone();
    std::string wide = "v=spf1";
    // manyHosts holds 500 a: terms on wN names, which have only TXT records, so each of those
    // queries returns NO_RECORDS.
    std::string manyHosts = "v=spf1";
    // Each wN record includes nN, and each nN includes n(N+1), forming a chain that ends at the
    // missing n500.test.
    for (int i = 0; i < 500; ++i) {
        const std::string name = numbered("w", i);
        wide += " include:" + name;
        manyHosts += " a:" + name;
        dns.txt(name, {numbered("v=spf1 include:n", i)});
        dns.txt(numbered("n", i), {numbered("v=spf1 include:n", i + 1)});
    }
    dns.txt("deep.test", {"v=spf1 include:n0.test"});
    // Wide, deep and many-host records in turn; even the last, full of void lookups, must end with
    // the lookup-limit verdict.
    for (const std::string& record : {wide, std::string("v=spf1 include:deep.test"), manyHosts}) {
        spf::Walk walk(dns.lookup());
        const spf::Verdict verdict = walk.walk("d.test", record);
        EXPECT_EQ(verdict.fault, LOOKUPS);
        // Unlike the counter, the walk may count past 11 before it stops; the fixed bound is on
        // queries, at four times the limit.
        EXPECT_GE(verdict.lookups, spf::MAX_LOOKUPS + 1);
        EXPECT_LE(walk.queriesSent(), 4 * spf::MAX_LOOKUPS);
    }
}

}  // namespace
