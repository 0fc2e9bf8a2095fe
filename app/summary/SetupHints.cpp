/*
 * Builds the mail-client setup hints shown after a full pass. `setupHintsFor` takes the domain
 * from the address and reads the [MAILCHECK] keys and each service's configured endpoint into a
 * `SetupHintsInput`. `composeSetupHints` then formats that input into "\r\n"-separated lines.
 */
#include "app/summary/SetupHints.h"

#include "checks/common/MailSecurity.h"
#include "platform/util/Config.h"

namespace {

// The port text of a service's hint: changed only when its security key is set.
void setPortText(MailService service, std::string& text)
{
    // A port text changes only when the endpoint has no error and its security key was set.
    // Otherwise the plain default such as "110" stays. For example, POP3 with TLS on 995 gives
    // "995（SSL/TLS）".
    const EndpointOrError configured = configuredEndpoint(service);
    if (configured.error.empty() && configured.endpoint.securityConfigured)
        text = portWithSecurity(configured.endpoint.port, configured.endpoint.security);
}

}  // namespace

std::string portWithSecurity(int port, TransportSecurity security)
{
    const std::string text = std::to_string(port);
    switch (security) {
    case TransportSecurity::Tls:
        return text + "（SSL/TLS）";
    case TransportSecurity::StartTls:
        return text + "（STARTTLS）";
    case TransportSecurity::None:
        break;
    }
    return text;
}

SetupHintsInput setupHintsFor(const std::string& mailAddress)
{
    SetupHintsInput input;
    // With no "@", find returns npos, and npos + 1 wraps to 0, so the whole address becomes the
    // domain.
    input.domain = mailAddress.substr(mailAddress.find('@') + 1);
    input.imapUse = Config::instance()->getBoolValue("MAILCHECK", "imapUse", true);
    input.configHelpUrl = Config::instance()->getStrValue("MAILCHECK", "configHelpUrl", "");
    setPortText(MailService::Pop3, input.pop3Port);
    setPortText(MailService::Smtp, input.smtpPort);
    setPortText(MailService::Imap, input.imapPort);
    return input;
}

std::string composeSetupHints(const SetupHintsInput& input)
{
    const std::string& domain = input.domain;
    std::string hint;
    // imapUse controls both the help address and the IMAP server lines.
    if (input.imapUse) {
        // A configured help URL replaces the webmail page entirely, with no leading phrase.
        if (!input.configHelpUrl.empty())
            hint = "\r\n" + input.configHelpUrl;
        else
            hint = std::string("\r\n") + (input.inTerminal ? "如需配置客户端请访问：" : "如需配置客户端请点击：") +
                   "\r\nhttp://webmail." + domain + "/page/help/mailConfig/config/index.html";
    }
    hint += "\r\n配置客户参数提示\r\n";
    hint += "POP服务器地址：pop." + domain + "\r\nPOP服务器端口：" + input.pop3Port + "\r\n" + "SMTP服务器地址：smtp." +
            domain + "\r\nSMTP服务器端口：" + input.smtpPort;
    if (input.imapUse)
        hint += "\r\nIMAP服务器地址：imap." + domain + "\r\nIMAP服务器端口：" + input.imapPort;
    return hint;
}
