#pragma once

#include <string>

// Host names that the DNS stage found behind the domain's "pop.", "imap." and "smtp."
// CNAME records. Empty until a CNAME check passes for such a name, never cleared; the
// mail check connects to a non-empty one instead of its configured host. Written and
// read on the worker thread only, one stage after the other.
extern std::string popHostFromDns;
extern std::string imapHostFromDns;
extern std::string smtpHostFromDns;
