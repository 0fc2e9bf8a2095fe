#pragma once

#include "platform/net/DnsClient.h"

#include <string>
#include <vector>

// SPF records (RFC 7208) read as receivers read them: which TXT records are SPF records,
// and the terms of one, checked against the whole grammar of sections 4.6, 5, 6 and 7.
// Macros are parsed, never expanded.
namespace spf {

// "v=spf1" in any case, followed by a blank or nothing.
bool isSpfRecord(const std::string& text);

// The SPF records among TXT records: each record's strings joined (section 3.3), in order.
std::vector<std::string> spfRecords(const std::vector<dns::DnsRecord>& txtRecords);

enum class Qualifier { Pass, Fail, SoftFail, Neutral };

enum class TermKind {
    All, Include, A, Mx, Ptr, Ip4, Ip6, Exists,  // mechanisms
    Redirect, Explanation, UnknownModifier,     // modifiers
};

struct Term {
    std::string text;  // as written
    TermKind kind = TermKind::All;
    Qualifier qualifier = Qualifier::Pass;
    std::string domainArgument;  // include, a, mx, ptr, exists, redirect, exp: "" when none given
    std::string network;     // ip4, ip6: the address as written
    int ip4Prefix = 32;      // ip4, a, mx: the IPv4 prefix length (32 when none is given)
    int ip6Prefix = 128;     // ip6, a, mx: the IPv6 prefix length (128 when none is given)

    bool isMechanism() const { return kind < TermKind::Redirect; }
    // Evaluating it asks DNS (section 4.6.4): include, a, mx, ptr, exists, redirect.
    bool queriesDns() const;
};

struct Record {
    std::vector<Term> terms;  // in record order
    std::string badTerm;      // the first term that breaks the grammar; "" for a valid record
    bool valid() const { return badTerm.empty(); }
};

// The terms of an SPF record (one for which isSpfRecord holds). A record with a syntax
// error has `badTerm` set: an unknown mechanism, a malformed argument, a bad macro, a
// prefix length out of range, a second "redirect" or "exp", a byte outside printable ASCII.
Record parseRecord(const std::string& text);

// The domain argument holds a macro ("%{...}"), so its name is known only at evaluation.
bool hasMacro(const std::string& domainArgument);

}  // namespace spf
