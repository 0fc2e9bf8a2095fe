#pragma once

#include <string>
#include <string_view>
#include <vector>

// The parts of POP3 reply handling that need no socket: completion of a reply being
// received, its status, the LIST lines, the APOP time stamp and digest.
namespace pop3 {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMultiLineEnd = ".\r\n";

// A one-line reply (terminator CR LF) is complete at its first line end: whatever follows
// in the same read is more than the reply. Otherwise a reply is complete when everything
// received so far ends with `terminator` (compared ignoring case), or when it is a
// one-line "-ERR" reply whose line has ended.
bool isReplyComplete(std::string_view received, std::string_view terminator);

// A reply is negative when its first byte is "-".
bool isNegative(std::string_view reply);

// The lines of a LIST reply after its status line, without the closing "." line; text
// after the last CR LF is dropped.
std::vector<std::string> listingLines(std::string_view reply);

// From the first "<" to the next ">" inclusive; empty when the greeting has none.
std::string apopTimestamp(std::string_view greeting);

// MD5 over timestamp + password as 32 lowercase hex digits (RFC 1939, APOP).
std::string apopDigest(std::string_view timestamp, std::string_view password);

}  // namespace pop3
