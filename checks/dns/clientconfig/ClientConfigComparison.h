#pragma once

#include "checks/dns/clientconfig/PublishedServer.h"

#include <string>
#include <vector>

// The provider's server of one kind, as mail clients should be configured for it: the
// effective host (the configured one, or the host the domain's CNAME record leads to), port
// and security of [MAILCHECK], and for SMTP the ports of smtpAlternatePorts.
struct ProviderServer {
    MailService kind = MailService::Imap;
    std::string host;
    int port = 0;
    TransportSecurity security = TransportSecurity::None;
    std::vector<int> alternatePorts;  // SMTP: 465 taken as implicit TLS, others as STARTTLS
};

// Host names equal without regard to ASCII case and a trailing dot.
bool sameHostName(const std::string& a, const std::string& b);

// A published server agrees with the provider's server of its kind when it names the same
// host, and a port and security the provider runs:
//  - the provider's port with its security; STARTTLS published where the provider says
//    none is accepted (the client upgrades the same port), plain text where it says
//    STARTTLS or TLS is not;
//  - an SMTP alternate port with the security its number implies;
//  - where the provider's settings name no port of the published server's class (implicit
//    TLS, or a connection that starts in plain text), the standard port of that class
//    (IMAP 993/143, POP3 995/110, SMTP 465/587, or 25 in plain text): the provider's
//    settings cannot tell a wrong port there from a right one but the standard one.
bool agreesWithProvider(const PublishedServer& published, const ProviderServer& provider);
