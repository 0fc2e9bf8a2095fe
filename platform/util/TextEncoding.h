#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Conversions between the program's internal UTF-8 and the GBK code page.
namespace textenc {

bool isValidUtf8(const std::string& text);

// The length of the UTF-8 sequence at text[i] (i < text.size()), its value in `codePoint`;
// 0 when the bytes there are not one (a stray, truncated or overlong sequence, a surrogate).
std::size_t decodeUtf8At(std::string_view text, std::size_t i, char32_t& codePoint);

// GBK (decoded as GB18030, its superset) to UTF-8; nullopt when the bytes are not GBK.
std::optional<std::string> gbkToUtf8(const std::string& text);

// UTF-8 to GBK; nullopt when the text holds a character GBK cannot represent.
std::optional<std::string> utf8ToGbk(const std::string& text);

}  // namespace textenc
