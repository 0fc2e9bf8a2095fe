#pragma once

#include "checks/common/DnsFindings.h"
#include "checks/mail/MailSettings.h"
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

    // Starts a run for `mailbox`; a host in `fromDns` replaces the configured one.
    void start(const MailboxCredentials& mailbox, const DnsFindings& fromDns);
    // Starts again with the mailbox and findings of the last start (a resume). The password
    // is kept for that until the stage has ended with its verdict, and wiped then.
    void start() override;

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

    // Wipes the kept password unless the stage was paused (`task` cancelled, the checker
    // stopped): then the restart needs it.
    void forgetPasswordAfter(CheckerTaskBase& task);
    // The kept password is empty (after the stage's verdict).
    bool forgotPassword();

private:
    MailboxCredentials mailbox_;  // the password under mailboxLock_
    std::mutex mailboxLock_;
    DnsFindings fromDns_;
    mutable std::mutex testedLock_;
    TestedServices tested_;

    friend class ACE_Singleton<MailChecker, ACE_Thread_Mutex>;
    MailChecker() : CheckerBase("mail") {}
};

class MailCheckerTask : public CheckerTaskBase {
public:
    MailCheckerTask(MailboxCredentials mailbox, DnsFindings fromDns, MailSettings settings);
    ~MailCheckerTask() override;

    void execute() override;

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
    // The endpoint of a service: the configured one, with a host the DNS stage found in its
    // place. False after the configuration failure's verdict.
    bool endpointFor(MailService service, ServiceEndpoint& endpoint);
    TlsClientOptions tlsOptionsFor(const ServiceEndpoint& endpoint) const;

    MailboxCredentials mailbox_;  // its password wiped when the task ends
    const DnsFindings fromDns_;
    const MailSettings settings_;
    CPop3 pop3;
    ServiceEndpoint pop3Endpoint;
};
