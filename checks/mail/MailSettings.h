#pragma once

#include "checks/common/MailSecurity.h"

#include <chrono>
#include <string>

// The mail stage's settings, read once when the stage starts.
struct MailSettings {
    MailEndpoints endpoints;                  // effective host, port and security of each service
    TlsTrust trust;                           // tlsVerify, caFile
    bool imapUse = true;                      // [MAILCHECK] imapUse: this stage's default is true
    std::string subject;                      // of the test mail (UTF-8)
    std::string content;
    std::chrono::milliseconds connectTimeout;  // [COMMON] connectTimeout
};

MailSettings readMailSettings();

// The mailbox the mail stage logs in to, as the user typed it.
struct MailboxCredentials {
    std::string address;
    std::string password;
};
