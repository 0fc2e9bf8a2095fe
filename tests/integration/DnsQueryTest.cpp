// The DNS client and the text form of records, against a real nsd on a loopback address and a
// scripted server for replies no real server sends.
#include "checks/dns/DnsRecordQuery.h"
#include "platform/net/Cancellation.h"
#include "platform/net/DnsClient.h"
#include "platform/net/DnsQueryBatch.h"
#include "platform/net/HostResolvers.h"
#include "platform/net/Ipv4Address.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/fixtures/ScriptedDnsServer.h"
#include "tests/support/LoopbackAddress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <memory>

namespace {

// Each role has its own loopback address, so the servers never clash.
const std::string kServer = processLoopbackAddress(2);
const std::string kSilent = processLoopbackAddress(3);
const std::string kNothing = processLoopbackAddress(4);  // nothing bound: the kernel refuses
const std::string kScripted = processLoopbackAddress(5);

// 30 strings, each its index followed by 200 'x', about 6 KB, far beyond one UDP reply.
std::string bigTxtRecord()
{
    std::string record = "big IN TXT";
    for (int i = 0; i < 30; ++i)
        record += " \"" + std::to_string(i) + std::string(200, 'x') + "\"";
    return record + "\n";
}

// A blank owner is the zone apex; TYPE99 uses the generic syntax with 3 bytes of data, and nul
// holds a NUL byte inside its string.
const std::string kRecords =
    "  IN MX 10 mail\n"
    "  IN TXT \"v=spf1 ip4:127.0.0.1 -all\" \"second string\" \"third\"\n"
    "mail IN A 127.0.0.1\n"
    "mail IN AAAA ::1\n"
    "www IN A 127.0.0.9\n"
    "v6 IN AAAA ::1\n"
    "pop IN CNAME mail\n"
    "_imap._tcp IN SRV 0 5 143 mail\n"
    "spf IN TYPE99 \\# 3 02 6f 6b\n"
    "hinfo IN HINFO \"PC\" \"Linux\"\n"
    "rp IN RP hostmaster.lab.test. txt.lab.test.\n"
    "afsdb IN AFSDB 1 mail\n"
    "rt IN RT 10 mail\n"
    "minfo IN MINFO admin.lab.test. errors.lab.test.\n"
    "ptr IN PTR mail\n"
    "x25 IN X25 \"311061700956\"\n"
    "isdn IN ISDN \"150862028003217\" \"004\"\n"
    "wks IN WKS 127.0.0.1 6 25\n"
    "nul IN TXT \"a\\000b\"\n" +
    bigTxtRecord();

// The parse result is not checked; a text that does not parse leaves the default SocketAddress.
SocketAddress resolver(const std::string& text)
{
    SocketAddress address;
    parseResolverAddress(text, dns::DNS_PORT, address);
    return address;
}

// Returns 0 when the text is not an IPv4 address.
uint32_t ipv4(const std::string& text)
{
    uint32_t address = 0;
    parseIpv4(text, address);
    return address;
}

class DnsQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lab = std::make_unique<DnsLab>();
        ASSERT_TRUE(lab->addServer(kServer, {{"lab.test", DnsLab::zone("lab.test", kRecords)}})) << lab->error();
        ASSERT_TRUE(lab->addSilent(kSilent)) << lab->error();
    }
    static void TearDownTestSuite() { lab.reset(); }

    // Asks one IPv4 server on the DNS port; limits default to {1000, 0}, whose second field counts
    // retries as the timeout case shows.
    static int ask(const std::string& name, uint16_t type, const std::string& server, std::vector<dns::DnsRecord>& records,
                   dns::DnsQueryLimits limits = {1000, 0})
    {
        return dns::query(name, type, ipv4(server), limits, records);
    }

    // The answer lines getDnsInfo gives for (name, type) from the real server.
    static std::vector<std::string> lines(const std::string& name, uint16_t type)
    {
        // A single server in dnsServers, so each line comes from the real nsd alone.
        DnsQueryParam query;
        query.queryName = name;
        query.queryType = type;
        query.dnsServers.assign(1, resolver(kServer));
        std::string message;
        std::vector<std::string> answers;
        // A failure is reported here, yet the lines are still returned for the caller's
        // comparison.
        EXPECT_TRUE(getDnsInfo(message, query, kServer, answers)) << name << ": " << message;
        return answers;
    }

    static std::unique_ptr<DnsLab> lab;
};
std::unique_ptr<DnsLab> DnsQueryTest::lab;

