// postgauge-cli against the real local provider: the whole four-stage run as a user or a
// script meets it.
#include "platform/util/JsonText.h"
#include "platform/util/TextEncoding.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/Base64.h"
#include "tests/support/ConfigText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace {

struct CliRun {
    int exitCode = -1;
    std::vector<std::string> lines;

    // The text of every event of `stage`, in order.
    std::vector<std::string> eventLines(const std::string& stage) const
    {
        std::vector<std::string> found;
        const std::string prefix = "{\"stage\": \"" + stage + "\"";
        for (const auto& line : lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line.substr(0, line.rfind(", \"ms\": ")) + "}");
        return found;
    }
};

std::string eventLine(const std::string& stage, int code, const std::string& text)
{
    return "{\"stage\": \"" + stage + "\", \"code\": " + std::to_string(code) + ", \"text\": " + jsonQuoted(text) + "}";
}

CliRun runCli(const std::string& config, const std::string& user, const std::string& password)
{
    TempDir dir;
    const std::string configPath = dir.write("pg.conf", config);
    const std::string passwordPath = dir.write("password", password + "\n");
    const std::string command = std::string(PG_CLI_PATH) + " --json --config '" + configPath + "' '" + user +
                                "' < '" + passwordPath + "' 2>&1";
    CliRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr)
        return run;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    const int status = ::pclose(out);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    return run;
}

// The Subject header of a stored mail, decoded from its "=?charset?B?...?=" form.
std::string decodedSubject(const std::string& mail)
{
    const auto at = mail.find("\nSubject: =?");
    if (at == std::string::npos)
        return std::string();
    const auto b = mail.find("?B?", at);
    const auto end = mail.find("?=", b + 3);
    const std::string decoded = decodeBase64(std::string_view(mail).substr(b + 3, end - b - 3));
    const std::string charset = mail.substr(at + 12, b - at - 12);
    return charset == "gb2312" ? *textenc::gbkToUtf8(decoded) : decoded;
}

// The mail stage connects to the hosts the DNS stage found, by name: the provider serves
// them where the namespace's resolver looks.
class CliEndToEndTest : public WithLocalProvider<::testing::Test, LocalProvider::Placement::SystemResolver> {
protected:
    void SetUp() override { ASSERT_TRUE(provider_->running()); }
    static std::string config() { return readFile(provider_->configPath()); }
};

TEST_F(CliEndToEndTest, FullPassSendsTheTestMailAndLogsInToImap)
{
    const int before = provider_->mailCount("alice");
    const CliRun run = runCli(config(), LocalProvider::kUser, LocalProvider::kPassword);
    ASSERT_EQ(run.exitCode, 0) << ::testing::PrintToString(run.lines);
    const std::vector<std::string> mail{
        eventLine("mail", 4, "开始邮件检测，请稍候..."),
        eventLine("mail", 4, "开始连接POP3服务器，请稍候..."),
        eventLine("mail", 4, "连接POP3服务器成功，开始发送认证请求..."),
        eventLine("mail", 4, "POP3用户认证成功，开始发送LIST请求..."),
        eventLine("mail", 4, "服务器成功执行LIST命令并返回正确的结果！"),
        eventLine("mail", 4, "邮件接收检测正常!"),
        eventLine("mail", 4, "开始检测邮件发送，请稍候..."),
        eventLine("mail", 4, "邮件发送成功!"),
        eventLine("mail", 4, "开始检测IMAP服务，请稍候..."),
        eventLine("mail", 4, "IMAP服务正常!"),
        eventLine("mail", 0, "收发邮件检测正常"),
    };
    EXPECT_EQ(run.eventLines("mail"), mail);
    for (const char* stage : {"network", "dns", "servers"})
        EXPECT_EQ(run.eventLines(stage).back().find(std::string("\"code\": 0")) != std::string::npos, true) << stage;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back().rfind("{\"result\": \"passed\", \"stages\": {\"network\": ", 0), 0u) << run.lines.back();

    ASSERT_TRUE(provider_->waitForMailCount("alice", before + 1));
    const std::string stored = provider_->newestMail("alice");
    EXPECT_NE(stored.find("\nFrom: alice@postgauge.test"), std::string::npos);
    EXPECT_NE(stored.find("\nTo: alice@postgauge.test"), std::string::npos);
    EXPECT_EQ(decodedSubject(stored), "Postgauge测试邮件");
}

// The result line of a full pass names what was tested; over TLS with the hosts the DNS
// stage recorded, without IMAP when it did not run.
TEST_F(CliEndToEndTest, ResultLineNamesTheTestedSetup)
{
    const std::string host = "mail." + std::string(LocalProvider::kDomain);
    const auto service = [&](const char* name, int port, const char* security) {
        return "\"" + std::string(name) + "\": {\"host\": \"" + host + "\", \"port\": " + std::to_string(port) +
               ", \"security\": \"" + security + "\"}";
    };
    struct Case {
        std::string config;
        std::string setup;
    };
    const std::string tls = readFile(provider_->tlsConfigPath());
    const Case cases[] = {
        {tls, service("pop3", 995, "tls") + ", " + service("smtp", 587, "starttls") + ", " + service("imap", 993, "tls")},
        {withSetting(config(), "imapUse", "false"), service("pop3", 110, "none") + ", " + service("smtp", 25, "none")},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.config, LocalProvider::kUser, LocalProvider::kPassword);
        ASSERT_EQ(run.exitCode, 0) << ::testing::PrintToString(run.lines);
        EXPECT_TRUE(run.lines.back().ends_with("}, \"setup\": {" + c.setup + "}}")) << run.lines.back();
    }
}

TEST_F(CliEndToEndTest, WithoutImapTheStagePassesAfterTheTestMail)
{
    const int before = provider_->mailCount("alice");
    const CliRun run = runCli(withSetting(config(), "imapUse", "false"), LocalProvider::kUser, LocalProvider::kPassword);
    ASSERT_EQ(run.exitCode, 0);
    const auto mail = run.eventLines("mail");
    ASSERT_GE(mail.size(), 2u);
    EXPECT_EQ(mail[mail.size() - 2], eventLine("mail", 4, "邮件发送成功!"));
    EXPECT_EQ(mail.back(), eventLine("mail", 0, "收发邮件检测正常!"));
    EXPECT_TRUE(provider_->waitForMailCount("alice", before + 1));
}

TEST_F(CliEndToEndTest, WrongPasswordEndsTheRunWithoutSendingMail)
{
    const int before = provider_->mailCount("alice");
    const CliRun run = runCli(config(), LocalProvider::kUser, "not-the-password");
    EXPECT_EQ(run.exitCode, 2);
    const auto mail = run.eventLines("mail");
    ASSERT_EQ(mail.size(), 4u);
    EXPECT_EQ(mail.back(), eventLine("mail", 2, "POP服务存在用户名称或者密码错误!请联系企业邮箱管理员！"));
    EXPECT_EQ(run.lines.back().rfind("{\"result\": \"login_failed\"", 0), 0u);
    EXPECT_EQ(provider_->mailCount("alice"), before);
}

TEST_F(CliEndToEndTest, ClosedPop3PortStopsTheRunBeforeTheMailStage)
{
    const CliRun run = runCli(withSetting(config(), "pop3Port", "1"), LocalProvider::kUser, LocalProvider::kPassword);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.eventLines("servers").empty());
    EXPECT_NE(run.eventLines("servers").back().find("\"code\": 1"), std::string::npos);
    EXPECT_TRUE(run.eventLines("mail").empty());
    EXPECT_EQ(run.lines.back().rfind("{\"result\": \"failed\"", 0), 0u);
}

}  // namespace
