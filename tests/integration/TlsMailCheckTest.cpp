/*
 * Exercises the mail check's transport security against scripted servers: refused and accepted
 * certificates, STARTTLS refusals, plaintext smuggled in behind a go-ahead, bad configuration,
 * renegotiation requests and silent handshakes. Stage tests build an INI-style configuration, run
 * it through runFor (by way of runAgainst or runWith), and compare the recorded progress and
 * failure events in order. They then use sentAnyOf to ask the scripted server whether any
 * credential command reached it. Client tests drive CPop3, SmtpClient and ImapLogin directly and
 * read each one's tlsReport(). Looped cases clear the shared recorder and take a fresh loopback
 * address, for which the case's certificate is then issued.
 */
#include "platform/net/TlsSession.h"
#include "protocols/imap/ImapLogin.h"
#include "protocols/pop3/Pop3.h"
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/ScriptedServer.h"
#include "tests/fixtures/TestCertificates.h"
#include "tests/support/MailStageTest.h"
#include "tests/support/PrivateHosts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Events = std::vector<RecordedEvent>;
// Short aliases for the two event codes; every expected event below is built from one of them.
constexpr int P = CHECK_EVENT_PROGRESS;
constexpr int F = CHECK_EVENT_FAILED;
// Ends every expected connection or certificate verdict; the configuration-error verdicts do not
// carry it.
const std::string kHotline = "400-000-0000";

// kStart and kPop3Connecting are the first two events of any stage that gets as far as dialling
// POP3; configuration errors expect kStart alone before the failure.
const RecordedEvent kStart{P, "开始邮件检测，请稍候..."};
const RecordedEvent kPop3Connecting{P, "开始连接POP3服务器，请稍候..."};

