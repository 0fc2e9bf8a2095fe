/*
 * Sends one record query and turns its outcome into text lines, either in one step or from a reply
 * already received.
 */
#include "checks/dns/DnsRecordQuery.h"

#include "checks/dns/DnsRecordText.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"

dns::QueryOutcome sendQuery(const DnsQueryParam& query)
{
    dns::QueryOutcome outcome;
    // Only the first resolver is asked. With none, the outcome keeps its default status and no
    // records.
    if (!query.dnsServers.empty())
        outcome.status =
            dns::query(query.queryName, query.queryType, query.dnsServers.front(), query.limits, outcome.records);
    return outcome;
}

bool getDnsInfo(std::string& message, const DnsQueryParam& query, const std::string& resolver,
                std::vector<std::string>& answers)
{
    PG_TRACE("DnsCheckTask::getDnsInfo");
    return answerLines(message, query.queryName, sendQuery(query), resolver, answers);
}

bool answerLines(std::string& message, const std::string& queryName, const dns::QueryOutcome& outcome,
                 const std::string& resolver, std::vector<std::string>& answers)
{
    // Cleared first, so a failed query leaves no lines from an earlier call.
    answers.clear();
    if (outcome.status != dns::DNS_STATUS_SUCCESS) {
        const std::string text = dns::statusText(outcome.status);
        // An empty status text is replaced by a fixed message, so the log and the caller always
        // get a reason.
        message = text.empty() ? "-ERR FormatMessage failed.?\r\n" : text;
        PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Address %s DomainName %s Query FAILED, MESSAGE is %s]",
               resolver.c_str(), queryName.c_str(), message.c_str());
        return false;
    }
    for (const dns::DnsRecord& record : outcome.records)
        appendRecordText(record, answers);
    return true;
}
