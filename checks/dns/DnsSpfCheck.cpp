#include "checks/dns/DnsRecordChecks.h"
#include "checks/dns/SpfLookupCount.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"

bool DnsRecordChecks::dnsSpfCheck(const std::string& name)
{
    const spf::TxtLookup lookup = [this](const std::string& target, std::vector<dns::DnsRecord>& records) {
        return dns::query(target, DNS_TYPE_TXT, resolvers_.passedDnsIp(), settings_.limits, records);
    };
    std::vector<dns::DnsRecord> records;
    const int status = lookup(name, records);
    const std::vector<std::string> spfRecords = spf::spfRecords(records);
    if (spfRecords.empty()) {
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s not validated: no SPF record (%s)]", name.c_str(),
               dns::statusText(status));
        return true;
    }

    std::string failure;
    if (spfRecords.size() > 1) {
        failure = advice_.spfRecordCount(name, spfRecords.size());
    } else {
        spf::LookupCounter counter(lookup);
        const spf::Verdict verdict = counter.count(name, spfRecords.front());
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s needs %d DNS lookups, %d queries sent to count them]",
               name.c_str(), verdict.lookups, counter.queriesSent());
        if (verdict.fault == spf::Verdict::TOO_MANY_LOOKUPS)
            failure = DnsAdvice::spfTooManyLookups(name, verdict.lookups);
        else if (verdict.fault == spf::Verdict::UNRESOLVABLE)
            failure = DnsAdvice::spfUnresolvable(name, verdict.target);
    }
    if (failure.empty()) {
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s is valid]", name.c_str());
        return true;
    }
    PG_LOG(LM_ERROR, "DnsCheckTask, [SPF CHECK FAILED, %s]", failure.c_str());
    notify(CHECK_EVENT_FAILED, failure);
    return false;
}
