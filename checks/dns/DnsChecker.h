#pragma once

#include "checks/common/DnsFindings.h"
#include "framework/CheckerBase.h"

#include <ace/Singleton.h>
#include <ace/Thread_Mutex.h>

#include <mutex>
#include <string>

// The DNS stage's checker: the window gives it the mailbox address and starts it; every
// start runs one DnsCheckTask for the address's domain on the worker thread.
class DnsChecker : public CheckerBase {
public:
    static DnsChecker* instance() { return ACE_Singleton<DnsChecker, ACE_Thread_Mutex>::instance(); }

    // The domain becomes the part after the address's one "@"; empty without exactly one.
    void init(const std::string& mailAddress);
    static std::string domainOf(const std::string& mailAddress);
    // Without a domain: reports the failure at once (on the caller's thread) and runs nothing.
    void start() override;
    void stop() override;

    std::string getDomainName() const { return domainName; }

    // What the last run found so far (each start begins afresh).
    DnsFindings findings() const;
    // The task's record of a mail host found behind a CNAME.
    void recordMailHost(MailService service, const std::string& host);

private:
    friend class ACE_Singleton<DnsChecker, ACE_Thread_Mutex>;
    DnsChecker() : CheckerBase("dns") {}

    std::string domainName;
    std::string mailAddress_;  // as typed: the autoconfig address names the mailbox
    mutable std::mutex findingsLock_;  // written on the worker, read by the controller
    DnsFindings findings_;
};
