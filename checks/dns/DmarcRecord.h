#pragma once

#include "checks/dns/TagList.h"

#include <string>
#include <vector>

// DMARC policy records (RFC 7489 6.3, 6.4) read as receivers read them.
namespace dmarc {

// A TXT record's text whose first tag is "v=DMARC1".
bool isDmarcRecord(const std::string& text);

// The first tag a receiver cannot read (as written), "p" when the policy is missing, ""
// for a record that is well formed: p and sp none/quarantine/reject, adkim and aspf r/s,
// pct 0..100, rua and ruf lists of mailto URIs, fo of 0/1/d/s, rf of keywords, ri a number.
std::string malformedTag(const TagList& record);

// The value a tag has in effect: the written one, or the default of an absent tag
// ("" for a tag without one).
std::string effectiveValue(const TagList& record, const std::string& name);

// A written value and an expected one say the same: keywords without regard to case,
// numbers by value, URI lists as sets.
bool sameValue(const std::string& name, const std::string& actual, const std::string& expected);

// The organizational domain of `domain` (RFC 7489 3.2) by the public suffix list Debian
// ships; `domain` itself when the list cannot tell.
std::string organizationalDomain(const std::string& domain);

}  // namespace dmarc
