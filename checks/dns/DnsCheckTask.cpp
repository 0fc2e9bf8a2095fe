/*
 * Runs the stage's checks in a fixed order on the task's DnsRecordChecks and sends progress and
 * the final pass through the DnsChecker singleton's listener. Any check returning false ends
 * execute with no pass event; the failure text comes from the check itself.
 */
#include "checks/dns/DnsCheckTask.h"

#include "checks/dns/DnsChecker.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"

DnsCheckTask::DnsCheckTask(const std::string& domainName, DnsSettings settings, std::string mailAddress)
    : checks_(domainName, std::move(settings)), mailAddress_(std::move(mailAddress))
{
}

void DnsCheckTask::notify(int code, const std::string& text) { DnsChecker::instance()->notifyListener(code, text); }

void DnsCheckTask::execute()
{
    PG_TRACE("DnsCheckTask::execute");

    notify(CHECK_EVENT_PROGRESS, "开始检测DNS的MX记录");
    if (!checks_.dnsMxCheck())
        return;
    notify(CHECK_EVENT_PROGRESS, "开始检测DNS的CNAME记录");
    if (!checks_.dnsCnameCheck())
        return;
    notify(CHECK_EVENT_PROGRESS, "开始检测DNS的TXT记录");
    // Short-circuit order: DKIM runs only after TXT passes, and DMARC only after DKIM passes.
    if (!checks_.dnsTxtCheck() || !checks_.dnsDkimCheck() || !checks_.dnsDmarcCheck())
        return;
    if (!checks_.dnsClientConfigCheck(mailAddress_))
        return;
    PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [DNS Check completed!]");
    notify(CHECK_EVENT_PASSED, "DNS检测完成！");
}
