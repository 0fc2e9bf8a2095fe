#pragma once

#include "platform/net/TlsReport.h"

#include <ctime>
#include <string>
#include <vector>

// The user texts of an encrypted connection of service `service` ("POP3", "SMTP", "IMAP").

// The failure verdict, "" when `report` holds no failure. `host` is the host connected.
std::string tlsFailureText(const std::string& service, const TlsReport& report, const std::string& host);

// The progress lines after a successful handshake: protocol and cipher, the certificate,
// and a warning when it expires within 14 days of `now`. Empty when TLS was not used.
std::vector<std::string> tlsProgressTexts(const std::string& service, const TlsReport& report, std::time_t now);
