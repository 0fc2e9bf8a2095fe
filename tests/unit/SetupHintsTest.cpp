/*
 * Tests the client set-up hint text. setupHintsFor builds a SetupHintsInput for a mailbox from the
 * loaded MAILCHECK settings, and composeSetupHints turns it into CRLF-separated lines: the webmail
 * help address first and the IMAP port last. Config is reloaded before each composition.
 */
#include "app/summary/SetupHints.h"
#include "platform/util/Config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The port lines change only for services whose security key is set.
TEST(SetupHints, PortLinesShowTheEncryptionOfServicesWithASecurityKey)
{
    struct Case {
        std::string config;  // MAILCHECK lines
        std::string pop3, smtp, imap;
    };
    // A port key without a security key leaves the default (110, 25). tls and starttls switch to
    // 995, 587 and 993 with a label. An explicit port with a security key is used as given.
    // imapSecurity=none keeps port 1143 and has no label.
    const Case cases[] = {
        {"", "110", "25", "143"},
        {"pop3Port=1110\nsmtpPort=2525\n", "110", "25", "143"},
        {"pop3Security=tls\nsmtpSecurity=starttls\nimapSecurity=TLS\n", "995（SSL/TLS）", "587（STARTTLS）",
         "993（SSL/TLS）"},
        {"smtpSecurity=tls\nsmtpPort=2465\nimapSecurity=none\nimapPort=1143\n", "110", "2465（SSL/TLS）", "1143"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Config::instance()->load("[MAILCHECK]\n" + c.config);
        const std::string hints = composeSetupHints(setupHintsFor("alice@example.test"));
        EXPECT_NE(hints.find("\r\nPOP服务器端口：" + c.pop3 + "\r\n"), std::string::npos) << hints;
        EXPECT_NE(hints.find("\r\nSMTP服务器端口：" + c.smtp + "\r\n"), std::string::npos) << hints;
        EXPECT_TRUE(hints.ends_with("\r\nIMAP服务器端口：" + c.imap)) << hints;
    }
}

// The webmail help address is clicked in the window and visited from a terminal.
TEST(SetupHints, TheHelpAddressIsClickedInTheWindowAndVisitedFromATerminal)
{
    Config::instance()->load("[MAILCHECK]\n");
    SetupHintsInput input = setupHintsFor("alice@example.test");
    const std::string address = "\r\nhttp://webmail.example.test/page/help/mailConfig/config/index.html\r\n";
    EXPECT_TRUE(composeSetupHints(input).starts_with("\r\n如需配置客户端请点击：" + address));
    // inTerminal changes only the verb before the address.
    input.inTerminal = true;
    EXPECT_TRUE(composeSetupHints(input).starts_with("\r\n如需配置客户端请访问：" + address));
}

}  // namespace
