// The pieces of the client configuration check: the autoconfig reader, the SRV choice,
// the comparison with the provider's servers and the user texts.
#include "checks/dns/clientconfig/AutoconfigXml.h"
#include "checks/dns/clientconfig/ClientConfigComparison.h"
#include "checks/dns/clientconfig/ClientConfigDiscovery.h"
#include "checks/dns/clientconfig/ClientConfigTexts.h"
#include "checks/dns/clientconfig/SrvRecords.h"

#include <gtest/gtest.h>

namespace {

using TS = TransportSecurity;

// Builds one server element. The username element is added only when a username is given, and the
// host is inserted verbatim, spaces included.
std::string server(const std::string& element, const std::string& type, const std::string& host,
                   const std::string& port, const std::string& socketType, const std::string& username = "")
{
    return "<" + element + " type=\"" + type + "\"><hostname>" + host + "</hostname><port>" + port +
           "</port><socketType>" + socketType + "</socketType>" +
           (username.empty() ? "" : "<username>" + username + "</username>") + "</" + element + ">";
}

// Wraps the servers in a full document with one emailProvider; its prologue is 22 characters
// including the newline.
std::string file(const std::string& servers)
{
    return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"x.test\">"
           "<domain>x.test</domain>" + servers + "</emailProvider></clientConfig>";
}

}  // namespace

// Lets gtest print a PublishedServer in failure messages.
void PrintTo(const PublishedServer& s, std::ostream* out)
{
    *out << serviceName(s.kind) << " " << s.host << ":" << s.port << " " << securityName(s.security) << " "
         << s.username;
}

TEST(AutoconfigXml, ReadsTheServersWithTheirPlaceholders)
{
    const AutoconfigFile read = readAutoconfig(
        file(server("incomingServer", "imap", " imap.%EMAILDOMAIN% ", "993", "SSL", "%EMAILADDRESS%") +
             server("incomingServer", "pop3", "pop.x.test", "110", "STARTTLS", "%EMAILLOCALPART%") +
             server("incomingServer", "exchange", "ews.x.test", "443", "SSL") +
             server("outgoingServer", "smtp", "smtp.x.test", "25", "plain")),
        "bob@x.test");
    ASSERT_EQ(read.error, "");
    const std::vector<PublishedServer> expected{
        {MailService::Imap, "imap.x.test", 993, TS::Tls, "bob@x.test"},
        {MailService::Pop3, "pop.x.test", 110, TS::StartTls, "bob"},
        {MailService::Smtp, "smtp.x.test", 25, TS::None, ""},
    };
    EXPECT_EQ(read.servers, expected);
}

// Servers of any later emailProvider are ignored.
TEST(AutoconfigXml, OnlyTheFirstProviderCounts)
{
    const std::string xml = "<clientConfig><emailProvider id=\"a\">" +
                            server("incomingServer", "imap", "a.test", "993", "SSL") +
                            "</emailProvider><emailProvider id=\"b\">" +
                            server("incomingServer", "imap", "b.test", "993", "SSL") + "</emailProvider></clientConfig>";
    const AutoconfigFile read = readAutoconfig(xml, "u@a.test");
    ASSERT_EQ(read.servers.size(), 1u);
    EXPECT_EQ(read.servers[0].host, "a.test");
}

// Every rejected file must yield its error text and no servers at all.
TEST(AutoconfigXml, RefusesWhatClientsCannotUse)
{
    const std::string imap = server("incomingServer", "imap", "imap.x.test", "993", "SSL");
    const std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                             "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                             "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]>\n"
                             "<clientConfig><emailProvider><incomingServer type=\"imap\"><hostname>&lol2;</hostname>"
                             "</incomingServer></emailProvider></clientConfig>";
    // substr(22) drops file()'s own 22-character prologue, so the DOCTYPE follows this string's
    // prologue.
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE clientConfig SYSTEM \"http://x.test/a.dtd\">\n" +
                                 file(imap).substr(22);
    // Parser errors carry a line-number prefix. A DOCTYPE is refused whether it defines internal
    // entities or names an external DTD.
    const struct {
        const char* what;
        std::string xml;
        std::string error;
    } cases[] = {
        {"entity expansion (a bomb)", bomb, "含有文档类型（DOCTYPE）声明"},
        {"an external DTD", external, "含有文档类型（DOCTYPE）声明"},
        {"not XML", "<html><body>Not found</body>", "根元素不是clientConfig"},
        {"broken XML", "<clientConfig>\n<emailProvider>\n</clientConfig>", "第3行：mismatched tag"},
        {"empty", "", "第1行：no element found"},
        {"no provider", "<clientConfig/>", "缺少emailProvider元素"},
        {"no server clients know", file(server("incomingServer", "exchange", "e.x.test", "443", "SSL")),
         "没有IMAP、POP3或SMTP服务器"},
        {"no host name", file(server("incomingServer", "imap", "", "993", "SSL")),
         "incomingServer（imap）缺少hostname"},
        {"no port", file("<outgoingServer type=\"smtp\"><hostname>s.x.test</hostname><socketType>SSL</socketType>"
                         "</outgoingServer>"),
         "outgoingServer（smtp）缺少port"},
        {"a port that is no port", file(server("incomingServer", "pop3", "p.x.test", "99999", "SSL")),
         "port的值“99999”无效"},
        {"a port with letters", file(server("incomingServer", "pop3", "p.x.test", "995a", "SSL")),
         "port的值“995a”无效"},
        {"an unknown socket type", file(server("incomingServer", "imap", "i.x.test", "993", "TLS")),
         "socketType的值“TLS”无效"},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><clientConfig/>",
         "第1行：unknown encoding"},
    };
    for (const auto& c : cases) {
        const AutoconfigFile read = readAutoconfig(c.xml, "u@x.test");
        EXPECT_EQ(read.error, c.error) << c.what;
        EXPECT_TRUE(read.servers.empty()) << c.what;
    }
}