TEST_F(DnsQueryTest, TextFormOfEachRecordType)
{
    struct Case {
        std::string name;
        uint16_t type;
        std::vector<std::string> expected;
    };
    // Beside the answer, each list holds the authority's NS line and any A lines from the
    // additional section; v6's AAAA answer itself gives no line, so only the NS line is left.
    const std::vector<Case> cases = {
        // MX: the answer, the authority's NS, then the additional addresses (AAAA gives no line).
        {"lab.test", 15,
         {"MX mail.lab.test pref: 10", "NS lab.test ns1.lab.test", "A mail.lab.test [127.0.0.1]"}},
        {"pop.lab.test", 5, {"CNAME mail.lab.test", "NS lab.test ns1.lab.test"}},
        {"lab.test", 16,
         {"TEXT v=spf1 ip4:127.0.0.1 -all", "TEXT second string", "TEXT third", "NS lab.test ns1.lab.test"}},
        {"lab.test", 6,
         {"SOA lab.test; nameserv: ns1.lab.test; admin: hostmaster.lab.test; serial: 2026121201; refresh: 3600; "
          "ttl: 300; expire: 86400; retry: 600;",
          "NS lab.test ns1.lab.test"}},
        {"_imap._tcp.lab.test", 33,
         {"SRV _imap._tcp.lab.test mail.lab.test port:143 prior:0 weight:5", "NS lab.test ns1.lab.test",
          "A mail.lab.test [127.0.0.1]"}},
        {"v6.lab.test", 28, {"NS lab.test ns1.lab.test"}},
        {"spf.lab.test", 99, {"unknown: spf.lab.test type 99", "NS lab.test ns1.lab.test"}},
        {"hinfo.lab.test", 13, {"HINFO hinfo.lab.test;PC;Linux", "NS lab.test ns1.lab.test"}},
        {"rp.lab.test", 17, {"RP rp.lab.test err: txt.lab.test name: hostmaster.lab.test", "NS lab.test ns1.lab.test"}},
        {"afsdb.lab.test", 18, {"AFSDB afsdb.lab.test mail.lab.test pref: 1", "NS lab.test ns1.lab.test"}},
        {"rt.lab.test", 21,
         {"RT rt.lab.test mail.lab.test pref: 10", "NS lab.test ns1.lab.test", "A mail.lab.test [127.0.0.1]"}},
        {"minfo.lab.test", 14,
         {"MINFO minfo.lab.test err: errors.lab.test name: admin.lab.test", "NS lab.test ns1.lab.test"}},
        {"ptr.lab.test", 12, {"PTR ptr.lab.test mail.lab.test", "NS lab.test ns1.lab.test"}},
        {"x25.lab.test", 19, {"X25 x25.lab.test;311061700956", "NS lab.test ns1.lab.test"}},
        {"isdn.lab.test", 20, {"ISDN isdn.lab.test;150862028003217;004", "NS lab.test ns1.lab.test"}},
        {"wks.lab.test", 11, {"WKS wks.lab.test [127.0.0.1] proto: 6 mask: 0", "NS lab.test ns1.lab.test"}},
        // A NUL byte inside a string is shown escaped, never cut.
        {"nul.lab.test", 16, {"TEXT a\\000b", "NS lab.test ns1.lab.test"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines(c.name, c.type), c.expected) << c.name << " type " << c.type;
}

TEST_F(DnsQueryTest, StatusOfEachFailure)
{
    struct Case {
        std::string name;
        uint16_t type;
        std::string server;
        int status;
    };
    // A 64-letter label is over the 63-byte label limit; the empty name and the name with a NUL
    // byte are also refused before anything is sent.
    const std::vector<Case> cases = {
        {"lab.test", 15, kServer, dns::DNS_STATUS_SUCCESS},
        {"nowhere.lab.test", 15, kServer, dns::DNS_STATUS_NAME_ERROR},
        {"www.lab.test", 15, kServer, dns::DNS_STATUS_NO_RECORDS},    // a name without MX
        {"www.lab.test", 5, kServer, dns::DNS_STATUS_NO_RECORDS},     // a name without CNAME
        {"other.test", 15, kServer, dns::DNS_STATUS_REFUSED},         // a zone nsd does not serve
        {"lab.test", 15, kNothing, dns::DNS_STATUS_UNREACHABLE},
        {std::string(64, 'a') + ".lab.test", 15, kServer, dns::DNS_STATUS_INVALID_NAME},
        {"", 15, kServer, dns::DNS_STATUS_INVALID_NAME},
        {std::string("lab\0test", 8), 15, kServer, dns::DNS_STATUS_INVALID_NAME},
    };
    for (const Case& c : cases) {
        std::vector<dns::DnsRecord> records;
        EXPECT_EQ(ask(c.name, c.type, c.server, records), c.status) << c.name << " at " << c.server;
        // Records are filled exactly when the status is success.
        EXPECT_EQ(records.empty(), c.status != dns::DNS_STATUS_SUCCESS) << c.name;
        // Every status, success included, must have a text.
        EXPECT_STRNE(dns::statusText(c.status), "");
    }
}

TEST_F(DnsQueryTest, SilentResolverTimesOutAfterTheRetries)
{
    std::vector<dns::DnsRecord> records;
    // The counter is global, so only the difference across this one query is checked.
    const unsigned long before = dns::queriesSent();
    // {100, 2}: each attempt waits 100 ms, then two retries follow, for three sends in all.
    EXPECT_EQ(ask("lab.test", 15, kSilent, records, {100, 2}), dns::DNS_STATUS_TIMEOUT);
    EXPECT_EQ(dns::queriesSent() - before, 3u);  // the first attempt and two retries
}

// A batch hands out each resolver's own outcome; the queries it no longer needs, and all of
// them once the caller's cancel signal is raised, end at once rather than after their bound.
TEST_F(DnsQueryTest, BatchOutcomesAndEarlyEnds)
{
    using namespace std::chrono_literals;
    // A 30 s bound with one retry, so a query waited out would break the 10 s checks below.
    const dns::DnsQueryLimits slow{30000, 1};
    const auto start = std::chrono::steady_clock::now();
    {
        // Outcomes follow the order of the resolvers: 0 is silent, 1 refuses, 2 answers.
        dns::QueryBatch batch("lab.test", 15, {resolver(kSilent), resolver(kNothing), resolver(kServer)}, slow);
        EXPECT_EQ(batch.outcome(1).status, dns::DNS_STATUS_UNREACHABLE);
        const dns::QueryOutcome& answered = batch.outcome(2);
        EXPECT_EQ(answered.status, dns::DNS_STATUS_SUCCESS);
        EXPECT_FALSE(answered.records.empty());
    }  // the silent resolver's query is stopped here
    // Under 10 s, against a 30 s bound: the silent query was not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    CancelSignal cancel;
    // Ties cancel to the queries made while the scope lives.
    CancelScope scope(&cancel);
    // Raises the signal after 100 ms, while the batch below waits on two silent resolvers.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(100ms);
        cancel.raise();
    });
    const auto waitStart = std::chrono::steady_clock::now();
    dns::QueryBatch batch("lab.test", 15, {resolver(kSilent), resolver(kSilent)}, slow);
    // Both queries report cancellation rather than a timeout.
    EXPECT_EQ(batch.outcome(0).status, dns::DNS_STATUS_CANCELLED);
    EXPECT_EQ(batch.outcome(1).status, dns::DNS_STATUS_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - waitStart, 10s);
    // Joined last, so the canceller never outlives the signal it raises.
    canceller.join();
}

