// The DNS stage's client configuration check against the real local provider: its nsd
// publishes the SRV records, its nginx the autoconfig file over HTTPS and HTTP. Each case
// changes what the provider publishes the way a customer's domain goes wrong.
#include "checks/common/TlsVerdict.h"
#include "checks/dns/DnsChecker.h"
#include "checks/dns/clientconfig/ClientConfigTexts.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/ConfigText.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/PollUntil.h"
#include "tests/support/StageTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Events = std::vector<RecordedEvent>;
using Clock = std::chrono::steady_clock;

// The mail host that the provider's SRV records and file name; the 64 KiB case pads a file built
// on it, so that file would pass but for its size.
const std::string kMail = "mail.postgauge.test";
// The HTTPS address the check is expected to report the file at, with the user's address as the
// query; the redirect case expects this same text in its note.
const std::string kFileUrl = "https://autoconfig.postgauge.test/mail/config-v1.1.xml?emailaddress=alice@postgauge.test";
// Events are compared as whole vectors, so text and type must match exactly; kStart also marks
// where checkEvents cuts the recording.
const RecordedEvent kStart{CHECK_EVENT_PROGRESS, clientconfig::kStartText};
const RecordedEvent kCheckPassed{CHECK_EVENT_PROGRESS, clientconfig::kPassedText};
const RecordedEvent kStagePassed{CHECK_EVENT_PASSED, "DNS检测完成！"};

// Builds one progress line per server found, e.g. found("SRV", "IMAP
// mail.postgauge.test:993（tls）") gives type PROGRESS with "客户端自动配置（SRV）：IMAP
// mail.postgauge.test:993（tls）".
RecordedEvent found(const std::string& source, const std::string& server)
{
    return {CHECK_EVENT_PROGRESS, "客户端自动配置（" + source + "）：" + server};
}

// What the provider's SRV records give.
Events srvFound()
{
    // Order matters, because the expected vectors are compared element by element: SMTP, IMAP and
    // POP3, each with tls before starttls.
    Events events;
    for (const char* server : {"SMTP mail.postgauge.test:465（tls）", "SMTP mail.postgauge.test:587（starttls）",
                               "IMAP mail.postgauge.test:993（tls）", "IMAP mail.postgauge.test:143（starttls）",
                               "POP3 mail.postgauge.test:995（tls）", "POP3 mail.postgauge.test:110（starttls）"})
        events.push_back(found("SRV", server));
    return events;
}

// What the provider's autoconfig file gives, found at `url`.
Events fileFound(const std::string& url)
{
    // The source text carries the URL, so lines from a file fetched over HTTP differ from those
    // fetched over HTTPS.
    const std::string source = "自动配置文件" + url;
    return {found(source, "IMAP mail.postgauge.test:993（tls）"), found(source, "POP3 mail.postgauge.test:995（tls）"),
            found(source, "SMTP mail.postgauge.test:587（starttls）")};
}

