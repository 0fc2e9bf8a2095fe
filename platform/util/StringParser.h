#pragma once

#include <string>
#include <vector>

class StringParser {
public:
    // Splits text at every occurrence of the whole delimiter string and appends the
    // pieces to `pieces` in order. Empty pieces (two delimiters in a row, a delimiter
    // at either end, an empty text) are dropped, so "a;;b;" gives "a", "b" and a
    // trailing "\r\n" gives no empty line. An empty delimiter yields the text whole.
    static void tokenize(const std::string& text, const std::string& delimiter,
                         std::vector<std::string>& pieces);

    // Space, tab, CR, LF, FF or VT.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    // The text without blanks at either end.
    static std::string trim(const std::string& text);
};
