#include "checks/dns/DnsCheckTask.h"
#include "checks/dns/SpfLookupCount.h"

#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"

bool DnsCheckTask::dnsSpfCheck(const std::string& name)
{
    const spf::TxtLookup lookup = [this](const std::string& target, std::vector<dns::DnsRecord>& records) {
        return dns::query(target, DNS_TYPE_TXT, passedDnsIp, settings.limits, records);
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
    const std::string domain = "您的域名" + name;
    if (spfRecords.size() > 1) {
        failure = domain + "有" + std::to_string(spfRecords.size()) +
                  "条SPF记录，收件服务器会判定SPF无效，请联系您的域名运营商只保留一条：" +
                  settings.spfAnswer;
    } else {
        spf::LookupCounter counter(lookup);
        const spf::Verdict verdict = counter.count(name, spfRecords.front());
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s needs %d DNS lookups, %d queries sent to count them]",
               name.c_str(), verdict.lookups, counter.queriesSent());
        if (verdict.fault == spf::Verdict::TOO_MANY_LOOKUPS)
            failure = domain + "的SPF记录需要" + std::to_string(verdict.lookups) +
                      "次DNS查询，超过了10次的上限，收件服务器会判定SPF无效，请联系您的域名运营商精简SPF记录";
        else if (verdict.fault == spf::Verdict::UNRESOLVABLE)
            failure = domain + "的SPF记录引用的" + verdict.target +
                      "无法解析，收件服务器会判定SPF无效，请联系您的域名运营商修改SPF记录";
    }
    if (failure.empty()) {
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s is valid]", name.c_str());
        return true;
    }
    PG_LOG(LM_ERROR, "DnsCheckTask, [SPF CHECK FAILED, %s]", failure.c_str());
    notify(CHECK_EVENT_FAILED, failure);
    return false;
}
