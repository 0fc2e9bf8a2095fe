/*
 * Compares the answers DNS resolvers give for a mailbox domain with the configured expected
 * answers, one record type at a time. dnsMxCheck must run first: it fills the resolver lists and,
 * when a resolver's MX answers match, keeps that resolver in passedDnsIp. The CNAME, TXT, DKIM and
 * DMARC checks then ask only that resolver, or, when the MX check was skipped, the first resolver
 * that answers an SOA query. Every comparison goes through dnsCheck, which gets the answer lines,
 * applies the matcher selected by settings.checkType, logs both lists and reports a mismatch.
 */
#include "checks/dns/DnsCheckTask.h"
#include "checks/dns/DnsChecker.h"

#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/net/Ipv4Address.h"
#include "platform/util/StringParser.h"

#include <algorithm>
#include <functional>

namespace {

using Matcher = std::function<bool(const std::string& line, const std::string& expected)>;

bool bothListsGiven(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    // Either list being empty counts as a configuration failure, so no matcher reports a match on
    // empty input.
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
    // Once any pair matches, the remaining expected answers are neither tried nor logged. The log
    // therefore shows only the misses that came before the match.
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
        // With pos 0, compare on a line shorter than the prefix just compares fewer characters and
        // fails the test.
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
    // The return after the first matching prefix means one name records at most one service. A
    // name with no matching prefix, or whose lines hold no CNAME line, records nothing.
    for (const auto& [prefix, service] : services) {
        if (startsWith(name, prefix)) {
            if (cnameTarget(actual, host))
                DnsChecker::instance()->recordMailHost(service, host);
            return;
        }
    }
}

std::string recordLabel(const std::string& domainName, const char* record)
{
    return "[ “" + domainName + "” ]的" + record;
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> pieces;
    StringParser::tokenize(text, ";", pieces);
    return pieces;
}

}  // namespace

bool DnsCheckTask::answerStrictCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    if (!bothListsGiven(expected, actual))
        return false;
    bool found = false;
    // Each expected answer must equal a whole line. The result is true when at least one does, not
    // all of them, and each answer without an equal line is logged: expected {"ab","cd"} against
    // lines {"ab"} gives true and logs "cd".
    for (const std::string& answer : expected) {
        if (std::find(actual.begin(), actual.end(), answer) != actual.end())
            found = true;
        else
            logMissingAnswer(answer);
    }
    return found;
}

bool DnsCheckTask::answerLeftCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    // find(answer) == 0 makes this a prefix test: answer "ab" matches line "abc" but not "xabc".
    return firstMatch(expected, actual,
                      [](const std::string& line, const std::string& answer) { return line.find(answer) == 0; });
}

bool DnsCheckTask::answerLooseCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    return firstMatch(expected, actual, [](const std::string& line, const std::string& answer) {
        // Any position matches, so answer "ab" matches both "abc" and "xabc".
        return line.find(answer) != std::string::npos;
    });
}

void DnsCheckTask::getDnsAddrsInfo(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                                   std::string& out)
{
    PG_TRACE("DnsCheckTask::getDnsAddrsInfo");
    // out is cleared first, and each block is added only when its list is non-empty, so two empty
    // lists give an empty listing.
    out.clear();
    if (!expected.empty()) {
        out = "正确解析地址为：\r\n";
        for (const std::string& answer : expected)
            out += answer + "\r\n";
    }
    if (!actual.empty()) {
        out += "DNS返回的解析地址为：\r\n";
        for (const std::string& line : actual)
            out += line + "\r\n";
    }
}

