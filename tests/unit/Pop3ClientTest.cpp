// CPop3 against scripted fake servers: every status text and the faults a real server
// does not produce.
#include "protocols/pop3/Pop3.h"
#include "protocols/pop3/Pop3Reply.h"
#include "tests/fixtures/ScriptedServer.h"
#include "tests/support/PollUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The angle-bracketed timestamp in the greeting is the one the APOP login digests.
const Script kGreeting = {"S: +OK POP3 ready <1896.697170952@dbc.mtview.ca.us>"};

// In a Script, "C:" entries are the lines the client must send and "S:" entries are the server's
// reply lines.
const Script kUserPass = {"C: user bob", "S: +OK", "C: pass secret", "S: +OK logged in"};

// Used after failed assertions to show the client's status text, which explains why a step failed.
std::string lastMessage(CPop3& pop3)
{
    std::string text;
    pop3.GetLastMessage(text);
    return text;
}

bool connectTo(CPop3& pop3, const ScriptedServer& server)
{
    return pop3.Connect(server.host().c_str(), server.port());
}

TEST(Pop3Client, LoginListAndCloseSpeakTheExpectedTranscript)
{
    ScriptedServer server(kGreeting + kUserPass +
                          Script{"C: list", "S: +OK 2 messages", "S: 1 120", "S: 2 3400", "S: .", "C: quit",
                                 "S: +OK bye"});
    CPop3 pop3;
    ASSERT_TRUE(connectTo(pop3, server)) << lastMessage(pop3);
    // false selects the USER/PASS login; true selects APOP, as in the next test.
    ASSERT_TRUE(pop3.Login("bob", "secret", false)) << lastMessage(pop3);
    std::list<std::string> lines;
    ASSERT_TRUE(pop3.List(lines)) << lastMessage(pop3);
    // List() keeps only the body lines, without the status line and the terminating ".".
    EXPECT_EQ(lines, (std::list<std::string>{"1 120", "2 3400"}));
    EXPECT_TRUE(pop3.Close());
    // finish() succeeding is the check that the client followed the whole script.
    EXPECT_TRUE(server.finish()) << server.report();
}

TEST(Pop3Client, ApopSendsTheMd5OfTimestampAndPasswordEvenAfterAnErrGreeting)
{
    // RFC 1939's own example: the digest of <1896.697170952@dbc.mtview.ca.us>tanstaaf.
    ScriptedServer server({"S: -ERR busy but <1896.697170952@dbc.mtview.ca.us>",
                           "C: apop mrose c4c9334bac560ecc979e58001b3e22fb", "S: +OK maildrop has 1 message"});
    CPop3 pop3;
    ASSERT_TRUE(connectTo(pop3, server)) << lastMessage(pop3);
    // Succeeds although the greeting was -ERR: the timestamp is taken from the greeting whatever
    // its status.
    EXPECT_TRUE(pop3.Login("mrose", "tanstaaf", true)) << lastMessage(pop3);
    pop3.Close();
    EXPECT_TRUE(server.finish()) << server.report();
}

struct StatusCase {
    const char* name;
    Script script;
    // Runs the client; returns the operation's result.
    bool (*act)(CPop3&);
    const char* expectedText;
    Script expectedClientLines;  // the whole client transcript, QUIT included
};

bool loginUserPass(CPop3& pop3) { return pop3.Login("bob", "secret", false); }
bool loginApop(CPop3& pop3) { return pop3.Login("bob", "secret", true); }
bool listWithoutLogin(CPop3& pop3)
{
    std::list<std::string> lines;
    return pop3.List(lines);
}
bool loginThenList(CPop3& pop3)
{
    std::list<std::string> lines;
    // List() runs only if the login succeeded.
    return pop3.Login("bob", "secret", false) && pop3.List(lines);
}

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class Pop3Status : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Pop3Status, LeavesItsTextAndSendsNothingMore)
{
    const StatusCase& c = GetParam();
    ScriptedServer server(c.script);
    CPop3 pop3;
    // A short time-out keeps the silent-server case to half a second.
    pop3.setTimeout(500ms);
    ASSERT_TRUE(connectTo(pop3, server)) << lastMessage(pop3);
    EXPECT_FALSE(c.act(pop3));
    EXPECT_EQ(lastMessage(pop3), c.expectedText);
    pop3.Close();
    // finish()'s result is ignored because several scripts stop partway; the transcript below is
    // the check.
    server.finish();
    EXPECT_EQ(server.received(), c.expectedClientLines) << server.report();
}

