#pragma once

#include "checks/dns/DnsRecordChecks.h"
#include "checks/dns/DnsSettings.h"
#include "framework/CheckerTaskBase.h"

#include <string>

// One run of the DNS stage for one domain: the MX, CNAME and TXT checks (with SPF, DKIM and
// DMARC) and the client configuration check, in that order; the first that fails ends the run.
class DnsCheckTask : public CheckerTaskBase {
public:
    DnsCheckTask(const std::string& domainName, DnsSettings settings, std::string mailAddress = std::string());

    void execute() override;

private:
    void notify(int code, const std::string& text);

    DnsRecordChecks checks_;
    const std::string mailAddress_;
};
