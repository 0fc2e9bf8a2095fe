/*
 * Checks three display helpers with tables. printableText turns each control character, invalid or
 * overlong UTF-8 byte, line or paragraph separator and bidirectional mark into one '?', leaving
 * other text as is. printableLines does the same but keeps CR LF line ends, and displayName cuts a
 * name to a character count and adds an ellipsis.
 */
#include "platform/util/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DisplayText, ControlsAndBytesThatAreNotUtf8BecomeQuestionMarks)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Fixture CA", "Fixture CA"},
        {"证书颁发机构", "证书颁发机构"},
        {"A\r\nmail    passed", "A??mail    passed"},
        {std::string("nul\0tab\t", 8), "nul?tab?"},
        {"del\x7f", "del?"},
        {"c1\xc2\x85\xc2\x9f", "c1??"},                            // NEL, APC
        {"line\xe2\x80\xa8para\xe2\x80\xa9", "line?para?"},         // U+2028, U+2029
        {"evil\xe2\x80\xae" "gpj.exe", "evil?gpj.exe"},             // right-to-left override
        {"\xe2\x81\xa6iso\xe2\x81\xa9", "?iso?"},                   // isolates
        {"\xe2\x80\x8fmark\xd8\x9c", "?mark?"},                     // RLM, ALM
        {"bad\xff\xc3", "bad??"},
        {"\xc0\xaf", "??"},                                         // overlong "/"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printableText(c.text), c.shown);
    }
}

// Only a CR LF pair survives as a line end; a lone CR or LF becomes '?' like any other control.
TEST(DisplayText, RepliesKeepTheirLinesAndLoseTheirControls)
{
    const struct {
        std::string reply;
        std::string shown;
    } cases[] = {
        {"550-first\r\n550 second\r\n", "550-first\r\n550 second\r\n"},
        {"554 \x1b[2Jgone\r\n", "554 ?[2Jgone\r\n"},
        {"554 a\rb\nc\r\n\r\n", "554 a?b?c\r\n\r\n"},
        {"554 no end\xe2\x80\xae", "554 no end?"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printableLines(c.reply), c.shown);
    }
}

TEST(DisplayText, NamesAreCutAtSixtyFourCharactersNotBytes)
{
    std::string sixtyFour;
    for (int i = 0; i < 64; ++i)
        sixtyFour += "长";
    EXPECT_EQ(displayName(sixtyFour), sixtyFour);
    std::string five000;
    for (int i = 0; i < 5000; ++i)
        five000 += "长";
    // 5000 three-byte characters are cut to 64 characters, 192 bytes, before the ellipsis; exactly
    // 64 characters get none.
    EXPECT_EQ(displayName(five000), sixtyFour + "…");
    EXPECT_EQ(displayName(std::string(65, 'x')), std::string(64, 'x') + "…");
    // The limit of 2 counts after cleaning: CR LF becomes two '?', so "a?" is kept before the
    // ellipsis.
    EXPECT_EQ(displayName("a\r\nb", 2), "a?…");
}

}  // namespace