bool DnsCheckTask::dnsCheck(int& kind, const DnsQueryParam& query, const std::vector<std::string>& expected,
                            std::vector<std::string>& actual, std::string& message, const dns::QueryOutcome* answered)
{
    PG_TRACE("DnsCheckTask::dnsCheck");
    kind = DNS_RESULT_PASSED;
    // Nothing expected, or no name to ask, is a skip that still returns true; callers tell it
    // apart from a pass only through kind.
    if (expected.empty() || query.queryName.empty()) {
        kind = DNS_RESULT_SKIPPED;
        return true;
    }
    std::string reason;
    // With a batch reply, the lines are read from that reply and the query is not sent again;
    // without one, getDnsInfo is given the query.
    const bool replied = answered != nullptr ? answerLines(reason, query.queryName, *answered, *this, actual)
                                             : getDnsInfo(reason, query, *this, actual);
    // A failed query is reported through kind only: no event is sent and no listing is built.
    if (!replied) {
        kind = DNS_RESULT_QUERY_FAILED;
        PG_TRACE_RETURN_LINE();
        return false;
    }

    const int checkType = settings.checkType;
    bool matched = false;
    if (checkType == 0)
        matched = answerStrictCheck(expected, actual);
    else if (checkType == 1)
        matched = answerLeftCheck(expected, actual);
    else
        matched = answerLooseCheck(expected, actual);

    std::string listing;
    getDnsAddrsInfo(expected, actual, listing);
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS CHECK RESULT , MESSAGE is \r\n%s]", listing.c_str());
    if (matched)
        return true;

    // The event is sent before the listing is appended, so it carries only the caller's text while
    // the log gets both. An empty message sends no event.
    if (!message.empty())
        notify(CHECK_EVENT_FAILED, message);
    message += listing;
    PG_LOG(LM_ERROR, "DnsCheckTask, [DNS CHECK FAILED, MESSAGE is \r\n%s]", message.c_str());
    kind = DNS_RESULT_WRONG_ANSWER;
    return false;
}

bool DnsCheckTask::dnsMxCheck()
{
    // The lists must be filled here even when MX is skipped, because choosePassedResolver later
    // searches only these lists.
    getDnsAddrs(backupResolvers, localResolvers);
    // Skipping chooses no resolver, so the later checks fall back to the SOA search.
    if (settings.mxAnswers.empty()) {
        PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [DNS Answers is NULL!]");
        notify(CHECK_EVENT_PROGRESS, "MX 标准答案为空，跳过MX记录检查！");
        return true;
    }

    if (dnsMxAddrsCheck(localResolvers))
        return true;
    // Only a public resolver gave the right MX answers, so the check still fails. currentDnsAddr,
    // last set by the judge that accepted, is the address suggested to the user.
    if (dnsMxAddrsCheck(backupResolvers)) {
        PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Connect FAILED， correct address is %s]", currentDnsAddr.c_str());
        notify(CHECK_EVENT_FAILED, "您的本地DNS的IP地址配置错误。请更改您的本地DNS的IP地址为：" + currentDnsAddr);
        return false;
    }
    dnsConnectFailed(recordLabel(domainName, "MX"));
    return false;
}

bool DnsCheckTask::dnsMxAddrsCheck(const std::vector<std::string>& dnsAddrs)
{
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS MX RECORDER Checking ! DomainName %s]", domainName.c_str());
    DnsQueryParam query;
    query.queryName = settings.mxDomain;
    query.queryType = DNS_TYPE_MX;
    query.limits = settings.limits;

    // The judge runs for each parsed resolver in list order and hands the batch reply to dnsCheck.
    // The first resolver whose answers match ends the search.
    return firstAccepted(dnsAddrs, query.queryName, DNS_TYPE_MX,
                         [&](const std::string& entry, uint32_t address, const dns::QueryOutcome& reply) {
                             currentDnsAddr = entry;
                             query.dnsServers.assign(1, address);
                             PG_LOG(LM_INFO, "DnsCheckTask, [DNS address try, address is [%s]!]",
                                    currentDnsAddr.c_str());
                             int kind = DNS_RESULT_PASSED;
                             std::vector<std::string> actual;
                             std::string message;
                             if (!dnsCheck(kind, query, settings.mxAnswers, actual, message, &reply))
                                 return false;
                             // passedDnsIp is set only on a match; a resolver that merely replied
                             // does not become the one the later checks ask.
                             passedDnsIp = address;
                             notify(CHECK_EVENT_PROGRESS, "DNS的MX记录检查成功！");
                             PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS MX Check completed!]");
                             return true;
                         });
}

