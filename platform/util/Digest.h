#pragma once

#include <string>
#include <string_view>

// The MD5 digest of `bytes` as 32 lower-case hex digits; "" when it cannot be made.
std::string md5Hex(std::string_view bytes);
