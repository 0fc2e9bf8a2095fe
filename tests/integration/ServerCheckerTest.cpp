/*
 * These tests run ServerChecker through StageTest on MAILCHECK configs that point POP3, SMTP and
 * IMAP at counting listeners, at unused loopback addresses that refuse, or at ports whose SYNs are
 * dropped. The recorded events and log lines are compared with those of a check that tests the
 * services in that order and stops at the first failure. serviceConfig builds each service's host
 * and port lines together with its listener, and it resets the fixture's listeners on every call.
 * Further cases cover unusable host and port values, security keys that choose a port, naming an
 * alternate SMTP port when port 25 fails, connect timeouts, pausing during SMTP, and the
 * descriptor count returning to its start.
 */
#include "checks/common/ProviderDefaults.h"
#include "checks/servers/ServerChecker.h"
#include "framework/CheckEventCode.h"
#include "framework/CheckerTaskThread.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"
#include "tests/fixtures/CountingListener.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/StageTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const RecordedEvent kStart{CHECK_EVENT_PROGRESS, "开始检测邮件服务器，请稍候..."};
const RecordedEvent kPopStart{CHECK_EVENT_PROGRESS, "开始检测POP3服务，请稍候..."};
const RecordedEvent kPopOk{CHECK_EVENT_PROGRESS, "POP3服务正常!"};
const RecordedEvent kPopFailed{CHECK_EVENT_FAILED,
                               std::string("POP3服务存在连接不成功错误，请致电客服电话") + SERVICE_HOTLINE};
const RecordedEvent kSmtpStart{CHECK_EVENT_PROGRESS, "开始检测SMTP服务，请稍候..."};
const RecordedEvent kSmtpOk{CHECK_EVENT_PROGRESS, "SMTP服务正常!"};
const RecordedEvent kSmtpFailed{CHECK_EVENT_FAILED,
                                std::string("SMTP服务存在连接不成功错误，请致电客服电话") + SERVICE_HOTLINE};
const RecordedEvent kImapStart{CHECK_EVENT_PROGRESS, "开始检测IMAP服务，请稍候..."};
const RecordedEvent kImapOk{CHECK_EVENT_PROGRESS, "IMAP服务正常!"};
const RecordedEvent kImapFailed{CHECK_EVENT_FAILED,
                                std::string("IMAP服务存在连接不成功错误，请致电客服电话") + SERVICE_HOTLINE};
const RecordedEvent kPassed{CHECK_EVENT_PASSED, "邮箱服务器检测完成!"};

// The enum order is the order in which the services are checked, and kServices is their count. It
// indexes the key tables below.
enum Service { kPop3, kSmtp, kImap, kServices };
const char* const kHostKeys[kServices] = {"pop3Server", "smtpServer", "imapServer"};
const char* const kPortKeys[kServices] = {"pop3Port", "smtpPort", "imapPort"};

// POP3, SMTP and IMAP servers on 127.0.0.1 (free ports) that count connections; a service
// that is not listening points at an unused loopback address, which refuses.
class ServerStageTest : public StageTest<ServerChecker> {
protected:
    // The MAILCHECK lines for the three services, with a listener for each one listening.
    std::string serviceConfig(const std::vector<bool>& listening)
    {
        std::string config;
        for (int service = 0; service < kServices; ++service) {
            // Resetting here means a call destroys the listeners of the previous case.
            listeners[service].reset();
            std::string host = uniqueLoopbackAddress(service);
            int port = 110;
            if (listening[service]) {
                // Port 0 lets the system choose a free port, and the config then uses the
                // listener's actual port().
                listeners[service] = std::make_unique<CountingListener>("127.0.0.1", 0);
                host = "127.0.0.1";
                port = listeners[service]->port();
            }
            config += std::string(kHostKeys[service]) + "=" + host + "\n";
            config += std::string(kPortKeys[service]) + "=" + std::to_string(port) + "\n";
        }
        return config;
    }
    std::unique_ptr<CountingListener> listeners[kServices];
};

