#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The DNS messages of the SMTP client's own MX lookup (RFC 1035, 4.1).
namespace mx {

constexpr std::uint16_t kQueryId = 0x0101;
constexpr std::size_t kMaxMessage = 512;

// The query for the MX records of `domain`; nullopt when the name is empty, has an empty
// or over-long (> 63) label, or would not fit one 512-byte message.
std::optional<std::vector<std::uint8_t>> buildQuery(std::string_view domain);

// The exchange names of every MX record of the answer, answer, authority and additional
// sections alike, in order of appearance. nullopt for a short, negative (RCODE != 0),
// foreign (ID or QR) or malformed answer: every read is checked against `length`,
// compression pointers must lead to a name within 16 jumps.
std::optional<std::vector<std::string>> parseAnswer(const std::uint8_t* data, std::size_t length);

}  // namespace mx
