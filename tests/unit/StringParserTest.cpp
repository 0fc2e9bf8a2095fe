/*
 * Checks that StringParser::tokenize splits text on a whole delimiter string and appends only the
 * non-empty pieces to the caller's vector.
 */
#include "platform/util/StringParser.h"

#include <gtest/gtest.h>

namespace {

struct TokenizeCase {
    const char* text;
    const char* delimiter;
    std::vector<std::string> pieces;
};

TEST(StringParser, TokenizeTable)
{
    // Leading, trailing and doubled delimiters produce no empty pieces, so ";;a;;b;;" gives just a
    // and b. An empty delimiter leaves the text whole, and text made only of the delimiter gives
    // nothing.
    const TokenizeCase cases[] = {
        {"alice@example.com", "@", {"alice", "example.com"}},
        {"a@b@c", "@", {"a", "b", "c"}},
        {"nodelimiter", "@", {"nodelimiter"}},
        {"", ";", {}},
        {"mx1;mx2;", ";", {"mx1", "mx2"}},
        {";;a;;b;;", ";", {"a", "b"}},
        {"line1\r\nline2\r\n", "\r\n", {"line1", "line2"}},
        {"a\rb\nc\r\n", "\r\n", {"a\rb\nc"}},  // the whole delimiter, not its characters
        {"@", "@", {}},
        {"text", "", {"text"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        StringParser::tokenize(c.text, c.delimiter, pieces);
        EXPECT_EQ(pieces, c.pieces) << "text: " << c.text;
    }
}

TEST(StringParser, AppendsToExistingPieces)
{
    // The vector is not cleared first, so a caller that reuses one must clear it itself.
    std::vector<std::string> pieces{"kept"};
    StringParser::tokenize("x;y", ";", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "x", "y"}));
}

}  // namespace
