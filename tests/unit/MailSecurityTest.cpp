/*
 * Tests how the MAILCHECK section is turned into mail endpoints: the security mode and port for
 * each service, SMTP alternate ports and TLS trust, together with two helpers for SMTP replies.
 * Each case loads a fresh configuration text into the Config singleton before it calls a reader,
 * so no case depends on what an earlier one loaded. A bad security value comes back as an error
 * message in EndpointOrError, while the endpoint is not checked.
 */
#include "checks/common/MailSecurity.h"
#include "platform/util/Config.h"
#include "protocols/smtp/SmtpReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EndpointCase {
    // The lines go beneath a "[MAILCHECK]" header.
    std::string config;  // MAILCHECK lines
    MailService service;
    TransportSecurity security;
    int port;
};

TEST(MailSecurity, EffectivePortFollowsTheSecurityUnlessAPortIsSet)
{
    // Without a port key, the port follows the security: POP3 110/995, SMTP 25/587/465, IMAP
    // 143/993, with STARTTLS on the plain port except for SMTP; smtpPort=2465 overrides 465.
    // Values match in any case.
    const EndpointCase cases[] = {
        {"", MailService::Pop3, TransportSecurity::None, 110},
        {"pop3Security=tls\n", MailService::Pop3, TransportSecurity::Tls, 995},
        {"pop3Security=STARTTLS\n", MailService::Pop3, TransportSecurity::StartTls, 110},
        {"smtpSecurity=none\n", MailService::Smtp, TransportSecurity::None, 25},
        {"smtpSecurity=StartTls\n", MailService::Smtp, TransportSecurity::StartTls, 587},
        {"smtpSecurity=tls\n", MailService::Smtp, TransportSecurity::Tls, 465},
        {"smtpSecurity=tls\nsmtpPort=2465\n", MailService::Smtp, TransportSecurity::Tls, 2465},
        {"imapSecurity=tls\n", MailService::Imap, TransportSecurity::Tls, 993},
        {"imapSecurity=starttls\n", MailService::Imap, TransportSecurity::StartTls, 143},
        {"imapPort=1143\n", MailService::Imap, TransportSecurity::None, 1143},
    };
    for (const EndpointCase& c : cases) {
        SCOPED_TRACE(c.config);
        Config::instance()->load("[MAILCHECK]\n" + c.config);
        const EndpointOrError read = configuredEndpoint(c.service);
        EXPECT_TRUE(read.error.empty());
        EXPECT_EQ(read.endpoint.security, c.security);
        EXPECT_EQ(read.endpoint.port, c.port);
        // securityConfigured is true only when a ...Security key is present, so imapPort=1143
        // alone yields false.
        EXPECT_EQ(read.endpoint.securityConfigured, !c.config.empty() && c.config.find("Security") != std::string::npos);
    }
}

TEST(MailSecurity, UnknownValueIsAnErrorNeverPlainText)
{
    // Empty text, a misspelling and a quoted "tls" are all errors; none of them falls back to no
    // security.
    for (const std::string value : {"ssl", "", "tls1.2", "\"tls\"", "startls"}) {
        SCOPED_TRACE(value);
        Config::instance()->load("[MAILCHECK]\nsmtpSecurity=" + value + "\n");
        const EndpointOrError read = configuredEndpoint(MailService::Smtp);
        EXPECT_EQ(read.error, "配置错误：smtpSecurity的值“" + value + "”无效，可用的值为none、starttls、tls");
    }
    // Control bytes (a lone NUL too) are odd values like any other, shown as "?".
    const struct {
        std::string value;
        std::string shown;
    } controls[] = {{std::string(1, '\0'), "?"}, {"\x01", "?"}, {std::string("tls\0", 4), "tls?"}, {"\x7f", "?"}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.shown);
        Config::instance()->load("[MAILCHECK]\npop3Security=" + c.value + "\n");
        EXPECT_EQ(configuredEndpoint(MailService::Pop3).error,
                  "配置错误：pop3Security的值“" + c.shown + "”无效，可用的值为none、starttls、tls");
    }
    Config::instance()->load("[MAILCHECK]\nimapSecurity=ssl\n");
    EXPECT_EQ(configuredEndpoint(MailService::Imap).error,
              "配置错误：imapSecurity的值“ssl”无效，可用的值为none、starttls、tls");
}

TEST(MailSecurity, AlternatePortsKeepOrderAndSkipWhatIsNoPort)
{
    // Both ";" and "," separate values and spaces are trimmed; empty, non-numeric, zero and 70000
    // entries are dropped, and the order of the rest is kept.
    Config::instance()->load("[MAILCHECK]\nsmtpAlternatePorts= 587 ;465;;x;70000;0;2525\n");
    EXPECT_EQ(configuredSmtpAlternatePorts(), (std::vector<int>{587, 465, 2525}));
    Config::instance()->load("[MAILCHECK]\nsmtpAlternatePorts=587,465, 2525;26\n");
    EXPECT_EQ(configuredSmtpAlternatePorts(), (std::vector<int>{587, 465, 2525, 26}));
}

TEST(MailSecurity, TrustDefaultsToVerifyingWithTheSystemStore)
{
    // With no configuration, verification is on and caFile is empty, meaning the system store.
    Config::instance()->load("");
    EXPECT_TRUE(configuredTlsTrust().verify);
    EXPECT_EQ(configuredTlsTrust().caFile, "");
    Config::instance()->load("[MAILCHECK]\ntlsVerify=false\ncaFile=/etc/ca.pem\n");
    EXPECT_FALSE(configuredTlsTrust().verify);
    EXPECT_EQ(configuredTlsTrust().caFile, "/etc/ca.pem");
}

TEST(SmtpCapabilities, ExtensionsAreKeywordsOfTheLinesAfterTheFirst)
{
    struct Case {
        const char* reply;
        bool startTls;
    };
    // The first line names the host and is skipped; an extension counts only as the first word of
    // a later 250 line, in any case, and bare LF endings and a final line without an ending are
    // accepted.
    const Case cases[] = {
        {"250-mail\r\n250-PIPELINING\r\n250 STARTTLS\r\n", true},
        {"250-mail\r\n250-starttls\r\n250 SIZE 100\r\n", true},
        {"250 STARTTLS\r\n", false},                            // the first line names the host
        {"250-mail\r\n250-XSTARTTLS\r\n250 8BITMIME\r\n", false},
        {"250-mail\r\n250-AUTH STARTTLS\r\n250 8BITMIME\r\n", false},  // not a keyword there
        {"250-mail\r\n550-STARTTLS\r\n250 8BITMIME\r\n", false},
        {"250-mail\n250 STARTTLS", true},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(smtp::hasExtension(c.reply, "STARTTLS"), c.startTls);
    }
}

TEST(SmtpCapabilities, FirstReplyLengthShowsBytesBeyondTheReply)
{
    // The length runs through the ending of the first reply's final line, so "220-a\r\n220 b\r\n"
    // gives 7 + 7 = 14; bytes past that length, as in the second case, show as extra, and an
    // unfinished reply gives npos.
    EXPECT_EQ(smtp::firstReplyLength("220 go\r\n"), 8u);
    EXPECT_EQ(smtp::firstReplyLength("220 go\r\n250 injected\r\n"), 8u);
    EXPECT_EQ(smtp::firstReplyLength("220-a\r\n220 b\r\n"), 14u);
    EXPECT_EQ(smtp::firstReplyLength("220-a\r\n"), std::string_view::npos);
    EXPECT_EQ(smtp::firstReplyLength(""), std::string_view::npos);
}

}  // namespace
