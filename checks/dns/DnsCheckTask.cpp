#include "checks/dns/DnsCheckTask.h"

#include "checks/dns/DnsChecker.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/net/HostResolvers.h"
#include "platform/util/StringParser.h"

#include <algorithm>

namespace {

const std::string kIndent = "   ";

// The piece of a ";"-separated answer list for one edition (0 standard, 1 professional).
bool editionAnswer(const std::string& answers, size_t edition, std::string& answer)
{
    std::vector<std::string> pieces;
    StringParser::tokenize(answers, ";", pieces);
    if (edition >= pieces.size())
        return false;
    answer = pieces[edition];
    return true;
}

}  // namespace

DnsCheckTask::DnsCheckTask(const std::string& domain, DnsSettings stageSettings)
    : domainName(domain), settings(std::move(stageSettings))
{
}

void DnsCheckTask::notify(int code, const std::string& text) { DnsChecker::instance()->notifyListener(code, text); }

void DnsCheckTask::execute()
{
    PG_TRACE("DnsCheckTask::execute");

    notify(CHECK_EVENT_PROGRESS, "开始检测DNS的MX记录");
    if (!dnsMxCheck())
        return;
    notify(CHECK_EVENT_PROGRESS, "开始检测DNS的CNAME记录");
    if (!dnsCnameCheck())
        return;
    notify(CHECK_EVENT_PROGRESS, "开始检测DNS的TXT记录");
    if (!dnsTxtCheck() || !dnsDkimCheck() || !dnsDmarcCheck())
        return;
    PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [DNS Check completed!]");
    notify(CHECK_EVENT_PASSED, "DNS检测完成！");
}

void DnsCheckTask::getDnsAddrs(std::vector<std::string>& backupDnsAddrs, std::vector<std::string>& localDnsAddrs)
{
    PG_TRACE("DnsCheckTask::getDnsAddrs");
    for (const std::string& address : hostResolvers(settings.resolvConf)) {
        // A resolver listed twice is asked once.
        if (std::find(localDnsAddrs.begin(), localDnsAddrs.end(), address) != localDnsAddrs.end())
            continue;
        PG_LOG(LM_INFO, "DNSCheckTask, [DNS Address is %s]", address.c_str());
        localDnsAddrs.push_back(address);
    }

    backupDnsAddrs.clear();
    for (const std::string& address : settings.publicResolvers) {
        if (std::find(localDnsAddrs.begin(), localDnsAddrs.end(), address) != localDnsAddrs.end())
            continue;
        PG_LOG(LM_INFO, "DNSCheckTask, [DNS Backup Address is %s]", address.c_str());
        backupDnsAddrs.push_back(address);
    }
}

void DnsCheckTask::dnsConnectFailed(const std::string& recordLabel)
{
    PG_TRACE("DnsCheckTask::dnsConnectFailed");
    const std::string text = "您DNS域名" + recordLabel + "解析检查失败了，请尝试以下方法解决：\r\n" +
                             "1、请检查您输入的账号和密码是否正确\r\n" +
                             "2、请查看您的DNS配置是否正确，如正确，请稍后在进行重新检测\r\n" +
                             "3、请联系您的域名运营商来更改解析地址。正确解析地址如下：\r\n" + getCorrectAnswers();
    PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Connect FAILED， %s]", text.c_str());
    notify(CHECK_EVENT_FAILED, text);
}

std::string DnsCheckTask::getCorrectAnswers()
{
    const bool versionUse = settings.versionUse;
    std::string text;
    // One edition's records: its MX lines and its piece of every CNAME answer. A CNAME
    // answer without a piece for the edition gives no line.
    auto appendEdition = [&](size_t edition) {
        for (size_t i = edition * 2; i < std::min(settings.mxAnswers.size(), edition * 2 + 2); ++i)
            text += kIndent + domainName + "   " + settings.mxAnswers[i] + "\r\n";
        for (const auto& [name, answers] : settings.cnameAnswers) {
            std::string answer;
            if (editionAnswer(answers, edition, answer))
                text += kIndent + name + "  " + answer + "\r\n";
        }
    };

    if (versionUse)
        text += kIndent + "标准版解析：\r\n";
    appendEdition(0);
    if (versionUse) {
        text += kIndent + "专业版解析：\r\n";
        appendEdition(1);
    }
    for (const AuthRecordSettings* record : {&settings.dkim, &settings.dmarc}) {
        for (const std::string& answer : record->expected)
            text += kIndent + record->name + "  " + answer + "\r\n";
    }
    text += kIndent + domainName + "  " + settings.spfAnswer + "\r\n";
    return text;
}
