#pragma once

#include "platform/net/TlsReport.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How one mail service is reached: the MAILCHECK keys `<service>Security` and
// `<service>Port` together, read the same way by the mail-server and the mail stage.
enum class MailService { Pop3, Smtp, Imap };

struct ServiceEndpoint {
    TransportSecurity security = TransportSecurity::None;
    bool securityConfigured = false;  // the security key is present
    int port = 0;                     // the port key, else the default of the security
    std::string host;                 // the configured host
};

// "none", "starttls" or "tls" in any case.
std::optional<TransportSecurity> parseTransportSecurity(std::string_view text);
// "none", "starttls" or "tls".
const char* securityName(TransportSecurity security);
// The well-known port of a service reached with a security.
int defaultPort(MailService service, TransportSecurity security);
// "POP3", "SMTP" or "IMAP".
const char* serviceName(MailService service);

// The endpoint of `service` from the configuration, or the user text of the stage's
// failure when the security value is none of the three.
struct EndpointOrError {
    ServiceEndpoint endpoint;
    std::string error;  // non-empty: the value of the security key is invalid
};
EndpointOrError configuredEndpoint(MailService service);

// The trust settings shared by the three services.
struct TlsTrust {
    bool verify = true;    // tlsVerify
    std::string caFile;    // caFile: extra trusted certificates (PEM)
};
TlsTrust configuredTlsTrust();
// Starts preparing TLS for the configured trust settings when a service uses TLS, so that
// the mail stage's first handshake finds it ready.
void warmUpConfiguredTls();

// smtpAlternatePorts: the ports in order (separated by ";" or ","); pieces that are not ports are skipped.
std::vector<int> configuredSmtpAlternatePorts();

// The endpoints of the three services, read together.
struct MailEndpoints {
    std::array<EndpointOrError, 3> byService;  // indexed by MailService
    const EndpointOrError& of(MailService service) const { return byService[static_cast<size_t>(service)]; }
};
MailEndpoints configuredEndpoints();
// When one of `endpoints` uses TLS and `trust` verifies, a caFile that cannot be read is a
// configuration error: the user text "配置错误：caFile的文件" + path + "无法读取（" +
// reason + "）", else "".
std::string trustFileError(const TlsTrust& trust, const MailEndpoints& endpoints);
