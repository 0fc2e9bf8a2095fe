#pragma once

#include "checks/common/DnsFindings.h"
#include "checks/mail/MailSettings.h"

#include <string>

class CheckerBase;

// The four stages as the window drives them: 1 network, 2 DNS, 3 mail servers, 4 mail.
class ICheckStages {
public:
    virtual ~ICheckStages() = default;
    // A run for `mailAddress` begins (before stage 1 starts): its header goes to the log.
    virtual void beginRun(const std::string& mailAddress) = 0;
    // The checker of `stage`, or null outside 1 to 4.
    virtual CheckerBase* checker(int stage) = 0;
    // Gives the DNS stage the address whose domain it checks.
    virtual void setDnsAddress(const std::string& mailAddress) = 0;
    // What the last DNS stage found, for the mail stage.
    virtual DnsFindings dnsFindings() = 0;
    // Starts the mail stage (its checker has its listener) for `mailbox`, with what the DNS
    // stage found.
    virtual void startMail(const MailboxCredentials& mailbox, const DnsFindings& fromDns) = 0;
};

// The stages over the process-wide checkers.
class CheckStages : public ICheckStages {
public:
    void beginRun(const std::string& mailAddress) override;
    CheckerBase* checker(int stage) override;
    void setDnsAddress(const std::string& mailAddress) override;
    DnsFindings dnsFindings() override;
    void startMail(const MailboxCredentials& mailbox, const DnsFindings& fromDns) override;
};
