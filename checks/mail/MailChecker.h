#pragma once

#include "checks/common/MailSecurity.h"
#include "framework/CheckerBase.h"
#include "framework/CheckerTaskBase.h"
#include "protocols/pop3/Pop3.h"

#include <ace/Singleton.h>
#include <ace/Thread_Mutex.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Stage 4: a real exchange with the mailbox: POP3 login and LIST, a test mail from the
// mailbox to itself through SMTP with AUTH, and an IMAP login.
class MailChecker : public CheckerBase {
public:
    static MailChecker* instance() { return ACE_Singleton<MailChecker, ACE_Thread_Mutex>::instance(); }

    void start() override;

    // Set by the window (or the terminal client) before start().
    std::string mailAddress;
    std::string password;

    // The services the last run reached, in order, with the host (a DNS-recorded one where
    // it replaced the configured one), port and security it used.
    using TestedServices = std::vector<std::pair<MailService, ServiceEndpoint>>;
    TestedServices testedServices() const;
    void recordTested(MailService service, const ServiceEndpoint& endpoint);

private:
    mutable std::mutex testedLock_;
    TestedServices tested_;

    friend class ACE_Singleton<MailChecker, ACE_Thread_Mutex>;
    MailChecker() : CheckerBase("mail") {}
};

class MailCheckerTask : public CheckerTaskBase {
public:
    void execute() override;

    std::string mailAddress;
    std::string password;
    bool useApop = false;
    bool useImap = true;

private:
    bool openPop3();
    bool connect();
    bool list();
    bool sendTestMail(const std::string& content, const std::string& subject);
    void loginImap();

    CPop3 pop3;
};