TEST(SrvRecords, ChoosesAsClientsDo)
{
    // Builds a record of type 33 from priority, weight, port and target; an empty target stands
    // for ".".
    const auto srv = [](const std::string& priority, const std::string& weight, const std::string& port,
                        const std::string& target) { return dns::DnsRecord{"_imaps._tcp.x.test", 33, {priority, weight, port, target}}; };
    // Priority is compared first, lowest wins, then weight, highest wins. A lone "." target means
    // NotOffered, but beside a real record it is skipped even at a better priority. An unparsable
    // priority, port 70000, port 0 with a real target and a record of another type are all
    // dropped, giving Absent.
    const struct {
        const char* what;
        std::vector<dns::DnsRecord> records;
        SrvChoice::State state;
        std::string target;
        int port;
    } cases[] = {
        {"lowest priority", {srv("10", "5", "993", "b.x.test"), srv("0", "1", "994", "a.x.test")},
         SrvChoice::State::Offered, "a.x.test", 994},
        {"then the highest weight", {srv("0", "1", "993", "a.x.test"), srv("0", "9", "995", "b.x.test")},
         SrvChoice::State::Offered, "b.x.test", 995},
        {"a \".\" target alone: not offered", {srv("0", "0", "0", "")}, SrvChoice::State::NotOffered, "", 0},
        {"a \".\" target beside a real one is passed over", {srv("0", "0", "0", ""), srv("5", "0", "993", "a.x.test")},
         SrvChoice::State::Offered, "a.x.test", 993},
        {"odd fields and other types are passed over",
         {srv("x", "0", "993", "a.x.test"), srv("0", "0", "70000", "b.x.test"), srv("0", "0", "0", "c.x.test"),
          {"x.test", 5, {"cname.x.test"}}},
         SrvChoice::State::Absent, "", 0},
        {"nothing", {}, SrvChoice::State::Absent, "", 0},
    };
    for (const auto& c : cases) {
        const SrvChoice choice = chooseSrv(c.records);
        EXPECT_EQ(choice.state, c.state) << c.what;
        EXPECT_EQ(choice.target, c.target) << c.what;
        EXPECT_EQ(choice.port, c.port) << c.what;
    }
    // srvServices lists six services.
    EXPECT_EQ(srvServices().size(), 6u);
}

