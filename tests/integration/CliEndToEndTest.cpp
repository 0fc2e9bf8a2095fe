// postgauge-cli against the real local provider: the whole four-stage run as a user or a
// script meets it.
#include "platform/util/JsonText.h"
#include "protocols/smtp/SmtpClient.h"
#include "platform/util/TextEncoding.h"
#include "platform/util/Version.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/Base64.h"
#include "tests/support/ConfigText.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/ProcessOutput.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <sstream>

namespace {

// Result of one postgauge-cli run, filled by runCliWith: the exit status, standard output split
// into lines, standard error as one text, and the log file's path and text, so that each test can
// check all four after the process has ended.
struct CliRun {
    // Stays -1 only until runCliWith copies in the status that runCommand reports.
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
    std::string logPath;             // the run's log file, in a folder of its own
    std::string log;                 // its text

    // The text of every event of `stage`, in order (JSON output).
    std::vector<std::string> eventLines(const std::string& stage) const
    {
        // Collects the JSON event lines of one stage. The summary line starts with {"result"
        // instead, so it never matches.
        std::vector<std::string> found;
        // The prefix includes the closing quote of the stage name, so "dns" does not also pick up
        // a longer stage name that starts with those letters.
        const std::string prefix = "{\"stage\": \"" + stage + "\"";
        for (const auto& line : lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line.substr(0, line.rfind(", \"ms\": ")) + "}");
        return found;
    }
    // True only when a whole output line equals `line` exactly. A line that merely contains it
    // does not count.
    bool hasLine(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

// Builds an expected event in the same shape that eventLines leaves, with no ms field. The text
// goes through jsonQuoted, so quotes and control characters in an expected text are escaped as in
// a JSON string, such as the \r\n that the DNS cases carry.
std::string eventLine(const std::string& stage, int code, const std::string& text)
{
    return "{\"stage\": \"" + stage + "\", \"code\": " + std::to_string(code) + ", \"text\": " + jsonQuoted(text) + "}";
}

// Wraps text in single quotes for the shell. Each embedded quote becomes '\'', which closes the
// quoting, adds an escaped quote and reopens it. For example, it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs postgauge-cli with these arguments and `input` on standard input; it logs into a
// folder of its own.
CliRun runCliWith(const std::vector<std::string>& arguments, const std::string& input = "")
{
    // One folder holds the standard input file, the standard error file and the log of this run.
    // Everything in it is read back before the function returns.
    TempDir dir;
    // The environment assignment in front of the command sends the CLI's log into this folder,
    // which is why logPath below can be computed without asking the CLI.
    std::string command = "POSTGAUGE_LOG_DIR=" + shellQuoted(dir.path()) + " " + PG_CLI_PATH;
    for (const std::string& argument : arguments)
        command.append(" ").append(shellQuoted(argument));
    const std::string errorsPath = dir.path() + "/errors";
    // Standard input comes from a file holding `input`, and standard error goes to its own file.
    // This keeps error text out of the captured output, so run.lines holds standard output only.
    command += " < " + shellQuoted(dir.write("input", input)) + " 2> " + shellQuoted(errorsPath);
    const CommandRun done = runCommand(command);
    CliRun run;
    run.exitCode = done.exitCode;
    // getline splits on newlines. A final newline adds no empty line, but empty lines in the
    // middle are kept, which printedRows needs in order to find where the summary starts.
    std::istringstream lines(done.output);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    // Read only after runCommand has returned, so the process has finished writing both files.
    run.errors = readFile(errorsPath);
    // The fixed name inside the folder passed as POSTGAUGE_LOG_DIR. The stderr check in the log
    // test compares against exactly this path.
    run.logPath = dir.path() + "/postgauge.log";
    run.log = readFile(run.logPath);
    return run;
}

// Chooses between the JSON event lines, selected by --json, and the column-aligned text output
// that textLine models.
enum class Output { Json, Text };

// Writes `config` as pg.conf in a fresh folder and passes it with --config, with `user` as the
// mailbox address. The password plus a newline is fed on standard input. The log test expects the
// configuration path in the log header to end in /pg.conf because of this file name.
CliRun runCli(const std::string& config, const std::string& user, const std::string& password,
              Output output = Output::Json)
{
    TempDir dir;
    std::vector<std::string> arguments{"--config", dir.write("pg.conf", config), user};
    if (output == Output::Json)
        arguments.insert(arguments.begin(), "--json");
    return runCliWith(arguments, password + "\n");
}

// A line of the text output.
std::string textLine(const std::string& stage, const std::string& code, const std::string& text)
{
    // Pads the stage to column 8 and the code to column 21, then appends the text. For example,
    // textLine("dns", "FAILED", "x") is "dns", five spaces, "FAILED", seven spaces, then "x".
    // resize also truncates, so a longer stage or code would be cut.
    std::string line = stage;
    line.resize(8, ' ');
    line += code;
    line.resize(21, ' ');
    return line + text;
}

// The Subject header of a stored mail, decoded from its "=?charset?B?...?=" form.
std::string decodedSubject(const std::string& mail)
{
    // `at` points at the newline before the header. at + 12 skips "\nSubject: =?" (1 + 8 + 1 + 2
    // characters) and lands on the charset name.
    const auto at = mail.find("\nSubject: =?");
    // A mail whose Subject is not in encoded-word form yields an empty string, which fails the
    // comparison in the test.
    if (at == std::string::npos)
        return std::string();
    // Only the Base64 ("B") encoding is looked for. The payload lies between the "?B?" and the
    // next "?=".
    const auto b = mail.find("?B?", at);
    const auto end = mail.find("?=", b + 3);
    const std::string decoded = decodeBase64(std::string_view(mail).substr(b + 3, end - b - 3));
    const std::string charset = mail.substr(at + 12, b - at - 12);
    // The charset is compared exactly and case-sensitively. A gb2312 payload is converted to
    // UTF-8, and the result is dereferenced without a check. Any other charset is returned as
    // decoded.
    return charset == "gb2312" ? *textenc::gbkToUtf8(decoded) : decoded;
}

// The rows of the events a text run printed, as "stage|row".
std::vector<std::string> printedRows(const CliRun& run)
{
    std::vector<std::string> rows;
    for (const std::string& line : run.lines) {
        // In text output the event rows end at the first empty line, so lines of the summary and
        // the hints are never taken as rows.
        if (line.empty())
            break;  // the summary follows
        const std::string stage = line.substr(0, line.find(' '));
        // Only lines that begin with one of the four stage names count as rows. The stage is the
        // text before the first space, and the row is whatever starts at column 21, where textLine
        // puts the text. A line no longer than 21 characters gives an empty row.
        if (stage == "network" || stage == "dns" || stage == "servers" || stage == "mail")
            rows.push_back(stage + "|" + (line.size() > 21 ? line.substr(21) : std::string()));
    }
    return rows;
}

// The rows of the events in a log, as "stage|row".
std::vector<std::string> loggedRows(const std::string& log)
{
    // A logged event is expected after this marker as the stage up to the first comma, then the
    // row after the first "] ". For example, "... LM_INFO Event, [dns, 4] abc" gives "dns|abc".
    static const std::string marker = " LM_INFO Event, [";
    std::vector<std::string> rows;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        // Lines at other levels and lines that are not events are skipped, so only event rows are
        // compared with what was printed.
        if (at == std::string::npos)
            continue;
        const size_t stage = at + marker.size();
        const size_t textAt = line.find("] ", stage);
        rows.push_back(line.substr(stage, line.find(',', stage) - stage) + "|" + line.substr(textAt + 2));
    }
    return rows;
}

// The texts of a log's lines at LM_INFO, in order.
std::vector<std::string> infoTexts(const std::string& log)
{
    // Keeps everything after the level marker of each LM_INFO line, both header lines ("Run, [")
    // and event lines ("Event, ["). Other levels are dropped.
    static const std::string marker = " LM_INFO ";
    std::vector<std::string> texts;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find(marker); at != std::string::npos)
            texts.push_back(line.substr(at + marker.size()));
    return texts;
}

// `text` with `line` added at the start of its [COMMON] section.
std::string withCommonLine(std::string text, const std::string& line)
{
    // The line is inserted just after "[COMMON]\n", which is 9 characters. If that exact header is
    // missing, the text comes back unchanged and the added setting has no effect.
    const size_t at = text.find("[COMMON]\n");
    return at == std::string::npos ? text : text.insert(at + 9, line + "\n");
}

// The mail stage connects to the hosts the DNS stage found, by name: the provider serves
// them where the namespace's resolver looks.
class CliEndToEndTest : public WithLocalProvider<::testing::Test, LocalProvider::Placement::SystemResolver> {
protected:
    // Every test in this fixture needs the shared provider. A provider that is not running stops
    // the test before any CLI run.
    void SetUp() override { ASSERT_TRUE(provider_->running()); }
    // Reads the provider's configuration file again on each call. Tests change their copy with
    // withSetting, never the file itself.
    static std::string config() { return readFile(provider_->configPath()); }
};

TEST_F(CliEndToEndTest, FullPassSendsTheTestMailAndLogsInToImap)
{
    // The count before the run lets the test recognise the one new mail that the run sends.
    const int before = provider_->mailCount("alice");
    const CliRun run = runCli(config(), LocalProvider::kUser, LocalProvider::kPassword);
    ASSERT_EQ(run.exitCode, 0) << ::testing::PrintToString(run.lines);
    // The full expected sequence of mail events. Code 4 marks each progress event and code 0 the
    // closing verdict, whose text here has no trailing "!".
    const std::vector<std::string> mail{
        eventLine("mail", 4, "开始邮件检测，请稍候..."),
        eventLine("mail", 4, "开始连接POP3服务器，请稍候..."),
        eventLine("mail", 4, "连接POP3服务器成功，开始发送认证请求..."),
        eventLine("mail", 4, "POP3连接未加密，密码将以明文发送"),
        eventLine("mail", 4, "POP3用户认证成功，开始发送LIST请求..."),
        eventLine("mail", 4, "服务器成功执行LIST命令并返回正确的结果！"),
        eventLine("mail", 4, "邮件接收检测正常!"),
        eventLine("mail", 4, "开始检测邮件发送，请稍候..."),
        eventLine("mail", 4, "SMTP连接未加密，密码将以明文发送"),
        eventLine("mail", 4, "邮件发送成功!"),
        eventLine("mail", 4, "开始检测IMAP服务，请稍候..."),
        eventLine("mail", 4, "IMAP连接未加密，密码将以明文发送"),
        eventLine("mail", 4, "IMAP服务正常!"),
        eventLine("mail", 0, "收发邮件检测正常"),
    };
    // Compares the whole list, so an extra, missing or reordered mail event fails the test.
    EXPECT_EQ(run.eventLines("mail"), mail);
    std::vector<std::string> dns{eventLine("dns", 4, "开始检测DNS的MX记录"), eventLine("dns", 4, "DNS的MX记录检查成功！"),
                                 eventLine("dns", 4, "开始检测DNS的CNAME记录")};
    // Each of the three CNAME names gives a start event and a success event, in the order imap,
    // pop, smtp.
    for (const char* name : {"imap", "pop", "smtp"}) {
        dns.push_back(eventLine("dns", 4, std::string("正在检查CNAME的") + name + ".postgauge.test记录！"));
        dns.push_back(eventLine("dns", 4, std::string("CNAME的") + name + ".postgauge.test记录检查成功！"));
    }
    for (const char* line : {"DNS的CNAME记录检查完成！", "开始检测DNS的TXT记录", "DNS的TXT记录检查成功！",
                             "开始检测DNS的DKIM记录", "DNS的DKIM记录检查成功！", "开始检测DNS的DMARC记录",
                             "DNS的DMARC记录检查成功！", "开始检测DNS的客户端自动配置"})
        dns.push_back(eventLine("dns", 4, line));
    const std::string file = "自动配置文件https://autoconfig.postgauge.test/mail/config-v1.1.xml?emailaddress=alice@postgauge.test";
    // Six SRV-derived servers come first, then the three read from the autoconfig file. Each
    // becomes one event of the form 客户端自动配置（source）：server.
    for (const auto& [source, server] : std::vector<std::pair<std::string, std::string>>{
             {"SRV", "SMTP mail.postgauge.test:465（tls）"}, {"SRV", "SMTP mail.postgauge.test:587（starttls）"},
             {"SRV", "IMAP mail.postgauge.test:993（tls）"}, {"SRV", "IMAP mail.postgauge.test:143（starttls）"},
             {"SRV", "POP3 mail.postgauge.test:995（tls）"}, {"SRV", "POP3 mail.postgauge.test:110（starttls）"},
             {file, "IMAP mail.postgauge.test:993（tls）"}, {file, "POP3 mail.postgauge.test:995（tls）"},
             {file, "SMTP mail.postgauge.test:587（starttls）"}}) {
        std::string text = "客户端自动配置（";
        text.append(source).append("）：").append(server);
        dns.push_back(eventLine("dns", 4, text));
    }
    dns.push_back(eventLine("dns", 4, "DNS的客户端自动配置检查成功！"));
    dns.push_back(eventLine("dns", 0, "DNS检测完成！"));
    EXPECT_EQ(run.eventLines("dns"), dns);
    // For the other stages, only the closing event is checked, by its code 0.
    for (const char* stage : {"network", "dns", "servers"})
        EXPECT_EQ(run.eventLines(stage).back().find(std::string("\"code\": 0")) != std::string::npos, true) << stage;
    ASSERT_FALSE(run.lines.empty());
    // The summary is the last line, and it lists the stages starting with network.
    EXPECT_EQ(run.lines.back().rfind("{\"result\": \"passed\", \"stages\": {\"network\": ", 0), 0u) << run.lines.back();

    // Waits for the provider to store the mail, rather than reading the mailbox at once.
    ASSERT_TRUE(provider_->waitForMailCount("alice", before + 1));
    const std::string stored = provider_->newestMail("alice");
    EXPECT_NE(stored.find("\nFrom: alice@postgauge.test"), std::string::npos);
    EXPECT_NE(stored.find("\nTo: alice@postgauge.test"), std::string::npos);
    // Subject is compared after decoding, so the check does not depend on which charset the mail
    // was written in.
    EXPECT_EQ(decodedSubject(stored), "Postgauge测试邮件");
}

// The result line of a full pass names what was tested; over TLS with the hosts the DNS
// stage recorded, without IMAP when it did not run; "verified" only where the certificate was.
TEST_F(CliEndToEndTest, ResultLineNamesTheTestedSetup)
{
    // All services are expected on mail.<kDomain>, the host that the DNS stage records.
    const std::string host = "mail." + std::string(LocalProvider::kDomain);
    // Builds one service entry of the setup object. For example, ("pop3", 995, "tls", true) gives
    // "pop3": {"host": "mail.postgauge.test", "port": 995, "security": "tls", "verified": true}.
    const auto service = [&](const char* name, int port, const char* security, bool verified) {
        std::string text = "\"";
        text.append(name).append("\": {\"host\": \"").append(host).append("\", \"port\": ");
        text.append(std::to_string(port)).append(", \"security\": \"").append(security).append("\", \"verified\": ");
        return text.append(verified ? "true" : "false").append("}");
    };
    struct Case {
        std::string config;
        std::string setup;
    };
    const std::string tls = readFile(provider_->tlsConfigPath());
    // The three cases are: TLS with certificate checks, where all three services are verified; TLS
    // with tlsVerify off and IMAP off, where there are two entries and neither is verified; and
    // the plain configuration without IMAP, on ports 110 and 25 with security none.
    const Case cases[] = {
        {tls, service("pop3", 995, "tls", true) + ", " + service("smtp", 587, "starttls", true) + ", " +
                  service("imap", 993, "tls", true)},
        {withSetting(withSetting(tls, "tlsVerify", "false"), "imapUse", "false"),
         service("pop3", 995, "tls", false) + ", " + service("smtp", 587, "starttls", false)},
        {withSetting(config(), "imapUse", "false"),
         service("pop3", 110, "none", false) + ", " + service("smtp", 25, "none", false)},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.config, LocalProvider::kUser, LocalProvider::kPassword);
        ASSERT_EQ(run.exitCode, 0) << ::testing::PrintToString(run.lines);
        // The setup object must close the summary line, directly after the stages object.
        EXPECT_TRUE(run.lines.back().ends_with("}, \"setup\": {" + c.setup + "}}")) << run.lines.back();
    }
}