TEST_F(DnsQueryTest, FailedQueryGivesTheStatusTextAndNoLines)
{
    DnsQueryParam query;
    query.queryName = "www.lab.test";
    query.queryType = 15;
    query.dnsServers.assign(1, resolver(kServer));
    std::string message;
    // Prefilled so the check can show that a failure clears the lines.
    std::vector<std::string> answers{"stale"};
    EXPECT_FALSE(getDnsInfo(message, query, kServer, answers));
    // www has an A record but no MX, so the message is the no-records text.
    EXPECT_EQ(message, dns::statusText(dns::DNS_STATUS_NO_RECORDS));
    EXPECT_TRUE(answers.empty());
}

TEST_F(DnsQueryTest, TruncatedReplyIsAskedAgainOverTcp)
{
    std::vector<std::string> answers = lines("big.lab.test", 16);
    // 30 strings and the NS line make 31; the strings keep their order.
    ASSERT_EQ(answers.size(), 31u);  // thirty strings and the NS line
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(answers[static_cast<size_t>(i)], "TEXT " + std::to_string(i) + std::string(200, 'x'));
}

using Datagram = ScriptedDnsServer::Datagram;

// A valid reply to `query` with one MX record.
Datagram withAnswer(const Datagram& query)
{
    // A header for the query with rcode 0 and an answer count of 1.
    Datagram reply = ScriptedDnsServer::replyHeader(query, 0, 1);
    // owner: pointer to the question name; MX, IN, TTL 60, rdlength 6: pref 10, "\x01m" + pointer
    const Datagram record{0xC0, 0x0C, 0, 15, 0, 1, 0, 0, 0, 60, 0, 6, 0, 10, 1, 'm', 0xC0, 0x0C};
    // 18 record bytes: owner 2, type 2, class 2, TTL 4, length 2 and 6 bytes of data.
    reply.insert(reply.end(), record.begin(), record.end());
    return reply;
}