// The cases cover refusals at each step, a greeting without a timestamp, LIST before login, and
// transport faults: silence, a close (X:), a reset (Z:), a line cut short after raw bytes (R:) and
// an oversized reply (F:). Only ListRefused's transcript ends in quit: a refused LIST after a
// successful login is followed by QUIT, while failed logins and broken connections are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3Status,
    ::testing::Values(
        StatusCase{"UserRefused", kGreeting + Script{"C: user bob", "S: -ERR no such user"}, loginUserPass,
                   "用户名称错误!", {"user bob"}},
        StatusCase{"PassRefused", kGreeting + Script{"C: user bob", "S: +OK", "C: pass secret", "S: -ERR denied"},
                   loginUserPass, "用户名称或者密码错误!", {"user bob", "pass secret"}},
        StatusCase{"ApopRefused", kGreeting + Script{"C: apop bob " + pop3::apopDigest("<1896.697170952@dbc.mtview.ca.us>", "secret"), "S: -ERR"},
                   loginApop, "用户名称或者密码错误!", {"apop bob " + pop3::apopDigest("<1896.697170952@dbc.mtview.ca.us>", "secret")}},
        StatusCase{"ApopWithoutTimestamp", {"S: +OK ready"}, loginApop, "Apop 认证错误!", {}},
        StatusCase{"ListBeforeLogin", kGreeting, listWithoutLogin, "没有连接成功!", {}},
        StatusCase{"ListRefused", kGreeting + kUserPass + Script{"C: list", "S: -ERR mailbox locked"},
                   loginThenList, "获取邮件列表错误!", {"user bob", "pass secret", "list", "quit"}},
        StatusCase{"SilentAfterUser", kGreeting + Script{"C: user bob"}, loginUserPass, "连接超时!", {"user bob"}},
        StatusCase{"ClosedAfterUser", kGreeting + Script{"C: user bob", "X:"}, loginUserPass, "没有接收到数据!",
                   {"user bob"}},
        StatusCase{"ListingCutShortByAClose",
                   kGreeting + kUserPass + Script{"C: list", "S: +OK 3 messages", "S: 1 120", "X:"}, loginThenList,
                   "连接关闭!", {"user bob", "pass secret", "list"}},
        StatusCase{"ListingCutShortByAReset",
                   kGreeting + kUserPass + Script{"C: list", "S: +OK 3 messages", "S: 1 120", "W: 50", "Z:"},
                   loginThenList, "无法获取数据!", {"user bob", "pass secret", "list"}},
        StatusCase{"LineCutShortByAClose", kGreeting + Script{"C: user bob", "R: +OK", "X:"}, loginUserPass,
                   "连接关闭!", {"user bob"}},
        StatusCase{"EndlessReply", kGreeting + Script{"C: user bob", "F: 1100000"}, loginUserPass, "内存错误!",
                   {"user bob"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Pop3Client, ReplyAssembledFromSeveralReadsAndASplitTerminator)
{
    // A listing of exactly 4096 bytes (two full reads, then a read that finds nothing yet)
    // followed, after a pause, by the terminator in two pieces.
    std::string listing = "+OK\r\n";
    // Appends numbered lines until the listing is within 20 bytes of 4096.
    for (int i = 1; listing.size() < 4096 - 20; ++i)
        listing += std::to_string(i) + " 1000\r\n";
    // Pads with one line of '9's; the -2 leaves room for its CRLF, so the total is exactly 4096.
    listing += std::string(4096 - listing.size() - 2, '9') + "\r\n";
    ASSERT_EQ(listing.size(), 4096u);
    ScriptedServer server(kGreeting + kUserPass +
                          Script{"C: list", "R: " + listing, "W: 150", "R: .", "W: 150", "R: \r\n"});
    CPop3 pop3;
    ASSERT_TRUE(connectTo(pop3, server));
    ASSERT_TRUE(pop3.Login("bob", "secret", false));
    std::list<std::string> lines;
    ASSERT_TRUE(pop3.List(lines)) << lastMessage(pop3);
    EXPECT_EQ(lines.front(), "1 1000");
    std::size_t expectedLines = 0;
    // Counts the CRLFs in the listing; one belongs to the status line, hence the -1 below.
    for (std::size_t at = 0; (at = listing.find("\r\n", at)) != std::string::npos; at += 2)
        ++expectedLines;
    EXPECT_EQ(lines.size(), expectedLines - 1);  // without the status line
    pop3.Close();
    EXPECT_TRUE(server.finish()) << server.report();
}

TEST(Pop3Client, ListingWhoseStatusLineArrivesAloneIsNotCutThere)
{
    // The pause after the status line makes it arrive alone, and List() must not treat that line
    // as the whole reply.
    ScriptedServer server(kGreeting + kUserPass +
                          Script{"C: list", "S: +OK 2 messages", "W: 150", "S: 1 120", "S: 2 3400", "S: ."});
    CPop3 pop3;
    ASSERT_TRUE(connectTo(pop3, server));
    ASSERT_TRUE(pop3.Login("bob", "secret", false));
    std::list<std::string> lines;
    ASSERT_TRUE(pop3.List(lines)) << lastMessage(pop3);
    EXPECT_EQ(lines, (std::list<std::string>{"1 120", "2 3400"}));
    pop3.Close();
    EXPECT_TRUE(server.finish()) << server.report();
}

TEST(Pop3Client, EmptyMailboxAndPositiveRepliesWithDashes)
{
    // Positive replies containing dashes must not be read as -ERR, since the status is judged at
    // the reply's start.
    ScriptedServer server(kGreeting + Script{"C: user bob", "S: +OK user-name accepted", "C: pass secret",
                                             "S: +OK mail-drop ready", "C: list", "S: +OK 0 messages", "S: ."});
    CPop3 pop3;
    ASSERT_TRUE(connectTo(pop3, server));
    ASSERT_TRUE(pop3.Login("bob", "secret", false)) << lastMessage(pop3);
    // The stale entry must be gone afterwards, so List() clears its output rather than appending.
    std::list<std::string> lines{"stale"};
    ASSERT_TRUE(pop3.List(lines));
    EXPECT_TRUE(lines.empty());
    pop3.Close();
    EXPECT_TRUE(server.finish()) << server.report();
}

TEST(Pop3Client, CredentialsWithLineBreaksAreRefusedBeforeSending)
{
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"bob\r\ndele 1", "secret"}, {"bob\n", "secret"}, {"bob", "secret\r\ndele 1"}, {"bob", "x\ry"}};
    for (const auto& c : cases) {
        ScriptedServer server(kGreeting);
        CPop3 pop3;
        ASSERT_TRUE(connectTo(pop3, server));
        EXPECT_FALSE(pop3.Login(c.user, c.password, false));
        EXPECT_EQ(lastMessage(pop3), "用户名称或者密码含有非法字符!");
        EXPECT_FALSE(pop3.Login(c.user, c.password, true));
        pop3.Close();
        server.finish();
        // Nothing was sent in either login mode: the check happens before any line goes out.
        EXPECT_TRUE(server.received().empty()) << server.report();
    }
}

