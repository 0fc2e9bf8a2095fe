#include "checks/dns/DnsRecordChecks.h"

#include "checks/dns/DnsChecker.h"

#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/util/StringParser.h"

#include <algorithm>
#include <functional>

namespace {

using Matcher = std::function<bool(const std::string& line, const std::string& expected)>;

bool bothListsGiven(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    if (!expected.empty() && !actual.empty())
        return true;
    PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [get config info failed]");
    return false;
}

void logMissingAnswer(const std::string& expected)
{
    PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Address Error, MESSAGE is %s]", expected.c_str());
}

// Expected answers in order, each against the actual lines in order; true at the first
// matching pair. Each expected answer that matched no line is logged.
bool firstMatch(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                const Matcher& matches)
{
    if (!bothListsGiven(expected, actual))
        return false;
    for (const std::string& answer : expected) {
        for (const std::string& line : actual) {
            if (matches(line, answer))
                return true;
        }
        logMissingAnswer(answer);
    }
    return false;
}

// The host a CNAME answer points to: the first line of the form "CNAME host".
bool cnameTarget(const std::vector<std::string>& lines, std::string& host)
{
    static const std::string prefix = "CNAME ";
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            host = line.substr(prefix.size());
            return true;
        }
    }
    return false;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Records the host behind a passed pop./imap./smtp. name for the mail check.
void recordMailHost(const std::string& name, const std::vector<std::string>& actual)
{
    static const std::pair<const char*, MailService> services[] = {
        {"pop.", MailService::Pop3}, {"imap.", MailService::Imap}, {"smtp.", MailService::Smtp}};
    std::string host;
    for (const auto& [prefix, service] : services) {
        if (startsWith(name, prefix)) {
            if (cnameTarget(actual, host))
                DnsChecker::instance()->recordMailHost(service, host);
            return;
        }
    }
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> pieces;
    StringParser::tokenize(text, ";", pieces);
    return pieces;
}

}  // namespace

DnsRecordChecks::DnsRecordChecks(std::string domainName, DnsSettings settings)
    : domainName_(std::move(domainName)), settings_(std::move(settings)), resolvers_(domainName_, settings_),
      advice_(domainName_, settings_)
{
}

void DnsRecordChecks::notify(int code, const std::string& text)
{
    DnsChecker::instance()->notifyListener(code, text);
}

void DnsRecordChecks::dnsConnectFailed(const std::string& recordLabel)
{
    PG_TRACE("DnsCheckTask::dnsConnectFailed");
    const std::string text = advice_.connectFailed(recordLabel);
    PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Connect FAILED， %s]", text.c_str());
    notify(CHECK_EVENT_FAILED, text);
}

bool DnsRecordChecks::answerStrictCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    if (!bothListsGiven(expected, actual))
        return false;
    bool found = false;
    for (const std::string& answer : expected) {
        if (std::find(actual.begin(), actual.end(), answer) != actual.end())
            found = true;
        else
            logMissingAnswer(answer);
    }
    return found;
}

bool DnsRecordChecks::answerLeftCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    return firstMatch(expected, actual,
                      [](const std::string& line, const std::string& answer) { return line.find(answer) == 0; });
}

bool DnsRecordChecks::answerLooseCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    return firstMatch(expected, actual, [](const std::string& line, const std::string& answer) {
        return line.find(answer) != std::string::npos;
    });
}

bool DnsRecordChecks::dnsCheck(int& kind, const DnsQueryParam& query, const std::vector<std::string>& expected,
                            std::vector<std::string>& actual, std::string& message, const dns::QueryOutcome* answered)
{
    PG_TRACE("DnsCheckTask::dnsCheck");
    kind = DNS_RESULT_PASSED;
    if (expected.empty() || query.queryName.empty()) {
        kind = DNS_RESULT_SKIPPED;
        return true;
    }
    std::string reason;
    const bool replied = answered != nullptr ? answerLines(reason, query.queryName, *answered, resolvers_.currentDnsAddr(), actual)
                                             : getDnsInfo(reason, query, resolvers_.currentDnsAddr(), actual);
    if (!replied) {
        kind = DNS_RESULT_QUERY_FAILED;
        PG_TRACE_RETURN_LINE();
        return false;
    }

    const int checkType = settings_.checkType;
    bool matched = false;
    if (checkType == 0)
        matched = answerStrictCheck(expected, actual);
    else if (checkType == 1)
        matched = answerLeftCheck(expected, actual);
    else
        matched = answerLooseCheck(expected, actual);

    std::string listing;
    DnsAdvice::getDnsAddrsInfo(expected, actual, listing);
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS CHECK RESULT , MESSAGE is \r\n%s]", listing.c_str());
    if (matched)
        return true;

    if (!message.empty())
        notify(CHECK_EVENT_FAILED, message);
    message += listing;
    PG_LOG(LM_ERROR, "DnsCheckTask, [DNS CHECK FAILED, MESSAGE is \r\n%s]", message.c_str());
    kind = DNS_RESULT_WRONG_ANSWER;
    return false;
}

bool DnsRecordChecks::dnsMxCheck()
{
    resolvers_.readResolverLists();
    if (settings_.mxAnswers.empty()) {
        PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [DNS Answers is NULL!]");
        notify(CHECK_EVENT_PROGRESS, "MX 标准答案为空，跳过MX记录检查！");
        return true;
    }

    if (dnsMxAddrsCheck(resolvers_.localResolvers()))
        return true;
    if (dnsMxAddrsCheck(resolvers_.backupResolvers())) {
        const std::string& resolver = resolvers_.currentDnsAddr();
        PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Connect FAILED， correct address is %s]", resolver.c_str());
        notify(CHECK_EVENT_FAILED, DnsAdvice::wrongLocalResolver(resolver));
        return false;
    }
    dnsConnectFailed(advice_.recordLabel("MX"));
    return false;
}

