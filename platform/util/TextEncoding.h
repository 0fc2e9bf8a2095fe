#pragma once

#include <optional>
#include <string>

// Conversions between the program's internal UTF-8 and the GBK code page.
namespace textenc {

bool isValidUtf8(const std::string& text);

// GBK (decoded as GB18030, its superset) to UTF-8; nullopt when the bytes are not GBK.
std::optional<std::string> gbkToUtf8(const std::string& text);

// UTF-8 to GBK; nullopt when the text holds a character GBK cannot represent.
std::optional<std::string> utf8ToGbk(const std::string& text);

}  // namespace textenc
