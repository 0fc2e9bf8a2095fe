#pragma once

#include "checks/common/MailSecurity.h"

#include <array>
#include <string>

// What a run of the DNS stage found that the mail stage uses: the hosts behind the domain's
// "pop.", "smtp." and "imap." CNAME records. The controller takes it from the DNS checker
// and hands it to the mail checker's start.
class DnsFindings {
public:
    // The host found for `service`; "" when none was (the configured host is used then).
    const std::string& hostOf(MailService service) const { return hosts_[static_cast<size_t>(service)]; }
    void setHost(MailService service, std::string host) { hosts_[static_cast<size_t>(service)] = std::move(host); }

private:
    std::array<std::string, 3> hosts_;  // by MailService
};