TEST_F(ServerStageTest, EventSequences)
{
    struct Case {
        const char* name;
        std::vector<bool> listening;  // POP3, SMTP, IMAP
        std::string extraConfig;      // MAILCHECK lines after the service lines (first value wins)
        std::vector<RecordedEvent> events;
        std::vector<int> accepts;  // per listening service
    };
    // Without imapUse, or with imapUse=false, IMAP is not checked at all; in the first case its
    // listener must see 0 accepts. After a failing service, later listeners are not checked (-1).
    const std::vector<Case> cases = {
        {"no imapUse key: no IMAP line", {true, true, true}, "",
         {kStart, kPopStart, kPopOk, kSmtpStart, kSmtpOk, kPassed}, {1, 1, 0}},
        {"imapUse false", {true, true, false}, "imapUse=false\n",
         {kStart, kPopStart, kPopOk, kSmtpStart, kSmtpOk, kPassed}, {1, 1, -1}},
        {"all three open", {true, true, true}, "imapUse=true\n",
         {kStart, kPopStart, kPopOk, kSmtpStart, kSmtpOk, kImapStart, kImapOk, kPassed}, {1, 1, 1}},
        {"POP3 closed", {false, true, true}, "imapUse=true\n", {kStart, kPopStart, kPopFailed}, {-1, -1, -1}},
        {"SMTP closed", {true, false, true}, "imapUse=true\n",
         {kStart, kPopStart, kPopOk, kSmtpStart, kSmtpFailed}, {1, -1, -1}},
        {"IMAP closed", {true, true, false}, "imapUse=true\n",
         {kStart, kPopStart, kPopOk, kSmtpStart, kSmtpOk, kImapStart, kImapFailed}, {1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        const std::string config = "[MAILCHECK]\n" + serviceConfig(c.listening) + c.extraConfig;
        EXPECT_EQ(run(config), c.events);
        for (int service = 0; service < kServices; ++service) {
            if (c.accepts[service] >= 0) {
                EXPECT_EQ(listeners[service]->awaitAccepted(c.accepts[service], kDeadline),
                          c.accepts[service])
                    << kHostKeys[service];
            }
        }
    }
}

// Host and port values that name nothing fail like a closed port, at the same step.
TEST_F(ServerStageTest, UnusableHostsAndPortsFailTheirService)
{
    struct Case {
        std::string override;  // MAILCHECK lines placed before the service lines (first value wins)
        std::vector<RecordedEvent> events;
    };
    // Each override comes first, so it wins over serviceConfig's value. It breaks one service
    // while the others' listeners accept. Ports 70000 and -1 lie outside the valid port range.
    const std::vector<Case> cases = {
        {"pop3Server=unresolvable.invalid\n", {kStart, kPopStart, kPopFailed}},
        {"pop3Server=bad host\n", {kStart, kPopStart, kPopFailed}},
        {"smtpServer=ctl\x01host\n", {kStart, kPopStart, kPopOk, kSmtpStart, kSmtpFailed}},
        {"smtpPort=70000\n", {kStart, kPopStart, kPopOk, kSmtpStart, kSmtpFailed}},
        {"pop3Port=-1\n", {kStart, kPopStart, kPopFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override);
        recorder.clear();
        EXPECT_EQ(run("[MAILCHECK]\n" + c.override + serviceConfig({true, true, true})), c.events);
    }
}

// Port 25 closed, 587 open: the stage still fails (25 is what the client would use) and
// names the port that accepts.
TEST_F(ServerStageTest, AlternateSmtpPortThatAcceptsIsNamed)
{
    // The SMTP service's own address has no listener on 25 but accepts on 587.
    const std::string smtpHost = uniqueLoopbackAddress(kSmtp);
    CountingListener submission(smtpHost, 587);
    const std::string services = serviceConfig({true, false, true});
    struct Case {
        std::string alternates;
        std::string failureText;
    };
    const std::vector<Case> cases = {
        {"smtpAlternatePorts=2525;587;465\n",
         kSmtpFailed.text + "\r\n服务器的587端口可以连接，您的网络可能屏蔽了25端口，请在邮件客户端中改用587端口"},
        {"smtpAlternatePorts=465\n", kSmtpFailed.text},
        {"", kSmtpFailed.text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alternates);
        recorder.clear();
        // smtpPort=25 comes before the service lines, so it wins over the 110 that serviceConfig
        // writes for the non-listening SMTP service.
        const std::string config = "[MAILCHECK]\n" + c.alternates + "smtpPort=25\n" + services;
        EXPECT_EQ(run(config), (std::vector<RecordedEvent>{kStart, kPopStart, kPopOk, kSmtpStart,
                                                           {CHECK_EVENT_FAILED, c.failureText}}));
    }
}

TEST_F(ServerStageTest, SecurityKeysChooseThePortAndBadValuesFailAtOnce)
{
    // The config gives no pop3Port. With pop3Security=TLS (upper case is accepted), the POP3 check
    // connects to 995, where this listener must count one accept.
    CountingListener pop3s(uniqueLoopbackAddress(kPop3), 995);
    const std::string config = "[MAILCHECK]\npop3Server=" + uniqueLoopbackAddress(kPop3) +
                               "\npop3Security=TLS\nsmtpSecurity=ssl\n";
    // smtpSecurity=ssl is none of none, starttls or tls, so the SMTP step fails with a
    // configuration error instead of a connect failure.
    EXPECT_EQ(run(config), (std::vector<RecordedEvent>{
                               kStart, kPopStart, kPopOk,
                               {CHECK_EVENT_FAILED, "配置错误：smtpSecurity的值“ssl”无效，可用的值为none、starttls、tls"}}));
    EXPECT_EQ(pop3s.accepted(), 1);
}

TEST_F(ServerStageTest, ClosedPortIsLoggedWithItsErrorNumber)
{
    // POP3 has no listener, so it is refused on its own address at port 110, which serviceConfig
    // writes for services that are not listening.
    const std::string config = "[MAILCHECK]\n" + serviceConfig({false, true, true});
    run(config);
    const std::string host = uniqueLoopbackAddress(kPop3);
    const std::string log = readFile(IM_LogManager::instance()->logFile());
    for (const std::string& line :
         {"ServerCheckTask, [checkPop,host=" + host + ",port=110]",
          "ServerCheckTask, [checkPop,connect host=" + host + ",port=110]",
          "ServerCheckTask, [status = connect to pop3 server failed, host = " + host + ", errno = 111]"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(ServerStageTest, SilentServerFailsAfterTheConfiguredTimeOut)
{
    const std::string silent = uniqueLoopbackAddress(kPop3);
    // serviceConfig gives the non-listening POP3 service port 110 on this address, so its connect
    // meets the dropped SYNs and can only time out.
    SynDropRule drop(silent, 110);
    const auto begin = std::chrono::steady_clock::now();
    const auto events = run("[COMMON]\nconnectTimeout=2\n[MAILCHECK]\n" + serviceConfig({false, true, true}));
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(events, (std::vector<RecordedEvent>{kStart, kPopStart, kPopFailed}));
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 15s);  // the kernel alone would wait about two minutes
    // The log must show errno 110 for the silent server, where a refused one shows 111.
    EXPECT_NE(readFile(IM_LogManager::instance()->logFile())
                  .find("connect to pop3 server failed, host = " + silent + ", errno = 110]"),
              std::string::npos);
}

enum Port { kSilent, kRefusing, kAccepting };
const char* const kPortKinds[] = {"silent", "refusing", "accepting"};

// A port of its own loopback address that drops SYNs, refuses or accepts.
class PortUnderTest {
public:
    // A refusing port holds neither member, so nothing is bound there. listener_ is set only for
    // kAccepting, so listener() may only be called on an accepting port.
    PortUnderTest(Port kind, const std::string& address, int port)
    {
        if (kind == kSilent)
            drop_ = std::make_unique<SynDropRule>(address, port);
        else if (kind == kAccepting)
            listener_ = std::make_unique<CountingListener>(address, port);
    }
    CountingListener& listener() { return *listener_; }

private:
    // Both members are released when the object is destroyed, which removes the drop rule or
    // closes the listener at the end of each case.
    std::unique_ptr<SynDropRule> drop_;
    std::unique_ptr<CountingListener> listener_;
};

// Every connect starts with the stage, yet the events and log lines are those of a run that
// connects to one service after another.
TEST_F(ServerStageTest, ServicesInEveryStateReportInTheirOrder)
{
    const std::vector<std::vector<Port>> cases = {
        {kAccepting, kAccepting, kAccepting}, {kSilent, kAccepting, kAccepting}, {kAccepting, kSilent, kAccepting},
        {kAccepting, kAccepting, kSilent},    {kRefusing, kSilent, kSilent},     {kAccepting, kRefusing, kSilent},
        {kSilent, kSilent, kSilent},
    };
    const RecordedEvent starts[] = {kPopStart, kSmtpStart, kImapStart};
    const RecordedEvent passes[] = {kPopOk, kSmtpOk, kImapOk};
    const RecordedEvent failures[] = {kPopFailed, kSmtpFailed, kImapFailed};
    const char* const names[] = {"Pop", "Smtp", "Imap"};
    const char* const lowerNames[] = {"pop3", "smtp", "imap"};
    // These are the usual POP3, SMTP and IMAP ports. Each service has its own loopback address, so
    // a drop rule or listener on one does not touch another.
    const int ports[] = {110, 25, 143};
    for (const std::vector<Port>& states : cases) {
        SCOPED_TRACE(std::string(kPortKinds[states[0]]) + ", " + kPortKinds[states[1]] + ", " + kPortKinds[states[2]]);
        recorder.clear();
        std::vector<std::unique_ptr<PortUnderTest>> servers;
        // imapUse=true adds IMAP to the sequence, and connectTimeout=1 keeps cases with silent
        // ports short.
        std::string config = "[COMMON]\nconnectTimeout=1\n[MAILCHECK]\nimapUse=true\n";
        std::vector<RecordedEvent> events{kStart};
        std::vector<std::string> lines;
        bool failed = false;
        for (int service = 0; service < kServices; ++service) {
            const std::string host = uniqueLoopbackAddress(service);
            const std::string port = std::to_string(ports[service]);
            servers.push_back(std::make_unique<PortUnderTest>(states[service], host, ports[service]));
            config += std::string(kHostKeys[service]) + "=" + host + "\n" + kPortKeys[service] + "=" + port + "\n";
            // Config lines are still written for services after the first failure, so the checker
            // sees all three. Only the expected events and log lines stop there.
            if (failed)
                continue;
            // What a run connecting to one service after another reports.
            const std::string check = std::string("ServerCheckTask, [check") + names[service];
            events.push_back(starts[service]);
            lines.push_back(check + ",host=" + host + ",port=" + port + "]");
            lines.push_back(check + ",connect host=" + host + ",port=" + port + "]");
            if (states[service] == kAccepting) {
                events.push_back(passes[service]);
                lines.push_back(check + ",connect host=" + host + ",port=" + port);  // "  successfully]" for POP3
            } else {
                failed = true;
                events.push_back(failures[service]);
                lines.push_back(std::string("ServerCheckTask, [status = connect to ") + lowerNames[service] +
                                " server failed, host = " + host +
                                ", errno = " + (states[service] == kSilent ? "110]" : "111]"));
            }
        }
        // kPassed is expected only when all three services passed.
        if (!failed)
            events.push_back(kPassed);

        const int descriptors = openNonFileDescriptors();
        std::vector<RecordedEvent> got;
        const std::string log = logDuring([&] { got = run(config); });
        EXPECT_EQ(got, events);
        EXPECT_EQ(firstMissingInOrder(log, lines), "");
        // The descriptor count must match the one taken before the run, so the sockets of connects
        // still pending at a failure are closed too.
        EXPECT_EQ(openNonFileDescriptors(), descriptors);  // every connect closed with the stage
    }
}

// The alternate SMTP ports are connected together with the SMTP port; the failure text names
// the first of them, in list order, that accepts.
TEST_F(ServerStageTest, FirstAlternatePortInListOrderThatAcceptsIsNamed)
{
    struct Case {
        std::vector<Port> ports;  // 25, then the alternates 587, 465
        int named;                // the alternate port in the text; 0: none
    };
    // Port 25 never accepts, so SMTP always fails. {kSilent, kAccepting, kAccepting} names 587 and
    // must not log 465. {kRefusing, kSilent, kAccepting} logs 587 as not accepted and names 465.
    // When neither alternate accepts, the text gets no extra sentence.
    const std::vector<Case> cases = {
        {{kSilent, kSilent, kAccepting}, 465},    {{kSilent, kAccepting, kAccepting}, 587},
        {{kRefusing, kSilent, kAccepting}, 465},  {{kSilent, kAccepting, kSilent}, 587},
        {{kRefusing, kRefusing, kSilent}, 0},     {{kSilent, kSilent, kSilent}, 0},
    };
    const int ports[] = {25, 587, 465};
    const std::string host = uniqueLoopbackAddress(kSmtp);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kPortKinds[c.ports[0]]) + ", " + kPortKinds[c.ports[1]] + ", " + kPortKinds[c.ports[2]]);
        recorder.clear();
        std::vector<std::unique_ptr<PortUnderTest>> servers;
        for (int i = 0; i < 3; ++i)
            servers.push_back(std::make_unique<PortUnderTest>(c.ports[i], host, ports[i]));
        std::string failureText = kSmtpFailed.text;
        std::vector<std::string> lines;
        // The expected lines follow the alternates in list order, each "accepted" or "not
        // accepted", up to and including the first that accepts.
        for (int i = 1; i < 3; ++i) {
            const bool accepts = ports[i] == c.named;
            lines.push_back("ServerCheckTask, [checkSmtp,alternate port " + std::to_string(ports[i]) + " of " + host +
                            ": " + (accepts ? "accepted]" : "not accepted]"));
            if (accepts) {
                failureText += "\r\n服务器的" + std::to_string(c.named) + "端口可以连接，您的网络可能屏蔽了25端口，请在邮件客户端中改用" +
                               std::to_string(c.named) + "端口";
                break;
            }
        }

        // smtpServer and smtpPort come before serviceConfig's lines, so they win. Its {true,
        // false, false} gives POP3 a listener, so the SMTP step is reached.
        const std::string config = "[COMMON]\nconnectTimeout=1\n[MAILCHECK]\nsmtpServer=" + host +
                                   "\nsmtpPort=25\nsmtpAlternatePorts=587;465\n" + serviceConfig({true, false, false});
        const int descriptors = openNonFileDescriptors();
        std::vector<RecordedEvent> got;
        const std::string log = logDuring([&] { got = run(config); });
        EXPECT_EQ(got, (std::vector<RecordedEvent>{kStart, kPopStart, kPopOk, kSmtpStart, {CHECK_EVENT_FAILED, failureText}}));
        EXPECT_EQ(firstMissingInOrder(log, lines), "");
        if (c.named == 587) {  // 465 is not reported once 587 is chosen
            EXPECT_EQ(log.find("alternate port 465"), std::string::npos);
        }
        EXPECT_EQ(openNonFileDescriptors(), descriptors);
    }
}

TEST_F(ServerStageTest, PauseDuringSmtpEndsEveryConnectAtOnceAndSilencesTheRestOfTheRun)
{
    // serviceConfig writes port 110 for the non-listening SMTP service, so both its main connect
    // and the 587 alternate meet dropped SYNs.
    SynDropRule drop(uniqueLoopbackAddress(kSmtp), 110);
    SynDropRule dropAlternate(uniqueLoopbackAddress(kSmtp), 587);
    const std::string config = "[COMMON]\nconnectTimeout=600\n[MAILCHECK]\nimapUse=true\nsmtpAlternatePorts=587\n" +
                               serviceConfig({true, false, true});
    const int descriptors = openNonFileDescriptors();
    start(config);
    // The four events are kStart, kPopStart, kPopOk and kSmtpStart.
    ASSERT_TRUE(recorder.waitForCount(4, kDeadline));  // SMTP started; its host drops
    const auto pausedAt = std::chrono::steady_clock::now();
    checker()->stop();

    ASSERT_TRUE(waitForTaskEnd(checker()->getTaskId(), kDeadline));
    EXPECT_LT(std::chrono::steady_clock::now() - pausedAt, 2s);
    // After the pause there is no SMTP failure and no IMAP event, although the IMAP listener would
    // accept.
    EXPECT_EQ(recorder.events(), (std::vector<RecordedEvent>{kStart, kPopStart, kPopOk, kSmtpStart}));
    EXPECT_EQ(openNonFileDescriptors(), descriptors);
}

}  // namespace