bool DnsCheckTask::firstAccepted(const std::vector<std::string>& list, const std::string& name, uint16_t type,
                                 const ReplyJudge& accept)
{
    if (isCancelled())
        return false;  // stopped: no further list is asked
    std::vector<std::string> entries;
    std::vector<uint32_t> addresses;
    for (const std::string& entry : list) {
        uint32_t address = 0;
        // Only IPv4 text parses. Other entries are left out of both vectors together, keeping
        // entries[i], addresses[i] and batch outcome i aligned.
        if (!parseIpv4(entry, address))
            continue;
        entries.push_back(entry);
        addresses.push_back(address);
    }
    dns::QueryBatch batch(name, type, addresses, settings.limits);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (accept(entries[i], addresses[i], batch.outcome(i)))
            return true;
    }
    return false;
}

DnsQueryParam DnsCheckTask::queryToPassedResolver(const std::string& name, uint16_t type) const
{
    DnsQueryParam query;
    query.queryName = name;
    query.queryType = type;
    query.dnsServers.assign(1, passedDnsIp);
    query.limits = settings.limits;
    return query;
}

bool DnsCheckTask::choosePassedResolver()
{
    // 0 stands for no resolver yet. Once the MX check or a search sets one, it is kept for the
    // rest of the run.
    if (passedDnsIp != 0)
        return true;
    if (resolverSearched)
        return false;
    // The flag is set before searching so that a failed search is not repeated; every later record
    // check then gets false at once.
    resolverSearched = true;
    // Any reply counts, even an error code; silence, a refusal or a malformed reply does not.
    const ReplyJudge answers = [this](const std::string& entry, uint32_t address, const dns::QueryOutcome& reply) {
        const int status = reply.status;
        if (status == dns::DNS_STATUS_TIMEOUT || status == dns::DNS_STATUS_UNREACHABLE ||
            status == dns::DNS_STATUS_MALFORMED_REPLY || status == dns::DNS_STATUS_INVALID_NAME) {
            PG_LOG(LM_INFO, "DnsCheckTask, [DNS address %s does not answer: %s]", entry.c_str(),
                   dns::statusText(status));
            return false;
        }
        passedDnsIp = address;
        currentDnsAddr = entry;
        PG_LOG(LM_INFO, "DnsCheckTask, [MX check skipped, asking DNS address %s]", entry.c_str());
        return true;
    };
    if (firstAccepted(localResolvers, domainName, DNS_TYPE_SOA, answers) ||
        firstAccepted(backupResolvers, domainName, DNS_TYPE_SOA, answers))
        return true;
    PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [MX check skipped and no DNS address answers]");
    return false;
}

bool DnsCheckTask::resolverFor(const char* record, const std::vector<std::string>& expected)
{
    // An empty expected list needs no resolver, so nothing is searched, and dnsCheck then reports
    // the record as skipped.
    if (expected.empty() || choosePassedResolver())
        return true;
    dnsConnectFailed(recordLabel(domainName, record));
    return false;
}

bool DnsCheckTask::checkRecord(const char* record, const DnsQueryParam& query, const std::vector<std::string>& expected,
                               int& kind, std::vector<std::string>& actual, std::string& message)
{
    // A failed query and a wrong answer both lead to dnsConnectFailed for the record.
    if (dnsCheck(kind, query, expected, actual, message))
        return true;
    dnsConnectFailed(recordLabel(domainName, record));
    return false;
}

