/*
 * Tests the pure reply helpers the POP3 client relies on, on strings alone with no socket.
 * isReplyComplete judges whether the bytes received so far end a reply, given the expected
 * terminator. isNegative reads the status. listingLines extracts a LIST body. apopTimestamp finds
 * the greeting's bracketed timestamp, and apopDigest computes the value sent with APOP.
 */
#include "protocols/pop3/Pop3Reply.h"

#include <gtest/gtest.h>

namespace {

TEST(Pop3Reply, CompletionIsJudgedOnEverythingReceived)
{
    const struct {
        const char* received;
        const char* terminator;
        bool complete;
    } cases[] = {
        {"+OK ready\r\n", "\r\n", true},
        {"+OK ready\r", "\r\n", false},
        {"+OK 1 messages\r\n1 20\r\n.\r\n", ".\r\n", true},
        {"+OK 1 messages\r\n1 20\r\n", ".\r\n", false},
        {"-ERR locked\r\n", ".\r\n", true},   // a one-line error ends a LIST wait
        {"-err locked\r\n", ".\r\n", true},
        {"-ERR lock", ".\r\n", false},        // ... once its line has ended
        {"+OK\r\nA.\r\n", ".\r\n", true},
        {"", "\r\n", false},
    };
    // A single -ERR line counts as complete even when ".\r\n" is expected, but only once its CRLF
    // has arrived. "+OK\r\nA.\r\n" counts because it ends in the terminator.
    for (const auto& c : cases)
        EXPECT_EQ(pop3::isReplyComplete(c.received, c.terminator), c.complete) << c.received;
}

TEST(Pop3Reply, StatusListingAndTimestamp)
{
    EXPECT_TRUE(pop3::isNegative("-ERR x"));
    EXPECT_FALSE(pop3::isNegative("+OK user-name"));
    EXPECT_FALSE(pop3::isNegative(""));
    EXPECT_EQ(pop3::listingLines("+OK\r\n1 2\r\n3 4\r\n.\r\n"), (std::vector<std::string>{"1 2", "3 4"}));
    EXPECT_EQ(pop3::listingLines("1 2\r\n.\r\ntrailing"), (std::vector<std::string>{}));
    EXPECT_EQ(pop3::listingLines("no line end"), (std::vector<std::string>{}));
    EXPECT_EQ(pop3::apopTimestamp("+OK <a@b> x"), "<a@b>");
    // A '<' needs a later '>': "> <a@b" has none, so the result is empty, while ">x<y>" yields the
    // bracketed part after the stray '>'.
    EXPECT_EQ(pop3::apopTimestamp("+OK > <a@b"), "");
    EXPECT_EQ(pop3::apopTimestamp("+OK >x<y>"), "<y>");
    EXPECT_EQ(pop3::apopTimestamp("+OK"), "");
    EXPECT_EQ(pop3::apopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"), "c4c9334bac560ecc979e58001b3e22fb");
}

}  // namespace