TEST_F(CliEndToEndTest, WithoutImapTheStagePassesAfterTheTestMail)
{
    const int before = provider_->mailCount("alice");
    // imapUse is turned off, so the mail stage has to end after the test mail.
    const CliRun run = runCli(withSetting(config(), "imapUse", "false"), LocalProvider::kUser, LocalProvider::kPassword);
    ASSERT_EQ(run.exitCode, 0);
    const auto mail = run.eventLines("mail");
    ASSERT_GE(mail.size(), 2u);
    // The second-to-last mail event is the send success and the last is the code 0 verdict. Here
    // the verdict text ends with "!", unlike the full-pass text.
    EXPECT_EQ(mail[mail.size() - 2], eventLine("mail", 4, "邮件发送成功!"));
    EXPECT_EQ(mail.back(), eventLine("mail", 0, "收发邮件检测正常!"));
    EXPECT_TRUE(provider_->waitForMailCount("alice", before + 1));
}

TEST_F(CliEndToEndTest, WrongPasswordEndsTheRunWithoutSendingMail)
{
    const int before = provider_->mailCount("alice");
    const CliRun run = runCli(config(), LocalProvider::kUser, "not-the-password");
    // Exit status 2 marks a refused login, as distinct from 1 for a failed check.
    EXPECT_EQ(run.exitCode, 2);
    const auto mail = run.eventLines("mail");
    // The POP3 login failure is the fifth and last mail event. Nothing from SMTP or IMAP follows
    // it.
    ASSERT_EQ(mail.size(), 5u);
    EXPECT_EQ(mail.back(), eventLine("mail", 2, "POP服务存在用户名称或者密码错误!请联系企业邮箱管理员！"));
    EXPECT_EQ(run.lines.back().rfind("{\"result\": \"login_failed\"", 0), 0u);
    // The mailbox count must be unchanged, which shows that no test mail went out after the
    // refused login.
    EXPECT_EQ(provider_->mailCount("alice"), before);
}