bool DnsRecordChecks::dnsMxAddrsCheck(const std::vector<std::string>& dnsAddrs)
{
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS MX RECORDER Checking ! DomainName %s]", domainName_.c_str());
    DnsQueryParam query;
    query.queryName = settings_.mxDomain;
    query.queryType = DNS_TYPE_MX;
    query.limits = settings_.limits;

    return resolvers_.firstAccepted(
        dnsAddrs, query.queryName, DNS_TYPE_MX,
        [&](const std::string& entry, const SocketAddress& address, const dns::QueryOutcome& reply) {
            resolvers_.tryResolver(entry);
            query.dnsServers.assign(1, address);
            PG_LOG(LM_INFO, "DnsCheckTask, [DNS address try, address is [%s]!]", entry.c_str());
            int kind = DNS_RESULT_PASSED;
            std::vector<std::string> actual;
            std::string message;
            if (!dnsCheck(kind, query, settings_.mxAnswers, actual, message, &reply))
                return false;
            resolvers_.passResolver(address);
            notify(CHECK_EVENT_PROGRESS, "DNS的MX记录检查成功！");
            PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS MX Check completed!]");
            return true;
        });
}

bool DnsRecordChecks::resolverFor(const char* record, const std::vector<std::string>& expected)
{
    if (expected.empty() || resolvers_.choosePassedResolver())
        return true;
    dnsConnectFailed(advice_.recordLabel(record));
    return false;
}

bool DnsRecordChecks::checkRecord(const char* record, const DnsQueryParam& query, const std::vector<std::string>& expected,
                               int& kind, std::vector<std::string>& actual, std::string& message)
{
    if (dnsCheck(kind, query, expected, actual, message))
        return true;
    dnsConnectFailed(advice_.recordLabel(record));
    return false;
}

bool DnsRecordChecks::dnsCnameCheck()
{
    PG_TRACE("DnsCheckTask::dnsCnameCheck");
    if (settings_.cnameAnswers.empty()) {
        notify(CHECK_EVENT_PROGRESS, "DNS的CNAME记录地址答案为空，跳过检查！");
        return true;
    }

    for (const auto& [name, answer] : settings_.cnameAnswers) {
        const std::vector<std::string> expected = split(answer);
        if (!resolverFor("CNAME", expected))
            return false;
        PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME IMAP Checking ! DNS DomainName %s, Dns Address %s]", name.c_str(),
               resolvers_.currentDnsAddr().c_str());
        notify(CHECK_EVENT_PROGRESS, "正在检查CNAME的" + name + "记录！");

        std::string message = DnsAdvice::wrongCname();
        std::vector<std::string> actual;
        int kind = DNS_RESULT_PASSED;
        if (!checkRecord("CNAME", resolvers_.queryToPassedResolver(name, DNS_TYPE_CNAME), expected, kind, actual, message))
            return false;
        if (kind == DNS_RESULT_SKIPPED) {
            notify(CHECK_EVENT_PROGRESS, "CNAME的" + name + "记录地址答案为空，跳过检查！");
            PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME %s Check  Jump !]", name.c_str());
            continue;
        }
        recordMailHost(name, actual);
        notify(CHECK_EVENT_PROGRESS, "CNAME的" + name + "记录检查成功！");
        PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME %s Check  successfully !]", name.c_str());
    }
    notify(CHECK_EVENT_PROGRESS, "DNS的CNAME记录检查完成！");
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS CNAME Check completed!]");
    return true;
}

bool DnsRecordChecks::checkTextRecord(const char* record, const std::string& name,
                                   const std::vector<std::string>& expected, int& kind)
{
    if (!resolverFor(record, expected))
        return false;
    std::string message = DnsAdvice::wrongTextRecord(record, name);
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS %s RECORDER Checking ! DNS DomainName %s, Dns Address %s]", record,
           name.c_str(), resolvers_.currentDnsAddr().c_str());
    std::vector<std::string> actual;
    return checkRecord(record, resolvers_.queryToPassedResolver(name, DNS_TYPE_TXT), expected, kind, actual, message);
}

bool DnsRecordChecks::dnsTxtCheck()
{
    PG_TRACE("DnsCheckTask::dnsTxtCheck");
    const std::string& name = settings_.txtDomain;
    int kind = DNS_RESULT_PASSED;
    if (!checkTextRecord("TXT", name, settings_.txtAnswers, kind))
        return false;
    if (kind == DNS_RESULT_SKIPPED) {
        notify(CHECK_EVENT_PROGRESS, "DNS的TXT记录地址答案为空，跳过检查！");
        PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS TXT Check  Jump !]");
        return true;
    }
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS TXT Check  completed!]");
    notify(CHECK_EVENT_PROGRESS, "DNS的TXT记录检查成功！");
    return dnsSpfCheck(name);
}

bool DnsRecordChecks::dnsAuthRecordCheck(const AuthRecordSettings& record)
{
    if (record.expected.empty() || record.name.empty())
        return true;  // not configured: nothing asked, nothing reported
    notify(CHECK_EVENT_PROGRESS, std::string("开始检测DNS的") + record.label + "记录");
    int kind = DNS_RESULT_PASSED;
    if (!checkTextRecord(record.label, record.name, record.expected, kind))
        return false;
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS %s Check  completed!]", record.label);
    notify(CHECK_EVENT_PROGRESS, std::string("DNS的") + record.label + "记录检查成功！");
    return true;
}