TEST(Pop3Client, ConnectFailures)
{
    CPop3 pop3;
    pop3.setTimeout(2s);
    EXPECT_FALSE(pop3.Connect(uniqueLoopbackAddress().c_str(), 110));  // nothing listens
    EXPECT_EQ(lastMessage(pop3), "连接POP3服务器失败!");
    EXPECT_FALSE(pop3.Connect("no-such-host.invalid", 110));
    EXPECT_EQ(lastMessage(pop3), "无法通过名称获取主机地址!");
    // After the failed connects there is no connection object, so Login() reports that instead of
    // trying.
    EXPECT_FALSE(pop3.Login("bob", "secret", false));
    EXPECT_EQ(lastMessage(pop3), "没有初始化连接对象!");
}

TEST(Pop3Client, DestroyingAfterAFailedGreetingEndsTheThreadAndClosesTheSocket)
{
    ScriptedServer server({});  // accepts, never greets
    // Connect() times out waiting for a greeting. The client's destruction must end its thread, or
    // this future would not be ready within 10 s.
    auto done = std::async(std::launch::async, [&] {
        CPop3 pop3;
        pop3.setTimeout(300ms);
        EXPECT_FALSE(connectTo(pop3, server));
        EXPECT_EQ(lastMessage(pop3), "连接超时!");
    });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(server.finish());  // the server saw the close
}