// Joins the parts in the order given; a brace list such as {kStart} becomes a one-event part.
Events concat(std::initializer_list<Events> parts)
{
    Events all;
    for (const Events& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The events from the check's start on.
Events checkEvents(const Events& events)
{
    // With no kStart recorded, start is end and the result is empty; the case with the check
    // switched off relies on this.
    const auto start = std::find(events.begin(), events.end(), kStart);
    return Events(start, events.end());
}

void writeFile(const std::string& path, const std::string& content)
{
    // Creates missing directories, e.g. the nginx https.d directory the redirect case writes into.
    fs::create_directories(fs::path(path).parent_path());
    // trunc makes shorter content fully replace a longer earlier file; the temporary stream is
    // flushed and closed at the end of this statement, before the permissions are set.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    // Mode 0644: owner read/write, read for group and others, so the web server can read the file
    // whatever user it runs as.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Holds only an IMAP and an SMTP server, no POP3; smtpHost lets a case publish a wrong SMTP host
// while the rest stays right.
std::string autoconfigFile(const std::string& smtpHost)
{
    return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"postgauge.test\">"
           "<incomingServer type=\"imap\"><hostname>mail.postgauge.test</hostname><port>993</port>"
           "<socketType>SSL</socketType></incomingServer>"
           "<outgoingServer type=\"smtp\"><hostname>" + smtpHost + "</hostname><port>587</port>"
           "<socketType>STARTTLS</socketType></outgoingServer></emailProvider></clientConfig>\n";
}

// provider_ is shared by all cases; each case that changes what the web server publishes relies on
// TearDown to put it back.
class ClientConfigCheckTest : public WithLocalProvider<StageTest<DnsChecker>> {
protected:
    void SetUp() override
    {
        // Asserting first stops the case before any stage setup when the provider did not come up.
        ASSERT_TRUE(provider_->running());
        StageTest<DnsChecker>::SetUp();
    }
    void TearDown() override
    {
        // The stage is torn down before the web reset, and a failed reset is reported so that a
        // later case never runs against a changed publication.
        StageTest<DnsChecker>::TearDown();
        EXPECT_TRUE(provider_->resetWeb());
    }

    // Read fresh on each call, so a case can edit its copy without touching the provider's file.
    static std::string config() { return readFile(provider_->configPath()); }

    // Passes the config text and a callback that initialises DnsChecker with the address and
    // starts it to run, and returns what the recorder saw.
    Events runFor(const std::string& configText, const std::string& address = LocalProvider::kUser)
    {
        return run(configText, [&address] {
            DnsChecker::instance()->init(address);
            DnsChecker::instance()->start();
        });
    }

    // Both https addresses of the file answer 404.
    static void removeSecureFiles()
    {
        // With both HTTPS locations gone, only the HTTP copy of the file is left for the check to
        // find.
        fs::remove(provider_->webFile("https/mail/config-v1.1.xml"));
        fs::remove(provider_->webFile("https/.well-known/autoconfig/mail/config-v1.1.xml"));
    }
};

TEST_F(ClientConfigCheckTest, AllPublishedAndRightPasses)
{
    // A passing run: start, six SRV servers, three file servers, then the check's and the stage's
    // pass.
    const Events expected = concat({{kStart}, srvFound(), fileFound(kFileUrl), {kCheckPassed, kStagePassed}});
    EXPECT_EQ(checkEvents(runFor(config())), expected) << "plain pg.conf";
    // Without the clear, the second run's events would follow the first run's in the recording.
    recorder.clear();
    EXPECT_EQ(checkEvents(runFor(readFile(provider_->tlsConfigPath()))), expected) << "pg-tls.conf";
}

TEST_F(ClientConfigCheckTest, OffAsksNothingAndSaysNothing)
{
    // With the check off, kStart is never sent, so checkEvents is empty, yet the stage still ends
    // with its pass.
    const Events events = runFor(withSetting(config(), "clientConfig", "false"));
    EXPECT_TRUE(checkEvents(events).empty());
    EXPECT_EQ(events.back(), kStagePassed);
}

TEST_F(ClientConfigCheckTest, SrvRightButTheFileWrongFails)
{
    // The file's SMTP host differs from the configured mail server, so the failure follows right
    // after the file's two lines and no pass event comes.
    writeFile(provider_->webFile("https/mail/config-v1.1.xml"), autoconfigFile("smtp.Old-Provider.test"));
    const std::string source = "自动配置文件" + kFileUrl;
    const Events expected = concat(
        {{kStart}, srvFound(),
         {found(source, "IMAP mail.postgauge.test:993（tls）"), found(source, "SMTP smtp.Old-Provider.test:587（starttls）"),
          {CHECK_EVENT_FAILED, "您的域名postgauge.test发布的SMTP服务器为smtp.Old-Provider.test:587（starttls），与邮箱服务器"
                               "mail.postgauge.test:25（none）不符，邮件客户端会被配置错误，请联系您的域名运营商修改"}}});
    EXPECT_EQ(checkEvents(runFor(config())), expected);
}

TEST_F(ClientConfigCheckTest, AFileOnlyOverHttpIsNotedAndJudged)
{
    removeSecureFiles();
    // The HTTP-only note comes before the file's lines, whose source then names the http address.
    const Events expected =
        concat({{kStart}, srvFound(), {{CHECK_EVENT_PROGRESS, clientconfig::onlyOverHttpText("postgauge.test")}},
                fileFound("http://autoconfig.postgauge.test/mail/config-v1.1.xml"), {kCheckPassed, kStagePassed}});
    EXPECT_EQ(checkEvents(runFor(config())), expected);
}

TEST_F(ClientConfigCheckTest, ACertificateForAnotherHostIsRefused)
{
    // The mail servers' certificate, which does not name the autoconfig host.
    fs::copy_file(provider_->directory() + "/tls/server.pem", provider_->directory() + "/tls/web.pem",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(provider_->directory() + "/tls/server.key", provider_->directory() + "/tls/web.key",
                  fs::copy_options::overwrite_existing);
    // The web server is restarted so it serves the copied certificate; the failure then follows
    // the SRV lines with no file lines at all.
    ASSERT_TRUE(provider_->restartWeb());
    const Events expected = concat(
        {{kStart}, srvFound(),
         {{CHECK_EVENT_FAILED, "自动配置服务器服务器证书与服务器地址autoconfig.postgauge.test不符，请检查服务器地址设置或致电客服电话"
                               "400-000-0000"}}});
    EXPECT_EQ(checkEvents(runFor(config())), expected);
}

TEST_F(ClientConfigCheckTest, UnusableFilesFailWithTheirReason)
{
    // Each case publishes one unusable file at the HTTPS location and expects the same failure
    // text with its own reason in parentheses.
    const struct {
        const char* what;
        std::string content;
        std::string reason;
    } cases[] = {
        {"a file that does not parse", "<clientConfig>\n<emailProvider>\n</clientConfig>\n", "第3行：mismatched tag"},
        {"an XML bomb", "<?xml version=\"1.0\"?>\n<!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">"
                        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n<clientConfig>&c;</clientConfig>\n",
         "含有文档类型（DOCTYPE）声明"},
        {"a file over 64 KiB", autoconfigFile(kMail) + std::string(70 * 1024, ' '), "文件大于64 KiB"},
    };
    // 70 * 1024 = 71680 bytes of padding alone already exceed 65536, so the third case is over the
    // limit whatever the file before it.
    for (const auto& c : cases) {
        writeFile(provider_->webFile("https/mail/config-v1.1.xml"), c.content);
        // Cleared per case, since the recorder keeps events across runs of one test.
        recorder.clear();
        const Events expected = concat(
            {{kStart}, srvFound(),
             {{CHECK_EVENT_FAILED, "您的域名postgauge.test的自动配置文件格式错误（" + c.reason + "），邮件客户端会忽略它"}}});
        EXPECT_EQ(checkEvents(runFor(config())), expected) << c.what;
    }
}

TEST_F(ClientConfigCheckTest, ARedirectToHttpIsNotFollowed)
{
    // The redirect is served over HTTPS only, and the restart makes nginx load it.
    writeFile(provider_->directory() + "/etc/nginx/https.d/redirect.conf",
              "location = /mail/config-v1.1.xml { return 302 http://autoconfig.postgauge.test/moved.xml; }\n");
    ASSERT_TRUE(provider_->restartWeb());
    // The other copies are removed so the redirect target is the only file left, and it names a
    // wrong SMTP host.
    fs::remove(provider_->webFile("https/.well-known/autoconfig/mail/config-v1.1.xml"));
    fs::remove(provider_->webFile("http/mail/config-v1.1.xml"));
    writeFile(provider_->webFile("http/moved.xml"), autoconfigFile("smtp.attacker.test"));
    // No file lines and a pass: the redirect note is the only trace, so the redirected file was
    // never read.
    const Events expected =
        concat({{kStart}, srvFound(),
                {{CHECK_EVENT_PROGRESS, clientconfig::redirectToHttpText("postgauge.test", kFileUrl)},
                 kCheckPassed, kStagePassed}});
    EXPECT_EQ(checkEvents(runFor(config())), expected);
}

TEST_F(ClientConfigCheckTest, ASilentWebServerCostsOneConnectTimeout)
{
    // The paused web server accepts nothing, so every fetch waits for its connect timeout.
    provider_->pauseWeb(true);
    std::string text = config();
    // Replaces the 9 characters of "[COMMON]\n" with the same header followed by connectTimeout =
    // 2; the provider's config must contain that section header.
    text.replace(text.find("[COMMON]\n"), 9, "[COMMON]\nconnectTimeout = 2\n");
    const auto began = Clock::now();
    const Events events = runFor(text);
    const auto took = Clock::now() - began;
    EXPECT_EQ(checkEvents(events), concat({{kStart}, srvFound(), {kCheckPassed, kStagePassed}}));
    // At least the 2 s timeout was waited, and the whole stage still ended under 5 s.
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(ClientConfigCheckTest, AStopEndsTheWaitForASilentWebServerAtOnce)
{
    provider_->pauseWeb(true);
    // Unlike runFor, start only begins the stage, so the case can act while the check is still
    // waiting.
    start(config(), [] {
        DnsChecker::instance()->init(LocalProvider::kUser);
        DnsChecker::instance()->start();
    });
    // Polls every 10 ms, for up to 10 s, until the check's start event appears.
    ASSERT_TRUE(pollUntil([this] { return !checkEvents(recorder.events()).empty(); }, std::chrono::seconds(10),
                          std::chrono::milliseconds(10)));  // the check waits for the web server
    // Gives the check time to be inside its wait for the paused server before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto stopped = Clock::now();
    checker()->stop();
    EXPECT_TRUE(waitForTaskEnd(checker()->getTaskId(), std::chrono::seconds(5)));
    // The task must end within a second of the stop, well short of any connect timeout.
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(1));
}

// Domains of a DNS lab publishing SRV records only, or nothing.
class ClientConfigSrvOnlyTest : public ClientConfigCheckTest {
protected:
    // The lab is built once for the suite, after the base suite setup, and serves three zones from
    // kLab.
    static void SetUpTestSuite()
    {
        ClientConfigCheckTest::SetUpTestSuite();
        lab_ = std::make_unique<DnsLab>();
        // An SRV record with target "." and port 0 says the service is not offered; here only
        // submission on 587 is real.
        const std::string dotted = "_submissions._tcp IN SRV 0 0 0 .\n"
                                   "_submission._tcp IN SRV 0 1 587 mail.postgauge.test.\n"
                                   "_imaps._tcp IN SRV 0 0 0 .\n"
                                   "_imap._tcp IN SRV 0 0 0 .\n"
                                   "_pop3s._tcp IN SRV 0 0 0 .\n"
                                   "_pop3._tcp IN SRV 0 0 0 .\n";
        // Every record here is a "." record, so the domain offers no service at all.
        const std::string allDots = "_imaps._tcp IN SRV 0 0 0 .\n_submissions._tcp IN SRV 0 0 0 .\n";
        ASSERT_TRUE(lab_->addServer(kLab, {{"dots.test", DnsLab::zone("dots.test", dotted)},
                                           {"nothing.test", DnsLab::zone("nothing.test", "")},
                                           {"none.test", DnsLab::zone("none.test", allDots)}}))
            << lab_->error();
    }
    static void TearDownTestSuite()
    {
        // Torn down in the reverse order of setup: the lab first, then the base suite.
        lab_.reset();
        ClientConfigCheckTest::TearDownTestSuite();
    }

    // The DNS stage with only the client configuration check, asking the lab.
    std::string labConfig() const
    {
        // The lab is the only resolver and no public DNS is asked; the configured SMTP server is
        // the one the submission record names, on port 587 with starttls.
        return "[DnsCheck]\nresolvConf = " + dir_.write("resolv.conf", "nameserver " + kLab + "\n") +
               "\npublicDns =\nqueryTimeout = 500\nclientConfig = true\n[MAILCHECK]\nsmtpServer = " + kMail +
               "\nsmtpPort = 587\nsmtpSecurity = starttls\nimapServer = " + kMail + "\npop3Server = " + kMail + "\n";
    }

    // Loopback address number 31 of this process, so this lab does not collide with addresses used
    // elsewhere.
    static inline const std::string kLab = processLoopbackAddress(31);
    static inline std::unique_ptr<DnsLab> lab_;
    TempDir dir_;
};

TEST_F(ClientConfigSrvOnlyTest, AServiceNotOfferedIsNoFailure)
{
    // Only the one offered service yields a line; the five "." records produce neither a line nor
    // a failure.
    const Events expected = {kStart, found("SRV", "SMTP mail.postgauge.test:587（starttls）"), kCheckPassed, kStagePassed};
    EXPECT_EQ(checkEvents(runFor(labConfig(), "alice@dots.test")), expected);
}

TEST_F(ClientConfigSrvOnlyTest, NothingPublishedIsNoFailure)
{
    // Both an empty zone and a zone of only "." records give just the nothing-published note, with
    // no check pass before the stage pass.
    for (const std::string domain : {"nothing.test", "none.test"}) {
        recorder.clear();
        const Events expected = {kStart, {CHECK_EVENT_PROGRESS, clientconfig::nothingPublishedText(domain)}, kStagePassed};
        EXPECT_EQ(checkEvents(runFor(labConfig(), "alice@" + domain)), expected) << domain;
    }
}

}  // namespace
