#pragma once

#include "checks/dns/spf/SpfRecord.h"
#include "platform/net/DnsClient.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The evaluation of one SPF record as a receiver runs it for a sender that no mechanism
// matches (the path that asks the most of DNS), without expanding macros: which terms it
// reaches through includes and redirect, and whether it ends in a permanent or temporary
// error (RFC 7208 4.6, 4.6.4, 5, 6).
namespace spf {

constexpr int MAX_LOOKUPS = 10;       // DNS-querying terms
constexpr int MAX_VOID_LOOKUPS = 2;   // lookups that found nothing
constexpr int MAX_MX_NAMES = 10;      // names one "mx" term may give

// Asks DNS for (name, type); returns a dns::DnsStatus and fills `records`.
using Lookup = std::function<int(const std::string& name, uint16_t type, std::vector<dns::DnsRecord>& records)>;

struct Verdict {
    enum Fault {
        NONE,
        SYNTAX,                 // a record breaks the grammar (permerror)
        UNRESOLVABLE,           // an include or redirect target without exactly one SPF record (permerror)
        TEMPORARY,              // a query failed for now: time-out, SERVFAIL, ... (temperror)
        TOO_MANY_LOOKUPS,       // more than MAX_LOOKUPS (permerror)
        TOO_MANY_VOID_LOOKUPS,  // more than MAX_VOID_LOOKUPS (permerror)
        TOO_MANY_MX_NAMES,      // an "mx" term with more than MAX_MX_NAMES names (permerror)
        PERMISSIVE_ALL,         // the record ends in "+all" or "?all": valid, but any host may send
    };
    Fault fault = NONE;
    int lookups = 0;      // DNS-querying terms; TOO_MANY_LOOKUPS: at least MAX_LOOKUPS + 1
    int voidLookups = 0;  // TOO_MANY_VOID_LOOKUPS: how many
    int mxNames = 0;      // TOO_MANY_MX_NAMES: how many names the term gave
    std::string domain;   // SYNTAX: the domain whose record it is
    std::string term;     // SYNTAX, TOO_MANY_MX_NAMES, PERMISSIVE_ALL: the term as written
    std::string target;   // UNRESOLVABLE, TEMPORARY: the name asked
};

// Walks one record. Each include or redirect target is asked once however often it is
// named (its lookups count each time); an include loop, a chain deeper than the limit or
// more targets than any record within the limit can name end as TOO_MANY_LOOKUPS. Targets
// with macros are not followed and count only their own term. Once the lookups pass the
// limit, or a fault is found, "a", "mx" and "exists" are no longer asked; after a temporary
// failure no target either.
class Walk {
public:
    explicit Walk(Lookup lookup) : lookup_(std::move(lookup)) {}

    Verdict walk(const std::string& domain, const std::string& record);
    // Every include, a, mx, ip4, ip6 and exists term of `expected` (an SPF record; a bare
    // "a" or "mx" standing for `domain`, "redirect=" for an include) was reached by the
    // last walk: names without regard to case, networks inside a reached network.
    bool reaches(const std::string& expected, const std::string& domain) const;
    int queriesSent() const { return queries_; }

private:
    struct Subtotal {
        int lookups = 0;
        int voids = 0;
    };
    struct Followed {
        Subtotal subtotal;
        std::string allTerm;  // the "all" that ends its evaluation ("" none)
    };
    struct Reached {
        TermKind kind;
        std::string name;  // include (redirect too), a, mx, exists: canonical
        std::string network;
        int prefix = 0;
    };

    Subtotal walkRecord(const std::string& domain, const std::string& text, std::string& allTerm);
    Subtotal follow(const std::string& target, std::string& allTerm);
    int resolve(const Term& term, const std::string& domain);
    int ask(const std::string& name, uint16_t type, std::vector<dns::DnsRecord>& records);
    void reach(const Term& term, const std::string& domain);
    void fault(Verdict::Fault fault, const std::string& name, const std::string& term = std::string());
    bool reached(const Reached& wanted) const;

    Lookup lookup_;
    std::map<std::string, Followed> followed_;  // target (canonical) -> what its record adds
    std::map<std::pair<std::string, uint16_t>, std::pair<int, std::vector<dns::DnsRecord>>> answers_;
    std::vector<std::string> path_;  // targets being walked, outermost first
    std::vector<Reached> reached_;
    Verdict verdict_;
    std::string mxTerm_;  // the first "mx" over the name limit, and its names
    int mxNames_ = 0;
    int running_ = 0;  // lookups counted so far in evaluation order
    int targetQueries_ = 0;
    int queries_ = 0;
};

}  // namespace spf
