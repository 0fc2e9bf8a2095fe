// The DNS codec on its own: the query's bytes, the names it refuses, and replies a server
// may send (records in order of appearance, compression, negative and malformed replies).
#include "platform/net/DnsMessage.h"
#include "tests/support/DnsWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dnswire;

// Header of a reply: QR RD RA, the given RCODE and counts.
Bytes header(std::uint8_t rcode, std::uint8_t qd, std::uint8_t an, std::uint8_t ns = 0, std::uint8_t ar = 0)
{
    return {0x01, 0x01, 0x81, static_cast<std::uint8_t>(0x80 | rcode), 0, qd, 0, an, 0, ns, 0, ar};
}

const Bytes kQuestion = question();

// The MX exchanges of a reply to "x.test MX", in order; the status when it is no success.
struct Exchanges {
    int status;
    std::vector<std::string> names;
    bool operator==(const Exchanges&) const = default;
};
Exchanges exchanges(const Bytes& reply)
{
    const dns::DecodedReply decoded = dns::decodeReply(reply, "x.test", 15);
    Exchanges found{decoded.status, {}};
    for (const dns::DnsRecord& record : decoded.records)
        if (record.type == 15)
            found.names.push_back(record.rdata.at(1));
    return found;
}

TEST(DnsMessage, QueryBytesForThreeLabelsAndATrailingDot)
{
    const Bytes expected = Bytes{0x01, 0x01, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0} +
                           name("mail.example.com") + Bytes{0, 15, 0, 1};
    Bytes query;
    ASSERT_TRUE(dns::encodeQuery("mail.example.com", 15, 0x0101, false, query));
    EXPECT_EQ(query, expected);
    ASSERT_TRUE(dns::encodeQuery("mail.example.com.", 15, 0x0101, false, query));
    EXPECT_EQ(query, expected);
    // With EDNS: one additional record, the 11-byte OPT.
    ASSERT_TRUE(dns::encodeQuery("mail.example.com", 15, 0x0101, true, query));
    EXPECT_EQ(query.size(), expected.size() + 11);
    EXPECT_EQ(query[11], 1);
}

TEST(DnsMessage, NamesThatCannotBeEncodedAreRefused)
{
    Bytes query;
    for (const std::string& bad : {std::string(), std::string("a..b"), std::string(".a"), std::string("a\0b", 3),
                                   std::string(64, 'l') + ".test", std::string(300, 'a')})
        EXPECT_FALSE(dns::encodeQuery(bad, 15, 1, true, query)) << bad;
    EXPECT_TRUE(dns::encodeQuery(std::string(63, 'l') + ".test", 15, 1, true, query));
}

TEST(DnsMessage, RecordsInOrderOfAppearance)
{
    const Bytes reply = header(0, 1, 2, 0, 1) + kQuestion + mxRecord(20, name("mx2.x.test")) +
                        mxRecord(10, name("mx1.x.test")) +
                        // an A record in the additional section adds no exchange
                        Bytes{0xC0, 12, 0, 1, 0, 1, 0, 0, 1, 0, 0, 4, 127, 0, 0, 1};
    EXPECT_EQ(exchanges(reply), (Exchanges{dns::DNS_STATUS_SUCCESS, {"mx2.x.test", "mx1.x.test"}}));
    EXPECT_EQ(dns::decodeReply(reply, "x.test", 15).records.size(), 3u);
}

// EDNS and TSIG records are no data; two TSIG records (a hostile reply) leak nothing.
TEST(DnsMessage, OptAndTsigRecordsAreLeftOut)
{
    const Bytes opt{0, 0, 41, 0x04, 0xD0, 0, 0, 0, 0, 0, 0};
    const Bytes tsig{0, 0, 250, 0, 255, 0, 0, 0, 0, 0, 0};
    const Bytes reply = header(0, 1, 1, 0, 3) + kQuestion + mxRecord(10, name("mx.x.test")) + opt + tsig + tsig;
    const dns::DecodedReply decoded = dns::decodeReply(reply, "x.test", 15);
    EXPECT_EQ(decoded.status, dns::DNS_STATUS_SUCCESS);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].rdata, (std::vector<std::string>{"10", "mx.x.test"}));
}

TEST(DnsMessage, BarePointerToTheQuestionGivesTheDomainAndDecodingGoesOn)
{
    const Bytes reply = header(0, 1, 2) + kQuestion + mxRecord(10, Bytes{0xC0, 12}) + mxRecord(20, name("b.test"));
    EXPECT_EQ(exchanges(reply), (Exchanges{dns::DNS_STATUS_SUCCESS, {"x.test", "b.test"}}));
}

TEST(DnsMessage, NegativeAndMalformedRepliesGiveNoRecords)
{
    const Bytes good = header(0, 1, 1) + kQuestion + mxRecord(10, name("mx.x.test"));
    ASSERT_EQ(exchanges(good).status, dns::DNS_STATUS_SUCCESS);
    Bytes nameError = good;
    nameError[3] = 0x83;
    Bytes notAReply = good;
    notAReply[2] = 0x01;
    const Bytes loop = header(0, 1, 1) + kQuestion + mxRecord(10, Bytes{0xC0, 38});  // points at itself
    const Bytes longLabel = header(0, 1, 1) + kQuestion + mxRecord(10, Bytes{0x50, 'a'});
    const struct {
        const char* what;
        Bytes reply;
        int status;
    } cases[] = {
        {"name error", nameError, dns::DNS_STATUS_NAME_ERROR},
        {"no QR bit", notAReply, dns::DNS_STATUS_MALFORMED_REPLY},
        {"a pointer loop", loop, dns::DNS_STATUS_MALFORMED_REPLY},
        {"a label past the end", longLabel, dns::DNS_STATUS_MALFORMED_REPLY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchanges(c.reply), (Exchanges{c.status, {}})) << c.what;
    // Every truncated prefix fails cleanly.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_EQ(exchanges(Bytes(good.begin(), good.begin() + static_cast<long>(length))).status,
                  dns::DNS_STATUS_MALFORMED_REPLY)
            << length;
}

}  // namespace
