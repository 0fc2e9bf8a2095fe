#pragma once

#include <string>

// The login page's check of a mailbox address: 2 to 64 bytes; none of "..", ".-", "._",
// "--" (except in a domain label beginning "xn--"), "-.", "-_", "__", "_.", "_-"; an "@"
// that is not first, before the last "."; a local
// part and a domain (between "@" and the last ".") of ASCII letters, digits, "-", "." and "_",
// the domain non-empty and beginning with a letter or digit; a non-empty top level.
bool isValidMailAddress(const std::string& address);

// The address without the blanks typed around it (ASCII white space and the ideographic
// space of Chinese input methods).
std::string trimmedBlanks(const std::string& text);