// A script that answers every query with an empty reply carrying `rcode`.
ScriptedDnsServer::Script replyWithRcode(uint8_t rcode)
{
    // rcode is carried in an empty reply with an answer count of 0.
    return [rcode](const Datagram& q) { return std::vector<Datagram>{ScriptedDnsServer::replyHeader(q, rcode, 0)}; };
}

// A script that answers with the valid reply after `patch` has changed it.
ScriptedDnsServer::Script patchedAnswer(void (*patch)(Datagram&))
{
    // The patch works on the whole valid reply, header included.
    return [patch](const Datagram& q) {
        Datagram reply = withAnswer(q);
        patch(reply);
        return std::vector<Datagram>{reply};
    };
}

// Replies of a scripted server: each case turns the query into the datagrams sent back.
TEST(DnsClientHostileReplies, EachIsReportedWithoutHarm)
{
    struct Case {
        const char* what;
        ScriptedDnsServer::Script script;
        int status;
    };
    const std::vector<Case> cases = {
        {"a valid answer", [](const Datagram& q) { return std::vector<Datagram>{withAnswer(q)}; },
         dns::DNS_STATUS_SUCCESS},
        {"a foreign id first, then the reply",
         [](const Datagram& q) {
             Datagram foreign = withAnswer(q);
             // Flipping the first id byte makes an unrelated reply, which must be passed over for
             // the second one.
             foreign[0] ^= 0xFF;
             return std::vector<Datagram>{foreign, withAnswer(q)};
         },
         dns::DNS_STATUS_SUCCESS},
        {"garbage with the query's id",
         [](const Datagram& q) { return std::vector<Datagram>{{q[0], q[1], 0x81, 0x80, 0xFF, 0xFF, 1, 2, 3}}; },
         dns::DNS_STATUS_MALFORMED_REPLY},
        {"the query itself echoed (no QR bit)", [](const Datagram& q) { return std::vector<Datagram>{q}; },
         dns::DNS_STATUS_MALFORMED_REPLY},
        {"another question",
         patchedAnswer([](Datagram& reply) {
             // Byte 12 is the length of "lab", so 13 is its 'l' and 14 its 'a'; "lab" becomes
             // "lzb".
             reply[13] ^= 0x20;  // first letter of the name in the other case: same name
             reply[14] = 'z';    // a different name
         }),
         dns::DNS_STATUS_MALFORMED_REPLY},
        {"server failure", replyWithRcode(2), dns::DNS_STATUS_SERVER_FAILURE},
        {"format error", replyWithRcode(1), dns::DNS_STATUS_FORMAT_ERROR},
        {"format error to EDNS only, then the reply in plain DNS",
         [](const Datagram& q) {
             // Byte 11 is the low byte of the additional count, so it is nonzero only when the
             // query carries OPT; the client must ask again without it.
             const bool edns = q[11] != 0;  // an additional record: the OPT
             return std::vector<Datagram>{edns ? ScriptedDnsServer::replyHeader(q, 1, 0) : withAnswer(q)};
         },
         dns::DNS_STATUS_SUCCESS},
        {"not implemented", replyWithRcode(4), dns::DNS_STATUS_NOT_IMPLEMENTED},
        {"rcode 9", replyWithRcode(9), dns::DNS_STATUS_OTHER_RCODE},
        {"success without records", replyWithRcode(0), dns::DNS_STATUS_NO_RECORDS},
        // The truncated reply is used when TCP is refused.
        {"truncated, and nothing on TCP", patchedAnswer([](Datagram& reply) { reply[2] |= 0x02; }),
         dns::DNS_STATUS_SUCCESS},
        {"an answer count beyond the records", patchedAnswer([](Datagram& reply) { reply[7] = 200; }),
         dns::DNS_STATUS_MALFORMED_REPLY},
    };
    for (const Case& c : cases) {
        // A fresh server per case on port 5353, which the query below names.
        ScriptedDnsServer server(kScripted, 5353, c.script);
        ASSERT_TRUE(server.listening());
        std::vector<dns::DnsRecord> records;
        EXPECT_EQ(dns::query("lab.test", 15, ipv4(kScripted), {500, 0}, records, 5353), c.status) << c.what;
    }
}

TEST(DnsClientHostileReplies, EveryTruncationOfAValidReplyFailsCleanly)
{
    std::atomic<size_t> cut{0};  // set by the test, read by the server thread
    ScriptedDnsServer server(kScripted, 5354, [&cut](const Datagram& q) {
        Datagram reply = withAnswer(q);
        reply.resize(std::min(cut.load(), reply.size()));
        return std::vector<Datagram>{reply};
    });
    ASSERT_TRUE(server.listening());
    const size_t fullSize = 12 + 14 + 18;  // header, question "lab.test" MX IN, record
    // Starting at 2, every cut still carries the query's id, up to one byte short of the full 44.
    for (size_t length = 2; length < fullSize; ++length) {
        cut = length;
        std::vector<dns::DnsRecord> records;
        // 300 ms per attempt with no retry keeps the 42 queries short.
        const int status = dns::query("lab.test", 15, ipv4(kScripted), {300, 0}, records, 5354);
        EXPECT_EQ(status, dns::DNS_STATUS_MALFORMED_REPLY) << "cut at " << length;
        EXPECT_TRUE(records.empty());
    }
}

}  // namespace
