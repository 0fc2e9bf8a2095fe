#pragma once

#include "checks/common/MailSecurity.h"

#include <string>

// One mail server that a domain tells mail clients to use (an SRV record or an entry of
// the autoconfig file).
struct PublishedServer {
    MailService kind = MailService::Imap;
    std::string host;
    int port = 0;
    TransportSecurity security = TransportSecurity::None;
    std::string username;  // autoconfig only, its placeholders replaced

    bool operator==(const PublishedServer&) const = default;
};
