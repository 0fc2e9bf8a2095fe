/*
 * Tests for the mail check stage. Scripted servers play fixed POP3, SMTP and IMAP dialogues, and
 * the local provider serves real ones. runFor starts the checker with credentials and a config
 * text, and it returns the recorded events, whose last entry is the stage's verdict. The recorder,
 * the DNS findings in fromDns and the provider are shared through the fixtures. Tests that run
 * more than one stage clear the recorder between runs. ImapLogin is also driven on its own, to
 * show how each server reply maps to an outcome.
 */
#include "protocols/imap/ImapLogin.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/fixtures/ScriptedServer.h"
#include "tests/support/ConfigText.h"
#include "tests/support/MailStageTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Events = std::vector<RecordedEvent>;
// Short name for the progress code, so that long lists of expected events stay readable.
constexpr int P = CHECK_EVENT_PROGRESS;

// Failure texts end with this hotline, and the tests match it as a substring.
const std::string kHotline = "400-000-0000";

// POP3 dialogue of a good login and LIST, ending with the QUIT that Close() sends.
std::vector<std::string> pop3Session(const std::string& user, const std::string& password)
{
    // In these scripts, "S:" lines are what the server sends and "C:" lines are what it expects
    // from the client, in order. The trailing quit and bye let finish() confirm that the session
    // was closed properly.
    return {"S: +OK ready",     "C: user " + user, "S: +OK",            "C: pass " + password,
            "S: +OK logged in", "C: list",         "S: +OK 1 messages", "S: 1 120",
            "S: .",             "C: quit",         "S: +OK bye"};
}

// The script stops after RCPT TO, so each case appends its own reply to RCPT and the steps after
// it. The AUTH LOGIN lines must be sent exactly as written.
std::vector<std::string> smtpSessionUntilRcpt(const std::string& user)
{
    return {"S: 220 fake ESMTP",
            "C: EHLO " + hostName(),
            "S: 250-fake",
            "S: 250 AUTH LOGIN PLAIN",
            "C: auth LOGIN",
            "S: 334 VXNlcm5hbWU6",
            "C: " + std::string("Ym9iQGZha2UudGVzdA=="),
            "S: 334 UGFzc3dvcmQ6",
            "C: cHc=",
            "S: 235 ok",
            "C: MAIL FROM:<" + user + ">",
            "S: 250 ok",
            "C: RCPT TO: <" + user + ">"};
}

std::string mailConfig(const ScriptedServer& pop3, const std::string& smtpHost, int smtpPort,
                       const std::string& imapHost, int imapPort, const std::string& extra = "")
{
    return "[MAILCHECK]\npop3Server=" + pop3.host() + "\npop3Port=" + std::to_string(pop3.port()) +
           "\nsmtpServer=" + smtpHost + "\nsmtpPort=" + std::to_string(smtpPort) + "\nimapServer=" + imapHost +
           "\nimapPort=" + std::to_string(imapPort) + "\n" + extra + "[COMMON]\nconnectTimeout=2\n";
}

using MailCheckTest = MailStageTest;

// The server's refusal is shown (its control characters as "?"), and POP3 ends with QUIT.
TEST_F(MailCheckTest, RefusedTestMailIsReportedWithTheServersReplyAndPop3EndsWithQuit)
{
    // Case one refuses at RCPT with 550, and only the start of the shown text is checked. Case two
    // accepts RCPT but refuses DATA with a reply holding an escape sequence and a multibyte
    // control character; each of these must appear as one "?".
    const struct {
        std::string rcptReply;
        std::string dataReply;
        std::string shownPrefix;
    } cases[] = {
        {"550 5.1.1 mailbox unavailable", "554 no valid recipients", "SMTP服务存在5"},
        {"250 ok", "554 \x1b[2Jrefused\xe2\x80\xae txt.exe", "SMTP服务存在554 ?[2Jrefused? txt.exe"},
    };
    const std::string user = "bob@fake.test";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataReply);
        ScriptedServer pop3(pop3Session(user, "pw"));
        auto smtpScript = smtpSessionUntilRcpt(user);
        // The client is expected to send DATA after the RCPT reply in both cases, then QUIT.
        smtpScript.insert(smtpScript.end(),
                          {"S: " + c.rcptReply, "C: DATA", "S: " + c.dataReply, "C: QUIT", "S: 221 bye"});
        ScriptedServer smtp(smtpScript);

        // IMAP points at port 1, which is harmless because the stage ends at SMTP.
        const Events events = runFor(user, "pw", mailConfig(pop3, smtp.host(), smtp.port(), "127.0.0.1", 1));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().code, CHECK_EVENT_FAILED);
        // rfind with position 0 returns 0 only when the text starts with the prefix.
        EXPECT_EQ(events.back().text.rfind(c.shownPrefix, 0), 0u) << events.back().text;
        EXPECT_NE(events.back().text.find("错误，请致电客服电话" + kHotline), std::string::npos);
        // finish() succeeds once the whole script has played, so the POP3 QUIT must have been sent
        // even though SMTP failed.
        EXPECT_TRUE(pop3.finish()) << pop3.report();  // QUIT reached the POP3 server
        EXPECT_TRUE(smtp.finish()) << smtp.report();
    }
}

