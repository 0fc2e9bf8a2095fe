#pragma once

#include <string>

// A TCP socket (close-on-exec, SO_REUSEADDR, `flags` added to its type, e.g. SOCK_NONBLOCK)
// listening on the IPv4 or IPv6 literal `address`:`port` with `backlog`; port 0 picks a free
// port. Returns the socket and sets `boundPort`, or -1 with errno set: EAFNOSUPPORT when
// `address` is not an address literal, else the error of the failing call.
int listenTcp(const std::string& address, int port, int backlog, int flags, int& boundPort);