TEST_F(CliEndToEndTest, ClosedPop3PortStopsTheRunBeforeTheMailStage)
{
    // Without the client configuration check, which would fail the DNS stage over the port first.
    const CliRun run = runCli(withSetting(withSetting(config(), "pop3Port", "1"), "clientConfig", "false"),
                              LocalProvider::kUser, LocalProvider::kPassword);
    // Port 1 fails the servers stage with code 1. The run then ends with status 1 and emits no
    // mail events at all.
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.eventLines("servers").empty());
    EXPECT_NE(run.eventLines("servers").back().find("\"code\": 1"), std::string::npos);
    EXPECT_TRUE(run.eventLines("mail").empty());
    EXPECT_EQ(run.lines.back().rfind("{\"result\": \"failed\"", 0), 0u);
}

TEST_F(CliEndToEndTest, FullPassInTextEndsWithTheClientSetupHints)
{
    // Text mode. If the run fails, standard error is printed, since the text output carries no
    // JSON to show.
    const CliRun run = runCli(config(), LocalProvider::kUser, LocalProvider::kPassword, Output::Text);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The last twelve lines of the text output: the result, a blank line, then the hints. The
    // hints give the plain ports 110, 25 and 143 of the default configuration.
    const std::vector<std::string> hints{"Result: passed",
                                         "",
                                         "您的邮箱已检测完成，没有发现任何异常！",
                                         "如需配置客户端请访问：",
                                         "http://webmail.postgauge.test/page/help/mailConfig/config/index.html",
                                         "配置客户参数提示",
                                         "POP服务器地址：pop.postgauge.test",
                                         "POP服务器端口：110",
                                         "SMTP服务器地址：smtp.postgauge.test",
                                         "SMTP服务器端口：25",
                                         "IMAP服务器地址：imap.postgauge.test",
                                         "IMAP服务器端口：143"};
    ASSERT_GE(run.lines.size(), hints.size());
    // The tail is compared as one block. The cast gives a signed offset for the iterator
    // arithmetic.
    EXPECT_EQ(std::vector<std::string>(run.lines.end() - static_cast<long>(hints.size()), run.lines.end()), hints);
}

