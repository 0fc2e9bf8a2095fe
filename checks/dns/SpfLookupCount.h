#pragma once

#include "platform/net/DnsClient.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The SPF faults that every receiver treats as a permanent error (RFC 7208 4.5, 4.6.4,
// 5.2, 6.1): an include or redirect target without exactly one SPF record, and more
// than ten DNS-querying terms counted through includes and redirects.
namespace spf {

constexpr int MAX_LOOKUPS = 10;

// The SPF records among TXT records: each record's strings joined, kept when they begin
// with "v=spf1" followed by a space or nothing (the version is case-insensitive).
std::vector<std::string> spfRecords(const std::vector<dns::DnsRecord>& txtRecords);

struct Verdict {
    enum Fault { NONE, UNRESOLVABLE, TOO_MANY_LOOKUPS };
    Fault fault = NONE;
    int lookups = 0;       // DNS-querying terms counted
    std::string target;    // UNRESOLVABLE: the include or redirect target as written
};

// Asks for the TXT records of a name; returns a dns::DnsStatus.
using TxtLookup = std::function<int(const std::string& name, std::vector<dns::DnsRecord>& records)>;

// Counts the lookups a receiver's evaluation of one SPF record needs. Each target is
// asked once however often it is named; an include loop, a chain deeper than the limit
// or more targets than any record within the limit can name end the walk as
// TOO_MANY_LOOKUPS with at least MAX_LOOKUPS + 1 lookups. Targets holding macros ("%")
// cannot be followed and count only their own term.
class LookupCounter {
public:
    explicit LookupCounter(TxtLookup lookup) : lookup_(std::move(lookup)) {}

    Verdict count(const std::string& domain, const std::string& record);
    int queriesSent() const { return queries_; }

private:
    int countRecord(const std::string& record);
    int follow(const std::string& target);
    void overLimit();

    TxtLookup lookup_;
    std::map<std::string, int> counted_;  // target (lower case) -> its record's lookups
    std::vector<std::string> path_;       // targets being counted, outermost first
    Verdict verdict_;
    int queries_ = 0;
};

}  // namespace spf
