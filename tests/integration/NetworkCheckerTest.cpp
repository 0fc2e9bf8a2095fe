/*
 * These tests drive NetworkChecker through StageTest on NETWORKCHECK configs that name web servers
 * on port 80 of separate loopback addresses. The recorded events and log lines are compared with
 * those of a check that tries one server after another and stops at the first that accepts. The
 * placeholders {A}, {B} and {C}, in configs and in expected texts alike, are replaced with
 * uniqueLoopbackAddress(0..2) before use. A server listens through a CountingListener, refuses
 * when nothing is bound, or stays silent under a SynDropRule. The tests also check accept counts,
 * connect timeouts, pausing, and that the open descriptor count returns to its starting value.
 */
#include "checks/network/NetworkChecker.h"
#include "framework/CheckEventCode.h"
#include "framework/CheckerTaskThread.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"
#include "tests/fixtures/CountingListener.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/TaskWait.h"
#include "tests/support/StageTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr int kHttpPort = 80;

const RecordedEvent kStart{CHECK_EVENT_PROGRESS, "开始检测网络状况，请稍候..."};
const RecordedEvent kConnectFailed{CHECK_EVENT_PROGRESS, "连接HTTP服务器失败。"};
const RecordedEvent kConnected{CHECK_EVENT_PROGRESS, "连接HTTP服务器成功。"};
const RecordedEvent kPassed{CHECK_EVENT_PASSED, "网络状况检测成功！"};
const RecordedEvent kNoServers{CHECK_EVENT_FAILED, "网络检测失败，没有配置目标服务器！"};
// This is the failure text sent after every configured server has failed. Its lines end in CRLF,
// including the last one.
const RecordedEvent kAdvice{CHECK_EVENT_FAILED,
                            "您的网络异常，请尝试以下方法来解决：\r\n"
                            "1、请检测网络连接处是否有松动；\r\n"
                            "2、请检测网络配置是否正确；\r\n"
                            "3、请联系您的网络管理员或者网络运营商来解决网络问题。\r\n"};

// Replaces every "{name}" in `text` with `value`.
std::string substitute(std::string text, const std::string& name, const std::string& value)
{
    const std::string pattern = "{" + name + "}";
    // The next search starts after the inserted value, so a value that itself contains the pattern
    // is not replaced again and the loop ends. Trace: "x{A}y{A}" with A=1 replaces at 1 to give
    // "x1y{A}", searches again from 2, replaces at 3 to give "x1y1", then finds nothing from 4.
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + value.size()))
        text.replace(at, pattern.size(), value);
    return text;
}

RecordedEvent trying(const std::string& host)
{
    // The host goes into the text exactly as configured, so the odd names in the cases below
    // appear verbatim in their events.
    return {CHECK_EVENT_PROGRESS, "开始进行HTTP连接(HTTP 服务器：" + host + ")，请稍候..."};
}

// Three web servers on port 80 of their own loopback addresses {A}, {B}, {C}; a server
// that is not listening refuses.
class NetworkStageTest : public StageTest<NetworkChecker> {
protected:
    static constexpr int kServers = 3;
    static constexpr const char* kNames[kServers] = {"A", "B", "C"};

    void listen(int server)
    {
        // Assigning replaces any earlier listener for this server, which closes the old one first.
        listeners[server] = std::make_unique<CountingListener>(uniqueLoopbackAddress(server), kHttpPort);
    }
    std::string withAddresses(std::string text) const
    {
        for (int server = 0; server < kServers; ++server)
            text = substitute(text, kNames[server], uniqueLoopbackAddress(server));
        return text;
    }
    std::vector<RecordedEvent> withAddresses(std::vector<RecordedEvent> events) const
    {
        for (RecordedEvent& event : events)
            event.text = withAddresses(event.text);
        return events;
    }
    // Only the config is expanded here. Expected events go through withAddresses on their own, so
    // both sides use the same addresses.
    std::vector<RecordedEvent> run(const std::string& config)
    {
        return StageTest::run(withAddresses(config));
    }

    // An empty slot means nothing is bound on that server's address, so connects to it are
    // refused.
    std::unique_ptr<CountingListener> listeners[kServers];
};

