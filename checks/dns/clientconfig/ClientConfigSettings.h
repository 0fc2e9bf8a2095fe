#pragma once

#include "checks/common/MailSecurity.h"

#include <chrono>
#include <vector>

// What the client configuration check of the DNS stage needs: [DnsCheck] clientConfig, and
// the provider's servers and TLS trust as the mail stage reads them.
struct ClientConfigSettings {
    bool enabled = false;                 // [DnsCheck] clientConfig
    std::chrono::milliseconds timeout{};  // [COMMON] connectTimeout: the whole check
    MailEndpoints endpoints;              // [MAILCHECK] hosts, effective ports, security
    std::vector<int> smtpAlternatePorts;  // [MAILCHECK] smtpAlternatePorts
    TlsTrust trust;                       // [MAILCHECK] tlsVerify, caFile
};

ClientConfigSettings readClientConfigSettings();