// A DNS stage that fails sends its short failure text and then the advice: both are printed,
// and the run ends after the stage.
TEST_F(CliEndToEndTest, EveryVerdictOfTheDnsStageIsPrinted)
{
    // The opening of the advice text. When a case's last event starts with it, the text output
    // must also show the numbered advice lines.
    const std::string adviceStart = "您DNS域名[ “postgauge.test” ]的";
    const struct {
        const char* what;
        std::string key, value;
        // Compared against the stage's last events in order. Only the start of each text is
        // checked.
        std::vector<std::pair<int, std::string>> lastEvents;  // code and the start of the text
        // Empty when the case expects no listing of the resolver's answer.
        std::string returned;  // after a wrong answer: the first line the resolver gave
    } cases[] = {
        {"wrong CNAME", "cnameAnswer1", "CNAME pop.elsewhere.test",
         {{1, "您的CNAME记录解析地址错误，请您联系你的域名运营商进行修改。\r\n"}, {1, adviceStart + "CNAME解析检查失败了"}},
         "CNAME mail.postgauge.test"},
        {"wrong TXT", "txt", "TEXT v=spf1 include:spf.elsewhere.test",
         {{1, "您的TXT记录解析地址postgauge.test错误，请您联系你的域名运营商进行修改。\r\n"},
          {1, adviceStart + "TXT解析检查失败了"}},
         "TEXT v=spf1 mx include:_spf.postgauge.test -all"},
        {"only a public resolver right", "resolvConf", "/nonexistent/resolv.conf",
         {{4, "DNS的MX记录检查成功！"}, {1, "您的本地DNS的IP地址配置错误。请更改您的本地DNS的IP地址为："}}, ""},
    };
    for (const auto& c : cases) {
        const std::string changed = withSetting(config(), c.key, c.value);
        const CliRun json = runCli(changed, LocalProvider::kUser, LocalProvider::kPassword);
        EXPECT_EQ(json.exitCode, 1) << c.what;
        auto dns = json.eventLines("dns");
        // When there is a listing, the heading and the answer after it are checked, then cut off,
        // so that lastEvents are compared with the events before the listing.
        if (!c.returned.empty()) {  // the returned lines end the events: the heading, then the lines
            const auto heading = std::find(dns.begin(), dns.end(), eventLine("dns", 4, "DNS返回的解析地址为："));
            // Requires at least one event after the heading before heading[1] is read.
            ASSERT_LT(heading + 1, dns.end()) << c.what;
            EXPECT_EQ(heading[1], eventLine("dns", 4, c.returned)) << c.what;
            dns.erase(heading, dns.end());
        }
        ASSERT_GE(dns.size(), c.lastEvents.size()) << c.what;
        for (size_t i = 0; i < c.lastEvents.size(); ++i) {
            const auto& [code, text] = c.lastEvents[i];
            const std::string expected = eventLine("dns", code, text);
            // Aligns entry i of lastEvents with the matching position in the last
            // lastEvents.size() events.
            const std::string& line = dns[dns.size() - c.lastEvents.size() + i];
            // Dropping the final two characters, the closing quote and the brace, turns the
            // comparison into a prefix match on the text. For example, expected text "abc" matches
            // an actual event whose text is "abcdef".
            EXPECT_EQ(line.substr(0, expected.size() - 2), expected.substr(0, expected.size() - 2)) << c.what;
        }
        // A failed DNS stage ends the run, so the servers stage never reports.
        EXPECT_TRUE(json.eventLines("servers").empty()) << c.what;
        EXPECT_EQ(json.lines.back().rfind("{\"result\": \"failed\", \"stages\": {\"network\": ", 0), 0u) << c.what;

        // The same configuration in text mode, to check that the same verdicts are printed.
        const CliRun text = runCli(changed, LocalProvider::kUser, LocalProvider::kPassword, Output::Text);
        EXPECT_EQ(text.exitCode, 1) << c.what;
        for (const auto& [code, start] : c.lastEvents) {
            // Only the part before the first \r\n is looked for, since text output breaks the
            // event at that point.
            const std::string firstLine = start.substr(0, start.find("\r\n"));
            // Code 1 appears as FAILED in the code column, and the progress code as "..".
            const std::string prefix = textLine("dns", code == 1 ? "FAILED" : "..", firstLine);
            EXPECT_TRUE(std::any_of(text.lines.begin(), text.lines.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }))
                << c.what << ": " << prefix;
        }
        // The advice is followed by its own numbered lines. The third one, naming the correct
        // addresses, is checked as a whole line.
        if (c.lastEvents.back().second.rfind(adviceStart, 0) == 0) {  // the advice's own lines follow
            EXPECT_TRUE(text.hasLine(textLine("dns", "FAILED", "3、请联系您的域名运营商来更改解析地址。正确解析地址如下：")))
                << c.what;
        }
        EXPECT_TRUE(text.hasLine("Result: failed")) << c.what;
    }
}

