#pragma once

#include "checks/dns/TagList.h"

#include <string>

// DKIM key records (RFC 6376 3.6.1) read as verifiers read them.
namespace dkim {

struct KeyVerdict {
    enum Fault {
        NONE,
        UNREADABLE,  // not a key record (a malformed tag, "v=" not first or not DKIM1), no
                     // "p=", a key that does not decode or an unknown key type
        REVOKED,     // "p=" empty
        SHORT,       // an RSA key under MIN_RSA_BITS
    };
    Fault fault = NONE;
    int bits = 0;          // an RSA key's size
    bool testing = false;  // "t=y": the domain is testing DKIM
};

constexpr int MIN_RSA_BITS = 1024;

KeyVerdict checkKey(const TagList& record);

// The value a tag has in effect: the written one (a key without its blanks), or the
// default of an absent tag ("DKIM1" for v, "rsa" for k, "" for a tag without one).
std::string effectiveValue(const TagList& record, const std::string& name);

// A written value and an expected one say the same: the key byte for byte without
// blanks, the other tags without regard to case.
bool sameValue(const std::string& name, const std::string& actual, const std::string& expected);

}  // namespace dkim