TEST(ClientConfigComparison, AgreesWhereAClientConfiguredSoWorks)
{
    // The last field holds alternate ports; plainSmtp allows 587 and 465, while bareSmtp allows
    // none.
    const ProviderServer plainImap{MailService::Imap, "mail.x.test", 143, TS::None, {}};
    const ProviderServer tlsImap{MailService::Imap, "mail.x.test", 993, TS::Tls, {}};
    const ProviderServer plainSmtp{MailService::Smtp, "mail.x.test", 25, TS::None, {587, 465}};
    const ProviderServer bareSmtp{MailService::Smtp, "mail.x.test", 25, TS::None, {}};
    const ProviderServer starttlsSmtp{MailService::Smtp, "mail.x.test", 587, TS::StartTls, {}};
    // Hosts match without case and ignoring a trailing dot. A stronger security is accepted only
    // on the standard port of its kind, e.g. TLS on 993 where plain 143 is configured, but not on
    // 995. Alternate ports also need STARTTLS or TLS, and a different service kind never agrees.
    const struct {
        const char* what;
        PublishedServer published;
        ProviderServer provider;
        bool agrees;
    } cases[] = {
        {"the same server", {MailService::Imap, "mail.x.test", 993, TS::Tls, ""}, tlsImap, true},
        {"host names without case and trailing dot", {MailService::Imap, "MAIL.X.test.", 993, TS::Tls, ""}, tlsImap, true},
        {"another host", {MailService::Imap, "imap.other.test", 993, TS::Tls, ""}, tlsImap, false},
        {"another port of the same class", {MailService::Imap, "mail.x.test", 994, TS::Tls, ""}, tlsImap, false},
        {"plain text where TLS is configured", {MailService::Imap, "mail.x.test", 993, TS::None, ""}, tlsImap, false},
        {"STARTTLS where plain text is configured", {MailService::Imap, "mail.x.test", 143, TS::StartTls, ""}, plainImap, true},
        {"plain text where STARTTLS is configured", {MailService::Smtp, "mail.x.test", 587, TS::None, ""}, starttlsSmtp, false},
        {"implicit TLS on its standard port where plain text is configured",
         {MailService::Imap, "mail.x.test", 993, TS::Tls, ""}, plainImap, true},
        {"implicit TLS on another port where plain text is configured",
         {MailService::Imap, "mail.x.test", 995, TS::Tls, ""}, plainImap, false},
        {"the standard STARTTLS port where TLS is configured", {MailService::Imap, "mail.x.test", 143, TS::StartTls, ""},
         tlsImap, true},
        {"an alternate SMTP port", {MailService::Smtp, "mail.x.test", 587, TS::StartTls, ""}, plainSmtp, true},
        {"the alternate 465 with TLS", {MailService::Smtp, "mail.x.test", 465, TS::Tls, ""}, plainSmtp, true},
        {"an alternate port in plain text", {MailService::Smtp, "mail.x.test", 587, TS::None, ""}, plainSmtp, false},
        {"submission where only port 25 is configured", {MailService::Smtp, "mail.x.test", 587, TS::StartTls, ""},
         bareSmtp, false},
        {"another kind", {MailService::Pop3, "mail.x.test", 993, TS::Tls, ""}, tlsImap, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agreesWithProvider(c.published, c.provider), c.agrees) << c.what;
}

// The user texts must match exactly, including the provider's host, port and security name in the
// mismatch text.
TEST(ClientConfigTexts, AreTheSystemsOwn)
{
    const PublishedServer published{MailService::Smtp, "smtp.old.test", 25, TS::None, ""};
    const ProviderServer provider{MailService::Smtp, "mail.x.test", 587, TS::StartTls, {}};
    using namespace clientconfig;
    EXPECT_EQ(serverFoundText(srvSource(), published), "客户端自动配置（SRV）：SMTP smtp.old.test:25（none）");
    EXPECT_EQ(serverFoundText(fileSource("https://autoconfig.x.test/mail/config-v1.1.xml"), published),
              "客户端自动配置（自动配置文件https://autoconfig.x.test/mail/config-v1.1.xml）：SMTP smtp.old.test:25（none）");
    EXPECT_EQ(mismatchText("x.test", published, provider),
              "您的域名x.test发布的SMTP服务器为smtp.old.test:25（none），与邮箱服务器mail.x.test:587（starttls）不符，"
              "邮件客户端会被配置错误，请联系您的域名运营商修改");
    EXPECT_EQ(nothingPublishedText("x.test"), "您的域名x.test没有发布客户端自动配置，邮件客户端需要手动填写服务器地址");
    EXPECT_EQ(onlyOverHttpText("x.test"), "注意：您的域名x.test的自动配置文件只能通过不加密的HTTP获取，可能被篡改");
    EXPECT_EQ(unusableFileText("x.test", "缺少emailProvider元素"),
              "您的域名x.test的自动配置文件格式错误（缺少emailProvider元素），邮件客户端会忽略它");
    EXPECT_STREQ(kPassedText, "DNS的客户端自动配置检查成功！");
    // A host name from a published file cannot break the line it is shown in.
    EXPECT_EQ(serverFoundText(srvSource(), {MailService::Imap, "a\r\nb", 1, TS::Tls, ""}),
              "客户端自动配置（SRV）：IMAP a??b:1（tls）");
}

// The HTTPS autoconfig subdomain with the address query comes first, then the well-known path on
// the domain, then plain HTTP. In the query "+" and "&" are percent-encoded, while "." and "@"
// stay as they are.
TEST(ClientConfigDiscovery, AddressesInTheDraftsOrder)
{
    EXPECT_EQ(autoconfigUrls("x.test", "a.b+c&d@x.test"),
              (std::vector<std::string>{"https://autoconfig.x.test/mail/config-v1.1.xml?emailaddress=a.b%2Bc%26d@x.test",
                                        "https://x.test/.well-known/autoconfig/mail/config-v1.1.xml",
                                        "http://autoconfig.x.test/mail/config-v1.1.xml"}));
}