// The log a user exports or sends holds the run: every row the user saw, in order; a run
// that did not pass names that file on standard error.
TEST_F(CliEndToEndTest, TheLogHoldsEveryEventOfTheRun)
{
    // One passing and one failing run, so the log is checked both with and without the pointer to
    // it on standard error.
    const struct {
        const char* what;
        std::string config;
        int exitCode;
    } cases[] = {
        {"full pass", config(), 0},
        {"DNS failure", withSetting(config(), "cnameAnswer1", "CNAME pop.elsewhere.test"), 1},
    };
    for (const auto& c : cases) {
        // Text mode, because printedRows reads the text layout.
        const CliRun run = runCli(c.config, LocalProvider::kUser, LocalProvider::kPassword, Output::Text);
        ASSERT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.errors;
        const std::vector<std::string> printed = printedRows(run);
        // Guards against an empty comparison: both lists could otherwise be equal just because
        // both are empty.
        ASSERT_GT(printed.size(), 10u) << c.what;
        // Every printed row must be logged, in the same order, and nothing else may appear as a
        // logged event.
        EXPECT_EQ(loggedRows(run.log), printed) << c.what;

        // The header comes before the first event.
        const std::vector<std::string> texts = infoTexts(run.log);
        // Collects the "Run, [" lines before the first event. Lines after the first event are not
        // counted.
        std::vector<std::string> header;
        for (const std::string& text : texts) {
            if (text.starts_with("Event, ["))
                break;
            if (text.starts_with("Run, ["))
                header.push_back(text);
        }
        // Exactly ten header lines are expected, each checked by position below.
        ASSERT_EQ(header.size(), 10u) << c.what << ": " << run.log;
        EXPECT_TRUE(header[0].starts_with(std::string("Run, [postgauge-cli ") + kPostgaugeVersion + " on ")) << header[0];
        EXPECT_TRUE(header[0].find(" Linux ") != std::string::npos) << header[0];
        // The configuration path is absolute and names the pg.conf that runCli wrote. With no
        // logLevel set, the level is LM_INFO.
        EXPECT_TRUE(header[1].starts_with("Run, [configuration = /")) << header[1];
        EXPECT_TRUE(header[1].ends_with("/pg.conf, log level = LM_INFO]")) << header[1];
        EXPECT_EQ(header[2], std::string("Run, [mailbox = ") + LocalProvider::kUser + "]");
        for (const auto& [index, start] : std::vector<std::pair<size_t, std::string>>{
                 {3, "Run, [web servers = "}, {4, "Run, [local resolvers = "}, {5, "Run, [POP3 = "}, {6, "Run, [SMTP = "},
                 {7, "Run, [IMAP = "}, {8, "Run, [certificate check = on"}, {9, "Run, [time-outs: connect = "}})
            EXPECT_TRUE(header[index].starts_with(start)) << header[index];
        // A passing run says nothing about the log file. A failing run ends its standard error
        // with the log's full path and a newline.
        if (c.exitCode == 0)
            EXPECT_EQ(run.errors.find("日志文件："), std::string::npos) << c.what;
        else
            EXPECT_TRUE(run.errors.ends_with("日志文件：" + run.logPath + "\n")) << c.what << ": " << run.errors;
    }
}

