#pragma once

#include <string>

// `text` as a JSON string literal, quotes included. Control characters are escaped;
// bytes that are not valid UTF-8 (a server's reply may hold anything) become U+FFFD,
// so the result is always valid JSON.
std::string jsonQuoted(const std::string& text);
