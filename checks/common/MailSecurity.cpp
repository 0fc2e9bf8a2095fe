/*
 * Turns the MAILCHECK section into how POP3, SMTP and IMAP are each reached. A static table
 * indexed by MailService gives each service its key names, default host and its plain, STARTTLS
 * and TLS ports. configuredEndpoint reads the host first, then the security, and only then the
 * port, because the port's default depends on the security. configuredEndpoints reads all three in
 * enum order, and the TLS helpers (trust settings, warm-up, caFile check) act only when at least
 * one endpoint has a security other than none.
 */
#include "checks/common/MailSecurity.h"

#include "checks/common/ProviderDefaults.h"
#include "platform/log/Log.h"
#include "platform/net/TlsSession.h"
#include "platform/util/AsciiCase.h"
#include "platform/util/Config.h"
#include "platform/util/DisplayText.h"
#include "platform/util/StringParser.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr char kSection[] = "MAILCHECK";

// One row of the per-service table; for POP3 and IMAP the STARTTLS port is the same as the plain
// port, while SMTP has its own 587.
struct ServiceKeys {
    const char* name;
    const char* hostKey;
    const char* defaultHost;
    const char* portKey;
    const char* securityKey;
    int plainPort;
    int starttlsPort;
    int tlsPort;
};

const ServiceKeys& keysOf(MailService service)
{
    // The rows must stay in MailService order (Pop3, Smtp, Imap), because keysOf indexes this
    // array by the enum's value.
    static const ServiceKeys keys[] = {
        {"POP3", "pop3Server", provider::kDefaultPop3Server, "pop3Port", "pop3Security",
         provider::kDefaultPop3Port, provider::kDefaultPop3Port, 995},
        {"SMTP", "smtpServer", provider::kDefaultSmtpServer, "smtpPort", "smtpSecurity",
         provider::kDefaultSmtpPort, 587, 465},
        {"IMAP", "imapServer", provider::kDefaultImapServer, "imapPort", "imapSecurity",
         provider::kDefaultImapPort, provider::kDefaultImapPort, 993},
    };
    return keys[static_cast<int>(service)];
}

bool anyServiceUsesTls(const MailEndpoints& endpoints)
{
    // An endpoint whose security value was invalid keeps security None, so it never counts as
    // using TLS here.
    for (const EndpointOrError& service : endpoints.byService)
        if (service.endpoint.security != TransportSecurity::None)
            return true;
    return false;
}

}  // namespace

std::optional<TransportSecurity> parseTransportSecurity(std::string_view text)
{
    // Matching ignores ASCII case, so "STARTTLS" gives StartTls; empty or any other text gives
    // nullopt.
    for (const TransportSecurity security :
         {TransportSecurity::None, TransportSecurity::StartTls, TransportSecurity::Tls})
        if (asciiEqualsIgnoringCase(text, securityName(security)))
            return security;
    return std::nullopt;
}

const char* securityName(TransportSecurity security)
{
    // None, like any value not listed, falls through to "none" after the switch.
    switch (security) {
    case TransportSecurity::StartTls:
        return "starttls";
    case TransportSecurity::Tls:
        return "tls";
    case TransportSecurity::None:
        break;
    }
    return "none";
}

int defaultPort(MailService service, TransportSecurity security)
{
    const ServiceKeys& keys = keysOf(service);
    switch (security) {
    case TransportSecurity::StartTls:
        return keys.starttlsPort;
    case TransportSecurity::Tls:
        return keys.tlsPort;
    case TransportSecurity::None:
        break;
    }
    return keys.plainPort;
}

const char* serviceName(MailService service)
{
    return keysOf(service).name;
}

EndpointOrError configuredEndpoint(MailService service)
{
    const ServiceKeys& keys = keysOf(service);
    const Config* config = Config::instance();
    EndpointOrError result;
    ServiceEndpoint& endpoint = result.endpoint;
    endpoint.host = config->getStrValue(kSection, keys.hostKey, keys.defaultHost);
    // Present means configured: an empty or odd value is an error, never plain text.
    if (const std::optional<std::string> value = config->findStrValue(kSection, keys.securityKey)) {
        const auto security = parseTransportSecurity(*value);
        // On an invalid value the result keeps the configured host but has security None and port
        // 0, because the return comes before the port is read, so callers must check error first.
        if (!security) {
            const std::string shown = printableText(*value);
            PG_LOG(LM_ERROR, "MailSecurity, [invalid value of %s: %s]", keys.securityKey, shown.c_str());
            result.error = std::string("配置错误：") + keys.securityKey + "的值“" + shown +
                           "”无效，可用的值为none、starttls、tls";
            return result;
        }
        endpoint.security = *security;
        endpoint.securityConfigured = true;
    }
    // For example, smtpSecurity=tls with no smtpPort gives 465, and no smtpSecurity key at all
    // gives the plain default 25.
    endpoint.port = config->getIntValue(kSection, keys.portKey, defaultPort(service, endpoint.security));
    return result;
}

TlsTrust configuredTlsTrust()
{
    const Config* config = Config::instance();
    // tlsVerify defaults to true and caFile to empty when the keys are absent.
    return {config->getBoolValue(kSection, "tlsVerify", true), config->getStrValue(kSection, "caFile", "")};
}

void warmUpConfiguredTls()
{
    // The endpoints are read from the configuration again here; nothing is prepared when every
    // service is plain.
    if (anyServiceUsesTls(configuredEndpoints())) {
        const TlsTrust trust = configuredTlsTrust();
        warmUpTls({std::string(), trust.verify, trust.caFile});
    }
}

std::vector<int> configuredSmtpAlternatePorts()
{
    // ";" separates the ports; "," is taken as well ("587,465" is how people write a port list).
    std::string list = Config::instance()->getStrValue(kSection, "smtpAlternatePorts", "");
    std::replace(list.begin(), list.end(), ',', ';');
    std::vector<std::string> pieces;
    StringParser::tokenize(list, ";", pieces);
    std::vector<int> ports;
    for (const std::string& piece : pieces) {
        const std::string text = StringParser::trim(piece);
        int port = 0;
        // Requiring from_chars to consume the whole trimmed piece rejects text such as "587x", and
        // the range test rejects 0, negatives and values above 65535. For example, "587, 465;abc"
        // gives 587 and 465 and logs "abc".
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (error == std::errc() && end == text.data() + text.size() && port > 0 && port <= 65535)
            ports.push_back(port);
        else
            PG_LOG(LM_ERROR, "MailSecurity, [smtpAlternatePorts: not a port: %s]", piece.c_str());
    }
    return ports;
}

MailEndpoints configuredEndpoints()
{
    // The braces fill byService in MailService order, which MailEndpoints::of relies on.
    return {{configuredEndpoint(MailService::Pop3), configuredEndpoint(MailService::Smtp),
             configuredEndpoint(MailService::Imap)}};
}

std::string trustFileError(const TlsTrust& trust, const MailEndpoints& endpoints)
{
    // There is nothing to check when verification is off, no caFile is set, or no service uses
    // TLS.
    if (!trust.verify || trust.caFile.empty() || !anyServiceUsesTls(endpoints))
        return std::string();
    // An empty problem text means the file could be read.
    const std::string problem = trustFileProblem(trust.caFile);
    if (problem.empty())
        return std::string();
    PG_LOG(LM_ERROR, "MailSecurity, [caFile %s cannot be read: %s]", trust.caFile.c_str(), problem.c_str());
    return "配置错误：caFile的文件" + printableText(trust.caFile) + "无法读取（" + problem + "）";
}