bool DnsCheckTask::dnsCnameCheck()
{
    PG_TRACE("DnsCheckTask::dnsCnameCheck");
    if (settings.cnameAnswers.empty()) {
        notify(CHECK_EVENT_PROGRESS, "DNS的CNAME记录地址答案为空，跳过检查！");
        return true;
    }

    // Names come in std::map order, sorted by name rather than by key number, and the loop stops
    // at the first failing name.
    for (const auto& [name, answer] : settings.cnameAnswers) {
        const std::vector<std::string> expected = split(answer);
        if (!resolverFor("CNAME", expected))
            return false;
        PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME IMAP Checking ! DNS DomainName %s, Dns Address %s]", name.c_str(),
               currentDnsAddr.c_str());
        notify(CHECK_EVENT_PROGRESS, "正在检查CNAME的" + name + "记录！");

        std::string message = "您的CNAME记录解析地址错误，请您联系你的域名运营商进行修改。\r\n";
        std::vector<std::string> actual;
        int kind = DNS_RESULT_PASSED;
        if (!checkRecord("CNAME", queryToPassedResolver(name, DNS_TYPE_CNAME), expected, kind, actual, message))
            return false;
        if (kind == DNS_RESULT_SKIPPED) {
            notify(CHECK_EVENT_PROGRESS, "CNAME的" + name + "记录地址答案为空，跳过检查！");
            PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME %s Check  Jump !]", name.c_str());
            continue;
        }
        // Only names whose answers matched get their mail host recorded; skipped names continue
        // above.
        recordMailHost(name, actual);
        notify(CHECK_EVENT_PROGRESS, "CNAME的" + name + "记录检查成功！");
        PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME %s Check  successfully !]", name.c_str());
    }
    notify(CHECK_EVENT_PROGRESS, "DNS的CNAME记录检查完成！");
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS CNAME Check completed!]");
    return true;
}

bool DnsCheckTask::checkTextRecord(const char* record, const std::string& name,
                                   const std::vector<std::string>& expected, int& kind)
{
    if (!resolverFor(record, expected))
        return false;
    std::string message =
        std::string("您的") + record + "记录解析地址" + name + "错误，请您联系你的域名运营商进行修改。\r\n";
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS %s RECORDER Checking ! DNS DomainName %s, Dns Address %s]", record,
           name.c_str(), currentDnsAddr.c_str());
    std::vector<std::string> actual;
    return checkRecord(record, queryToPassedResolver(name, DNS_TYPE_TXT), expected, kind, actual, message);
}

bool DnsCheckTask::dnsTxtCheck()
{
    PG_TRACE("DnsCheckTask::dnsTxtCheck");
    const std::string& name = settings.txtDomain;
    int kind = DNS_RESULT_PASSED;
    if (!checkTextRecord("TXT", name, settings.txtAnswers, kind))
        return false;
    // A skipped TXT check also skips the SPF check, which runs only after the TXT answers matched.
    if (kind == DNS_RESULT_SKIPPED) {
        notify(CHECK_EVENT_PROGRESS, "DNS的TXT记录地址答案为空，跳过检查！");
        PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS TXT Check  Jump !]");
        return true;
    }
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS TXT Check  completed!]");
    notify(CHECK_EVENT_PROGRESS, "DNS的TXT记录检查成功！");
    return dnsSpfCheck(name);
}

bool DnsCheckTask::dnsAuthRecordCheck(const AuthRecordSettings& record)
{
    if (record.expected.empty() || record.name.empty())
        return true;  // not configured: nothing asked, nothing reported
    notify(CHECK_EVENT_PROGRESS, std::string("开始检测DNS的") + record.label + "记录");
    int kind = DNS_RESULT_PASSED;
    // The expected list and the name are both non-empty here, so dnsCheck cannot report a skip and
    // kind needs no test.
    if (!checkTextRecord(record.label, record.name, record.expected, kind))
        return false;
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS %s Check  completed!]", record.label);
    notify(CHECK_EVENT_PROGRESS, std::string("DNS的") + record.label + "记录检查成功！");
    return true;
}
