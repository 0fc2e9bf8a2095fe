/*
 * Maps the window's stage numbers 1 to 4 onto the process-wide network, DNS, mail-server and mail
 * checkers. It also passes the address to the DNS stage, and the credentials and DNS findings to
 * the mail stage.
 */
#include "app/CheckStages.h"

#include "app/runlog/RunHeader.h"
#include "checks/dns/DnsChecker.h"
#include "checks/mail/MailChecker.h"
#include "checks/network/NetworkChecker.h"
#include "checks/servers/ServerChecker.h"

void CheckStages::beginRun(const std::string& mailAddress)
{
    logRunHeader("postgauge", mailAddress);
}

CheckerBase* CheckStages::checker(int stage)
{
    // Any other number, including 0 and the summary's 5, yields null, and callers test for that
    // before using the checker.
    switch (stage) {
    case 1:
        return NetworkChecker::instance();
    case 2:
        return DnsChecker::instance();
    case 3:
        return ServerChecker::instance();
    case 4:
        return MailChecker::instance();
    default:
        return nullptr;
    }
}

void CheckStages::setDnsAddress(const std::string& mailAddress)
{
    DnsChecker::instance()->init(mailAddress);
}

DnsFindings CheckStages::dnsFindings()
{
    return DnsChecker::instance()->findings();
}

void CheckStages::startMail(const MailboxCredentials& mailbox, const DnsFindings& fromDns)
{
    MailChecker::instance()->start(mailbox, fromDns);
}
