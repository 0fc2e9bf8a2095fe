// The SMTP client's MX lookup through the DNS client: the exchangers it tries, in order,
// and the failures that leave no exchanger.
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/ScriptedDnsServer.h"
#include "tests/fixtures/ScriptedServer.h"
#include "tests/support/DnsWire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace {

using namespace dnswire;

// Compared below with the bytes that follow the 12-byte header of the captured query.
const Bytes kQuestion = question();

// A name server on address:53 that answers the first query with `answer(query)` and
// records it; no answer function means it stays silent. Later queries go unanswered.
class FakeNameServer {
public:
    using Answer = std::function<Bytes(const Bytes& query)>;
    // server_ is built after answer_, lock_ and query_ because it is declared last, so its thread
    // never sees them unbuilt.
    FakeNameServer(const std::string& address, Answer answer)
        : answer_(std::move(answer)), server_(address, 53, [this](const Bytes& query) { return answerFirst(query); })
    {
        // A failed bind on port 53 is recorded as a test failure rather than thrown, so the test
        // still runs and fails on its own checks.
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
        // Only the first query gets an answer; later ones get an empty list, meaning no reply at
        // all, so a retry sees a silent server.
        if (!query_.empty())
            return {};
        query_ = query;
        // A null answer function keeps the server silent even for the first query, which is still
        // recorded.
        return answer_ ? std::vector<Bytes>{answer_(query)} : std::vector<Bytes>{};
    }

    const Answer answer_;
    mutable std::mutex lock_;
    Bytes query_;
    ScriptedDnsServer server_;  // last: its thread uses the members above
};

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
    // The answer lists first (preference 20) before second (preference 10), and first is contacted
    // first and refuses MAIL with 451, so the order of the answer decides rather than the
    // preference.
    ScriptedServer preferredFirst(accepted, port, second);
    FakeNameServer dns(nameServer, [&](const Bytes& query) {
        // The reply header is built from the captured query, so it answers that very query, and
        // the two MX records follow it.
        return ScriptedDnsServer::replyHeader(query, 0, 2) + mxRecord(20, name(first)) +
               mxRecord(10, name(second));
    });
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
    // Had the preference decided, first would never have been contacted and would hold no
    // commands.
    EXPECT_EQ(preferredLast.received().size(), 3u);   // EHLO, MAIL, QUIT
    EXPECT_EQ(preferredFirst.received().size(), 5u);  // EHLO, MAIL, RCPT, DATA, QUIT
    const Bytes query = dns.query();
    // The query must at least hold a header and a question, and its question must be kQuestion.
    ASSERT_GE(query.size(), 12 + kQuestion.size());
    EXPECT_EQ(Bytes(query.begin() + 12, query.begin() + 12 + static_cast<long>(kQuestion.size())), kQuestion);
}

TEST(MxDelivery, NameErrorAndEmptyDomainGiveNoMxRecords)
{
    const std::string nameServer = uniqueLoopbackAddress();
    FakeNameServer dns(nameServer, [](const Bytes& query) { return ScriptedDnsServer::replyHeader(query, 3, 0); });
    // "nobody" has no domain to look up, and it must give the same 451 response as the name error.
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
    FakeNameServer dns(nameServer, nullptr);
    SmtpClient client(true, 25);
    // Of the three timeouts only the 300 ms one is below the 5 s bound checked below, so the
    // client must stop waiting on the silent server by then.
    client.setTimeouts(std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::milliseconds(300));
    client.setSender("a@x.test");
    client.addRecipient("a@x.test", TO);
    client.setServer(nameServer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.send());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(client.response(), "451 Requested action aborted: No MX records ascertained");
    // The query was sent even though it got no reply.
    EXPECT_FALSE(dns.query().empty());
}

}  // namespace
