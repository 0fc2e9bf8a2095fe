// The SMTP client's own MX lookup: query bytes, answer parsing, delivery to exchangers.
#include "protocols/smtp/MxQuery.h"
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/ScriptedDnsServer.h"
#include "tests/fixtures/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// a is taken by value, so the result is a new vector and the left operand is unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each label is written as a length byte followed by its bytes, and a zero byte ends the name:
// {"x","test"} gives 1,'x',4,'t','e','s','t',0, which is 8 bytes.
Bytes name(std::initializer_list<std::string> labels)
{
    Bytes out;
    for (const std::string& label : labels) {
        out.push_back(static_cast<std::uint8_t>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
    return out;
}

// Header of an answer to our query: ID 0x0101, QR RD RA, the given RCODE and counts.
Bytes header(std::uint8_t rcode, std::uint8_t qd, std::uint8_t an, std::uint8_t ns = 0, std::uint8_t ar = 0)
{
    // The RCODE is OR'ed into the byte carrying RA, and each count fills only its low byte, so
    // counts stay below 256.
    return {0x01, 0x01, 0x81, static_cast<std::uint8_t>(0x80 | rcode), 0, qd, 0, an, 0, ns, 0, ar};
}

// 8 name bytes plus type 15 (MX) and class 1 make 12 bytes, placed right after the 12-byte header,
// which is where the 0xC0 12 pointers lead.
const Bytes kQuestion = name({"x", "test"}) + Bytes{0, 15, 0, 1};  // at offset 12

// An MX record owned by a pointer to the question name (offset 12).
Bytes mxRecord(std::uint16_t preference, const Bytes& exchange)
{
    // RDLENGTH covers the two preference bytes and the exchange name: a 13-byte exchange gives 15.
    const auto length = static_cast<std::uint16_t>(exchange.size() + 2);
    return Bytes{0xC0, 12, 0, 15, 0, 1, 0, 0, 1, 0, static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(preference >> 8),
                 static_cast<std::uint8_t>(preference & 0xFF)} +
           exchange;
}

std::optional<std::vector<std::string>> parse(const Bytes& answer)
{
    return mx::parseAnswer(answer.data(), answer.size());
}

TEST(MxQuery, QueryBytesForThreeLabelsAndATrailingDot)
{
    // ID 0x0101, flags 0x01 0x00 and one question; "mail.example.com" encodes as 1+4+1+7+1+3+1 =
    // 18 bytes, followed by type and class.
    const Bytes expected = Bytes{0x01, 0x01, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0} +
                           name({"mail", "example", "com"}) + Bytes{0, 15, 0, 1};
    EXPECT_EQ(mx::buildQuery("mail.example.com"), expected);
    EXPECT_EQ(mx::buildQuery("mail.example.com."), expected);
    EXPECT_EQ(expected.size(), 12u + 18u + 4u);
    // "localhost" encodes as 1 + 9 + 1 = 11 bytes.
    EXPECT_EQ(mx::buildQuery("localhost")->size(), 12u + 11u + 4u);
}

TEST(MxQuery, NamesThatDoNotFitAreRefused)
{
    // Empty names, empty labels, a 64-byte label and a 300-byte name are refused, while a 63-byte
    // label on the next line is accepted.
    for (const std::string& bad : {std::string(), std::string("."), std::string("a..b"), std::string(".a"),
                                   std::string(64, 'l') + ".test", std::string(300, 'a')})
        EXPECT_FALSE(mx::buildQuery(bad)) << bad;
    EXPECT_TRUE(mx::buildQuery(std::string(63, 'l') + ".test"));
}

TEST(MxQuery, AnswersInOrderOfAppearance)
{
    const Bytes answer = header(0, 1, 2, 0, 1) + kQuestion + mxRecord(20, name({"mx2", "x", "test"})) +
                         mxRecord(10, name({"mx1", "x", "test"})) +
                         // an A record in the additional section adds nothing
                         Bytes{0xC0, 12, 0, 1, 0, 1, 0, 0, 1, 0, 0, 4, 127, 0, 0, 1};
    // The result keeps the answer's order, mx2 before mx1 despite its preference of 20, and the A
    // record in the additional section is skipped.
    EXPECT_EQ(parse(answer), (std::vector<std::string>{"mx2.x.test", "mx1.x.test"}));
}

TEST(MxQuery, BarePointerToTheQuestionCollectsTheDomainAndParsingGoesOn)
{
    // The exchange 0xC0 12 decodes to the question name "x.test", and the second record is still
    // read after it.
    const Bytes answer = header(0, 1, 2) + kQuestion + mxRecord(10, Bytes{0xC0, 12}) + mxRecord(20, name({"b", "test"}));
    EXPECT_EQ(parse(answer), (std::vector<std::string>{"x.test", "b.test"}));
}

TEST(MxQuery, NegativeForeignAndMalformedAnswersFail)
{
    const Bytes good = header(0, 1, 1) + kQuestion + mxRecord(10, name({"mx", "x", "test"}));
    ASSERT_TRUE(parse(good));
    Bytes rcode3 = good;
    // Byte 3 becomes RA with RCODE 3, byte 1 makes the ID 0x0102, and byte 2 set to 0x01 clears
    // QR, leaving something that is not an answer.
    rcode3[3] = 0x83;
    Bytes foreignId = good;
    foreignId[1] = 0x02;
    Bytes notAnswer = good;
    notAnswer[2] = 0x01;
    // The record starts at 12 + 12 = 24 and its exchange at 24 + 14 = 38, so the pointer 0xC0 38
    // refers to itself.
    const Bytes loop = header(0, 1, 1) + kQuestion + mxRecord(10, Bytes{0xC0, 38});  // points at itself
    // The length byte 0x50 is 80, above the 63 a label may hold.
    const Bytes longLabel = header(0, 0, 1) + mxRecord(10, Bytes{0x50, 'a'});
    for (const Bytes& bad : {rcode3, foreignId, notAnswer, loop, longLabel})
        EXPECT_FALSE(parse(bad));
    // Every truncated prefix fails cleanly.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(mx::parseAnswer(good.data(), length)) << length;
}

// A name server on address:53 that answers the first query with `answer` and records it;
// an empty answer means it stays silent. Later queries go unanswered.
class FakeNameServer {
public:
    // This version takes a fixed answer; an empty one keeps the server silent while it still
    // records the first query.
    FakeNameServer(const std::string& address, Bytes answer)
        : answer_(std::move(answer)), server_(address, 53, [this](const Bytes& query) { return answerFirst(query); })
    {
        if (!server_.listening())
            ADD_FAILURE() << "cannot bind " << address << ":53";
    }
    Bytes query() const
    {
        std::lock_guard guard(lock_);
        return query_;
    }

private:
    std::vector<Bytes> answerFirst(const Bytes& query)
    {
        std::lock_guard guard(lock_);
        if (!query_.empty())
            return {};
        query_ = query;
        return answer_.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{answer_};
    }

    const Bytes answer_;
    mutable std::mutex lock_;
    Bytes query_;
    ScriptedDnsServer server_;  // last: its thread uses the members above
};

// The wire form of a name, taken from the query our client builds for it.
Bytes wireName(const std::string& domain)
{
    // The 12-byte header and the 4 type and class bytes are cut from the client's own query,
    // leaving the encoded name.
    const Bytes query = *mx::buildQuery(domain);
    return Bytes(query.begin() + 12, query.end() - 4);
}

TEST(MxDelivery, ExchangersAreTriedInTheOrderOfTheAnswer)
{
    const std::string nameServer = uniqueLoopbackAddress();
    const std::string first = uniqueLoopbackAddress();
    const std::string second = uniqueLoopbackAddress();
    const std::uint16_t port = 2525;
    const std::vector<std::string> refused = {"S: 220 a", "C: EHLO x", "S: 250 a", "C: MAIL FROM:<a@x.test>",
                                              "S: 451 try later", "C: QUIT", "S: 221 bye"};
    const std::vector<std::string> accepted = {"S: 220 b", "C: EHLO x", "S: 250 b", "C: MAIL FROM:<a@x.test>",
                                               "S: 250 ok", "C: RCPT TO: <a@x.test>", "S: 250 ok", "C: DATA",
                                               "S: 354 go", "M:", "S: 250 queued", "C: QUIT", "S: 221 bye"};
    // The EHLO line carries this host's name; compare only the command word.
    ScriptedServer preferredLast(refused, port, first);
    ScriptedServer preferredFirst(accepted, port, second);
    // first comes before second in the answer even though its preference of 20 is the higher
    // number.
    FakeNameServer dns(nameServer, header(0, 1, 2) + kQuestion + mxRecord(20, wireName(first)) +
                                       mxRecord(10, wireName(second)));
    SmtpClient client(true, port);
    client.setSender("a@x.test");
    client.addRecipient("a@x.test", TO);
    client.setServer(nameServer);
    client.setMessage("m");
    ASSERT_TRUE(client.send());
    EXPECT_EQ(client.response(), "250 queued\r\n");
    client.farewell();
    preferredLast.finish();
    preferredFirst.finish();
    EXPECT_EQ(preferredLast.received().size(), 3u);   // EHLO, MAIL, QUIT
    EXPECT_EQ(preferredFirst.received().size(), 5u);  // EHLO, MAIL, RCPT, DATA, QUIT
    // The whole query, ID 0x0101 included, must equal what buildQuery gives for the recipient's
    // domain; the answers built with header() carry that same ID.
    EXPECT_EQ(dns.query(), *mx::buildQuery("x.test"));
}

TEST(MxDelivery, NameErrorAndEmptyDomainGiveNoMxRecords)
{
    const std::string nameServer = uniqueLoopbackAddress();
    // RCODE 3 with one question and no records.
    FakeNameServer dns(nameServer, header(3, 1, 0) + kQuestion);
    for (const char* recipient : {"a@x.test", "nobody"}) {
        SmtpClient client(true, 25);
        client.setSender("a@x.test");
        client.addRecipient(recipient, TO);
        client.setServer(nameServer);
        EXPECT_FALSE(client.send());
        EXPECT_EQ(client.response(), "451 Requested action aborted: No MX records ascertained");
    }
}

TEST(MxDelivery, ASilentNameServerIsWaitedForOnlyUntilTheTimeOut)
{
    const std::string nameServer = uniqueLoopbackAddress();
    // An empty answer leaves the server silent.
    FakeNameServer dns(nameServer, {});
    SmtpClient client(true, 25);
    client.setTimeouts(std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::milliseconds(300));
    client.setSender("a@x.test");
    client.addRecipient("a@x.test", TO);
    client.setServer(nameServer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.send());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(client.response(), "451 Requested action aborted: No MX records ascertained");
    EXPECT_FALSE(dns.query().empty());
}

}  // namespace