TEST_F(NetworkStageTest, EventSequences)
{
    struct Case {
        const char* name;
        std::string config;
        std::vector<bool> listening;  // per server A, B, C
        std::vector<RecordedEvent> events;
        // A value of -1 skips the check. This is needed wherever a listener is null, and it also
        // skips servers that listen but whose count is not checked.
        std::vector<int> accepts;  // per listening server; -1: not listening
    };
    // serverCount=0, or a negative serverCount, counts as no servers even when server1 is set. An
    // empty server1 is skipped without a "trying" event. Hostile or unresolvable names fail like a
    // refusal and are reported verbatim. serverCount=2147483647 with only server2 set still
    // reaches {B} and passes.
    const std::vector<Case> cases = {
        {"no servers configured", "[NETWORKCHECK]\n", {false, false, false},
         {kStart, kNoServers}, {-1, -1, -1}},
        {"serverCount 0", "[NETWORKCHECK]\nserverCount=0\nserver1={A}\n", {true, false, false},
         {kStart, kNoServers}, {0, -1, -1}},
        {"serverCount negative", "[NETWORKCHECK]\nserverCount=-3\nserver1={A}\n",
         {true, false, false}, {kStart, kNoServers}, {0, -1, -1}},
        {"empty slot skipped", "[NETWORKCHECK]\nserver1=\nserver2={B}\n", {false, true, false},
         {kStart, trying("{B}"), kConnected, kPassed}, {-1, 1, -1}},
        {"second of three accepts", "[NETWORKCHECK]\nserver1={A}\nserver2={B}\nserver3={C}\n",
         {false, true, true},
         {kStart, trying("{A}"), kConnectFailed, trying("{B}"), kConnected, kPassed}, {-1, 1, -1}},
        {"all refuse", "[NETWORKCHECK]\nserver1={A}\nserver2={B}\nserver3={C}\n",
         {false, false, false},
         {kStart, trying("{A}"), kConnectFailed, trying("{B}"), kConnectFailed, trying("{C}"),
          kConnectFailed, kAdvice},
         {-1, -1, -1}},
        {"unresolvable and hostile host names",
         "[NETWORKCHECK]\nserverCount=4\nserver1=unresolvable.invalid\nserver2=bad host\n"
         "server3=ctl\x01host\nserver4={C}\n",
         {false, false, true},
         {kStart, trying("unresolvable.invalid"), kConnectFailed, trying("bad host"),
          kConnectFailed, trying("ctl\x01host"), kConnectFailed, trying("{C}"), kConnected, kPassed},
         {-1, -1, 1}},
        {"huge serverCount", "[NETWORKCHECK]\nserverCount=2147483647\nserver2={B}\n",
         {false, true, false}, {kStart, trying("{B}"), kConnected, kPassed}, {-1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        // Every listener is reset before the case's own ones are created, so no server from an
        // earlier case is still bound.
        for (int server = 0; server < kServers; ++server) {
            listeners[server].reset();
            if (c.listening[server])
                listen(server);
        }
        EXPECT_EQ(run(c.config), withAddresses(c.events));
        for (int server = 0; server < kServers; ++server) {
            if (c.accepts[server] >= 0) {
                // The listener waits up to kDeadline for the expected number of accepts. Equality
                // shows that the accepts occurred for each checked server.
                EXPECT_EQ(listeners[server]->awaitAccepted(c.accepts[server], kDeadline),
                          c.accepts[server])
                    << kNames[server];
            }
        }
    }
}

TEST_F(NetworkStageTest, RefusedHostIsLoggedWithItsErrorNumber)
{
    // {A} has no listener, so its connect is refused. The log lines below are searched for in the
    // whole log file.
    run("[NETWORKCHECK]\nserverCount=1\nserver1={A}\n");
    const std::string log = readFile(IM_LogManager::instance()->logFile());
    EXPECT_NE(log.find(withAddresses("NetworkCheckTask,[目标服务器：{A}]")), std::string::npos);
    EXPECT_NE(log.find(withAddresses("NetworkCheckTask, [connect http server host={A}]")),
              std::string::npos);
    // The test expects errno 111 for a refusing host. The silent-host tests expect 110.
    EXPECT_NE(log.find(withAddresses(
                  "NetworkCheckTask, [connect http server failed, host = {A}, errno = 111]")),
              std::string::npos);
    EXPECT_NE(log.find("NetworkCheckTask, [网络状况检测失败！]"), std::string::npos);
}

TEST_F(NetworkStageTest, SilentHostFailsAfterTheConfiguredTimeOut)
{
    // With SYNs to {A} dropped, its connect can only end by timing out. connectTimeout=2 under
    // COMMON sets that time.
    SynDropRule drop(uniqueLoopbackAddress(0), kHttpPort);
    listen(1);
    const auto begin = std::chrono::steady_clock::now();
    const auto events = run("[COMMON]\nconnectTimeout=2\n[NETWORKCHECK]\nserver1={A}\nserver2={B}\n");
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(events, withAddresses(std::vector<RecordedEvent>{
                          kStart, trying("{A}"), kConnectFailed, trying("{B}"), kConnected, kPassed}));
    // The lower bound allows a little timer slack under the configured 2 s. The upper bound shows
    // that the configured timeout ended the connect, not the kernel's.
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 15s);  // the kernel alone would wait about two minutes
}

// Every server is connected at once, yet the events and log lines are those of a run that
// tries one server after another: a server's outcome counts once every server before it failed.
TEST_F(NetworkStageTest, ServersInEveryPositionReportInListOrder)
{
    enum Server { kSilent, kRefusing, kAccepting };
    const char* const kinds[] = {"silent", "refusing", "accepting"};
    // The first six cases are every ordering of one silent, one refusing and one accepting server.
    // The last three are mixes, including all silent.
    const std::vector<std::vector<Server>> cases = {
        {kSilent, kRefusing, kAccepting},   {kSilent, kAccepting, kRefusing}, {kRefusing, kSilent, kAccepting},
        {kRefusing, kAccepting, kSilent},   {kAccepting, kSilent, kRefusing}, {kAccepting, kRefusing, kSilent},
        {kSilent, kSilent, kAccepting},     {kRefusing, kAccepting, kAccepting}, {kSilent, kSilent, kSilent},
    };
    for (const std::vector<Server>& servers : cases) {
        SCOPED_TRACE(std::string(kinds[servers[0]]) + ", " + kinds[servers[1]] + ", " + kinds[servers[2]]);
        recorder.clear();
        // The drop rules are kept only for this pass, so each case ends with the previous case's
        // rules gone.
        std::vector<std::unique_ptr<SynDropRule>> drops;
        for (int server = 0; server < kServers; ++server) {
            listeners[server].reset();
            if (servers[server] == kAccepting)
                listen(server);
            else if (servers[server] == kSilent)
                drops.push_back(std::make_unique<SynDropRule>(uniqueLoopbackAddress(server), kHttpPort));
        }
        // What a run trying the servers one after another reports.
        std::vector<RecordedEvent> events{kStart};
        std::vector<std::string> lines;
        int chosen = -1;
        // The expected run stops at the first accepting server. Servers after it get no events and
        // no log lines.
        for (int server = 0; server < kServers && chosen < 0; ++server) {
            const std::string host = uniqueLoopbackAddress(server);
            events.push_back(trying(host));
            lines.push_back("NetworkCheckTask,[目标服务器：" + host + "]");
            lines.push_back("NetworkCheckTask, [connect http server host=" + host + "]");
            if (servers[server] == kAccepting) {
                chosen = server;
                events.insert(events.end(), {kConnected, kPassed});
                lines.push_back("NetworkCheckTask, [网络状况检测成功！]");
            } else {
                events.push_back(kConnectFailed);
                lines.push_back("NetworkCheckTask, [connect http server failed, host = " + host +
                                ", errno = " + (servers[server] == kSilent ? "110]" : "111]"));
            }
        }
        if (chosen < 0) {
            events.push_back(kAdvice);
            lines.push_back("NetworkCheckTask, [网络状况检测失败！]");
        }

        // The count is taken before the run and compared afterwards. This shows that every socket
        // opened for the parallel connects is closed by the end of the stage, including connects
        // to servers after the chosen one that were still pending.
        const int descriptors = openNonFileDescriptors();
        std::vector<RecordedEvent> got;
        const std::string log = logDuring([&] {
            // connectTimeout=1 keeps the cases with silent servers short.
            got = run("[COMMON]\nconnectTimeout=1\n[NETWORKCHECK]\nserver1={A}\nserver2={B}\nserver3={C}\n");
        });
        EXPECT_EQ(got, events);
        EXPECT_EQ(firstMissingInOrder(log, lines), "");
        if (chosen >= 0) {  // the chosen server's connect is the one reported; none after it is
            // The chosen server accepted exactly one connection. No server after it, even an
            // accepting one, appears in the log.
            EXPECT_EQ(listeners[chosen]->awaitAccepted(1, kDeadline), 1);
            for (int server = chosen + 1; server < kServers; ++server)
                EXPECT_EQ(log.find("目标服务器：" + uniqueLoopbackAddress(server)), std::string::npos);
        }
        EXPECT_EQ(openNonFileDescriptors(), descriptors);  // every connect closed with the stage
    }
}

TEST_F(NetworkStageTest, PauseEndsEveryConnectAtOnce)
{
    // {A} and {B} drop SYNs, and {C} has no listener, so it refuses. With connectTimeout=600, only
    // the pause can end the silent connects within the test's time.
    SynDropRule dropA(uniqueLoopbackAddress(0), kHttpPort);
    SynDropRule dropB(uniqueLoopbackAddress(1), kHttpPort);
    const int descriptors = openNonFileDescriptors();
    start(withAddresses("[COMMON]\nconnectTimeout=600\n[NETWORKCHECK]\nserver1={A}\nserver2={B}\nserver3={C}\n"));
    // The two events are kStart and trying {A}.
    ASSERT_TRUE(recorder.waitForCount(2, kDeadline));  // trying {A}; {A} and {B} drop, {C} refuses
    const auto pausedAt = std::chrono::steady_clock::now();
    // stop() is the pause under test.
    checker()->stop();

    // The connects end at once (not after their 600 s) and nothing more is reported.
    ASSERT_TRUE(waitForTaskEnd(checker()->getTaskId(), kDeadline));
    EXPECT_LT(std::chrono::steady_clock::now() - pausedAt, 2s);
    // After the pause no failure, advice or later "trying" event is reported, even though {C}'s
    // refusal may already be known by then.
    EXPECT_EQ(recorder.events(), withAddresses(std::vector<RecordedEvent>{kStart, trying("{A}")}));
    EXPECT_EQ(openNonFileDescriptors(), descriptors);
}

}  // namespace
