/*
 * init keeps the domain and the typed address. start resets the findings, rejects an empty or
 * invalid domain on the caller's thread, and otherwise posts a DnsCheckTask built with the DNS
 * form of the domain. That task writes mail hosts back through recordMailHost, and findings()
 * hands the controller copies taken under the same lock.
 */
#include "checks/dns/DnsChecker.h"

#include "checks/dns/DnsAdvice.h"
#include "checks/dns/DnsCheckTask.h"
#include "checks/dns/DnsSettings.h"
#include "checks/dns/MailDomain.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"

void DnsChecker::init(const std::string& mailAddress)
{
    PG_TRACE("DnsChecker::init");
    domainName = domainOf(mailAddress);
    mailAddress_ = mailAddress;
}

std::string DnsChecker::domainOf(const std::string& mailAddress)
{
    // Counted on the text itself: splitting drops empty pieces, which would find a domain
    // in "a@b.com@" and "a@@b.com".
    const auto at = mailAddress.find('@');
    // at > 0 rejects "@b.com", and the second find rejects "a@b@c". Note that "a@" passes this
    // test and yields an empty domain, which start then reports as missing.
    const bool exactlyOneAt = at != std::string::npos && at > 0 && mailAddress.find('@', at + 1) == std::string::npos;
    return exactlyOneAt ? mailAddress.substr(at + 1) : std::string();
}

void DnsChecker::start()
{
    PG_TRACE("DnsChecker::start");
    CheckerBase::start();
    {
        std::lock_guard guard(findingsLock_);
        // The reset comes before the domain checks, so a start that fails still clears the
        // previous run's findings.
        findings_ = DnsFindings();
    }
    if (domainName.empty()) {
        PG_LOG_TEXT(LM_ERROR, "DnsChecker, [domainName is null]");
        notifyListener(CHECK_EVENT_FAILED, "客户域名等于空！");
        PG_TRACE_RETURN_LINE();
        return;
    }
    // Every query asks for the domain as DNS names it; the window keeps what was typed.
    std::string queryDomain;
    // mailDomainForDns fills queryDomain; a false result gives the invalid-domain advice, and no
    // task is posted.
    if (!mailDomainForDns(domainName, queryDomain)) {
        PG_LOG(LM_ERROR, "DnsChecker, [domainName %s is no domain name]", domainName.c_str());
        notifyListener(CHECK_EVENT_FAILED, DnsAdvice::invalidMailDomain(domainName));
        PG_TRACE_RETURN_LINE();
        return;
    }
    if (queryDomain != domainName)
        PG_LOG(LM_INFO, "DnsChecker, [domainName %s is asked as %s]", domainName.c_str(), queryDomain.c_str());
    // The task gets the query form of the domain, settings read for that form, and the address as
    // typed.
    postNewTask(new DnsCheckTask(queryDomain, readDnsSettings(queryDomain), mailAddress_));
}

DnsFindings DnsChecker::findings() const
{
    std::lock_guard guard(findingsLock_);
    // Returns a copy taken under the lock, so the caller never shares findings_ with the worker.
    return findings_;
}

void DnsChecker::recordMailHost(MailService service, const std::string& host)
{
    std::lock_guard guard(findingsLock_);
    findings_.setHost(service, host);
}

void DnsChecker::stop()
{
    PG_TRACE("DnsChecker::stop");
    CheckerBase::stop();
}
