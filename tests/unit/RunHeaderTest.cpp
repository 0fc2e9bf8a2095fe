/*
 * Tests the "Run, [...]" header lines written at the start of a run. settingsLines renders the
 * settings that readStageSettings gathers for a mailbox from the Config singleton. runLines
 * renders a RunFacts value: program, system, configuration path, log level and mailbox. Config is
 * loaded from text before each read, so the header follows the last loaded configuration. runFacts
 * fills RunFacts from the running program.
 */
#include "app/runlog/RunHeader.h"
#include "platform/util/Config.h"
#include "platform/util/Version.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The settings lines show what the stages will use, as their own readers read it.
TEST(RunHeader, SettingsAsTheStagesWillUseThem)
{
    TempDir dir;
    const std::string resolvConf = dir.write("resolv.conf", "nameserver 127.0.0.53\nnameserver 127.0.0.53\nnameserver 10.0.0.1\n");
    const struct {
        const char* what;
        std::string config;
        std::vector<std::string> lines;
    } cases[] = {
        {"defaults and a local list",
         "[DnsCheck]\nresolvConf=" + resolvConf + "\npublicDns=10.0.0.1;9.9.9.9\n",
         {"Run, [web servers = none, port 80]",
          "Run, [local resolvers = 127.0.0.53, 10.0.0.1 (from " + resolvConf + "), public resolvers = 9.9.9.9]",
          "Run, [POP3 = pop.postgauge.example:110 none]",
          "Run, [SMTP = smtp.postgauge.example:25 none, alternate ports = none]",
          "Run, [IMAP = imap.postgauge.example:143 none, checked by the server stage = no, by the mail stage = yes]",
          "Run, [certificate check = on, extra trusted certificates = none]",
          "Run, [time-outs: connect = 10000 ms, DNS query = 2000 ms per attempt, 1 retry]"}},
        {"everything set",
         "[COMMON]\nconnectTimeout=3\n[NETWORKCHECK]\nserverCount=2\nserver1=www.a.test\nserver2=www.b.test\n"
         "[DnsCheck]\nresolvConf=/nonexistent\npublicDns=\nqueryTimeout=500\nqueryRetries=0\n"
         "[MAILCHECK]\npop3Server=mail.x.test\npop3Security=tls\nsmtpServer=mail.x.test\nsmtpSecurity=starttls\n"
         "smtpPort=2525\nsmtpAlternatePorts=587;465\nimapServer=mail.x.test\nimapSecurity=TLS\nimapUse=true\n"
         "tlsVerify=false\ncaFile=/etc/x/ca.pem\n",
         {"Run, [web servers = www.a.test, www.b.test, port 80]",
          "Run, [local resolvers = none (from /nonexistent), public resolvers = none]",
          "Run, [POP3 = mail.x.test:995 tls]",
          "Run, [SMTP = mail.x.test:2525 starttls, alternate ports = 587, 465]",
          "Run, [IMAP = mail.x.test:993 tls, checked by the server stage = yes, by the mail stage = yes]",
          "Run, [certificate check = off, extra trusted certificates = /etc/x/ca.pem]",
          "Run, [time-outs: connect = 3000 ms, DNS query = 500 ms per attempt, 0 retries]"}},
    };
    // Case one shows the defaults: port 80, POP3 110, SMTP 25, IMAP 143, 10000 ms connect, 2000 ms
    // per DNS attempt, 1 retry. In case two, tls moves POP3 and IMAP to 995 and 993 (uppercase
    // "TLS" is accepted), the explicit smtpPort=2525 stays, and connectTimeout=3 becomes 3000 ms
    // while queryTimeout=500 stays 500 ms.
    for (const auto& c : cases) {
        Config::instance()->load(c.config);
        EXPECT_EQ(settingsLines(readStageSettings("alice@x.test")), c.lines) << c.what;
    }

    // A security value the stages refuse: the header shows the stages' own refusal.
    Config::instance()->load("[MAILCHECK]\nimapServer=mail.x.test\nimapSecurity=bogus\n");
    // Index 4 is the IMAP line.
    const std::string imap = settingsLines(readStageSettings("alice@x.test"))[4];
    // The line carries the stages' own configuration-error text after "invalid security: ".
    EXPECT_TRUE(imap.starts_with("Run, [IMAP = mail.x.test, invalid security: 配置错误：")) << imap;
}

TEST(RunHeader, TheRunItself)
{
    // runLines joins the program and the system with " on ".
    const RunFacts facts{std::string("postgauge-cli ") + kPostgaugeVersion, "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64",
                         "/etc/postgauge/pg.conf", "LM_INFO", "alice@x.test"};
    const std::vector<std::string> expected{
        std::string("Run, [postgauge-cli ") + kPostgaugeVersion + " on Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64]",
        "Run, [configuration = /etc/postgauge/pg.conf, log level = LM_INFO]", "Run, [mailbox = alice@x.test]"};
    EXPECT_EQ(runLines(facts), expected);

    const RunFacts here = runFacts("postgauge", "a@b.test");
    EXPECT_EQ(here.program, std::string("postgauge ") + kPostgaugeVersion);
    // The system text comes from the machine running the test, so only "Linux " is checked.
    EXPECT_NE(here.system.find("Linux "), std::string::npos) << here.system;
}

}  // namespace
