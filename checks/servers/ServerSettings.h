#pragma once

#include "checks/common/MailSecurity.h"

#include <chrono>
#include <vector>

// The mail-server stage's settings, read once when the stage starts.
struct ServerSettings {
    MailEndpoints endpoints;                  // effective host, port and security of each service
    bool imapUse = false;                     // [MAILCHECK] imapUse: this stage's default is false
    std::vector<int> smtpAlternatePorts;      // tried when the SMTP port does not accept
    std::chrono::milliseconds connectTimeout;  // [COMMON] connectTimeout
};

ServerSettings readServerSettings();