// Even at the trace level, neither a refused nor an accepted password reaches the log, in
// clear or in the forms the SMTP login sends.
TEST_F(CliEndToEndTest, NoPasswordInTheLogAtTraceLevel)
{
    // Raises the log level through [COMMON], so the check below covers the most verbose logging.
    const std::string traced = withCommonLine(config(), "logLevel = LM_TRACE");
    const std::string user = LocalProvider::kUser;
    // Runs once with a refused password, which gives status 2, and once with the right one, which
    // gives status 0.
    for (const std::string password : {"wrong-pass-1", LocalProvider::kPassword}) {
        const CliRun run = runCli(traced, user, password);
        EXPECT_EQ(run.exitCode, password == LocalProvider::kPassword ? 0 : 2) << password;
        // Without trace lines in the log, finding no password would prove nothing, so the test
        // stops here.
        ASSERT_NE(run.log.find("LM_TRACE"), std::string::npos) << password;
        // Three forms are checked: the password in clear, its Base64 as sent for an SMTP AUTH
        // LOGIN, and the Base64 of the SASL PLAIN layout, which is a NUL, the user, a NUL and the
        // password.
        for (const std::string& form : {password, SmtpClient::encodeBase64(password, false),
                                        SmtpClient::encodeBase64(std::string(1, '\0') + user + '\0' + password, false)})
            EXPECT_EQ(run.log.find(form), std::string::npos) << password << " as " << form;
    }
}