TEST_F(MailCheckTest, DnsRecordedPop3HostTakesPrecedence)
{
    const std::string user = "bob@fake.test";
    ScriptedServer pop3({"S: +OK ready", "C: user " + user, "S: -ERR no such user"});
    // The DNS finding replaces the configured POP3 host. The -ERR reply to USER can only come from
    // this scripted server, which proves the override was used.
    fromDns.setHost(MailService::Pop3, pop3.host());
    // The configured host is a closed port on another address: never contacted.
    const std::string config = "[MAILCHECK]\npop3Server=127.0.0.1\npop3Port=" + std::to_string(pop3.port()) +
                               "\n[COMMON]\nconnectTimeout=2\n";
    const Events events = runFor(user, "pw", config);
    ASSERT_GE(events.size(), 3u);
    // The third event shows that the connection was made, so the server from DNS was reached.
    EXPECT_EQ(events[2], (RecordedEvent{P, "连接POP3服务器成功，开始发送认证请求..."}));
    EXPECT_EQ(events.back().code, CHECK_EVENT_LOGIN_FAILED);
}

// The checker's copy of the password lives as long as the stage: a paused stage keeps it
// for the restart, a stage that has given its verdict wipes it.
TEST_F(MailCheckTest, ThePasswordIsKeptWhilePausedAndForgottenOnceTheStageHasEnded)
{
    const std::string user = "bob@fake.test";
    {
        // The server greets, reads USER and then stays silent, which keeps the stage inside the
        // login when it is stopped.
        ScriptedServer silent({"S: +OK ready", "C: user " + user, "W: 3000"});
        start(mailConfig(silent, "127.0.0.1", 1, "127.0.0.1", 1), [&] { checker()->start({user, "pw"}, fromDns); });
        ASSERT_TRUE(recorder.waitForCount(4, std::chrono::seconds(10)));  // the USER line is on its way
        checker()->stop();
        // Waiting for the task to end means the check below sees the state after the pause has
        // been handled.
        ASSERT_TRUE(waitForTaskEnd(checker()->getTaskId(), std::chrono::seconds(10)));
        EXPECT_FALSE(checker()->forgotPassword());
    }
    recorder.clear();
    // The same checker runs again, and this time a refusal gives a verdict, which must wipe the
    // password.
    ScriptedServer refusing({"S: +OK ready", "C: user " + user, "S: -ERR no such user"});
    const Events events = runFor(user, "pw", mailConfig(refusing, "127.0.0.1", 1, "127.0.0.1", 1));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, CHECK_EVENT_LOGIN_FAILED);
    EXPECT_TRUE(checker()->forgotPassword());
}

TEST_F(MailCheckTest, EmptySubjectEndsTheStageWithAVerdict)
{
    const std::string user = "bob@fake.test";
    ScriptedServer pop3(pop3Session(user, "pw"));
    const Events events =
        runFor(user, "pw", mailConfig(pop3, "127.0.0.1", 1, "127.0.0.1", 1, "subject=\ncontent=body\n"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, CHECK_EVENT_FAILED);
    EXPECT_EQ(events.back().text, "SMTP服务检测无法进行，测试邮件的主题或内容为空，请致电客服电话" + kHotline);
    EXPECT_TRUE(pop3.finish()) << pop3.report();
}

TEST_F(MailCheckTest, ListingCutShortByACloseFailsTheStage)
{
    const std::string user = "bob@fake.test";
    // LIST announces 3 messages but the connection closes after one line, so the listing is
    // incomplete.
    ScriptedServer pop3({"S: +OK ready", "C: user " + user, "S: +OK", "C: pass pw", "S: +OK logged in", "C: list",
                         "S: +OK 3 messages", "S: 1 120", "X:"});
    const Events events = runFor(user, "pw", mailConfig(pop3, "127.0.0.1", 1, "127.0.0.1", 1));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (RecordedEvent{CHECK_EVENT_FAILED, "POP服务存在连接关闭!请联系企业邮箱管理员"}));
    // The LIST success message must not appear before the failure verdict.
    for (const RecordedEvent& event : events)
        EXPECT_NE(event.text, "服务器成功执行LIST命令并返回正确的结果！");
}

