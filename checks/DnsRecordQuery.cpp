/*
 * Sends one DNS query to the first resolver listed in a DnsQueryParam. Each record of the reply
 * becomes text lines through appendRecordText, and a failure becomes a text message.
 */
#include "checks/DnsCheckTask.h"
#include "checks/DnsRecordText.h"

#include "platform/log/Log.h"
#include "platform/log/Trace.h"

bool DnsCheckTask::getDnsInfo(std::string& message, const DnsQueryParam& query, const DnsCheckTask& task,
                              std::vector<std::string>& answers)
{
    PG_TRACE("DnsCheckTask::getDnsInfo");
    answers.clear();
    std::vector<dns::DnsRecord> records;
    // Starting from an unreachable status means an empty resolver list fails without sending
    // anything.
    int status = dns::DNS_STATUS_UNREACHABLE;
    if (!query.dnsServers.empty())
        status = dns::query(query.queryName, query.queryType, query.dnsServers.front(), query.limits, records);
    if (status != dns::DNS_STATUS_SUCCESS) {
        const std::string text = dns::statusText(status);
        // When the status has no text, a fixed message is used, so the caller never gets an empty
        // reason.
        message = text.empty() ? "-ERR FormatMessage failed.?\r\n" : text;
        PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Address %s DomainName %s Query FAILED, MESSAGE is %s]",
               task.currentDnsAddr.c_str(), query.queryName.c_str(), message.c_str());
        PG_TRACE_RETURN_LINE();
        return false;
    }
    for (const dns::DnsRecord& record : records)
        appendRecordText(record, answers);
    return true;
}
