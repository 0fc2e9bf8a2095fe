#pragma once

#include <string>

// The mailbox's domain as DNS names it: converted by IDNA2008 with the UTS #46 mapping,
// non-transitional (libidn2), which also turns ASCII letters to lower case, so "例子.test"
// becomes "xn--fsqu00a.test" and "Ok.Test" "ok.test"; an A-label stays as it is. False
// for a text that is no domain name: one that does not convert, or has an empty label, a
// label over 63 bytes or more than 253 bytes in all.
bool mailDomainForDns(const std::string& typed, std::string& ascii);