TEST_F(CliEndToEndTest, AnAddressWithASecondAtSignHasNoDomain)
{
    // One address has an @ at the end and one has two @ in a row. Each must give an empty domain.
    for (const std::string address : {"alice@postgauge.test@", "alice@@postgauge.test"}) {
        const CliRun run = runCli(config(), address, LocalProvider::kPassword);
        EXPECT_EQ(run.exitCode, 1) << address;
        // The DNS stage reports just one event, a code 1 failure, and the run stops before the
        // servers stage.
        EXPECT_EQ(run.eventLines("dns"), std::vector<std::string>{eventLine("dns", 1, "客户域名等于空！")}) << address;
        EXPECT_TRUE(run.eventLines("servers").empty()) << address;
    }
}

// --discover makes a provider file from what the domain publishes; that file, as it stands,
// passes every stage against the same provider.
TEST_F(CliEndToEndTest, DiscoveredProviderFileMakesAFullPass)
{
    TempDir dir;
    // --discover without --json prints a provider file as text, one setting per line.
    const CliRun discovered = runCliWith({"--config", provider_->configPath(), "--discover", LocalProvider::kUser});
    ASSERT_EQ(discovered.exitCode, 0) << discovered.errors;
    // Each listed setting must appear as a whole line of the printed file.
    for (const char* expected : {"mx1 = MX mail.postgauge.test", "cnameDomain1 = pop.Default_Domain",
                                 "cnameAnswer1 = CNAME mail.postgauge.test", "dmarc = TEXT v=DMARC1; p=reject; rua=mailto:postmaster@postgauge.test",
                                 "clientConfig = true", "imapServer = mail.postgauge.test", "imapPort = 993",
                                 "imapSecurity = tls", "smtpPort = 587", "smtpSecurity = starttls",
                                 "smtpAlternatePorts = 465", "pop3Port = 995"})
        EXPECT_TRUE(discovered.hasLine(expected)) << expected;
    // The printed lines are joined back into a file and used unchanged as the configuration of a
    // full run.
    std::string file;
    for (const std::string& line : discovered.lines)
        file.append(line).append("\n");
    const CliRun run = runCli(file, LocalProvider::kUser, LocalProvider::kPassword);
    ASSERT_EQ(run.exitCode, 0) << file << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.eventLines("dns").back(), eventLine("dns", 0, "DNS检测完成！"));
    EXPECT_EQ(run.lines.back().rfind("{\"result\": \"passed\"", 0), 0u) << run.lines.back();
}