TEST(Pop3Client, ServerEndingAnIdleConnectionLeavesItsText)
{
    const struct {
        const char* ending;
        const char* text;
    } cases[] = {{"X:", "连接关闭!"}, {"Z:", "无法获取数据!"}};
    for (const auto& c : cases) {
        ScriptedServer server(kGreeting + kUserPass + Script{"W: 50", c.ending});
        CPop3 pop3;
        ASSERT_TRUE(connectTo(pop3, server));
        ASSERT_TRUE(pop3.Login("bob", "secret", false));
        // The failure is seen by the client's own thread, not by a call, so the test polls the
        // status text for up to 10 s, every 5 ms.
        pollUntil([&] { return lastMessage(pop3) == c.text; }, 10s, 5ms);
        EXPECT_EQ(lastMessage(pop3), c.text);
        std::list<std::string> lines;
        EXPECT_FALSE(pop3.List(lines));  // the thread's failure end dropped the connection
        EXPECT_EQ(lastMessage(pop3), "没有初始化连接对象!");
        pop3.Close();
        EXPECT_TRUE(server.finish()) << server.report();
    }
}

TEST(Pop3Client, CloseWithoutLoginSendsNoQuit)
{
    ScriptedServer server(kGreeting);
    CPop3 pop3;
    ASSERT_TRUE(connectTo(pop3, server));
    EXPECT_TRUE(pop3.Close());
    EXPECT_EQ(lastMessage(pop3), "退出!");  // Quit's "没有连接成功!", then the thread's end
    EXPECT_TRUE(server.finish());
    EXPECT_TRUE(server.received().empty());
}

TEST(Pop3Client, TwoClientsHaveEventsOfTheirOwn)
{
    ScriptedServer first(kGreeting + kUserPass);
    ScriptedServer second(kGreeting + Script{"C: user bob", "W: 400", "S: +OK", "C: pass secret", "S: +OK"});
    CPop3 a;
    CPop3 b;
    ASSERT_TRUE(connectTo(a, first));
    ASSERT_TRUE(connectTo(b, second));
    // b's login waits on a server that pauses 400 ms before answering, while a logs in meanwhile.
    // b still succeeds, so each client waits on its own replies.
    auto slow = std::async(std::launch::async, [&] { return b.Login("bob", "secret", false); });
    EXPECT_TRUE(a.Login("bob", "secret", false));
    EXPECT_TRUE(slow.get());  // a's replies never woke b before its own arrived
    a.Close();
    b.Close();
    EXPECT_TRUE(first.finish()) << first.report();
    EXPECT_TRUE(second.finish()) << second.report();
}

}  // namespace