// Formats the current UTC date shifted by offset as YYYY-MM-DD, the form the verdicts quote for
// validity bounds; for example, dateIn(-24h) is yesterday and dateIn(24h * 30) is thirty days on.
std::string dateIn(std::chrono::seconds offset)
{
    const std::time_t when = std::time(nullptr) + offset.count();
    std::tm parts{};
    gmtime_r(&when, &parts);
    // Sixteen bytes hold the ten characters of a four-digit-year date plus the terminating NUL.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// A literal with its NUL bytes, the terminating one excepted.
template <std::size_t N>
std::string withNul(const char (&text)[N])
{
    // N counts the terminating NUL, so N - 1 keeps embedded NULs: withNul("a\0b") is three
    // characters, where std::string("a\0b") would stop at one.
    return std::string(text, N - 1);
}

// Concatenates piece the given number of times; zero or a negative count gives an empty string.
// Lengths are in characters of piece, not bytes, which matters for multibyte pieces such as the
// long issuer name below.
std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A certificate profile with a chosen common name, one IP subjectAltName for host, and a validity
// window given as offsets from now (from, to).
CertificateProfile profile(const std::string& commonName, const std::string& host, std::chrono::seconds from,
                     std::chrono::seconds to)
{
    CertificateProfile profile;
    profile.commonName = commonName;
    profile.names = {"IP:" + host};
    profile.from = from;
    profile.to = to;
    return profile;
}

// A profile naming only host, with a chosen RSA key size and signature digest, used to trigger the
// weak-key and weak-signature verdicts.
CertificateProfile weak(const std::string& host, int rsaBits, const std::string& digest)
{
    CertificateProfile profile;
    profile.names = {"IP:" + host};
    profile.rsaBits = rsaBits;
    profile.digest = digest;
    return profile;
}

// A successful POP3 login against an empty mailbox, ending in quit: S: lines are what the server
// sends and C: lines the commands it expects, in order. TLS cases put "T:" in front of it.
Script pop3Login()
{
    return {"S: +OK ready", "C: user bob@fake.test", "S: +OK", "C: pass pw", "S: +OK in",
            "C: list",      "S: +OK 0 messages",     "S: .",   "C: quit",    "S: +OK bye"};
}

// True when any line the server received starts with any of the prefixes, compared
// case-insensitively, so {"user"} matches "USER bob". With nothing received the result is false.
bool sentAnyOf(const ScriptedServer& server, const std::vector<std::string>& prefixes)
{
    for (const std::string& line : server.received())
        for (const std::string& prefix : prefixes)
            if (line.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), line.begin(),
                                                           [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
                return true;
    return false;
}

// The mail stage against scripted servers; SMTP points at an address where nothing listens.
class TlsMailCheckTest : public MailStageTest {
protected:
    // POP3 points at the scripted server and SMTP at a fresh loopback address. extra goes inside
    // [MAILCHECK] directly before "[COMMON]", so it must end with a newline, as every caller's
    // does. The two-second connect timeout keeps the dead SMTP attempt short.
    Events runAgainst(const ScriptedServer& pop3, const std::string& extra)
    {
        return runFor("bob@fake.test", "pw",
                      "[MAILCHECK]\npop3Server=" + pop3.host() + "\npop3Port=" + std::to_string(pop3.port()) +
                          "\nsmtpServer=" + uniqueLoopbackAddress() + "\n" + extra + "[COMMON]\nconnectTimeout=2\n");
    }

    // dir receives the CA files written by each test; ca issues most of the server certificates,
    // and its certificate is what caFile trusts.
    TempDir dir;
    TestAuthority ca{"Fixture CA"};
};

TEST_F(TlsMailCheckTest, RefusedCertificatesEndTheStageBeforeAnyLogin)
{
    // A second authority whose certificate is never written to any caFile.
    TestAuthority otherCa("Other CA");
    const std::string caFile = dir.path() + "/ca.pem";
    ASSERT_TRUE(ca.writeCertificate(caFile));
    // Implicit TLS from the first byte, trusting the fixture CA through caFile.
    const std::string trusted = "pop3Security=tls\ncaFile=" + caFile + "\n";
    // credentials and verdict are functions of the host because the host is only chosen inside the
    // loop, and some verdicts quote it.
    struct Case {
        const char* name;
        std::function<TestCredentials(const std::string& host)> credentials;
        std::string config;
        std::function<std::string(const std::string& host)> verdict;
    };
    const std::vector<Case> cases = {
        {"expired",
         [&](const std::string& host) { return ca.issue({"IP:" + host}, -48h, -24h); }, trusted,
         [](const std::string&) {
             // The expiry date quoted is yesterday, the end of the -48h to -24h window issued
             // above.
             return "POP3服务器证书已过期（有效期至" + dateIn(-24h) + "），请致电客服电话" + kHotline;
         }},
        {"not yet valid",
         [&](const std::string& host) { return ca.issue({"IP:" + host}, 24h, 48h); }, trusted,
         [](const std::string&) {
             return "POP3服务器证书尚未生效（生效日期" + dateIn(24h) + "），请检查电脑的日期和时间设置";
         }},
        {"other host",
         [&](const std::string&) { return ca.issue({"DNS:other.fixture.test", "IP:127.0.0.2"}); }, trusted,
         [](const std::string& host) {
             // The verdict quotes the address the client dialled, which neither of the
             // certificate's names matches.
             return "POP3服务器证书与服务器地址" + host + "不符，请检查服务器地址设置或致电客服电话" + kHotline;
         }},
        {"self-signed",
         [](const std::string& host) { return TestAuthority::selfSigned("self.fixture.test", {"IP:" + host}); },
         trusted,
         [](const std::string&) {
             return "POP3服务器证书不受信任（颁发者：self.fixture.test），请致电客服电话" + kHotline;
         }},
        {"unknown CA: the system store alone does not know it",
         [&](const std::string& host) { return otherCa.issue({"IP:" + host}); }, "pop3Security=tls\n",
         [](const std::string&) { return "POP3服务器证书不受信任（颁发者：Other CA），请致电客服电话" + kHotline; }},
        {"unknown CA beside caFile",
         [&](const std::string& host) { return otherCa.issue({"IP:" + host}); }, trusted,
         [](const std::string&) { return "POP3服务器证书不受信任（颁发者：Other CA），请致电客服电话" + kHotline; }},
        {"self-signed and dated in the future: trust is judged first",
         [](const std::string& host) { return TestAuthority::selfSigned(profile("self.fixture.test", host, 24h, 48h)); },
         trusted,
         [](const std::string&) {
             return "POP3服务器证书不受信任（颁发者：self.fixture.test），请致电客服电话" + kHotline;
         }},
        {"expired intermediate, valid server certificate",
         [&](const std::string& host) { return ca.intermediate("Fixture Intermediate", -48h, -24h).issue({"IP:" + host}); },
         trusted,
         [](const std::string&) {
             return "POP3服务器证书链中的证书Fixture Intermediate已过期（有效期至" + dateIn(-24h) + "），请致电客服电话" +
                    kHotline;
         }},
        {"RSA key of 1024 bits",
         [&](const std::string& host) { return ca.issue(weak(host, 1024, "SHA256")); }, trusted,
         [](const std::string&) {
             return "POP3服务器证书使用了不安全的密钥（RSA 1024位），请致电客服电话" + kHotline;
         }},
        {"signed with SHA-1",
         [&](const std::string& host) { return ca.issue(weak(host, 2048, "SHA1")); }, trusted,
         [](const std::string&) {
             return "POP3服务器证书使用了不安全的签名算法（SHA-1），请致电客服电话" + kHotline;
         }},
        {"issuer name with a line break, a forged verdict and a direction override",
         [](const std::string& host) {
             // The issuer name carries CR, LF and a right-to-left override. The expected text
             // shows each of those three replaced by '?' with the spaces kept, so the fake
             // "passed" line stays inside the single verdict.
             return TestAuthority("Evil CA\r\nmail    passed       收发邮件检测正常\u202e").issue({"IP:" + host});
         },
         trusted,
         [](const std::string&) {
             return "POP3服务器证书不受信任（颁发者：Evil CA??mail    passed       收发邮件检测正常?），请致电客服电话" +
                    kHotline;
         }},
        {"issuer name of 5,000 characters",
         [](const std::string& host) { return TestAuthority(repeated("长", 5000)).issue({"IP:" + host}); }, trusted,
         [](const std::string&) {
             // A 5,000-character issuer is cut to its first 64 characters, followed by an
             // ellipsis.
             return "POP3服务器证书不受信任（颁发者：" + repeated("长", 64) + "…），请致电客服电话" + kHotline;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        const std::string host = uniqueLoopbackAddress();
        // The script holds nothing after the TLS step, so the certificate verdict must come before
        // any POP3 exchange.
        ScriptedServer pop3(serverContext(c.credentials(host)), {"T:"}, host);
        // Exactly three events are expected: no session or certificate progress lines appear
        // before a refusal.
        EXPECT_EQ(runAgainst(pop3, c.config), (Events{kStart, kPop3Connecting, {F, c.verdict(host)}}));
        // finish is called before reading received(); its result is not asserted here, unlike in
        // the accepted cases.
        pop3.finish();
        // No credential command of any kind reached the server.
        EXPECT_FALSE(sentAnyOf(pop3, {"user", "pass", "apop"})) << pop3.report();
    }
}

TEST_F(TlsMailCheckTest, AcceptedCertificatesShowTheSessionAndTheCertificate)
{
    const std::string caFile = dir.path() + "/ca.pem";
    ASSERT_TRUE(ca.writeCertificate(caFile));
    struct Case {
        const char* name;
        std::function<TestCredentials(const std::string& host)> credentials;
        std::string config;
        // The progress lines expected between the session line and the "connected" line.
        Events certificateLines;
    };
    const std::vector<Case> cases = {
        {"trusted through caFile",
         [&](const std::string& host) { return ca.issue({"IP:" + host}); },
         "pop3Security=tls\ncaFile=" + caFile + "\n",
         {{P, "POP3服务器证书：mail.fixture.test，颁发者：Fixture CA，有效期至" + dateIn(24h * 30)}}},
        {"expires within 14 days",
         [&](const std::string& host) { return ca.issue({"IP:" + host}, -1h, 24h * 7); },
         "pop3Security=TLS\ncaFile=" + caFile + "\n",
         {{P, "POP3服务器证书：mail.fixture.test，颁发者：Fixture CA，有效期至" + dateIn(24h * 7)},
          {P, "POP3服务器证书将于" + dateIn(24h * 7) + "过期，请提醒邮箱管理员及时更新证书"}}},
        {"not verified: tlsVerify=false",
         [](const std::string& host) { return TestAuthority::selfSigned("self.fixture.test", {"IP:" + host}); },
         "pop3Security=tls\ntlsVerify=false\n",
         {{P, "POP3服务器证书未经验证（tlsVerify=false）"},
          {P, "POP3服务器证书：self.fixture.test，颁发者：self.fixture.test，有效期至" + dateIn(24h * 30)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        const std::string host = uniqueLoopbackAddress();
        ScriptedServer pop3(serverContext(c.credentials(host)), Script{"T:"} + pop3Login(), host);
        const Events events = runAgainst(pop3, c.config);
        EXPECT_TRUE(pop3.finish()) << pop3.report();
        // Start, connecting, the session line, the certificate lines and the "connected" line must
        // all be present before indexing.
        ASSERT_GE(events.size(), 4u + c.certificateLines.size());
        EXPECT_EQ(events[2].code, P);
        // Only the "TLSv1." prefix is checked, so any TLS 1.x version the handshake settles on
        // passes.
        EXPECT_TRUE(events[2].text.starts_with("POP3加密连接已建立：TLSv1.")) << events[2].text;
        // Compares events[3, 3 + n) with the expected certificate lines; the cast supplies the
        // signed difference the iterator arithmetic takes.
        EXPECT_EQ(Events(events.begin() + 3, events.begin() + 3 + static_cast<long>(c.certificateLines.size())),
                  c.certificateLines);
        // The event right after the certificate lines is the one that opens authentication.
        EXPECT_EQ(events[3 + c.certificateLines.size()], (RecordedEvent{P, "连接POP3服务器成功，开始发送认证请求..."}));
    }
}

// The trust store prepared at start-up on its own thread is the one the first handshake
// uses, while that thread may still be making it.
TEST_F(TlsMailCheckTest, TrustPreparedAtStartUpServesTheFirstHandshake)
{
    const std::string caFile = dir.path() + "/warm-ca.pem";
    ASSERT_TRUE(ca.writeCertificate(caFile));
    // Warms up with the same caFile the client uses below; the client then starts its handshake at
    // once, without waiting for the warm-up.
    warmUpTls({"", true, caFile});
    const std::string host = uniqueLoopbackAddress();
    ScriptedServer pop3(serverContext(ca.issue({"IP:" + host})), Script{"T:"} + pop3Login(), host);
    CPop3 client;
    client.setTimeout(5s);
    client.setSecurity(TransportSecurity::Tls, {host, true, caFile});
    // && skips Login when Connect fails; both must succeed for the expectation to hold.
    EXPECT_TRUE(client.Connect(host.c_str(), pop3.port()) && client.Login("bob@fake.test", "pw", false));
    EXPECT_TRUE(client.tlsReport().established());
    client.Close();
}

TEST_F(TlsMailCheckTest, Tls10OnlyServerFailsTheHandshake)
{
    const std::string host = uniqueLoopbackAddress();
    // The server context is limited to TLS 1.0, which the client is expected to refuse.
    ScriptedServer pop3(serverContext(ca.issue({"IP:" + host}), TLS1_VERSION), {"T:"}, host);
    const Events events = runAgainst(pop3, "pop3Security=tls\n");
    // Start, connecting and the failure: no session line is reported.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].code, F);
    // Only the frame of the verdict is fixed; the reason between the brackets is not checked.
    EXPECT_TRUE(events[2].text.starts_with("POP3加密连接失败（")) << events[2].text;
    EXPECT_TRUE(events[2].text.ends_with("），请致电客服电话" + kHotline)) << events[2].text;
}

TEST_F(TlsMailCheckTest, StartTlsFailuresEndTheStageWithTheirVerdict)
{
    struct Case {
        const char* name;
        Script script;
        std::string verdict;
    };
    const Case cases[] = {
        {"STLS refused", {"S: +OK ready", "C: stls", "S: -ERR no"},
         "POP3服务器不支持STARTTLS加密连接，请致电客服电话" + kHotline},
        {"plain reply behind the go-ahead", {"S: +OK ready", "C: stls", "R: +OK go\r\n+OK logged in\r\n"},
         "POP3加密连接失败（服务器在加密前发送了多余的数据），请致电客服电话" + kHotline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        ScriptedServer pop3(c.script);
        // Both cases expect start, connecting and the case's verdict, with nothing in between.
        EXPECT_EQ(runAgainst(pop3, "pop3Security=starttls\n"), (Events{kStart, kPop3Connecting, {F, c.verdict}}));
        pop3.finish();
        EXPECT_FALSE(sentAnyOf(pop3, {"user", "pass", "apop"})) << pop3.report();
    }
}

TEST_F(TlsMailCheckTest, BadSecurityValueFailsAtOnceWithoutConnecting)
{
    ScriptedServer pop3({"S: +OK ready"});
    // The check fails before connecting: no kPop3Connecting event, and the verdict lists the
    // accepted values.
    EXPECT_EQ(runAgainst(pop3, "pop3Security=ssl\n"),
              (Events{kStart, {F, "配置错误：pop3Security的值“ssl”无效，可用的值为none、starttls、tls"}}));
}

// A caFile that cannot serve is the configuration's fault, told before any connection.
TEST_F(TlsMailCheckTest, UnreadableCaFileIsAConfigurationError)
{
    const std::string empty = dir.write("empty.pem", "");
    // Two reasons are system error texts for a missing path and a directory; the third is the
    // certificate loader's reason for a file with no certificate in it.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.path() + "/missing.pem", "No such file or directory"},
        {dir.path(), "Is a directory"},
        {empty, "no certificate or crl found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        recorder.clear();
        ScriptedServer pop3({"S: +OK ready"});
        // Only start and the configuration error are expected, so the caFile is read before any
        // connection is tried.
        EXPECT_EQ(runAgainst(pop3, "pop3Security=tls\ncaFile=" + c.path + "\n"),
                  (Events{kStart, {F, "配置错误：caFile的文件" + c.path + "无法读取（" + c.reason + "）"}}));
    }
}

// A server that asks for a new handshake after the first (with another certificate ready)
// ends the check: the client answers nothing, not even OpenSSL's refusal, and sends no
// credential.
TEST_F(TlsMailCheckTest, ARenegotiationRequestEndsTheCheckBeforeTheCredentials)
{
    const std::string caFile = dir.path() + "/ca.pem";
    ASSERT_TRUE(ca.writeCertificate(caFile));
    const std::string host = uniqueLoopbackAddress();
    // A second context with a different certificate, ready for the renegotiation. Both contexts
    // are pinned to TLS 1.2 because TLS 1.3 has no renegotiation.
    const auto swapped = serverContext(TestAuthority::selfSigned("other.fixture.test", {"IP:" + host}), TLS1_2_VERSION);
    // The client must send its user command before the server's renegotiation request. The lines
    // after it carry the request and the end of the script.
    ScriptedServer pop3(serverContext(ca.issue({"IP:" + host}), TLS1_2_VERSION),
                        {"T:", "S: +OK ready", "C: user bob@fake.test", "N:", "E:"}, host, swapped);
    const Events events = runAgainst(pop3, "pop3Security=tls\ncaFile=" + caFile + "\n");
    ASSERT_FALSE(events.empty());
    // The stage ends on the renegotiation verdict.
    EXPECT_EQ(events.back(), (RecordedEvent{F, "POP3加密连接失败（服务器要求重新协商），请致电客服电话" + kHotline}));
    // Exactly one failure event: the renegotiation is not also reported as a login or SMTP
    // failure.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const RecordedEvent& e) { return e.code != P; }), 1);
    // finish succeeds only if the client wrote nothing the script did not expect, including no
    // reply to the request.
    EXPECT_TRUE(pop3.finish()) << pop3.report();
    // user came before the request; pass would have followed it and must never arrive.
    EXPECT_FALSE(sentAnyOf(pop3, {"pass"})) << pop3.report();
}

// The mail stage against a scripted POP3 login and a scripted SMTP server.
class TlsSmtpStageTest : public TlsMailCheckTest {
protected:
    // POP3 always runs the scripted login; SMTP uses the given server and smtpSecurity value, with
    // caFile trusting the fixture CA.
    Events runWith(const ScriptedServer& smtp, const std::string& security)
    {
        return runFor("bob@fake.test", "pw",
                      "[MAILCHECK]\npop3Server=" + pop3.host() + "\npop3Port=" + std::to_string(pop3.port()) +
                          "\nsmtpServer=" + smtp.host() + "\nsmtpPort=" + std::to_string(smtp.port()) +
                          "\nsmtpSecurity=" + security + "\ncaFile=" + caFile() + "\n[COMMON]\nconnectTimeout=2\n");
    }
    // Writes the CA certificate on each call and returns its path; a write failure is recorded but
    // does not stop the test.
    std::string caFile()
    {
        const std::string path = dir.path() + "/ca.pem";
        EXPECT_TRUE(ca.writeCertificate(path));
        return path;
    }

    // Built with the fixture itself, so each test in this class runs its stage against a single
    // fresh POP3 login.
    ScriptedServer pop3{pop3Login()};
    // The EHLO line the scripts expect, carrying this machine's host name.
    const std::string ehlo = "C: EHLO " + hostName();
};

// Only the encrypted session's capabilities count: AUTH offered in clear alone ends the
// stage with its own verdict, and nothing is authenticated.
TEST_F(TlsSmtpStageTest, AuthOfferedOnlyBeforeStartTlsHasItsOwnVerdict)
{
    const std::string host = uniqueLoopbackAddress();
    // AUTH is offered only in the clear capabilities. After the handshake the second EHLO reply
    // lists SIZE alone, and the script expects QUIT next.
    ScriptedServer smtp(serverContext(ca.issue({"IP:" + host})),
                        {"S: 220 fake", ehlo, "S: 250-fake", "S: 250-AUTH LOGIN PLAIN", "S: 250 STARTTLS", "C: STARTTLS",
                         "S: 220 go ahead", "T:", ehlo, "S: 250-fake", "S: 250 SIZE 1000", "C: QUIT"},
                        host);
    const Events events = runWith(smtp, "starttls");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (RecordedEvent{F, "SMTP服务器在加密连接后不提供AUTH登录，请致电客服电话" + kHotline}));
    EXPECT_TRUE(smtp.finish()) << smtp.report();
    // Nothing starting with AUTH was sent at any point.
    EXPECT_FALSE(sentAnyOf(smtp, {"auth"})) << smtp.report();
}

// A refused STARTTLS is decided at once: the verdict is given before the courtesy QUIT,
// whose reply (never sent here) holds the stage for a second at most.
TEST_F(TlsSmtpStageTest, TheVerdictDoesNotWaitForTheGoodbye)
{
    // STARTTLS is refused with 454; QUIT is expected afterwards, but the script gives it no reply.
    ScriptedServer smtp({"S: 220 fake", ehlo, "S: 250-fake", "S: 250 STARTTLS", "C: STARTTLS", "S: 454 not now", "C: QUIT"});
    // A listener that copies the server's received lines at the first non-progress event, then
    // records the event as usual.
    struct Snapshot : EventRecorder {
        const ScriptedServer* server = nullptr;
        std::vector<std::string> seenAtVerdict;
        void onCheckEvent(int code, const std::string& text) override
        {
            // Only the first failure takes the snapshot; later calls keep it.
            if (code != P && seenAtVerdict.empty())
                seenAtVerdict = server->received();
            EventRecorder::onCheckEvent(code, text);
        }
    } snapshot;
    snapshot.server = &smtp;
    // The configuration is loaded directly instead of through runFor, so that the snapshot can
    // stand in as the listener.
    Config::instance()->load("[MAILCHECK]\npop3Server=" + pop3.host() + "\npop3Port=" + std::to_string(pop3.port()) +
                             "\nsmtpServer=" + smtp.host() + "\nsmtpPort=" + std::to_string(smtp.port()) +
                             "\nsmtpSecurity=starttls\n");
    checker()->listener = &snapshot;
    // start returns before the check ends; the verdict and the end of the task are each awaited
    // with their own bounds.
    checker()->start({"bob@fake.test", "pw"}, fromDns);
    ASSERT_TRUE(snapshot.waitForVerdict(std::chrono::seconds(20)));
    EXPECT_TRUE(waitForTaskEnd(checker()->getTaskId(), std::chrono::seconds(5)));
    EXPECT_EQ(snapshot.events().back(), (RecordedEvent{F, "SMTP服务器不支持STARTTLS加密连接，请致电客服电话" + kHotline}));
    // When the verdict arrived, STARTTLS was still the last line received, so the verdict was
    // given before QUIT was sent.
    EXPECT_EQ(snapshot.seenAtVerdict.back(), "STARTTLS");
    // finish succeeding shows that QUIT did arrive afterwards.
    EXPECT_TRUE(smtp.finish()) << smtp.report();
}

// Names are checked against subjectAltName only: a common name alone names no host.
class TlsNamedHostTest : public TlsMailCheckTest {
protected:
    void SetUp() override
    {
        // Before the worker thread exists: it must share the private mount.
        usePrivateHosts(hostsDir, address + " " + kName + "\n");
        // The base SetUp runs only after the hosts override is in place.
        TlsMailCheckTest::SetUp();
    }

    // Resolved to address through the private hosts file set up in SetUp.
    static constexpr const char* kName = "mail.fixture.test";
    TempDir hostsDir;
    const std::string address = processLoopbackAddress(60);
};

TEST_F(TlsNamedHostTest, TheHostNameIsCheckedAgainstSubjectAltNamesOnly)
{
    const std::string caFile = dir.path() + "/ca.pem";
    ASSERT_TRUE(ca.writeCertificate(caFile));
    struct Case {
        const char* name;
        std::vector<std::string> alternativeNames;
        RecordedEvent lastOfPop3;
    };
    // The same common name both times; only the subjectAltNames differ, and only the DNS entry
    // makes the name match.
    const Case cases[] = {
        {"common name only", {},
         {F, "POP3服务器证书与服务器地址mail.fixture.test不符，请检查服务器地址设置或致电客服电话" + kHotline}},
        {"DNS name", {"DNS:mail.fixture.test"}, {P, "邮件接收检测正常!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        CertificateProfile profile;
        profile.commonName = kName;
        profile.names = c.alternativeNames;
        // The server listens on the address the private hosts file maps kName to.
        ScriptedServer pop3(serverContext(ca.issue(profile)), Script{"T:"} + pop3Login(), address);
        // pop3Server is given by name, so the client resolves it through the private hosts file
        // and checks the certificate against the name.
        const Events events = runFor("bob@fake.test", "pw",
                                     "[MAILCHECK]\npop3Server=" + std::string(kName) + "\npop3Port=" +
                                         std::to_string(pop3.port()) + "\npop3Security=tls\ncaFile=" + caFile +
                                         "\nsmtpServer=" + uniqueLoopbackAddress() + "\n[COMMON]\nconnectTimeout=2\n");
        // The event is searched for anywhere in the list because the stage goes on to SMTP after
        // POP3.
        EXPECT_NE(std::find(events.begin(), events.end(), c.lastOfPop3), events.end()) << ::testing::PrintToString(events);
    }
}

// The protocol side of STARTTLS, client by client: a refusal sends no credentials, and a
// plain reply smuggled in behind the go-ahead never counts.
class StartTlsClients : public ::testing::Test {
protected:
    // Each case is a server script and the TlsReport failure the client must record for it.
    struct Case {
        const char* name;
        Script script;
        TlsReport::Failure failure;
    };
    // No CA file: every case here fails before a certificate is checked.
    TlsClientOptions options(const std::string& host) { return {host, true, ""}; }
    // The failure expected; an injection must be refused as such, before any handshake.
    static void expectFailure(const TlsReport& report, const Case& c) { EXPECT_EQ(report.failure, c.failure); }
};

TEST_F(StartTlsClients, Pop3)
{
    const Case cases[] = {
        {"refused", {"S: +OK ready", "C: stls", "S: -ERR not here"}, TlsReport::Failure::NotOffered},
        {"injected reply", {"S: +OK ready", "C: stls", "R: +OK go\r\n+OK injected\r\n", "T:"},
         TlsReport::Failure::PlainTextAfterGoAhead},
        {"injected reply behind a NUL byte",
         {"S: +OK ready", "C: stls", withNul("R: +OK go\r\n\0+OK injected\r\n"), "T:"},
         TlsReport::Failure::PlainTextAfterGoAhead},
        {"a NUL byte alone behind the go-ahead", {"S: +OK ready", "C: stls", withNul("R: +OK go\r\n\0"), "T:"},
         TlsReport::Failure::PlainTextAfterGoAhead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        CPop3 pop3;
        pop3.setTimeout(2s);
        pop3.setSecurity(TransportSecurity::StartTls, options(server.host()));
        // Login runs only if Connect succeeds; the pair must not succeed.
        EXPECT_FALSE(pop3.Connect(server.host().c_str(), server.port()) && pop3.Login("bob", "pw", false));
        expectFailure(pop3.tlsReport(), c);
        pop3.Close();
        server.finish();
        // Neither user, pass nor apop reached the server.
        EXPECT_FALSE(sentAnyOf(server, {"user", "pass", "apop"})) << server.report();
    }
}

TEST_F(StartTlsClients, Smtp)
{
    const std::string ehlo = "C: EHLO " + hostName();
    const Case cases[] = {
        {"not advertised",
         {"S: 220 fake ESMTP", ehlo, "S: 250-fake", "S: 250 AUTH LOGIN PLAIN", "C: QUIT", "S: 221 bye"},
         TlsReport::Failure::NotOffered},
        {"advertised only in the first line",
         {"S: 220 fake ESMTP", ehlo, "S: 250 STARTTLS", "C: QUIT", "S: 221 bye"}, TlsReport::Failure::NotOffered},
        {"refused", {"S: 220 fake", ehlo, "S: 250-fake", "S: 250 STARTTLS", "C: STARTTLS", "S: 454 not now"},
         TlsReport::Failure::NotOffered},
        {"injected reply",
         {"S: 220 fake", ehlo, "S: 250-fake", "S: 250 STARTTLS", "C: STARTTLS", "R: 220 go\r\n250 AUTH LOGIN\r\n", "T:"},
         TlsReport::Failure::PlainTextAfterGoAhead},
        {"injected reply not yet complete",
         {"S: 220 fake", ehlo, "S: 250-fake", "S: 250 STARTTLS", "C: STARTTLS", "R: 220 go\r\n250-AUTH", "T:"},
         TlsReport::Failure::PlainTextAfterGoAhead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        SmtpClient client(false, static_cast<std::uint16_t>(server.port()));
        client.setTimeouts(2s, 2s);
        client.setUserName("bob@fake.test");
        client.setPassword("pw");
        client.setSender("bob@fake.test");
        client.addRecipient("bob@fake.test", TO);
        client.setServer(server.host());
        client.setSubject("s");
        client.setMessage("m");
        client.setSecurity(TransportSecurity::StartTls, options(server.host()));
        // The result of send is not checked; the report is what each case asserts.
        client.send();
        expectFailure(client.tlsReport(), c);
        client.farewell();
        server.finish();
        // Neither AUTH nor MAIL FROM reached the server.
        EXPECT_FALSE(sentAnyOf(server, {"auth", "mail from"})) << server.report();
    }
}

TEST_F(StartTlsClients, Imap)
{
    const Case cases[] = {
        {"refused", {"S: * OK ready", "C: s STARTTLS", "S: s BAD unknown command"}, TlsReport::Failure::NotOffered},
        {"injected reply", {"S: * OK ready", "C: s STARTTLS", "R: s OK go\r\na OK LOGIN done\r\n", "T:"},
         TlsReport::Failure::PlainTextAfterGoAhead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        ImapLogin login(server.host(), server.port(), {2s, 2s, 2s});
        login.setSecurity(TransportSecurity::StartTls, options(server.host()));
        // Both cases end in TlsFailed, with the cause in the report.
        EXPECT_EQ(login.run("bob", "pw"), ImapLogin::Outcome::TlsFailed);
        expectFailure(login.tlsReport(), c);
        server.finish();
        // The LOGIN command would carry the tag "a".
        EXPECT_FALSE(sentAnyOf(server, {"a LOGIN"})) << server.report();
    }
}

// SMTP and IMAP refuse a renegotiation as POP3 does (the stage test above): nothing is
// written after the server's request, and the report names it.
TEST_F(StartTlsClients, RenegotiationRequestsEndSmtpAndImapSessions)
{
    // This fixture has no dir or ca members, so the test makes its own.
    TempDir dir;
    TestAuthority ca("Fixture CA");
    const std::string caFile = dir.path() + "/ca.pem";
    ASSERT_TRUE(ca.writeCertificate(caFile));
    // Each server gets a fresh address, a certificate from ca for it, and a second self-signed
    // context for the renegotiation, all at TLS 1.2.
    const auto serve = [&](const Script& script) {
        const std::string host = uniqueLoopbackAddress();
        return std::make_unique<ScriptedServer>(
            serverContext(ca.issue({"IP:" + host}), TLS1_2_VERSION), script, host,
            serverContext(TestAuthority::selfSigned("other.fixture.test", {"IP:" + host}), TLS1_2_VERSION));
    };
    {
        SCOPED_TRACE("SMTP");
        // The request comes after the client's EHLO inside the TLS session.
        const auto server = serve({"T:", "S: 220 fake", "C: EHLO " + hostName(), "N:", "E:"});
        SmtpClient client(false, server->port());
        client.setTimeouts(2s, 2s);
        client.setUserName("bob@fake.test");
        client.setPassword("pw");
        client.setSender("bob@fake.test");
        client.addRecipient("bob@fake.test", TO);
        client.setServer(server->host());
        client.setMessage("m");
        client.setSecurity(TransportSecurity::Tls, {server->host(), true, caFile});
        client.send();
        EXPECT_EQ(client.tlsReport().failure, TlsReport::Failure::RenegotiationRequested);
        client.farewell();
        EXPECT_TRUE(server->finish()) << server->report();
    }
    {
        SCOPED_TRACE("IMAP");
        // The request comes before the greeting, so the run ends in NoGreeting while the report
        // still names the renegotiation.
        const auto server = serve({"T:", "N:", "S: * OK ready", "E:"});
        ImapLogin login(server->host(), server->port(), {2s, 2s, 2s});
        login.setSecurity(TransportSecurity::Tls, {server->host(), true, caFile});
        EXPECT_EQ(login.run("bob", "pw"), ImapLogin::Outcome::NoGreeting);
        EXPECT_EQ(login.tlsReport().failure, TlsReport::Failure::RenegotiationRequested);
        EXPECT_TRUE(server->finish()) << server->report();
    }
}

// A server that accepts TCP and never answers the ClientHello: the handshake ends within
// the client's bound.
TEST_F(StartTlsClients, SilentServerFailsTheHandshakeWithinTheTimeOut)
{
    // The server accepts the connection and stays silent for longer than the client's timeout.
    ScriptedServer server({"W: 3000"});
    CPop3 pop3;
    pop3.setTimeout(1s);
    pop3.setSecurity(TransportSecurity::Tls, options(server.host()));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(pop3.Connect(server.host().c_str(), server.port()));
    // The three-second bound is the one-second timeout plus a margin; reaching it would mean the
    // handshake waited on the server.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    EXPECT_EQ(pop3.tlsReport().failure, TlsReport::Failure::HandshakeTimedOut);
}

}  // namespace