// The IMAP login against scripted servers: what the tagged reply decides.
TEST(ImapLoginTest, TaggedReplyDecides)
{
    // All three timeouts are 2 seconds. The "W: 2500" case therefore waits longer than the
    // greeting allows and ends as NoGreeting.
    const ImapLogin::Timeouts quick{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};
    const struct {
        std::vector<std::string> script;
        ImapLogin::Outcome outcome;
    } cases[] = {
        {{"S: * OK ready", "C: a LOGIN \"u@x.test\" \"p w\\\"q\"", "S: * CAPABILITY IMAP4rev1",
          "S: a OK LOGIN completed"},
         ImapLogin::Outcome::LoggedIn},
        // "OK" inside another word of a refusal is no success.
        {{"S: * OK ready", "C: a LOGIN \"u@x.test\" \"p w\\\"q\"", "S: a NO [AUTHENTICATIONFAILED] TOKEN rejected"},
         ImapLogin::Outcome::Refused},
        {{"S: * OK ready", "C: a LOGIN \"u@x.test\" \"p w\\\"q\"", "S: a BAD syntax"}, ImapLogin::Outcome::Refused},
        {{"S: * OK ready", "C: a LOGIN \"u@x.test\" \"p w\\\"q\"", "X:"}, ImapLogin::Outcome::NoReply},
        {{"W: 2500"}, ImapLogin::Outcome::NoGreeting},
        {{"S: * OK ready", "C: a LOGIN \"u@x.test\" \"p w\\\"q\"", "S: * OK still thinking"},
         ImapLogin::Outcome::NoReply},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.script);
        ImapLogin login(server.host(), server.port(), quick);
        EXPECT_EQ(login.run("u@x.test", "p w\"q"), c.outcome) << c.script.back();
        server.finish();
        // A report without "expected" shows the client sent exactly the scripted LOGIN line.
        EXPECT_EQ(server.report().find("expected"), std::string::npos) << server.report();
    }
}

TEST(ImapLoginTest, LineBreaksOrNulInCredentialsSendNothing)
{
    ScriptedServer server({"S: * OK ready"});
    const ImapLogin::Timeouts quick{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};
    // The cases are CR LF, a bare LF, and a NUL. The NUL case uses an explicit length of 3 so the
    // string keeps the NUL and the "w" after it.
    for (const std::string& password : {std::string("pw\r\na2 DELETE INBOX"), std::string("p\nw"),
                                        std::string("p\0w", 3)}) {
        ImapLogin login(server.host(), server.port(), quick);
        EXPECT_EQ(login.run("u@x.test", password), ImapLogin::Outcome::BadArguments);
    }
    // The server received nothing, so every refusal happened before any line was written.
    EXPECT_TRUE(server.received().empty());
}

// Against the real provider, started once for these cases.
class MailCheckRealTest : public WithLocalProvider<MailCheckTest> {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, and the provider must be up before any case uses it.
        MailCheckTest::SetUp();
        ASSERT_TRUE(provider_->running());
    }
};

