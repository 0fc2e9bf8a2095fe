#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text that came from a peer (a certificate name, a configuration value), made safe to show
// in a user text: C0 and C1 control characters, DEL, the line and paragraph separators
// (U+2028, U+2029) and the bidirectional controls become "?", and so does every byte that
// is not UTF-8. Such text can then neither break a line nor reorder what follows it.
std::string printableText(std::string_view text);

// printableText of each line of a reply whose lines end in CRLF; the CRLFs stay, so the text
// keeps its lines (a lone CR or LF is a control character like any other).
std::string printableLines(std::string_view text);

// printableText cut to `limit` characters, followed by "…" when it was cut.
std::string displayName(std::string_view text, std::size_t limit = 64);