// Without a configuration the system's resolver and trust store serve: the test CA is not
// trusted, so the file comes from the plain http address.
TEST_F(CliEndToEndTest, DiscoveryInJsonAndWithNothingPublished)
{
    // Runs without --config, so discovery uses the system's resolver and trust store. The result
    // is expected as a single JSON line.
    const CliRun json = runCliWith({"--json", "--discover", LocalProvider::kUser});
    ASSERT_EQ(json.exitCode, 0) << json.errors;
    ASSERT_EQ(json.lines.size(), 1u);
    // Checks the start of the line: the domain, the plain http autoconfig address, and the first
    // server from the _submissions SRV record, whose username is empty.
    EXPECT_EQ(json.lines[0].rfind("{\"domain\":\"postgauge.test\",\"autoconfig\":"
                                  "\"http://autoconfig.postgauge.test/mail/config-v1.1.xml\",\"servers\":[{"
                                  "\"service\":\"smtp\",\"host\":\"mail.postgauge.test\",\"port\":465,"
                                  "\"security\":\"tls\",\"username\":\"\",\"source\":\"SRV "
                                  "_submissions._tcp.postgauge.test\"}",
                                  0),
              0u)
        << json.lines[0];
    // At least one server entry carries the full mailbox address as username.
    EXPECT_NE(json.lines[0].find("\"username\":\"alice@postgauge.test\""), std::string::npos);

    // A domain that publishes nothing gives status 1, no standard output, and exactly one line of
    // explanation on standard error.
    const CliRun nothing = runCliWith({"--config", provider_->configPath(), "--discover", "bob@nothing.test"});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_TRUE(nothing.lines.empty());
    EXPECT_EQ(nothing.errors, "no mail client configuration is published for nothing.test\n");

    // A resolver that never answers proves nothing about the domain.
    TempDir dir;
    // A fresh loopback address for the resolver, meant to be one that never answers, so the run
    // cannot take silence for an empty domain.
    const std::string deaf = uniqueLoopbackAddress();
    const std::string deafConfig =
        withSetting(config(), "resolvConf", dir.write("resolv.conf", "nameserver " + deaf + "\n"));
    // The resolver file is written into the same folder as the configuration that points to it.
    const CliRun unanswered = runCliWith({"--config", dir.write("pg.conf", deafConfig), "--discover", LocalProvider::kUser});
    EXPECT_EQ(unanswered.exitCode, 1);
    EXPECT_EQ(unanswered.errors,
              "postgauge-cli: the DNS resolver " + deaf + " did not answer: nothing could be looked up\n");
}

// The command line itself: no provider needed, nothing is checked.
TEST(CliCommandLine, HelpVersionAndBadUsage)
{
    // --help exits 0, with the usage line first and nothing on standard error.
    const CliRun help = runCliWith({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.errors, "");
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines.front(), "usage: postgauge-cli [--config PATH] [--json] [--discover] ADDRESS");
    // Each of these lines must appear whole somewhere in the help text.
    for (const char* expected : {"  --config PATH   read the configuration from PATH (also --config=PATH)",
                                 "  2. $XDG_CONFIG_HOME/postgauge/pg.conf", "  3. /etc/postgauge/pg.conf",
                                 "  64   bad usage, or no configuration found", "  130  interrupted (Ctrl-C or TERM)"})
        EXPECT_TRUE(help.hasLine(expected)) << expected;

    // --version prints exactly one line: the program name and kPostgaugeVersion.
    const CliRun version = runCliWith({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.lines, std::vector<std::string>{std::string("postgauge-cli ") + kPostgaugeVersion});

    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } bad[] = {
        {{"--config"}, "postgauge-cli: --config needs a value: the path of a pg.conf\n"},
        {{"a@b.test", "--config"}, "postgauge-cli: --config needs a value: the path of a pg.conf\n"},
        {{"--frobnicate", "a@b.test"}, "postgauge-cli: unknown option: --frobnicate\n"},
        {{}, "postgauge-cli: no mailbox address given\n"},
        {{"no-at-sign"}, "postgauge-cli: not a mailbox address: no-at-sign\n"},
    };
    for (const auto& c : bad) {
        // A password line is supplied anyway, so each of these runs must fail on its arguments,
        // not on missing input.
        const CliRun run = runCliWith(c.arguments, "secret\n");
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exitCode, 64) << what;
        EXPECT_TRUE(run.lines.empty()) << what;
        // Only the start of standard error is compared, so more text may follow the given message.
        EXPECT_EQ(run.errors.substr(0, c.error.size()), c.error) << what;
    }
}

}  // namespace