// The second demo mailbox has a blank and a quote in its password, which must log in to
// POP3, SMTP and IMAP alike. Over plain connections each service says, once and just before
// its login, that the password goes in clear.
TEST_F(MailCheckRealTest, PasswordWithBlankAndQuoteLogsInEverywhere)
{
    LocalProvider& provider = *provider_;
    const int before = provider.mailCount("bob");
    // The provider's own configuration is used unchanged, so every service uses a plain
    // connection.
    const Events events = runFor("bob@postgauge.test", "pa ss\"word", readFile(provider.configPath()));
    // The whole sequence is compared exactly, so each plain-text warning must appear once, between
    // that service's start and its success.
    EXPECT_EQ(events, (Events{{P, "开始邮件检测，请稍候..."},
                              {P, "开始连接POP3服务器，请稍候..."},
                              {P, "连接POP3服务器成功，开始发送认证请求..."},
                              {P, "POP3连接未加密，密码将以明文发送"},
                              {P, "POP3用户认证成功，开始发送LIST请求..."},
                              {P, "服务器成功执行LIST命令并返回正确的结果！"},
                              {P, "邮件接收检测正常!"},
                              {P, "开始检测邮件发送，请稍候..."},
                              {P, "SMTP连接未加密，密码将以明文发送"},
                              {P, "邮件发送成功!"},
                              {P, "开始检测IMAP服务，请稍候..."},
                              {P, "IMAP连接未加密，密码将以明文发送"},
                              {P, "IMAP服务正常!"},
                              {CHECK_EVENT_PASSED, "收发邮件检测正常"}}));
    // A mail counted in bob's mailbox proves the test mail was actually delivered, not just
    // accepted.
    EXPECT_TRUE(provider.waitForMailCount("bob", before + 1));
}

TEST_F(MailCheckRealTest, ImapServerThatNeverGreetsFailsAfterTheReceiveTimeout)
{
    LocalProvider& provider = *provider_;
    // The server stays silent for 15500 ms without greeting, and the expected verdict is the IMAP
    // data-receive failure.
    ScriptedServer silentImap({"W: 15500"});
    std::string config = readFile(provider.configPath());
    config = withSetting(config, "imapServer", silentImap.host());
    config = withSetting(config, "imapPort", std::to_string(silentImap.port()));

    const Events events = runFor(LocalProvider::kUser, LocalProvider::kPassword, config);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(),
              (RecordedEvent{CHECK_EVENT_FAILED, "IMAP服务存在数据接收不成功错误，请致电客服电话" + kHotline}));
}

}  // namespace

namespace {

// Every service over TLS and over STARTTLS against the real provider: the mail arrives and
// each service reports its encrypted session.
TEST_F(MailCheckRealTest, FullPassOverTlsAndStartTls)
{
    LocalProvider& provider = *provider_;
    // An empty text would mean there is no TLS configuration to vary, so the test stops here.
    const std::string tls = readFile(provider.tlsConfigPath());
    ASSERT_FALSE(tls.empty());
    struct Case {
        const char* pop3;
        const char* smtp;
        const char* imap;
    };
    // The two cases swap TLS and STARTTLS, so each service is checked once in each mode.
    for (const Case& c : {Case{"tls", "starttls", "tls"}, Case{"starttls", "tls", "starttls"}}) {
        SCOPED_TRACE(std::string(c.pop3) + "/" + c.smtp + "/" + c.imap);
        recorder.clear();
        std::string config = withSetting(tls, "pop3Security", c.pop3);
        config = withSetting(config, "smtpSecurity", c.smtp);
        config = withSetting(config, "imapSecurity", c.imap);
        const int before = provider.mailCount("alice");
        const Events events = runFor(LocalProvider::kUser, LocalProvider::kPassword, config);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (RecordedEvent{CHECK_EVENT_PASSED, "收发邮件检测正常"}));
        // No plain-text warning and no unverified-certificate note may appear in an encrypted run.
        EXPECT_FALSE(std::any_of(events.begin(), events.end(), [](const RecordedEvent& e) {
            return e.text.find("连接未加密") != std::string::npos || e.text.find("未经验证") != std::string::npos;
        }));
        for (const std::string service : {"POP3", "SMTP", "IMAP"}) {
            // Only prefixes are matched, because the details and the expiry date follow them.
            const std::string established = service + "加密连接已建立：TLSv1.3，";
            const std::string certificate = service + "服务器证书：mail.postgauge.test，颁发者：Postgauge Test CA，有效期至";
            EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const RecordedEvent& e) {
                return e.code == P && e.text.starts_with(established);
            })) << service;
            EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const RecordedEvent& e) {
                return e.code == P && e.text.starts_with(certificate);
            })) << service;
        }
        // Each case must deliver one more mail to alice.
        EXPECT_TRUE(provider.waitForMailCount("alice", before + 1));
    }
}

}  // namespace
