#pragma once

#include "checks/MailSecurity.h"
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

    // Set by the window (or the terminal client) before start(). The password is wiped
    // once the stage has ended with its verdict (a paused stage keeps it for the restart).
    std::string mailAddress;
    std::string password;

    // The services the last run reached, in order, with the host (a DNS-recorded one where
    // it replaced the configured one), port and security it used, and whether the server's
    // certificate was verified.
    struct TestedService {
        MailService service;
        ServiceEndpoint endpoint;
        bool verified = false;
    };
    using TestedServices = std::vector<TestedService>;
    TestedServices testedServices() const;
    void recordTested(MailService service, const ServiceEndpoint& endpoint);
    void recordVerified(MailService service);

    // Wipes `password` unless the stage was paused (`task` cancelled, the checker stopped).
    void forgetPasswordAfter(CheckerTaskBase& task);

private:
    mutable std::mutex testedLock_;
    TestedServices tested_;
    std::mutex passwordLock_;

    friend class ACE_Singleton<MailChecker, ACE_Thread_Mutex>;
    MailChecker() = default;
};

class MailCheckerTask : public CheckerTaskBase {
public:
    ~MailCheckerTask() override;
    void execute() override;

    std::string mailAddress;
    std::string password;
    bool useApop = false;
    bool useImap = true;

private:
    void run();
    bool openPop3();
    bool connect();
    bool list();
    // The verdict of a POP3 session that TLS ended after its handshake (true), if so.
    bool pop3SessionEnded();
    bool sendTestMail(const std::string& content, const std::string& subject);
    void loginImap();

    CPop3 pop3;
    ServiceEndpoint pop3Endpoint;
};
